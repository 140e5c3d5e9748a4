#include "core/app/cli.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <span>
#include <optional>
#include <utility>
#include <thread>
#include <streambuf>
#include <set>
#include <mutex>
#include <condition_variable>
#include <string_view>
#include <tuple>

#include <CLI/CLI.hpp>

#include "core/app/cleanup_operations.h"
#include "core/app/kept_names.h"
#include "core/app/progress.h"
#include "core/registry/recording_store.h"
#include "core/registry/reg_export.h"
#include "core/registry/reg_import.h"
#include "core/registry/store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

// The help, in parts: each command's help is its usage line and its part.
// Usage lines after "tidra-cli " and, where the registry is a prefix's, "[--prefix DIR] ".
constexpr std::string_view kCleanUsage = "clean [OPTION...] [--dry-run] [--backup FILE] [--quiet]\n";
constexpr std::string_view kExportUsage = "export KEY [FILE]\n";
constexpr std::string_view kRestoreUsage = "restore FILE [--dry-run] [--force]\n";

// Where the registry is a prefix's, with no "[--prefix DIR] ".
constexpr std::string_view kPrefixesUsage = "prefixes [--json]\n";

constexpr std::string_view kOtherUsage = "tidra-cli --help | --version | COMMAND --help\n";

constexpr std::string_view kAboutPrefix = TrLater(
    "Deletes unneeded data from the registry of a Wine prefix (--prefix DIR, else $WINEPREFIX,\n"
    "else ~/.wine). No Wine program may be running in the prefix; a dry run and an export,\n"
    "which only read it, go ahead with a warning that the files may lag behind Wine.\n");
constexpr std::string_view kAboutRunning = TrLater(
    "Deletes unneeded data from the registry of the running system through the system's own\n"
    "functions (under Wine, the registry that Wine's server keeps), while its programs run.\n");
constexpr std::string_view kAboutOptions = TrLater(
    "Options may come before or after the command, and take their value as --name VALUE or\n"
    "--name=VALUE.\n");

// The clean command's help: the head, a line or more for each clean-up from its row (CleanHelp),
// then --all, which counts them, and the rest.
constexpr std::string_view kCleanHelpHead = TrLater(
    "clean options, run in this order whatever order they are given in:\n");
constexpr std::string_view kCleanHelpAll = TrLater(
    "all %s (keeping the time zone \"Tokyo\" and the country 81\n"
    "unless --time-zone or --country say otherwise)");
constexpr std::string_view kCleanHelpTail = TrLater(
    "  -n, --dry-run            list what would be deleted and change nothing\n"
    "  --backup FILE            first save what will be deleted as a .reg file for regedit\n"
    "  -q, --quiet              show no progress: on a terminal, work that takes longer than\n"
    "                           half a second shows what it is doing on standard error\n"
    "\n"
    "Every deleted key is printed as \"- PATH\", every value removed on its own as\n"
    "\"- PATH<TAB>NAME\"; a summary line follows.\n");

constexpr std::string_view kExportHelp = TrLater(
    "export writes KEY (e.g. HKEY_LOCAL_MACHINE\\Software\\Wine) and everything below it as a\n"
    "regedit file to FILE (UTF-16), or as UTF-8 text to standard output.\n");

constexpr std::string_view kRestoreHelp = TrLater(
    "restore puts the keys and values of a regedit file back (what --backup and export write,\n"
    "or a REGEDIT4 file in code page 932), deletion lines included. A file that does not\n"
    "parse is refused whole, with its line and column; otherwise each key and value written\n"
    "is printed as \"+ PATH\" or \"+ PATH<TAB>NAME\", each deletion as \"- ...\", and a summary\n"
    "follows. With -n or --dry-run nothing is written. A backup names the registry it was\n"
    "taken of (a comment after its first line); restoring it into another is refused\n"
    "unless --force is given.\n");

constexpr std::string_view kPrefixesHelp = TrLater(
    "prefixes lists the Wine prefixes that $WINEPREFIX, ~/.wine, winetricks and the launchers\n"
    "keep (Steam's Proton, native and Flatpak, Lutris, Bottles, native and Flatpak, Heroic and\n"
    "PlayOnLinux): one line each, its source, name, path, the size of its registry files in\n"
    "bytes, and \"served\" while a Wine server serves it (\"-\" otherwise), separated by tabs.\n"
    "With --json, a JSON array of objects with the keys source, name, path, registry_bytes and\n"
    "served. A launcher's file that cannot be read is passed over with a warning.\n");

constexpr std::string_view kFilesHelpPrefix = TrLater(
    "The FILE of --backup and export must be new: when anything exists at that path already,\n"
    "above all one of the prefix's registry files under any name, nothing is written or\n"
    "deleted and the exit status is 1.\n");
constexpr std::string_view kFilesHelpRunning = TrLater(
    "The FILE of --backup and export must be new: when anything exists at that path already,\n"
    "nothing is written or deleted and the exit status is 1.\n");

// Where the registry is a prefix's: cleaning several.
constexpr std::string_view kManyHelp = TrLater(
    "Several prefixes: --prefix may be given more than once, and --every-prefix takes every\n"
    "prefix that \"tidra-cli prefixes\" lists. Each is cleaned in turn, its lines after one line\n"
    "\"prefix DIR\"; one that a Wine server serves is passed over and named. A table follows:\n"
    "each prefix, the keys and values deleted, its backup and the result. --backup then names\n"
    "a folder, which gets a new file for each prefix, named after its source, name and the\n"
    "date (SOURCE-NAME-YYYY-MM-DD.reg, with -2, -3... where one stands).\n");

// What a clean-up passes over, and names.
constexpr std::string_view kPassedOverPrefix = TrLater(
    "A chosen clean-up whose registry file is read-only is passed over and named, and so is\n"
    "each key or value a clean-up cannot reach because code page 932 cannot hold its name.\n");
constexpr std::string_view kPassedOverRunning = TrLater(
    "Deleting in HKEY_LOCAL_MACHINE needs an administrator's rights (a prompt opened with \"Run\n"
    "as administrator\"): without them a chosen clean-up there is passed over and named, and\n"
    "so is each key or value a clean-up cannot reach because code page 932 cannot hold its\n"
    "name.\n");

constexpr std::string_view kStatusHelp = TrLater(
    "Exit status: 0 done, 1 failure or a clean-up passed over, 2 usage error.\n");

// A part of the help in the reader's language. Each part is a whole literal, so its data() ends
// where the part does.
std::string Translated(std::string_view part) { return part.empty() ? std::string() : Tr(part.data()); }

// An option's help line: the option in a column of its own, continued lines indented to the text.
std::string OptionHelp(std::string option, std::string_view text) {
  constexpr std::size_t kTextColumn = 27;
  option = "  " + option;
  option.resize(std::max(kTextColumn, option.size() + 2), ' ');
  for (const char c : text) {
    option += c;
    if (c == '\n') option.append(kTextColumn, ' ');
  }
  return option + "\n";
}

std::string CountWord(std::size_t n) {
  constexpr const char* kWords[] = {TrLater("none"),  TrLater("one"),    TrLater("two"),   TrLater("three"),
                                    TrLater("four"),  TrLater("five"),   TrLater("six"),   TrLater("seven"),
                                    TrLater("eight"), TrLater("nine"),   TrLater("ten"),   TrLater("eleven"),
                                    TrLater("twelve")};
  return n < std::size(kWords) ? Tr(kWords[n]) : std::to_string(n);
}

std::string CleanHelp(std::span<const CleanupRow> steps) {
  std::string help = Translated(kCleanHelpHead);
  for (const CleanupRow& row : steps) {
    std::string option = row.option;
    if (*row.value_name != '\0') option += std::string(" ") + row.value_name;
    help += OptionHelp(option, Translated(row.help));
  }
  help += OptionHelp("--all", Fill(Translated(kCleanHelpAll), {CountWord(steps.size())}));
  return help + Translated(kCleanHelpTail);
}

// The parts of the help that depend on what the registry is.
struct RegistryHelp {
  std::string_view usage_head;
  std::string_view about;
  std::string_view files;
  std::string_view passed_over;
  std::string_view many;  // cleaning several registries
  bool prefixes;  // whether the prefixes command lists any
};

RegistryHelp HelpFor(bool takes_prefix) {
  if (takes_prefix) {
    return {"tidra-cli [--prefix DIR] ", kAboutPrefix, kFilesHelpPrefix, kPassedOverPrefix, kManyHelp, true};
  }
  return {"tidra-cli ", kAboutRunning, kFilesHelpRunning, kPassedOverRunning, "", false};
}

// The width of a UTF-8 text in a terminal's columns: two for a character of three or four bytes
// (kana, kanji, full-width forms: what a translation and Japanese names hold), one for another.
std::size_t Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) width += byte >= 0xE0 ? 2 : 1;
  }
  return width;
}

// "Usage: " in the reader's language.
std::string UsageWord() { return Tr("Usage: "); }

std::string Help(const RegistryHelp& registry, std::span<const CleanupRow> steps) {
  std::string help = UsageWord();
  const std::string indent(Width(help), ' ');
  bool first = true;
  for (std::string_view usage : {kCleanUsage, kExportUsage, kRestoreUsage}) {
    help += (first ? std::string() : indent) + std::string(registry.usage_head) + std::string(usage);
    first = false;
  }
  if (registry.prefixes) help += indent + "tidra-cli " + std::string(kPrefixesUsage);
  help += indent + std::string(kOtherUsage) + "\n" + Translated(registry.about) + Translated(kAboutOptions) + "\n";
  help += CleanHelp(steps) + Translated(registry.passed_over) + "\n";
  if (!registry.many.empty()) help += Translated(registry.many) + "\n";
  for (std::string_view part : {kExportHelp, kRestoreHelp, registry.files}) {
    help += Translated(part) + "\n";
  }
  if (registry.prefixes) help += Translated(kPrefixesHelp) + "\n";
  return help + Translated(kStatusHelp);
}

constexpr std::string_view kVersion = "tidra-cli " TIDRA_VERSION "\n";

// A call the program does not take; message in UTF-8, as the arguments are.
[[noreturn]] void UsageError(const std::string& message) {
  throw Exception(ErrorKind::kUsage, Utf8ToCp932(message));
}

struct CleanOptions {
  std::span<const CleanupRow> steps;  // the clean-ups there are, in the window's order
  std::vector<bool> chosen;           // by row of steps
  std::string kept_zone = "Tokyo";  // UTF-8 until it reaches the registry
  std::int32_t kept_country = 81;
  bool dry_run = false;
  std::optional<std::string> backup;
  Progress* progress = nullptr;  // where the stages show; null: nowhere
};

// A stage of a clean, shown where the run shows them.
void ShowStage(const CleanOptions& options, std::string what) {
  if (options.progress) options.progress->Stage(std::move(what));
}
// Before anything else is written.
void HideStage(const CleanOptions& options) {
  if (options.progress) options.progress->Pause();
}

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

// "1 key", "2 keys"; "1 value", "2 values".
std::string KeysCounted(int n) {
  return Fill(TrN("%s key", "%s keys", static_cast<unsigned long>(n)), {std::to_string(n)});
}
std::string ValuesCounted(int n) {
  return Fill(TrN("%s value", "%s values", static_cast<unsigned long>(n)), {std::to_string(n)});
}

// "tidra-cli: warning: " in the reader's language.
std::string WarningHead() { return std::string("tidra-cli: ") + Tr("warning: "); }

// The kept value when a clean-up that keeps it is chosen.
template <typename T>
std::optional<T> Chosen(const CleanOptions& options, KeptValue value, T kept) {
  for (std::size_t i = 0; i < options.steps.size(); ++i) {
    if (options.chosen[i] && options.steps[i].kept == value) return kept;
  }
  return std::nullopt;
}

// Writes a backup or an export into a new file, never over anything, least of all one of the
// registry's own files. Gives what went wrong, or nothing.
std::optional<std::string> CreateOutputFile(CliSystem& system, const std::string& file,
                                            std::string_view bytes) {
  if (const std::optional<std::string> own = system.RegistryFileAt(file)) {
    return Fill(Tr("%s is %s"), {file, *own});
  }
  try {
    system.CreateNewFile(file, bytes);
  } catch (const Exception& e) {
    return Cp932ToUtf8(e.what());
  }
  return std::nullopt;
}

CliSystem::Registry OpenRegistry(CliSystem& system, const std::optional<std::string>& prefix,
                                 bool only_reading, std::ostream& err, Progress* progress = nullptr) {
  CliSystem::Registry registry = system.OpenRegistry(prefix, only_reading);
  if (progress) progress->Pause();
  if (!registry.warning.empty()) err << WarningHead() << registry.warning << '\n';
  return registry;
}

// Runs the chosen clean-ups through the layer, in the window's order. Gives the error that
// stopped the country clean-up at a key that is no number (what went before it goes), if one did.
std::optional<std::string> RunChosen(RecordingStore& recording, const CleanOptions& options,
                                     const std::string& kept_zone) {
  StoreCleanupOperations operations(recording);
  for (std::size_t i = 0; i < options.steps.size(); ++i) {
    if (!options.chosen[i]) continue;
    ShowStage(options, Fill(Tr("cleaning up: %s"), {options.steps[i].option}));
    try {
      RunCleanupStep(operations, options.steps[i], kept_zone, options.kept_country);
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
  const std::string keys = KeysCounted(listing.Keys());
  const std::string values = ValuesCounted(listing.Values());
  out << Fill(options.dry_run ? Tr("%s and %s would be deleted") : Tr("%s and %s deleted"), {keys, values})
      << '\n';
  bool passed_over = false;
  for (std::size_t i = 0; i < options.steps.size(); ++i) {
    if (!options.chosen[i]) continue;
    if (const std::optional<std::string> file = system.ReadOnlyFileFor(HiveOf(options.steps[i]))) {
      err << "tidra-cli: "
          << Fill(Tr("%s was passed over: it needs %s, which is read-only"), {options.steps[i].option, *file})
          << '\n';
      passed_over = true;
    }
  }
  return passed_over;
}

// Whether two names of a registry name the same one: the same folder, or the same words where
// neither is a folder.
bool SameRegistry(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code not_there;
  return std::filesystem::equivalent(std::filesystem::path(std::u8string(a.begin(), a.end())),
                                     std::filesystem::path(std::u8string(b.begin(), b.end())), not_there);
}

// What a clean of one registry deleted (or in a dry run would delete).
struct CleanTally {
  int keys = 0;
  int values = 0;
};

int Clean(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
          std::ostream& out, std::ostream& err, CleanTally* tally = nullptr) {
  ShowStage(options, Tr("reading the registry"));
  const CliSystem::Registry registry = OpenRegistry(system, prefix, options.dry_run, err, options.progress);
  RegistryStore& store = *registry.store;
  const std::string kept_zone = Utf8ToCp932(options.kept_zone);
  // A kept name that names nothing would take the whole list with it: nothing is done.
  if (const std::optional<std::string> unknown = KeptNameNotFound(
          store, Chosen(options, KeptValue::kTimeZone, std::string_view(kept_zone)),
          Chosen(options, KeptValue::kCountry, options.kept_country))) {
    HideStage(options);
    err << "tidra-cli: " << *unknown << '\n';
    return 1;
  }

  // What the chosen clean-ups cannot reach stays; it is named, and the run does not count as done.
  std::vector<std::string> unreachable;
  ShowStage(options, Tr("looking for names that code page 932 cannot hold"));
  for (std::size_t i = 0; i < options.steps.size(); ++i) {
    if (!options.chosen[i]) continue;
    for (const std::u16string& path : UnreachableInStep(store, options.steps[i])) {
      unreachable.push_back(Fill(Tr("%s passed over %s: its name cannot be written in code page 932"),
                                 {options.steps[i].option, Utf16ToUtf8(path)}));
    }
  }

  // With a backup or as a dry run, the clean-ups delete nothing yet: the backup must be on disk
  // before the first deletion reaches the registry, and a dry run must never reach it. Otherwise
  // they delete as they go, and nothing is written before the commit all the same.
  RecordingStore recording(store, options.dry_run || options.backup
                                      ? RecordingStore::Deletions::kDeferred
                                      : RecordingStore::Deletions::kImmediate);
  const std::optional<std::string> failure = RunChosen(recording, options, kept_zone);
  const std::u16string current_user = CurrentUserPath(store);
  if (options.backup) {
    std::optional<std::string> not_saved;
    try {
      std::u16string text = RegeditText(BackupKeys(recording.Record(), current_user));
      text = WithOrigin(std::move(text), registry.name);
      const std::string bytes = RegeditFileBytes(text);
      ShowStage(options, Tr("saving the backup"));
      not_saved = CreateOutputFile(system, *options.backup, bytes);
    } catch (const Exception& e) {
      not_saved = Cp932ToUtf8(e.what());
    }
    if (not_saved) {
      HideStage(options);
      err << "tidra-cli: " << Fill(Tr("cannot save the backup: %s; nothing was deleted"), {*not_saved}) << '\n';
      return 1;
    }
  }
  // What went, or in a dry run what would go.
  const std::vector<RecordedDeletion>* made = &recording.Record();
  if (!options.dry_run) {
    made = &recording.Apply();
    try {
      ShowStage(options, Tr("writing the registry files"));
      store.Commit();
    } catch (const Exception& e) {
      // What a commit saved before it failed is gone: it is listed before the error.
      std::vector<RecordedDeletion> saved;
      std::copy_if(made->begin(), made->end(), std::back_inserter(saved),
                   [&system](const RecordedDeletion& d) { return system.SavedDespiteFailure(d.path); });
      if (!saved.empty()) {
        const Listing listing(saved, current_user);
        HideStage(options);
        Report(listing, options, system, out, err);
        if (tally) *tally = {listing.Keys(), listing.Values()};
        throw;
      }
      throw Exception(e.kind(), e.what() + Utf8ToCp932(Tr(" Nothing was written.")));
    }
  }
  const Listing listing(*made, current_user);
  if (tally) *tally = {listing.Keys(), listing.Values()};
  HideStage(options);
  const bool passed_over = Report(listing, options, system, out, err);
  for (const std::string& line : unreachable) err << "tidra-cli: " << line << '\n';
  if (failure) err << "tidra-cli: " << *failure << '\n';
  return failure || passed_over || !unreachable.empty() ? 1 : 0;
}

// A text on a line of its own: control characters, a tab or a line end above all, as "?".
std::string OneLine(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

// Today's date in UTC, as YYYY-MM-DD.
std::string Today() {
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// A new file in folder for the backup of the prefix: SOURCE[-ID]-NAME-DATE.reg, with -2, -3...
// before ".reg" where a file of that name stands already.
// taken: the names given to the other prefixes of the run, which are not written yet.
std::string BackupFileFor(const std::string& folder, const FoundPrefix& prefix, std::set<std::string>& taken) {
  const std::string stem = BackupStem(prefix) + "-" + Today();
  const std::filesystem::path dir(std::u8string(folder.begin(), folder.end()));
  for (int n = 1;; ++n) {
    const std::string name = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".reg";
    const std::filesystem::path path = dir / std::u8string(name.begin(), name.end());
    std::error_code not_there;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, not_there)) &&
        taken.insert(name).second) {
      const std::u8string text = path.u8string();
      return std::string(text.begin(), text.end());
    }
  }
}

// Cleans each prefix in turn, as a single clean would, its lines after one naming it; a prefix
// that a Wine server serves (or another Tidra writes) is passed over, and so is one that fails,
// and the run goes on. A table of all follows.
// What a worker writes to its standard output and error, kept in the order it wrote it, and
// written out later as it came.
class RecordedOutput {
 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(RecordedOutput& owner, bool error) : owner_(owner), error_(error) {}

   protected:
    int overflow(int c) override {
      if (c != traits_type::eof()) {
        const char byte = static_cast<char>(c);
        xsputn(&byte, 1);
      }
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      auto& pieces = owner_.pieces_;
      if (pieces.empty() || pieces.back().first != error_) pieces.emplace_back(error_, std::string());
      pieces.back().second.append(s, static_cast<std::size_t>(n));
      return n;
    }

   private:
    RecordedOutput& owner_;
    const bool error_;
  };

  std::vector<std::pair<bool, std::string>> pieces_;  // (to standard error, text)
  Buffer out_buffer_{*this, false};
  Buffer err_buffer_{*this, true};

 public:
  RecordedOutput() = default;
  RecordedOutput(const RecordedOutput&) = delete;
  RecordedOutput& operator=(const RecordedOutput&) = delete;

  void WriteTo(std::ostream& to_out, std::ostream& to_err) const {
    for (const auto& [to_error, text] : pieces_) (to_error ? to_err : to_out) << text;
  }

  std::ostream out{&out_buffer_};
  std::ostream err{&err_buffer_};
};

int CleanMany(CliSystem& system, std::vector<FoundPrefix> targets, bool every, const CleanOptions& options,
              std::ostream& out, std::ostream& err) {
  if (options.backup) {
    const std::filesystem::path folder(std::u8string(options.backup->begin(), options.backup->end()));
    std::error_code not_there;
    if (!std::filesystem::is_directory(folder, not_there)) {
      err << "tidra-cli: "
          << Fill(Tr("with several prefixes, --backup names a folder for their backups, and %s is none; "
                     "nothing was deleted"),
                  {*options.backup})
          << '\n';
      return 1;
    }
    // The names of the backups come from what the launchers say of each prefix.
    if (!every) {
      std::vector<std::string> ignored;
      const std::vector<FoundPrefix> known = system.FindPrefixes(ignored);
      for (FoundPrefix& target : targets) target = Described(target.path, known);
    }
  }
  if (targets.empty()) {
    err << "tidra-cli: " << Tr("no Wine prefix was found") << '\n';
    return 0;
  }

  struct Row {
    std::string prefix, keys, values, backup, result;
  };
  std::vector<Row> rows{{Tr("prefix"), Tr("keys"), Tr("values"), Tr("backup"), Tr("result")}};
  std::vector<CleanOptions> each(targets.size(), options);
  std::set<std::string> taken;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    each[i].progress = nullptr;  // the workers' stages would overwrite each other: the run shows its own
    if (options.backup) each[i].backup = BackupFileFor(*options.backup, targets[i], taken);
  }

  // Each prefix is cleaned by a worker of its own system, as many side by side as the machine has
  // cores; what it writes is kept and written out here, in the prefixes' order.
  struct Outcome {
    RecordedOutput output;
    CleanTally tally;
    std::string result;
    bool succeeded = false;
    std::exception_ptr error;  // a usage error or running out of memory: it ends the run
    bool done = false;
  };
  std::vector<Outcome> outcomes(targets.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0;
  const auto work = [&](CliSystem& worker) {
    for (;;) {
      std::size_t i;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (next == targets.size()) return;
        i = next++;
      }
      Outcome& outcome = outcomes[i];
      try {
        try {
          outcome.succeeded = Clean(worker, targets[i].path, each[i], outcome.output.out,
                                    outcome.output.err, &outcome.tally) == 0;
          outcome.result = outcome.succeeded ? Tr("done") : Tr("failed");
        } catch (const Exception& e) {
          if (e.kind() == ErrorKind::kUsage) throw;
          const bool served = e.kind() == ErrorKind::kServerRunning || e.kind() == ErrorKind::kBusy;
          outcome.output.err << "tidra-cli: "
                             << (served ? Fill(Tr("%s was passed over: %s"), {targets[i].path, Cp932ToUtf8(e.what())})
                                        : Cp932ToUtf8(e.what()))
                             << '\n';
          outcome.result = served ? Tr("passed over: Wine runs in it") : Tr("failed");
        }
      } catch (...) {
        outcome.error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        outcome.done = true;
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  // Twice the cores: a worker waits for the disk (each backup and each registry file is flushed
  // before the run goes on) as long as it computes.
  const std::size_t count = 2 * std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t w = 0; w < std::min(count, targets.size()); ++w) {
    CliSystem* another = system.Another();
    if (another == nullptr) break;
    workers.emplace_back(work, std::ref(*another));
  }
  // Where the system has no other, this thread cleans them, one after the other.
  if (workers.empty()) work(system);
  struct Joined {
    std::vector<std::thread>& threads;
    ~Joined() {
      for (std::thread& t : threads) t.join();
    }
  } joined{workers};

  bool all_done = true;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (options.progress) {
      options.progress->SetContext(std::to_string(i + 1) + "/" + std::to_string(targets.size()) + " " +
                                   OneLine(targets[i].path));
      options.progress->Stage(Tr("cleaning"));
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return outcomes[i].done; });
    }
    HideStage(options);
    out << "prefix " << OneLine(targets[i].path) << '\n';  // read by scripts too, as the deletion lines are
    outcomes[i].output.WriteTo(out, err);
    if (outcomes[i].error) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        next = targets.size();  // the workers take no more
      }
      std::rethrow_exception(outcomes[i].error);
    }
    all_done = all_done && outcomes[i].succeeded;
    std::error_code not_there;
    const std::optional<std::string>& backup = each[i].backup;
    const bool saved = backup && std::filesystem::exists(std::filesystem::path(
                                     std::u8string(backup->begin(), backup->end())), not_there);
    rows.push_back({OneLine(targets[i].path), std::to_string(outcomes[i].tally.keys),
                    std::to_string(outcomes[i].tally.values), saved ? OneLine(*backup) : "-",
                    outcomes[i].result});
  }

  HideStage(options);
  std::array<std::size_t, 4> widths{};
  for (const Row& row : rows) {
    const std::array<const std::string*, 4> cells{&row.prefix, &row.keys, &row.values, &row.backup};
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(*cells[i]));
  }
  for (const Row& row : rows) {
    const std::array<const std::string*, 4> cells{&row.prefix, &row.keys, &row.values, &row.backup};
    for (std::size_t i = 0; i < widths.size(); ++i) {
      out << *cells[i] << std::string(widths[i] - Width(*cells[i]) + 2, ' ');
    }
    out << row.result << '\n';
  }
  return all_done ? 0 : 1;
}

int Export(CliSystem& system, const std::optional<std::string>& prefix, const std::string& key_path,
           const std::optional<std::string>& file, std::ostream& out, std::ostream& err) {
  const std::size_t slash = key_path.find('\\');
  const std::optional<RegKey> root = RegeditRoot(Utf8ToUtf16(key_path.substr(0, slash)));
  if (!root) UsageError(Tr("KEY must start with a root such as HKEY_LOCAL_MACHINE"));

  const CliSystem::Registry registry = OpenRegistry(system, prefix, true, err);
  RegistryStore& store = *registry.store;
  const std::string below = slash == std::string::npos ? std::string() : key_path.substr(slash + 1);
  KeyHandle key = 0;
  if (store.OpenKeyW(RootKeyValue(*root), Utf8ToUtf16(below), 0, reg::kKeyRead, &key) !=
      reg::kSuccess) {
    err << "tidra-cli: " << Fill(Tr("no key %s in %s"), {key_path, registry.name}) << '\n';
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
            bool dry_run, bool force, std::ostream& out, std::ostream& err) {
  // The whole file is read and understood before the registry is opened.
  const std::string bytes = system.ReadWholeFile(file);
  const std::vector<RegFileEntry> entries = ParseRegFile(bytes, file);
  const CliSystem::Registry registry = OpenRegistry(system, prefix, dry_run, err);
  // A backup of one prefix written into another would mix the two; only a dry run, which
  // writes nothing, or --force goes ahead.
  if (const std::optional<std::string> origin = BackupOrigin(bytes);
      origin && !SameRegistry(*origin, registry.name)) {
    if (!force && !dry_run) {
      err << "tidra-cli: "
          << Fill(Tr("%s is a backup of %s, not of %s; nothing was written (--force restores it there all "
                     "the same)"),
                  {file, *origin, registry.name})
          << '\n';
      return 1;
    }
    err << WarningHead() << Fill(Tr("%s is a backup of %s, not of %s"), {file, *origin, registry.name}) << '\n';
  }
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
  out << Fill(dry_run ? Tr("%s and %s would be written, %s and %s would be deleted")
                      : Tr("%s and %s written, %s and %s deleted"),
              {KeysCounted(report.keys_written),
               ValuesCounted(report.values_written),
               KeysCounted(report.keys_deleted),
               ValuesCounted(report.values_deleted)})
      << '\n';
  return 0;
}

// A text as JSON writes it: quoted, with quotes, backslashes and control characters escaped, and
// what is not UTF-8 as U+FFFD, so that the output is JSON whatever a launcher's file held.
std::string JsonString(std::string_view text) {
  const std::string valid = Utf16ToUtf8(Utf8ToUtf16(text));
  std::string json = "\"";
  for (const char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xF];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

int Prefixes(CliSystem& system, bool json, std::ostream& out, std::ostream& err) {
  std::vector<std::string> warnings;
  const std::vector<FoundPrefix> prefixes = system.FindPrefixes(warnings);
  for (const std::string& warning : warnings) err << WarningHead() << OneLine(warning) << '\n';
  if (json) {
    out << '[';
    const char* separator = "\n";
    for (const FoundPrefix& p : prefixes) {
      out << separator << "  {\"source\": " << JsonString(p.source) << ", \"name\": " << JsonString(p.name)
          << ", \"path\": " << JsonString(p.path) << ", \"registry_bytes\": " << p.registry_bytes
          << ", \"served\": " << (p.served ? "true" : "false") << '}';
      separator = ",\n";
    }
    out << (prefixes.empty() ? "]\n" : "\n]\n");
    return 0;
  }
  for (const FoundPrefix& p : prefixes) {
    out << OneLine(p.source) << '\t' << OneLine(p.name) << '\t' << OneLine(p.path) << '\t'
        << p.registry_bytes << '\t' << (p.served ? "served" : "-") << '\n';
  }
  if (prefixes.empty()) err << "tidra-cli: " << Tr("no Wine prefix was found") << '\n';
  return 0;
}

}  // namespace

std::vector<FoundPrefix> CliSystem::FindPrefixes(std::vector<std::string>& /*warnings*/) {
  throw Exception(ErrorKind::kUsage,
                  Utf8ToCp932(Tr("prefixes lists Wine prefixes; here tidra-cli works on the running system's "
                                 "registry, and the system has no prefixes")));
}

std::string CliSystem::ReadWholeFile(const std::string& path) {
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  // Only a regular file is opened: opening a FIFO waits for a writer, and a device such as
  // /dev/zero never ends. The check comes first, as no open is needed to make it.
  std::error_code not_asked;
  const std::filesystem::file_status status = std::filesystem::status(name, not_asked);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw Exception(ErrorKind::kFileOpen,
                    Utf8ToCp932(Fill(Tr("cannot read %s: not a regular file (a folder, a FIFO or a device)"), {path})));
  }
  std::ifstream in(name, std::ios::binary);
  std::string bytes;
  if (in.is_open()) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!in.is_open() || in.bad()) {
    throw Exception(ErrorKind::kFileOpen, Utf8ToCp932(Fill(Tr("cannot read %s"), {path})));
  }
  return bytes;
}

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

    export_ = Command("export");
    export_->add_option("KEY", key_);
    export_->add_option("FILE", file_);

    restore_ = Command("restore");
    restore_->add_option("FILE", file_);
    restore_->add_flag("-n,--dry-run", dry_run_);
    restore_->add_flag("--force", force_);

    prefixes_command_ = Command("prefixes");
    prefixes_command_->add_flag("--json", json_);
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
    for (const auto& [command, usage, help] :
         {std::tuple{clean_, kCleanUsage, CleanHelp(steps_)},
          std::tuple{export_, kExportUsage, std::string(kExportHelp)},
          std::tuple{restore_, kRestoreUsage, std::string(kRestoreHelp)},
          std::tuple{prefixes_command_, kPrefixesUsage, std::string(kPrefixesHelp)}}) {
      if (command->parsed() && command->count("--help") > 0) {
        if (command == prefixes_command_) {
          return UsageWord() + "tidra-cli " + std::string(kPrefixesUsage) + "\n" + Translated(kPrefixesHelp) +
                 "\n" + Translated(kStatusHelp);
        }
        return UsageWord() + std::string(registry.usage_head) + std::string(usage) + "\n" +
               Translated(help) + (command == clean_ ? Translated(registry.passed_over) : "") + "\n" +
               (command == clean_ && !registry.many.empty() ? Translated(registry.many) + "\n" : "") +
               (command == restore_ ? "" : Translated(registry.files)) + Translated(kStatusHelp);
      }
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
    for (const CLI::App* command : {clean_, export_, restore_, prefixes_command_}) {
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
  bool Force() const { return force_; }
  bool Json() const {
    if (const std::vector<std::string> left = Left(); !left.empty()) {
      UsageError(Fill(Tr("unknown option for prefixes: '%s'"), {left.front()}));
    }
    if (!prefixes_.empty() || every_prefix_) UsageError(Tr("prefixes takes no --prefix"));
    return json_;
  }

  const CLI::App* clean() const { return clean_; }
  const CLI::App* export_command() const { return export_; }
  const CLI::App* prefixes_command() const { return prefixes_command_; }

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
      out << kVersion;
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
    if (command == line.clean()) {
      CleanOptions options = line.Clean();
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
      return Clean(system, prefix, options, out, err);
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
