/*
 * Checks a kept time zone or country against the registry's own lists and, when it names none of
 * them, builds the line that says so. KeptNameNotFound reads the lists and decides; CloseNames
 * then ranks the list's names by edit distance, and NotFound joins the best of them to the
 * message.
 */
#include "core/app/kept_names.h"

#include <algorithm>

#include "core/registry/cleanup.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/integer_text.h"
#include "core/text/translate.h"

namespace tidra {
namespace {

// What to print of what was not found, then the close names, if any.
std::string NotFound(const std::string& what, const std::vector<std::string>& close) {
  std::string line = what;
  for (std::size_t i = 0; i < close.size(); ++i) {
    line += (i == 0 ? Tr("; close: ") : ", ") + ("\"" + Cp932ToUtf8(close[i]) + "\"");
  }
  return line;
}

}  // namespace

std::vector<std::string> CloseNames(std::string_view wanted, std::string_view suffix,
                                    const std::vector<std::string>& names) {
  std::string_view stem = wanted;
  if (!suffix.empty() && stem.size() >= suffix.size() &&
      SameTextIgnoreCase(stem.substr(stem.size() - suffix.size()), suffix)) {
    stem.remove_suffix(suffix.size());
  }
  // Counted in UTF-16 units, so that a two-byte cp932 character does not count twice. Leaving the
  // suffix out keeps the limit tight: a stem of 5 characters allows 1 edit, where 19 with the
  // suffix would allow 6.
  const std::size_t allowed = std::max<std::size_t>(1, Cp932ToUtf16(stem).size() / 3);
  const std::string extended = std::string(wanted) + std::string(suffix);

  // The pointers go into names, which stays unchanged here; only the names returned are copied.
  std::vector<std::pair<std::size_t, const std::string*>> close;
  for (const std::string& name : names) {
    // The better of two distances, so a name typed without the suffix is not charged for the
    // missing part.
    const std::size_t edits =
        std::min(EditDistanceIgnoreCase(wanted, name), EditDistanceIgnoreCase(extended, name));
    if (edits <= allowed) close.emplace_back(edits, &name);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < close.size() && i < 3; ++i) out.push_back(*close[i].second);
  return out;
}

std::optional<std::string> KeptNameNotFound(RegistryStore& store,
                                            std::optional<std::string_view> kept_zone,
                                            std::optional<std::int32_t> kept_country) {
  if (kept_zone) {
    const std::vector<std::string> zones = TimeZoneNames(store);
    if (!zones.empty() && std::none_of(zones.begin(), zones.end(), [&](const std::string& zone) {
          return NamesZone(*kept_zone, zone);
        })) {
      return NotFound(Fill(Tr("no time zone \"%s\""), {Cp932ToUtf8(*kept_zone)}),
                      CloseNames(*kept_zone, kStandardTime, zones));
    }
  }
  if (kept_country) {
    const std::vector<std::string> countries = CountryNames(store);
    if (!countries.empty() &&
        std::none_of(countries.begin(), countries.end(), [&](const std::string& country) {
          // A key that does not read as a number gives nullopt, which never equals kept_country,
          // as that is set here.
          return ParseIntegerText(country) == kept_country;
        })) {
      // With no suffix the whole number is the stem: 999 has 3 digits, so 1 edit is allowed and
      // "299" is close.
      return NotFound(Fill(Tr("no country %s"), {std::to_string(*kept_country)}),
                      CloseNames(std::to_string(*kept_country), "", countries));
    }
  }
  return std::nullopt;
}

}  // namespace tidra
