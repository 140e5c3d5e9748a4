#pragma once
// The registry's order and equality of names, as Wine's server keeps them.

#include <string>
#include <string_view>

namespace tidra {

// Wine's name order and equality: UTF-16 units folded to lower case by the table of Wine's own
// server (not Unicode's full case folding), a shorter prefix first.
std::u16string FoldRegName(std::u16string_view name);
// <0, 0 or >0 as a sorts before, with or after b in that order; folds as it goes, so it needs
// no folded copy.
int CompareRegNames(std::u16string_view a, std::u16string_view b);

}  // namespace tidra
