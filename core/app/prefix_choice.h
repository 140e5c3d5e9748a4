#pragma once
// Which prefix the Linux window opens when it is started without WINEPREFIX, as from the desktop
// menu, where the user may have dozens (one per Steam game): the one prefix found, or the one the
// user picks from a list, the last pick chosen in it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/app/backups.h"

namespace tidra {

struct PrefixStart {
  enum class How {
    kAsIs,     // WINEPREFIX, else ~/.wine, as always
    kThis,     // path
    kAsk,      // the user picks among the prefixes found; preselected is the last pick's row
  };
  How how = How::kAsIs;
  std::string path;
  std::size_t preselected = 0;
};

// prefix_set: WINEPREFIX names one. follow_up: the run is the follow-up ("msg"), started by the
// system, when nobody is there to pick: it takes the last pick. found: what the launchers keep
// (prefix_finder); last: the last pick, if any, found again under any name of its folder.
PrefixStart DecidePrefix(bool prefix_set, bool follow_up, const std::vector<FoundPrefix>& found,
                         const std::optional<std::string>& last);

}  // namespace tidra
