// tidra-cli: the clean-ups without a window, on the registry of a Wine prefix.

#include <iostream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "core/app/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tidra::wine::WineCliSystem system;
  return tidra::RunCli(args, system, std::cout, std::cerr);
}
