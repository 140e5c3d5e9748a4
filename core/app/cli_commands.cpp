#include "core/app/cli_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <streambuf>
#include <thread>
#include <utility>

#include "core/app/cleanup_operations.h"
#include "core/app/cli_help.h"
#include "core/app/cli_history.h"
#include "core/app/kept_names.h"
#include "core/registry/keeping_store.h"
#include "core/registry/recording_store.h"
#include "core/registry/reg_export.h"
#include "core/registry/reg_import.h"
#include "core/registry/store.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/json.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {

[[noreturn]] void UsageError(const std::string& message) {
  throw Exception(ErrorKind::kUsage, Utf8ToCp932(message));
}

namespace {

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

}  // namespace

// "tidra-cli: warning: " in the reader's language.
std::string WarningHead() { return std::string("tidra-cli: ") + Tr("warning: "); }

namespace {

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

// Runs the chosen clean-ups through the layer (and the keeping layer over it), in the window's
// order. Gives the error that stopped the country clean-up at a key that is no number (what went
// before it goes), if one did.
std::optional<std::string> RunChosen(RegistryStore& store, const CleanOptions& options,
                                     const std::string& kept_zone) {
  StoreCleanupOperations operations(store);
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
// spared: what the keep list spared (null: the run had no list), listed after the deletions as
// "= PATH" and counted in the summary.
bool Report(const Listing& listing, const CleanOptions& options, CliSystem& system,
            std::ostream& out, std::ostream& err, const std::vector<std::u16string>* spared) {
  for (const std::string& line : listing.Lines()) out << line << '\n';
  const std::string keys = KeysCounted(listing.Keys());
  const std::string values = ValuesCounted(listing.Values());
  if (spared) {
    for (const std::u16string& path : *spared) out << "= " << Utf16ToUtf8(path) << '\n';
    out << Fill(options.dry_run ? Tr("%s and %s would be deleted, %s kept") : Tr("%s and %s deleted, %s kept"),
                {keys, values, std::to_string(spared->size())})
        << '\n';
  } else {
    out << Fill(options.dry_run ? Tr("%s and %s would be deleted") : Tr("%s and %s deleted"), {keys, values})
        << '\n';
  }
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


}  // namespace

int Clean(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
          std::ostream& out, std::ostream& err, CleanTally* tally) {
  ShowStage(options, Tr("reading the registry"));
  const CliSystem::Registry registry = OpenRegistry(system, prefix, options.dry_run, err, options.progress);
  RegistryStore& store = *registry.store;
  if (tally) tally->registry = registry.name;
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
  // With a keep list, the clean-ups go through the layer that keeps what it names.
  std::optional<KeepingStore> keeping;
  if (!options.keep.empty()) keeping.emplace(recording, options.keep);
  const std::optional<std::string> failure =
      RunChosen(keeping ? static_cast<RegistryStore&>(*keeping) : recording, options, kept_zone);
  const std::vector<std::u16string>* spared = keeping ? &keeping->Spared() : nullptr;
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
    if (tally) tally->backup = options.backup;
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
        Report(listing, options, system, out, err, spared);
        if (tally) {
          tally->keys = listing.Keys();
          tally->values = listing.Values();
        }
        throw;
      }
      throw Exception(e.kind(), e.what() + Utf8ToCp932(Tr(" Nothing was written.")));
    }
  }
  const Listing listing(*made, current_user);
  if (tally) {
    tally->keys = listing.Keys();
    tally->values = listing.Values();
  }
  HideStage(options);
  const bool passed_over = Report(listing, options, system, out, err, spared);
  for (const std::string& line : unreachable) err << "tidra-cli: " << line << '\n';
  if (failure) err << "tidra-cli: " << *failure << '\n';
  return failure || passed_over || !unreachable.empty() ? 1 : 0;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

namespace {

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

}  // namespace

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
  }
  // The backups' names and the history's records come from what the launchers say of each
  // prefix: asked once here, not by each prefix's run.
  if (!every && system.TakesPrefix()) {
    std::vector<std::string> ignored;
    const std::vector<FoundPrefix> known = system.FindPrefixes(ignored);
    for (FoundPrefix& target : targets) target = Described(target.path, known);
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
          outcome.succeeded = CleanRecorded(worker, targets[i].path, each[i], outcome.output.out,
                                            outcome.output.err, &outcome.tally, &targets[i]) == 0;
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

namespace {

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

}  // namespace

int Restore(CliSystem& system, const std::optional<std::string>& prefix, const std::string& file,
            bool dry_run, bool force, std::ostream& out, std::ostream& err) {
  // The whole file is read and understood before the registry is opened.
  const std::string bytes = system.ReadWholeFile(file);
  const std::vector<RegFileEntry> entries = ParseRegFile(bytes, file);
  const CliSystem::Registry registry = OpenRegistry(system, prefix, dry_run, err);
  // A backup of one prefix written into another would mix the two; only a dry run, which
  // writes nothing, or --force goes ahead.
  if (const std::optional<std::string> origin = BackupOrigin(bytes);
      origin && !SameFolder(*origin, registry.name)) {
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

}  // namespace tidra
