#include "core/app/cli.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/app/cleanup_operations.h"
#include "core/app/kept_names.h"
#include "core/registry/recording_store.h"
#include "core/registry/reg_export.h"
#include "core/registry/reg_import.h"
#include "core/registry/store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr std::string_view kUsage =
    "Usage: tidra-cli [--prefix DIR] clean [OPTION...] [--dry-run] [--backup FILE]\n"
    "       tidra-cli [--prefix DIR] export KEY [FILE]\n"
    "       tidra-cli [--prefix DIR] restore FILE [--dry-run]\n"
    "       tidra-cli --help | --version\n"
    "\n"
    "Deletes unneeded data from the registry of a Wine prefix (--prefix DIR, else $WINEPREFIX,\n"
    "else ~/.wine). No Wine program may be running in the prefix; a dry run and an export,\n"
    "which only read it, go ahead with a warning that the files may lag behind Wine.\n"
    "\n"
    "clean options, run in this order whatever order they are given in:\n"
    "  --user-software          empty keys directly under HKEY_CURRENT_USER\\Software\n"
    "  --machine-software       empty keys directly under HKEY_LOCAL_MACHINE\\Software\n"
    "  --msdos                  MS-DOS application compatibility entries\n"
    "  --old-application        application patch entries\n"
    "  --win16-bad-application  16-bit application compatibility entries\n"
    "  --win32-bad-application  32-bit application compatibility entries\n"
    "  --time-zone NAME         every time zone but NAME (or \"NAME Standard Time\"), GMT (or\n"
    "                           \"GMT Standard Time\") and the zone in use; NAME must name one\n"
    "  --country CODE           every telephony country but CODE and that of the current\n"
    "                           location; CODE must name one\n"
    "  --info-tips              the InfoTip value of every class entry\n"
    "  --cursor-data            every cursor scheme but the standard one\n"
    "  --all                    all ten (keeping the time zone \"Tokyo\" and the country 81\n"
    "                           unless --time-zone or --country say otherwise)\n"
    "  --dry-run                list what would be deleted and change nothing\n"
    "  --backup FILE            first save what will be deleted as a .reg file for regedit\n"
    "\n"
    "export writes KEY (e.g. HKEY_LOCAL_MACHINE\\Software\\Wine) and everything below it as a\n"
    "regedit file to FILE (UTF-16), or as UTF-8 text to standard output.\n"
    "\n"
    "restore puts the keys and values of a regedit file back (what --backup and export write,\n"
    "or a REGEDIT4 file in code page 932), deletion lines included. A file that does not\n"
    "parse is refused whole, with its line and column; otherwise each key and value written\n"
    "is printed as \"+ PATH\" or \"+ PATH<TAB>NAME\", each deletion as \"- ...\", and a summary\n"
    "follows. With --dry-run nothing is written.\n"
    "\n"
    "The FILE of --backup and export must be new: when anything exists at that path already,\n"
    "above all one of the prefix's registry files under any name, nothing is written or\n"
    "deleted and the exit status is 1.\n"
    "\n"
    "Every deleted key is printed as \"- PATH\", every value removed on its own as\n"
    "\"- PATH<TAB>NAME\"; a summary line follows. A chosen clean-up whose registry file is\n"
    "read-only is passed over and named. Exit status: 0 done, 1 failure or a clean-up passed\n"
    "over, 2 usage error.\n";

constexpr std::string_view kVersion = "tidra-cli 0.1.0\n";

// A call the program does not take; message in UTF-8, as the arguments are.
[[noreturn]] void UsageError(const std::string& message) {
  throw Exception(ErrorKind::kUsage, Utf8ToCp932(message));
}

// Each clean-up's option.
struct StepOption {
  CleanupStep step;
  std::string_view option;
};
constexpr StepOption kStepOptions[] = {
    {CleanupStep::kUserSoftware, "--user-software"},
    {CleanupStep::kMachineSoftware, "--machine-software"},
    {CleanupStep::kMsdos, "--msdos"},
    {CleanupStep::kOldApplication, "--old-application"},
    {CleanupStep::kWin16BadApplication, "--win16-bad-application"},
    {CleanupStep::kWin32BadApplication, "--win32-bad-application"},
    {CleanupStep::kTimeZone, "--time-zone"},
    {CleanupStep::kCountryList, "--country"},
    {CleanupStep::kInfoTips, "--info-tips"},
    {CleanupStep::kCursorData, "--cursor-data"},
};

struct CleanOptions {
  std::array<bool, kCleanupSteps.size()> chosen{};  // by step, in the window's order
  std::string kept_zone = "Tokyo";  // UTF-8 until it reaches the registry
  std::int32_t kept_country = 81;
  bool dry_run = false;
  std::optional<std::string> backup;
};

// What a run deleted, as lines to print.
class Listing {
 public:
  Listing(const std::vector<RecordedDeletion>& deletions, std::u16string_view current_user) {
    for (const RecordedDeletion& d : deletions) {
      const std::string path = Utf16ToUtf8(RegistryPathOf(d.path, current_user));
      if (d.what == RecordedDeletion::What::kValue) {
        const std::u16string_view name = d.values.front().name();
        lines_.push_back("- " + path + "\t" +
                         (name.empty() ? std::string("(Default)") : Utf16ToUtf8(name)));
        ++values_;
      } else {
        lines_.push_back("- " + path);
        ++keys_;
      }
    }
  }

  const std::vector<std::string>& Lines() const { return lines_; }
  int Keys() const { return keys_; }
  int Values() const { return values_; }

 private:
  std::vector<std::string> lines_;
  int keys_ = 0;
  int values_ = 0;
};

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& option) {
  if (i + 1 >= args.size()) UsageError(option + " needs a value");
  return args[++i];
}

CleanOptions ParseClean(const std::vector<std::string>& args, std::size_t i) {
  CleanOptions options;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The options that take no value.
    auto flag = std::find_if(std::begin(kStepOptions), std::end(kStepOptions), [&](const StepOption& s) {
      return s.option == arg && s.step != CleanupStep::kTimeZone && s.step != CleanupStep::kCountryList;
    });
    if (flag != std::end(kStepOptions)) {
      options.chosen[static_cast<std::size_t>(flag->step)] = true;
    } else if (arg == "--all") {
      options.chosen.fill(true);
    } else if (arg == "--time-zone") {
      options.kept_zone = TakeValue(args, i, arg);
      options.chosen[static_cast<std::size_t>(CleanupStep::kTimeZone)] = true;
    } else if (arg == "--country") {
      const std::string code = TakeValue(args, i, arg);
      std::optional<std::int32_t> value = ParseIntegerText(code);
      if (!value) UsageError("--country takes a number, not '" + code + "'");
      options.kept_country = *value;
      options.chosen[static_cast<std::size_t>(CleanupStep::kCountryList)] = true;
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--backup") {
      options.backup = TakeValue(args, i, arg);
    } else {
      UsageError("unknown option for clean: '" + arg + "'");
    }
  }
  if (std::none_of(options.chosen.begin(), options.chosen.end(), [](bool b) { return b; })) {
    UsageError("clean needs at least one clean-up option (or --all)");
  }
  return options;
}

// The kept value when its clean-up is chosen.
template <typename T>
std::optional<T> Chosen(const CleanOptions& options, CleanupStep step, T kept) {
  if (!options.chosen[static_cast<std::size_t>(step)]) return std::nullopt;
  return kept;
}

// Writes a backup or an export into a new file, never over anything, least of all one of the
// registry's own files. Gives what went wrong, or nothing.
std::optional<std::string> CreateOutputFile(CliSystem& system, const std::string& file,
                                            std::string_view bytes) {
  if (const std::optional<std::string> own = system.RegistryFileAt(file)) {
    return file + " is " + *own;
  }
  try {
    system.CreateNewFile(file, bytes);
  } catch (const Exception& e) {
    return Cp932ToUtf8(e.what());
  }
  return std::nullopt;
}

CliSystem::Registry OpenRegistry(CliSystem& system, const std::optional<std::string>& prefix,
                                 bool only_reading, std::ostream& err) {
  CliSystem::Registry registry = system.OpenRegistry(prefix, only_reading);
  if (!registry.warning.empty()) err << "tidra-cli: warning: " << registry.warning << '\n';
  return registry;
}

// Runs the chosen clean-ups through the layer, in the window's order. Gives the error that
// stopped the country clean-up at a key that is no number (what went before it goes), if one did.
std::optional<std::string> RunChosen(RecordingStore& recording, const CleanOptions& options,
                                     const std::string& kept_zone) {
  StoreCleanupOperations operations(recording);
  for (std::size_t i = 0; i < kCleanupSteps.size(); ++i) {
    if (!options.chosen[i]) continue;
    try {
      RunCleanupStep(operations, kCleanupSteps[i], kept_zone, options.kept_country);
    } catch (const Exception& e) {
      if (e.kind() != ErrorKind::kConvert) throw;
      return Cp932ToUtf8(e.what());
    }
  }
  return std::nullopt;
}

// Prints what went (or would go), the summary, and the chosen clean-ups that were passed over
// for a read-only file. True when one was: a clean-up passes over the keys it cannot open for
// writing, as it must, but here that is no success to report.
bool Report(const Listing& listing, const CleanOptions& options, CliSystem& system,
            std::ostream& out, std::ostream& err) {
  for (const std::string& line : listing.Lines()) out << line << '\n';
  out << Counted(listing.Keys(), "key", "keys") << " and "
      << Counted(listing.Values(), "value", "values")
      << (options.dry_run ? " would be deleted" : " deleted") << '\n';
  bool passed_over = false;
  for (const StepOption& s : kStepOptions) {
    if (!options.chosen[static_cast<std::size_t>(s.step)]) continue;
    if (const std::optional<std::string> file = system.ReadOnlyFileFor(s.step)) {
      err << "tidra-cli: " << s.option << " was passed over: it needs " << *file
          << ", which is read-only\n";
      passed_over = true;
    }
  }
  return passed_over;
}

int Clean(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
          std::ostream& out, std::ostream& err) {
  const CliSystem::Registry registry = OpenRegistry(system, prefix, options.dry_run, err);
  RegistryStore& store = *registry.store;
  const std::string kept_zone = Utf8ToCp932(options.kept_zone);
  // A kept name that names nothing would take the whole list with it: nothing is done.
  if (const std::optional<std::string> unknown = KeptNameNotFound(
          store, Chosen(options, CleanupStep::kTimeZone, std::string_view(kept_zone)),
          Chosen(options, CleanupStep::kCountryList, options.kept_country))) {
    err << "tidra-cli: " << *unknown << '\n';
    return 1;
  }

  // The clean-ups delete nothing yet: the backup must be on disk before the first deletion
  // reaches the registry, and a dry run must never reach it.
  RecordingStore recording(store);
  const std::optional<std::string> failure = RunChosen(recording, options, kept_zone);
  const std::u16string current_user = CurrentUserPath(store);
  if (options.backup) {
    const std::string bytes =
        RegeditFileBytes(RegeditText(BackupKeys(recording.Record(), current_user)));
    if (const auto not_saved = CreateOutputFile(system, *options.backup, bytes)) {
      err << "tidra-cli: cannot save the backup: " << *not_saved << "; nothing was deleted\n";
      return 1;
    }
  }
  std::vector<RecordedDeletion> made;
  if (!options.dry_run) {
    made = recording.Apply();
    store.Commit();
  }
  const bool passed_over = Report(Listing(options.dry_run ? recording.Record() : made, current_user),
                                  options, system, out, err);
  if (failure) err << "tidra-cli: " << *failure << '\n';
  return failure || passed_over ? 1 : 0;
}

int Export(CliSystem& system, const std::optional<std::string>& prefix, const std::string& key_path,
           const std::optional<std::string>& file, std::ostream& out, std::ostream& err) {
  const std::size_t slash = key_path.find('\\');
  const std::optional<RegKey> root = RegeditRoot(Utf8ToUtf16(key_path.substr(0, slash)));
  if (!root) UsageError("KEY must start with a root such as HKEY_LOCAL_MACHINE");

  const CliSystem::Registry registry = OpenRegistry(system, prefix, true, err);
  RegistryStore& store = *registry.store;
  const std::string below = slash == std::string::npos ? std::string() : key_path.substr(slash + 1);
  KeyHandle key = 0;
  if (store.OpenKeyW(RootKeyValue(*root), Utf8ToUtf16(below), 0, reg::kKeyRead, &key) !=
      reg::kSuccess) {
    err << "tidra-cli: no key " << key_path << " in " << registry.name << '\n';
    return 1;
  }
  const std::u16string text = RegeditText(CollectTree(store, key));
  store.CloseKey(key);
  if (!file) {
    out << Utf16ToUtf8(text);
    return 0;
  }
  if (const auto failure = CreateOutputFile(system, *file, RegeditFileBytes(text))) {
    err << "tidra-cli: " << *failure << '\n';
    return 1;
  }
  return 0;
}

// What restoring a file wrote and deleted, one line each, as clean lists its deletions.
std::string RestoredLine(const RegFileEntry& entry) {
  const bool deletion = entry.what == RegFileEntry::What::kDeleteKey ||
                        entry.what == RegFileEntry::What::kDeleteValue;
  std::string line = (deletion ? "- " : "+ ") + Utf16ToUtf8(entry.Path());
  if (entry.what == RegFileEntry::What::kValue || entry.what == RegFileEntry::What::kDeleteValue) {
    line += "\t" + (entry.name.empty() ? std::string("(Default)") : Utf16ToUtf8(entry.name));
  }
  return line;
}

int Restore(CliSystem& system, const std::optional<std::string>& prefix, const std::string& file,
            bool dry_run, std::ostream& out, std::ostream& err) {
  // The whole file is read and understood before the registry is opened.
  const std::vector<RegFileEntry> entries = ParseRegFile(system.ReadWholeFile(file), file);
  const CliSystem::Registry registry = OpenRegistry(system, prefix, dry_run, err);
  RegistryStore& store = *registry.store;
  std::vector<std::string> lines;
  const auto note = [&lines](const RegFileEntry& entry) { lines.push_back(RestoredLine(entry)); };
  RegFileReport report;
  if (dry_run) {
    RecordingStore recording(store);
    report = ApplyRegFile(recording, entries, false, note);
  } else {
    report = ApplyRegFile(store, entries, true, note);
    store.Commit();
  }
  for (const std::string& line : lines) out << line << '\n';
  const char* would = dry_run ? " would be" : "";
  out << Counted(report.keys_written, "key", "keys") << " and "
      << Counted(report.values_written, "value", "values") << would << " written, "
      << Counted(report.keys_deleted, "key", "keys") << " and "
      << Counted(report.values_deleted, "value", "values") << would << " deleted\n";
  return 0;
}

}  // namespace

std::string CliSystem::ReadWholeFile(const std::string& path) {
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  std::error_code not_asked;
  std::ifstream in;
  if (!std::filesystem::is_directory(name, not_asked)) in.open(name, std::ios::binary);
  std::string bytes;
  if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) throw Exception(ErrorKind::kFileOpen, Utf8ToCp932("cannot read " + path));
  return bytes;
}

int RunCli(const std::vector<std::string>& args, CliSystem& system, std::ostream& out,
           std::ostream& err) {
  try {
    std::optional<std::string> prefix;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
      if (args[i] == "--help" || args[i] == "-h") {
        out << kUsage;
        return 0;
      }
      if (args[i] == "--version") {
        out << kVersion;
        return 0;
      }
      if (args[i] != "--prefix") break;
      prefix = TakeValue(args, i, "--prefix");
    }
    if (i == args.size()) UsageError("no command given");
    const std::string& command = args[i];
    if (command == "clean") return Clean(system, prefix, ParseClean(args, i + 1), out, err);
    if (command == "export") {
      if (i + 1 >= args.size() || i + 3 < args.size()) UsageError("export takes KEY and an optional FILE");
      std::optional<std::string> file;
      if (i + 2 < args.size()) file = args[i + 2];
      return Export(system, prefix, args[i + 1], file, out, err);
    }
    if (command == "restore") {
      std::optional<std::string> file;
      bool dry_run = false;
      for (std::size_t j = i + 1; j < args.size(); ++j) {
        if (args[j] == "--dry-run") {
          dry_run = true;
        } else if (!file && !args[j].starts_with("--")) {
          file = args[j];
        } else {
          UsageError("restore takes FILE and an optional --dry-run");
        }
      }
      if (!file) UsageError("restore takes FILE and an optional --dry-run");
      return Restore(system, prefix, *file, dry_run, out, err);
    }
    UsageError("unknown command '" + command + "'");
  } catch (const Exception& e) {
    err << "tidra-cli: " << Cp932ToUtf8(e.what()) << '\n';
    if (e.kind() != ErrorKind::kUsage) return 1;
    err << "Try 'tidra-cli --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    err << "tidra-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tidra
