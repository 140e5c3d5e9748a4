#pragma once
// tidra-cli's help texts, in the reader's language (core/text/translate.h): the whole help and
// each command's, the clean-up lines built from the table of clean-ups. The command line's
// wiring (cli.cpp) shows them; the commands' tables take the width of a text from here too.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/app/cleanup_steps.h"

namespace tidra {

enum class CliCommand { kClean, kExport, kRestore, kPrefixes, kKeep, kHistory, kUndo };

// The parts of the help that depend on what the registry is.
struct RegistryHelp {
  std::string_view usage_head;
  std::string_view about;
  std::string_view files;
  std::string_view passed_over;
  std::string_view many;  // cleaning several registries
  bool prefixes;  // whether the prefixes command lists any
  std::string_view keep_list;  // where the keep list is, as the help names it
};

// The parts for a registry that is a prefix's (takes_prefix), or the running system's.
RegistryHelp HelpFor(bool takes_prefix);
// The whole help, --help without a command.
std::string Help(const RegistryHelp& registry, std::span<const CleanupRow> steps);
// One command's help, COMMAND --help.
std::string CommandHelp(CliCommand command, const RegistryHelp& registry, std::span<const CleanupRow> steps);
// What --version prints.
std::string VersionText();

// The width of a UTF-8 text in a terminal's columns: two for a character of three or four bytes
// (kana, kanji, full-width forms: what a translation and Japanese names hold), one for another.
std::size_t Width(std::string_view text);

}  // namespace tidra
