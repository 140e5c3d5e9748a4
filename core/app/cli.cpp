// tidra-cli's command line: what CLI11 reads of the arguments, turned into a call of one of the
// commands (cli_commands.h) or into their help (cli_help.h). This is the one file that sees CLI11.

#include "core/app/cli.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/app/cli_commands.h"
#include "core/app/cli_help.h"
#include "core/app/cli_keep.h"
#include "core/app/cli_history.h"
#include "core/app/progress.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

// The command line as CLI11 reads it. Our own help and usage messages are kept: CLI11's help
// flags are replaced by ours, and what it leaves over (allow_extras) is named in our words.
class CommandLine {
 public:
  explicit CommandLine(std::span<const CleanupRow> steps) : steps_(steps) {
    app_.set_help_flag();
    app_.allow_extras();
    // A repeated option takes its last value, as it always did; a flag takes no value, so that
    // "--dry-run=no" is a mistake, never a run that deletes.
    app_.option_defaults()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->disable_flag_override();
    // Global options may follow the command too.
    app_.fallthrough();
    // Each --prefix is kept: the last one alone would clean another prefix than the first named.
    app_.add_option("--prefix", prefixes_)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app_.add_flag("--every-prefix", every_prefix_);
    app_.add_flag("-h,--help", help_);
    app_.add_flag("--version", version_);

    clean_ = Command("clean");
    for (const CleanupRow& row : steps_) {
      switch (row.kept) {
        case KeptValue::kTimeZone:
          clean_->add_option(row.option, kept_zone_);
          break;
        case KeptValue::kCountry:
          clean_->add_option(row.option, kept_country_);
          break;
        case KeptValue::kNone:
          clean_->add_flag(row.option);
          break;
      }
    }
    clean_->add_flag("--all");
    clean_->add_flag("-n,--dry-run", dry_run_);
    clean_->add_option("--backup", backup_);
    clean_->add_flag("-q,--quiet", quiet_);
    clean_->add_option("--keep", keeps_)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);

    export_ = Command("export");
    export_->add_option("KEY", key_);
    export_->add_option("FILE", file_);

    restore_ = Command("restore");
    restore_->add_option("FILE", file_);
    restore_->add_flag("-n,--dry-run", dry_run_);
    restore_->add_flag("--force", force_);

    prefixes_command_ = Command("prefixes");
    prefixes_command_->add_flag("--json", json_);

    keep_ = Command("keep");
    keep_->add_option("ARGS", keep_args_)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    history_ = Command("history");
    history_->add_flag("--json", json_);
    undo_ = Command("undo");
    undo_->add_flag("-n,--dry-run", dry_run_);
  }

  // Parses args; throws a usage error for what it cannot take.
  void Parse(const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
      app_.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
      const std::string what = e.what();
      if (what.ends_with(" was given a disallowed flag override")) {
        const std::string name = what.substr(0, what.find(' '));  // CLI11 drops the dashes
        UsageError(Fill(Tr("%s takes no value"), {name.starts_with("-") ? name : "--" + name}));
      }
      UsageError(Fill(Tr("%s needs a value"), {what.substr(0, what.find(':'))}));
    } catch (const CLI::ParseError& e) {
      std::string what = e.what();
      if (!what.empty()) {
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
      }
      UsageError(what);
    }
  }

  // What --help asks for (nullopt: it was not given): the whole help, or the command's.
  std::optional<std::string> HelpAsked(const RegistryHelp& registry) const {
    for (const auto& [command, which] :
         {std::pair{clean_, CliCommand::kClean}, std::pair{export_, CliCommand::kExport},
          std::pair{restore_, CliCommand::kRestore}, std::pair{prefixes_command_, CliCommand::kPrefixes},
          std::pair{keep_, CliCommand::kKeep}, std::pair{history_, CliCommand::kHistory},
          std::pair{undo_, CliCommand::kUndo}}) {
      if (command->parsed() && command->count("--help") > 0) return CommandHelp(which, registry, steps_);
    }
    if (help_) return Help(registry, steps_);
    return std::nullopt;
  }
  bool VersionAsked() const { return version_; }

  // The prefix named, if one was, for a command that works on one.
  std::optional<std::string> Prefix() const {
    const std::string command = Given() ? Given()->get_name() : std::string(Tr("the command"));
    if (every_prefix_) UsageError(Fill(Tr("--every-prefix is for clean; %s works on one prefix"), {command}));
    if (prefixes_.size() > 1) {
      UsageError(Fill(Tr("--prefix is given once for %s, which works on one prefix"), {command}));
    }
    if (prefixes_.empty()) return std::nullopt;
    return prefixes_.front();
  }
  // Every --prefix, in order.
  const std::vector<std::string>& Prefixes() const {
    if (every_prefix_ && !prefixes_.empty()) UsageError(Tr("--every-prefix takes every prefix; it goes without --prefix"));
    return prefixes_;
  }
  bool EveryPrefix() const { return every_prefix_; }
  bool Quiet() const { return quiet_; }
  // The command given, nullptr for none.
  const CLI::App* Given() const {
    for (const CLI::App* command : {clean_, export_, restore_, prefixes_command_, keep_, history_, undo_}) {
      if (command->parsed()) return command;
    }
    return nullptr;
  }
  // The arguments nobody took, in order.
  std::vector<std::string> Left() const {
    std::vector<std::string> left = app_.remaining();
    if (const CLI::App* command = Given()) {
      const std::vector<std::string> more = command->remaining();
      left.insert(left.end(), more.begin(), more.end());
    }
    return left;
  }

  CleanOptions Clean() const {
    if (const std::vector<std::string> left = Left(); !left.empty()) {
      UsageError(Fill(Tr("unknown option for clean: '%s'"), {left.front()}));
    }
    CleanOptions options;
    options.steps = steps_;
    const bool all = clean_->count("--all") > 0;
    for (const CleanupRow& row : steps_) options.chosen.push_back(all || clean_->count(row.option) > 0);
    if (kept_zone_) options.kept_zone = *kept_zone_;
    if (kept_country_) {
      const std::optional<std::int32_t> value = ParseIntegerText(*kept_country_);
      if (!value) UsageError(Fill(Tr("--country takes a number, not '%s'"), {*kept_country_}));
      options.kept_country = *value;
    }
    if (std::none_of(options.chosen.begin(), options.chosen.end(), [](bool b) { return b; })) {
      UsageError(Tr("clean needs at least one clean-up option (or --all)"));
    }
    options.dry_run = dry_run_;
    options.backup = backup_;
    return options;
  }

  const std::string& Key() const {
    if (!key_ || !Left().empty()) UsageError(Tr("export takes KEY and an optional FILE"));
    return *key_;
  }
  const std::optional<std::string>& File() const { return file_; }
  const std::string& RestoreFile() const {
    if (!file_ || !Left().empty()) UsageError(Tr("restore takes FILE and an optional --dry-run"));
    return *file_;
  }
  bool DryRun() const { return dry_run_; }
  bool JsonAsked() const { return json_; }
  bool Force() const { return force_; }
  bool Json() const {
    if (const std::vector<std::string> left = Left(); !left.empty()) {
      UsageError(Fill(Tr("unknown option for prefixes: '%s'"), {left.front()}));
    }
    if (!prefixes_.empty() || every_prefix_) UsageError(Tr("prefixes takes no --prefix"));
    return json_;
  }

  // The arguments nobody took are an error for a command that takes none.
  void NothingLeft() const {
    if (const std::vector<std::string> left = Left(); !left.empty()) {
      UsageError(Fill(Tr("unknown option for %s: '%s'"), {Given()->get_name(), left.front()}));
    }
  }

  const CLI::App* clean() const { return clean_; }
  const CLI::App* export_command() const { return export_; }
  const CLI::App* prefixes_command() const { return prefixes_command_; }
  const CLI::App* keep_command() const { return keep_; }
  // keep's arguments; the list is one per system, so no --prefix goes with it.
  std::vector<std::string> KeepArgs() const {
    if (!prefixes_.empty() || every_prefix_) UsageError(Tr("keep takes no --prefix: the keep list serves every prefix"));
    std::vector<std::string> args = keep_args_;
    const std::vector<std::string> left = Left();
    args.insert(args.end(), left.begin(), left.end());
    return args;
  }
  const std::vector<std::string>& Keeps() const { return keeps_; }
  const CLI::App* history_command() const { return history_; }
  const CLI::App* undo_command() const { return undo_; }

 private:
  CLI::App* Command(const char* name) {
    CLI::App* command = app_.add_subcommand(name);
    command->set_help_flag();
    command->allow_extras();
    command->add_flag("-h,--help");
    return command;
  }

  std::span<const CleanupRow> steps_;
  CLI::App app_{"", "tidra-cli"};
  CLI::App* clean_ = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* restore_ = nullptr;
  CLI::App* prefixes_command_ = nullptr;
  CLI::App* keep_ = nullptr;
  std::vector<std::string> keep_args_;
  std::vector<std::string> keeps_;
  CLI::App* history_ = nullptr;
  CLI::App* undo_ = nullptr;
  std::vector<std::string> prefixes_;
  bool every_prefix_ = false;
  bool quiet_ = false;
  bool help_ = false;
  bool version_ = false;
  std::optional<std::string> kept_zone_;
  std::optional<std::string> kept_country_;
  bool dry_run_ = false;
  bool json_ = false;
  bool force_ = false;
  std::optional<std::string> backup_;
  std::optional<std::string> key_;
  std::optional<std::string> file_;
};

}  // namespace

int RunCli(const std::vector<std::string>& args, CliSystem& system, std::ostream& out,
           std::ostream& err) {
  return RunCli(args, system, out, err, CleanupTable());
}

int RunCli(const std::vector<std::string>& given, CliSystem& system, std::ostream& out,
           std::ostream& err, std::span<const CleanupRow> steps) {
  // On Windows, "/?" asks for the help, as it does of the system's own commands.
  std::vector<std::string> args = given;
  if (!system.TakesPrefix()) std::replace(args.begin(), args.end(), std::string("/?"), std::string("--help"));
  CommandLine line(steps);
  std::unique_ptr<Progress> progress;
  try {
    line.Parse(args);
    if (const std::optional<std::string> help = line.HelpAsked(HelpFor(system.TakesPrefix()))) {
      out << *help;
      return 0;
    }
    if (line.VersionAsked()) {
      out << VersionText();
      return 0;
    }
    const CLI::App* command = line.Given();
    if (command == nullptr) {
      const std::vector<std::string> left = line.Left();
      if (left.empty()) UsageError(Tr("no command given"));
      UsageError(Fill(left.front().starts_with("-") ? Tr("unknown option '%s'") : Tr("unknown command '%s'"),
                      {left.front()}));
    }
    if (command == line.prefixes_command()) return Prefixes(system, line.Json(), out, err);
    if (command == line.keep_command()) return Keep(system, line.KeepArgs(), out, err);
    if (command == line.history_command()) {
      line.NothingLeft();
      return History(system, line.Prefix(), line.JsonAsked(), out, err);
    }
    if (command == line.undo_command()) {
      line.NothingLeft();
      return Undo(system, line.Prefix(), line.DryRun(), out, err);
    }
    if (command == line.clean()) {
      CleanOptions options = line.Clean();
      options.keep = KeepListForRun(system, line.Keeps());  // before anything else of the run
      progress = std::make_unique<Progress>(err, system.ErrIsTerminal() && !line.Quiet());
      options.progress = progress.get();
      const std::vector<std::string>& prefixes = line.Prefixes();
      if (line.EveryPrefix()) {
        std::vector<std::string> warnings;
        std::vector<FoundPrefix> found = system.FindPrefixes(warnings);
        for (const std::string& warning : warnings) err << WarningHead() << OneLine(warning) << '\n';
        return CleanMany(system, std::move(found), true, options, out, err);
      }
      // Where no prefix is taken, the first says so as a single run would.
      if (prefixes.size() > 1 && system.TakesPrefix()) {
        std::vector<FoundPrefix> targets;
        for (const std::string& prefix : prefixes) targets.push_back(FoundPrefix{"", "", "", prefix});
        return CleanMany(system, std::move(targets), false, options, out, err);
      }
      const std::optional<std::string> prefix =
          prefixes.empty() ? std::nullopt : std::optional<std::string>(prefixes.front());
      return CleanRecorded(system, prefix, options, out, err);
    }
    if (command == line.export_command()) {
      return Export(system, line.Prefix(), line.Key(), line.File(), out, err);
    }
    return Restore(system, line.Prefix(), line.RestoreFile(), line.DryRun(), line.Force(), out, err);
  } catch (const Exception& e) {
    if (progress) progress->Pause();
    err << "tidra-cli: " << Cp932ToUtf8(e.what()) << '\n';
    if (e.kind() != ErrorKind::kUsage) return 1;
    const CLI::App* command = line.Given();
    err << Fill(Tr("Try '%s --help'."), {command ? "tidra-cli " + command->get_name() : "tidra-cli"}) << '\n';
    return 2;
  } catch (const std::bad_alloc&) {
    if (progress) progress->Pause();
    // A prefix's files are written only once everything is ready; the running system's registry
    // takes each change at once.
    err << "tidra-cli: "
        << (system.TakesPrefix() ? Tr("out of memory: the command could not finish; nothing was written")
                                 : Tr("out of memory: the command could not finish; what it changed before "
                                      "stays changed"))
        << '\n';
    return 1;
  } catch (const std::exception& e) {
    if (progress) progress->Pause();
    err << "tidra-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tidra
