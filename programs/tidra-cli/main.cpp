// tidra-cli: the clean-ups without a window.

#include <iostream>
#include <string>
#include <vector>

#include "core/app/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tidra::RunCli(args, std::cout, std::cerr);
}
