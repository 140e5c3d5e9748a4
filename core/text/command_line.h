#pragma once
// The one rule by which a command line splits into its arguments, as Windows programs split theirs:
// at blanks and control characters, a pair of double quotes grouping what lies between them and
// being dropped. Works on cp932 bytes: '"' and the blanks are never the second byte of a pair.

#include <string>
#include <string_view>
#include <vector>

namespace tidra {

std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace tidra
