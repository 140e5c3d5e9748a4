#pragma once
// tidra-cli's commands as functions over the system they are given: clean (one registry or many),
// export, restore and prefixes. Each writes its lines to out and err (UTF-8) and gives the exit
// status; a call the program does not take throws a usage error (ErrorKind::kUsage). The command
// line's wiring (cli.cpp) calls them.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/app/cleanup_steps.h"
#include "core/app/cli.h"
#include "core/app/progress.h"
#include "core/registry/keep_list.h"

namespace tidra {

struct CleanOptions {
  std::span<const CleanupRow> steps;  // the clean-ups there are, in the window's order
  std::vector<bool> chosen;           // by row of steps
  std::string kept_zone = "Tokyo";  // UTF-8 until it reaches the registry
  std::int32_t kept_country = 81;
  bool dry_run = false;
  std::optional<std::string> backup;
  Progress* progress = nullptr;  // where the stages show; null: nowhere
  KeepList keep;  // what no clean-up deletes; empty: the run is as it is without a list
};

// What a clean of one registry deleted (or in a dry run would delete), where, and its backup.
struct CleanTally {
  int keys = 0;
  int values = 0;
  std::string registry;               // its name, once it is open
  std::optional<std::string> backup;  // the file, once saved
};

// A call the program does not take; message in UTF-8, as the arguments are.
[[noreturn]] void UsageError(const std::string& message);
// "tidra-cli: warning: " in the reader's language.
std::string WarningHead();
// A text on a line of its own: control characters, a tab or a line end above all, as "?".
std::string OneLine(std::string text);

// The chosen clean-ups on one registry (prefix: --prefix, nullopt for none); tally, when given,
// takes what was deleted.
int Clean(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
          std::ostream& out, std::ostream& err, CleanTally* tally = nullptr);
// The chosen clean-ups on each of several prefixes, side by side where the system allows, their
// lines in the prefixes' order and a table at the end. every: the targets are all that "prefixes"
// lists, their names known; else --prefix named them.
int CleanMany(CliSystem& system, std::vector<FoundPrefix> targets, bool every, const CleanOptions& options,
              std::ostream& out, std::ostream& err);
int Export(CliSystem& system, const std::optional<std::string>& prefix, const std::string& key_path,
           const std::optional<std::string>& file, std::ostream& out, std::ostream& err);
int Restore(CliSystem& system, const std::optional<std::string>& prefix, const std::string& file,
            bool dry_run, bool force, std::ostream& out, std::ostream& err);
int Prefixes(CliSystem& system, bool json, std::ostream& out, std::ostream& err);

}  // namespace tidra
