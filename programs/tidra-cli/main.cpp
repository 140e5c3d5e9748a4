// tidra-cli: the clean-ups without a window, on the registry of a Wine prefix.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "backends/wine/wine_cli_system.h"
#include "core/app/cli.h"
#include "platform/posix/gettext_translator.h"

int main(int argc, char** argv) {
  // Past the file-size limit (ulimit -f) a write fails with EFBIG and the run says so, instead of
  // the process ending without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Its lines for people in the user's language; the deletion lines and JSON never change.
  tidra::posix::InstallUserLanguage();
  std::vector<std::string> args(argv + 1, argv + argc);
  tidra::wine::WineCliSystem system;
  const int status = tidra::RunCli(args, system, std::cout, std::cerr);
  // The system still holds the registry's tree: taking it apart key by key costs time that the
  // process's end, which gives all its memory back at once, does not. What exit() would do
  // besides is send the output on.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
