#pragma once
// tidra-cli: the window's clean-ups for scripts, with a dry run and a restorable backup.
//
//   tidra-cli [--prefix DIR] clean [OPTION...] [--dry-run] [--backup FILE]
//   tidra-cli [--prefix DIR] export KEY [FILE]
//   tidra-cli --help | --version
//
// Exit status: 0 done, 1 failure (one line on standard error), 2 usage error.

#include <ostream>
#include <string>
#include <vector>

namespace tidra {

// args excludes the program name. Output goes to out and err as UTF-8.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tidra
