/*
 * Splits in one pass with two flags: one for being inside quotes, one for having an argument open,
 * which may still be empty.
 */
#include "core/text/command_line.h"

namespace tidra {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  bool quoted = false;
  for (char ch : command_line) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      quoted = !quoted;
      // A quote opens an argument by itself, so "" yields an empty one.
      in_arg = true;
    } else if (!quoted && c <= ' ') {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
    } else {
      current += ch;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(current);
  return args;
}

}  // namespace tidra
