/*
 * Decides how the window finds its prefix, the first rule that fits winning: one set outright, the
 * follow-up's last pick, then the number found.
 */
#include "core/app/prefix_choice.h"

namespace tidra {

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
  // With no last pick, or one no longer found, the first row stays preselected.
  for (std::size_t i = 0; last && i < found.size(); ++i) {
    if (SameFolder(found[i].path, *last)) {
      ask.preselected = i;
      break;
    }
  }
  return ask;
}

}  // namespace tidra
