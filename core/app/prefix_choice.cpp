#include "core/app/prefix_choice.h"

#include <filesystem>
#include <system_error>

namespace tidra {
namespace {

bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code not_there;
  return std::filesystem::equivalent(std::filesystem::path(std::u8string(a.begin(), a.end())),
                                     std::filesystem::path(std::u8string(b.begin(), b.end())), not_there);
}

}  // namespace

PrefixStart DecidePrefix(bool prefix_set, bool follow_up, const std::vector<FoundPrefix>& found,
                         const std::optional<std::string>& last) {
  if (prefix_set) return {};
  const auto open = [](const std::string& path) {
    PrefixStart start;
    start.how = PrefixStart::How::kThis;
    start.path = path;
    return start;
  };
  if (follow_up) return last ? open(*last) : PrefixStart{};
  if (found.empty()) return {};
  if (found.size() == 1) return open(found.front().path);
  PrefixStart ask;
  ask.how = PrefixStart::How::kAsk;
  for (std::size_t i = 0; last && i < found.size(); ++i) {
    if (SameFolder(found[i].path, *last)) {
      ask.preselected = i;
      break;
    }
  }
  return ask;
}

}  // namespace tidra
