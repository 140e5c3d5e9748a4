#pragma once
// The check before a run cleans. A kept time zone or country that names none of the registry's
// would leave nothing to keep, and the whole list would go; tidra-cli and the window refuse such a
// name instead, deleting nothing, and show the names close to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class RegistryStore;

// Up to three names of the list that are close to wanted: at most max(1, n / 3) edits
// (EditDistanceIgnoreCase) from wanted, or from wanted followed by suffix, where n is the number
// of characters of wanted without a trailing suffix. Closest first, equally close ones in list
// order. cp932 texts.
std::vector<std::string> CloseNames(std::string_view wanted, std::string_view suffix,
                                    const std::vector<std::string>& names);

// The line to print, in UTF-8, when kept_zone (cp932, as PruneTimeZones takes it) names none of
// the zones (see NamesZone), or kept_country reads as none of the countries:
//   no time zone "Tokio Standard Time"; close: "Tokyo Standard Time"
//   no country 999; close: "299", "599", "993"
// The zone is looked at first. nullopt when each one given names a key, and for a list that is
// missing or empty: there is nothing to delete then.
std::optional<std::string> KeptNameNotFound(RegistryStore& store,
                                            std::optional<std::string_view> kept_zone,
                                            std::optional<std::int32_t> kept_country);

}  // namespace tidra
