#pragma once
// The case-blind comparison: letter case ignored (full-width Latin, Greek and Cyrillic included, as
// Unicode case folding does); width, kana type and blanks still count.
//
// Both texts are converted to UTF-16 and compared after full Unicode case folding. A byte that is
// not valid cp932 (see cp932.h) equals only the same byte at the same place: two different invalid
// bytes never compare equal, and an invalid byte never equals a valid character.
//
// SameTextIgnoreCase and FoldedCharacters are declared here and defined once per system, the
// build choosing the definition: the POSIX platform's over ICU (platform/posix/icu_text.cpp), the
// Windows platform's over the system's own comparison (platform/win32/win32_text.cpp).
// EditDistanceIgnoreCase is defined here.

#include <cstddef>
#include <string>
#include <string_view>

namespace tidra {

// a and b are cp932 texts.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// The text case-folded as SameTextIgnoreCase folds it, one element per character (code point) of
// the folded text; each invalid byte is one element of its own, which no character equals. Two
// texts compare equal exactly when their folded characters are the same.
std::u32string FoldedCharacters(std::string_view cp932);

// How many edits turn a into b with letter case ignored as SameTextIgnoreCase ignores it, so 0
// exactly when the two compare equal. An edit inserts, deletes or replaces one character, or swaps
// two neighbouring ones (the optimal string alignment distance); a character is a code point of
// the case-folded text, and each invalid byte is one. a and b are cp932 texts.
std::size_t EditDistanceIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tidra
