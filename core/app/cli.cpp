#include "core/app/cli.h"

#include "core/app/cleanup_operations.h"
#include "core/app/cleanup_steps.h"
#include "core/app/kept_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/platform/file_system.h"
#include "backends/wine/wine_prefix.h"
#include "core/registry/forwarding_store.h"
#include "core/registry/reg_export.h"
#include "backends/wine/wine_prefix_store.h"
#include "backends/wine/wine_server.h"
#include "core/registry/winutil.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr std::string_view kUsage =
    "Usage: tidra-cli [--prefix DIR] clean [OPTION...] [--dry-run] [--backup FILE]\n"
    "       tidra-cli [--prefix DIR] export KEY [FILE]\n"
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

// Each clean-up's option, and the registry file that holds the keys it works on.
struct StepOption {
  CleanupStep step;
  std::string_view option;
  wine::WinePrefixStore::FileId file;
};
constexpr StepOption kStepOptions[] = {
    {CleanupStep::kUserSoftware, "--user-software", wine::WinePrefixStore::kUser},
    {CleanupStep::kMachineSoftware, "--machine-software", wine::WinePrefixStore::kSystem},
    {CleanupStep::kMsdos, "--msdos", wine::WinePrefixStore::kSystem},
    {CleanupStep::kOldApplication, "--old-application", wine::WinePrefixStore::kSystem},
    {CleanupStep::kWin16BadApplication, "--win16-bad-application", wine::WinePrefixStore::kSystem},
    {CleanupStep::kWin32BadApplication, "--win32-bad-application", wine::WinePrefixStore::kSystem},
    {CleanupStep::kTimeZone, "--time-zone", wine::WinePrefixStore::kSystem},
    {CleanupStep::kCountryList, "--country", wine::WinePrefixStore::kSystem},
    {CleanupStep::kInfoTips, "--info-tips", wine::WinePrefixStore::kSystem},  // HKEY_CLASSES_ROOT
    {CleanupStep::kCursorData, "--cursor-data", wine::WinePrefixStore::kUser},
};

struct CleanOptions {
  std::array<bool, kCleanupSteps.size()> chosen{};  // by step, in the window's order
  std::string kept_zone = "Tokyo";  // UTF-8 until it reaches the registry
  std::int32_t kept_country = 81;
  bool dry_run = false;
  std::optional<std::string> backup;
};

// Lets the clean-ups commit nothing until the run is over: the backup must be on disk before
// the first deletion reaches the prefix, and a dry run must never reach it.
class DeferredCommitStore : public ForwardingStore {
 public:
  using ForwardingStore::ForwardingStore;
  void Commit() override {}
};

// Notes each deletion in order: the line to print and what the backup must hold.
class DeletionLog : public DeletionObserver {
 public:
  explicit DeletionLog(std::u16string user_sid) : user_sid_(std::move(user_sid)) {}

  void KeyDeleting(const RegNode& key) override {
    ExportKey entry{RegistryPathOf(key, user_sid_), key.Values()};
    lines_.push_back("- " + Utf16ToUtf8(entry.path));
    // A link is left out, as an export leaves it out: importing it would write its target's
    // name into the key it points at.
    if (!key.is_link) backup_.push_back(std::move(entry));
    ++keys_;
  }
  void ValueDeleting(const RegNode& key, const RegValue& value) override {
    ExportKey entry{RegistryPathOf(key, user_sid_), {value}};
    lines_.push_back("- " + Utf16ToUtf8(entry.path) + "\t" +
                     (value.name().empty() ? std::string("(Default)") : Utf16ToUtf8(value.name())));
    backup_.push_back(std::move(entry));
    ++values_;
  }

  const std::vector<std::string>& Lines() const { return lines_; }
  int Keys() const { return keys_; }
  int Values() const { return values_; }

  // Parents before children, so that importing the file needs no key that comes later.
  std::vector<ExportKey> Backup() const {
    std::vector<ExportKey> keys = backup_;
    std::stable_sort(keys.begin(), keys.end(), [](const ExportKey& a, const ExportKey& b) {
      return FoldRegName(a.path) < FoldRegName(b.path);
    });
    return keys;
  }

 private:
  std::u16string user_sid_;
  std::vector<std::string> lines_;
  std::vector<ExportKey> backup_;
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
// prefix's registry files. Gives what went wrong, or nothing.
std::optional<std::string> CreateOutputFile(const std::string& file, std::string_view bytes,
                                            const wine::WinePrefixStore& store) {
  struct stat target {};
  if (::stat(file.c_str(), &target) == 0) {
    for (int f = 0; f < wine::WinePrefixStore::kFileCount; ++f) {
      const auto id = static_cast<wine::WinePrefixStore::FileId>(f);
      struct stat registry {};
      if (::stat(store.FilePath(id).c_str(), &registry) == 0 && registry.st_dev == target.st_dev &&
          registry.st_ino == target.st_ino) {
        return file + " is the prefix's registry file " + wine::WinePrefixStore::FileName(id);
      }
    }
  }
  if (CreateNewFileAtomically(file, bytes)) return std::nullopt;
  if (errno == EEXIST) return file + " already exists";
  return "cannot write " + file + ": " + std::strerror(errno);
}

// The prefix's registry. A dry run and an export only read it, so a Wine server serving the
// prefix stops neither; one line on err then says that the files may lag behind the server.
std::unique_ptr<wine::WinePrefixStore> OpenPrefix(const std::string& prefix, bool only_reading,
                                                  std::ostream& err) {
  try {
    return wine::WinePrefixStore::Open(prefix);
  } catch (const Exception& e) {
    if (!only_reading || !wine::IsPrefixServed(e)) throw;
  }
  err << "tidra-cli: warning: a Wine server is running for " << prefix
      << "; its registry files may be older than what the server holds\n";
  wine::PrefixStoreOptions options;
  options.load_while_served = true;
  return wine::WinePrefixStore::Open(prefix, options);
}

int Clean(const std::string& prefix, const CleanOptions& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<wine::WinePrefixStore> store = OpenPrefix(prefix, options.dry_run, err);
  const std::string kept_zone = Utf8ToCp932(options.kept_zone);
  // A kept name that names nothing would take the whole list with it: nothing is done.
  if (const std::optional<std::string> unknown = KeptNameNotFound(
          *store, Chosen(options, CleanupStep::kTimeZone, std::string_view(kept_zone)),
          Chosen(options, CleanupStep::kCountryList, options.kept_country))) {
    err << "tidra-cli: " << *unknown << '\n';
    return 1;
  }
  DeletionLog log(store->UserSid());
  store->SetDeletionObserver(&log);
  DeferredCommitStore deferred(*store);
  StoreCleanupOperations operations(deferred);

  std::optional<std::string> failure;
  for (std::size_t i = 0; i < kCleanupSteps.size() && !failure; ++i) {
    if (!options.chosen[i]) continue;
    try {
      RunCleanupStep(operations, kCleanupSteps[i], kept_zone, options.kept_country);
    } catch (const Exception& e) {
      // The country clean-up stops at a key that is no number; what went before it stays gone.
      if (e.kind() != ErrorKind::kConvert) throw;
      failure = Cp932ToUtf8(e.what());
    }
  }
  store->SetDeletionObserver(nullptr);

  if (options.backup) {
    const std::string bytes = RegeditFileBytes(RegeditText(log.Backup()));
    if (const auto failure = CreateOutputFile(*options.backup, bytes, *store)) {
      err << "tidra-cli: cannot save the backup: " << *failure << "; nothing was deleted\n";
      return 1;
    }
  }
  if (!options.dry_run) store->Commit();

  for (const std::string& line : log.Lines()) out << line << '\n';
  out << Counted(log.Keys(), "key", "keys") << " and " << Counted(log.Values(), "value", "values")
      << (options.dry_run ? " would be deleted" : " deleted") << '\n';
  // A clean-up passes over the keys it cannot open for writing, as it must; here that is no
  // success to report.
  bool passed_over = false;
  for (const StepOption& s : kStepOptions) {
    if (!options.chosen[static_cast<std::size_t>(s.step)] || !store->IsReadOnly(s.file)) continue;
    err << "tidra-cli: " << s.option << " was passed over: it needs " << store->FilePath(s.file)
        << ", which is read-only\n";
    passed_over = true;
  }
  if (failure) err << "tidra-cli: " << *failure << '\n';
  return failure || passed_over ? 1 : 0;
}

int Export(const std::string& prefix, const std::string& key_path, const std::optional<std::string>& file,
           std::ostream& out, std::ostream& err) {
  static const std::pair<std::string_view, RegKey> kRoots[] = {
      {"HKEY_CLASSES_ROOT", RegKey::HKEY_CLASSES_ROOT},   {"HKCR", RegKey::HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", RegKey::HKEY_CURRENT_USER},   {"HKCU", RegKey::HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", RegKey::HKEY_LOCAL_MACHINE}, {"HKLM", RegKey::HKEY_LOCAL_MACHINE},
      {"HKEY_USERS", RegKey::HKEY_USERS},                 {"HKU", RegKey::HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", RegKey::HKEY_CURRENT_CONFIG}, {"HKCC", RegKey::HKEY_CURRENT_CONFIG},
  };
  const std::size_t slash = key_path.find('\\');
  const std::string root_name = key_path.substr(0, slash);
  auto root = std::find_if(std::begin(kRoots), std::end(kRoots), [&](const auto& r) {
    return FoldRegName(Utf8ToUtf16(root_name)) == FoldRegName(Utf8ToUtf16(r.first));
  });
  if (root == std::end(kRoots)) UsageError("KEY must start with a root such as HKEY_LOCAL_MACHINE");

  std::unique_ptr<wine::WinePrefixStore> store = OpenPrefix(prefix, true, err);
  const std::string below = slash == std::string::npos ? std::string() : key_path.substr(slash + 1);
  RegNode* node = store->FindKey(RootKeyValue(root->second), Utf8ToUtf16(below));
  if (node == nullptr) {
    err << "tidra-cli: no key " << key_path << " in " << prefix << '\n';
    return 1;
  }
  const std::u16string text = RegeditText(CollectTree(*node, store->UserSid()));
  if (!file) {
    out << Utf16ToUtf8(text);
    return 0;
  }
  if (const auto failure = CreateOutputFile(*file, RegeditFileBytes(text), *store)) {
    err << "tidra-cli: " << *failure << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
    const std::string prefix_dir = prefix ? *prefix : DefaultPrefixDir();
    const std::string& command = args[i];
    if (command == "clean") return Clean(prefix_dir, ParseClean(args, i + 1), out, err);
    if (command == "export") {
      if (i + 1 >= args.size() || i + 3 < args.size()) UsageError("export takes KEY and an optional FILE");
      std::optional<std::string> file;
      if (i + 2 < args.size()) file = args[i + 2];
      return Export(prefix_dir, args[i + 1], file, out, err);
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
