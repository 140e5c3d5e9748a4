#pragma once
// The case-blind comparison: letter case ignored (full-width Latin, Greek and Cyrillic included, as
// Unicode case folding does); width, kana type and blanks still count.

#include <string_view>

namespace tidra {

// a and b are cp932 texts.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tidra
