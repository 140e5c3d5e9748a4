#include "core/registry/reg_name_order.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tidra {

namespace {

// Wine's server compares and orders names through the lower-case table of its l_intl.nls
// (server/unicode.c, memicmp_strW): Unicode's simple lower-case mappings, kept only where they
// map back through upper case (tools/make_unicode). So the Kelvin sign, the dotted capital I,
// the Ohm sign and the title-case letters fold to nothing else, and long s stays apart from s:
// a key Wine keeps apart must stay apart here. The table is Wine 8.0's (Debian's wine
// 8.0~repack-4, Unicode 15.0), generated once by scripts/wine-case-table.py.
constexpr char16_t kWinePairs[][2] = {
#include "core/registry/wine_case_table.inc"
};

// Every unit's lower case, built when compiling: no start-up work, no guard on each lookup.
constexpr std::array<char16_t, 0x10000> kWineLowerCase = [] {
  std::array<char16_t, 0x10000> t{};
  for (std::size_t c = 0; c < t.size(); ++c) t[c] = static_cast<char16_t>(c);
  for (const auto& pair : kWinePairs) t[pair[0]] = pair[1];
  return t;
}();

inline char16_t FoldUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  return kWineLowerCase[unit];
}

}  // namespace

std::u16string FoldRegName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = FoldUnit(unit);
  return folded;
}

int CompareRegNames(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = FoldUnit(a[i]);
    const char16_t y = FoldUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace tidra
