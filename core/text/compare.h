#pragma once
// The case-blind comparison: letter case ignored (full-width Latin, Greek and Cyrillic included, as
// Unicode case folding does); width, kana type and blanks still count.
//
// Both texts are converted to UTF-16 and compared after full Unicode case folding. A byte that is
// not valid cp932 (see cp932.h) equals only the same byte at the same place: two different invalid
// bytes never compare equal, and an invalid byte never equals a valid character.

#include <cstddef>
#include <string_view>

namespace tidra {

// a and b are cp932 texts.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// How many edits turn a into b with letter case ignored as SameTextIgnoreCase ignores it, so 0
// exactly when the two compare equal. An edit inserts, deletes or replaces one character, or swaps
// two neighbouring ones (the optimal string alignment distance); a character is a code point of
// the case-folded text, and each invalid byte is one. a and b are cp932 texts.
std::size_t EditDistanceIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tidra
