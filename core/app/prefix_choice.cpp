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
  if (follow_up) return last ? PrefixStart{PrefixStart::How::kThis, *last} : PrefixStart{};
  if (found.empty()) return {};
  if (found.size() == 1) return {PrefixStart::How::kThis, found.front().path};
  PrefixStart ask{PrefixStart::How::kAsk};
  for (std::size_t i = 0; last && i < found.size(); ++i) {
    if (SameFolder(found[i].path, *last)) {
      ask.preselected = i;
      break;
    }
  }
  return ask;
}

}  // namespace tidra
