#pragma once
// The case-blind comparison: letter case ignored (full-width Latin, Greek and Cyrillic included, as
// Unicode case folding does); width, kana type and blanks still count.
//
// Both texts are converted to UTF-16 and compared after full Unicode case folding. A byte that is
// not valid cp932 (see cp932.h) equals only the same byte at the same place: two different invalid
// bytes never compare equal, and an invalid byte never equals a valid character.

#include <string_view>

namespace tidra {

// a and b are cp932 texts.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tidra
