#include "core/app/cli_history.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <utility>
#include <vector>

#include "core/app/cli_help.h"
#include "core/app/history.h"
#include "core/platform/user_files.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra {

namespace {

constexpr std::string_view kProgram = "tidra-cli";
constexpr std::string_view kHead = "tidra-cli: ";

std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// A path as a record names it: whole, so that the record still finds it from another folder.
std::string WholePath(const std::string& name) {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::absolute(PathOf(name), failed);
  if (failed) return name;
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The registry as a record names it: a prefix by its whole path; the running system's registry
// as it is named.
std::string RecordedName(CliSystem& system, const std::string& name) {
  return system.TakesPrefix() ? WholePath(name) : name;
}

// What writes to a stream and keeps a copy of it.
class Tee : public std::streambuf {
 public:
  explicit Tee(std::ostream& to) : to_(to) {}
  const std::string& Copy() const { return copy_; }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      const char byte = static_cast<char>(c);
      xsputn(&byte, 1);
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    copy_.append(s, static_cast<std::size_t>(n));
    to_.write(s, n);
    return n;
  }

 private:
  std::ostream& to_;
  std::string copy_;
};

// The errors among what a command wrote to standard error, without their head, one after
// another: the warnings are no reason for a failure.
std::string ErrorsIn(const std::string& written) {
  const std::string warning = WarningHead();
  std::string errors;
  std::istringstream lines(written);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kHead) || line.starts_with(warning)) continue;
    if (!errors.empty()) errors += "; ";
    errors += line.substr(kHead.size());
  }
  return errors;
}

// The launcher and its name for the prefix, where known.
void Describe(CliSystem& system, HistoryRecord& record, const FoundPrefix* described) {
  if (!system.TakesPrefix()) return;
  FoundPrefix found;
  if (described != nullptr && !described->source.empty()) {
    found = *described;
  } else {
    std::vector<std::string> ignored;  // the launchers' files were named where they are listed
    try {
      found = Described(record.registry, system.FindPrefixes(ignored));
    } catch (const Exception&) {
      found = Described(record.registry, {});
    }
  }
  record.launcher = found.source;
  record.name = found.name;
}

// Adds the record; a history that cannot be written is only a warning.
void Append(CliSystem& system, const HistoryRecord& record, std::ostream& err) {
  try {
    AppendHistory(system.Files(), record);
  } catch (const Exception& e) {
    err << WarningHead() << Fill(Tr("the run was not recorded in the history: %s"), {Cp932ToUtf8(e.what())})
        << '\n';
  }
}

// The history, each line passed over named on err.
RunHistory ReadReported(CliSystem& system, std::ostream& err) {
  UserFiles& files = system.Files();
  RunHistory history = ReadHistory(files);
  for (const int line : history.broken_lines) {
    err << WarningHead()
        << Fill(Tr("%s, line %s: no record (cut short or broken); passed over"),
                {files.HistoryPath(), std::to_string(line)})
        << '\n';
  }
  return history;
}

}  // namespace

int CleanRecorded(CliSystem& system, const std::optional<std::string>& prefix, const CleanOptions& options,
                  std::ostream& out, std::ostream& err, CleanTally* tally, const FoundPrefix* described) {
  CleanTally own;
  CleanTally& made = tally ? *tally : own;
  made = CleanTally{};
  Tee copy(err);
  std::ostream copied(&copy);
  // A run is recorded when it deleted something, or when an error stopped it on its way, where
  // it may have: a dry run, a run that stopped before the registry was open, and one that
  // refused before its first deletion (a kept name that names nothing, a backup not saved)
  // deleted nothing.
  const auto record = [&](bool failed, std::string message) {
    if (options.dry_run || made.registry.empty()) return;
    HistoryRecord r = NewHistoryRecord(std::string(kProgram), RecordedName(system, made.registry));
    Describe(system, r, described);
    for (std::size_t i = 0; i < options.steps.size(); ++i) {
      if (options.chosen[i]) r.cleanups.emplace_back(options.steps[i].option);
    }
    r.keys = made.keys;
    r.values = made.values;
    if (made.backup) r.backup = WholePath(*made.backup);
    r.failed = failed;
    if (failed) r.message = std::move(message);
    Append(system, r, err);
  };
  int status;
  try {
    status = Clean(system, prefix, options, out, copied, &made);
  } catch (const Exception& e) {
    if (e.kind() != ErrorKind::kUsage) record(true, Cp932ToUtf8(e.what()));
    throw;
  }
  if (made.keys + made.values > 0) record(status != 0, ErrorsIn(copy.Copy()));
  return status;
}

namespace {

// What the table says of a record's result.
std::string ResultText(const RunHistory& history, const HistoryRecord& r) {
  std::string result;
  if (r.IsUndo()) {
    const auto undone = std::find_if(history.records.begin(), history.records.end(),
                                     [&r](const HistoryRecord& run) { return run.id == *r.undoes; });
    result = Fill(Tr("undo of the run of %s"), {undone != history.records.end() ? undone->time : *r.undoes});
    if (r.failed) result += ": " + Fill(Tr("failed: %s"), {r.message.value_or("")});
    return result;
  }
  if (r.failed) return Fill(Tr("failed: %s"), {r.message.value_or("")});
  return IsUndone(history, r) ? Tr("done, undone") : Tr("done");
}

}  // namespace

int History(CliSystem& system, const std::optional<std::string>& prefix, bool json, std::ostream& out,
            std::ostream& err) {
  if (prefix && !system.TakesPrefix()) {
    UsageError(Tr("--prefix names a Wine prefix; here tidra-cli works on the running system's registry"));
  }
  const RunHistory history = ReadReported(system, err);
  std::vector<const HistoryRecord*> shown;
  for (auto r = history.records.rbegin(); r != history.records.rend(); ++r) {
    if (!prefix || SameFolder(r->registry, *prefix)) shown.push_back(&*r);
  }
  if (json) {
    // The records as they are in the file, in one array, whatever the reader's language.
    out << '[';
    const char* separator = "\n  ";
    for (const HistoryRecord* r : shown) {
      out << separator << HistoryLine(*r);
      separator = ",\n  ";
    }
    out << (shown.empty() ? "]\n" : "\n]\n");
    return 0;
  }
  if (shown.empty()) {
    err << kHead << Tr("no run is recorded in the history") << '\n';
    return 0;
  }
  constexpr std::size_t kColumns = 7;
  std::vector<std::array<std::string, kColumns>> rows{
      {Tr("time"), Tr("program"), Tr("registry"), Tr("keys"), Tr("values"), Tr("backup"), Tr("result")}};
  for (const HistoryRecord* r : shown) {
    std::string registry = r->registry;
    if (r->launcher && *r->launcher != "wine" && r->name) registry += " (" + *r->launcher + ": " + *r->name + ")";
    rows.push_back({r->time, r->program, OneLine(registry), std::to_string(r->keys), std::to_string(r->values),
                    r->backup ? OneLine(*r->backup) : "-", OneLine(ResultText(history, *r))});
  }
  std::array<std::size_t, kColumns> widths{};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  for (const auto& row : rows) {
    for (std::size_t i = 0; i + 1 < kColumns; ++i) out << row[i] << std::string(widths[i] - Width(row[i]) + 2, ' ');
    out << row[kColumns - 1] << '\n';
  }
  return 0;
}

namespace {

// The summary line a restore ends with, and the lines before it.
std::pair<std::string, std::string> SplitSummary(const std::string& written) {
  std::string text = written;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t last = text.rfind('\n');
  if (last == std::string::npos) return {"", text + "\n"};
  return {text.substr(0, last + 1), text.substr(last + 1) + "\n"};
}

}  // namespace

int Undo(CliSystem& system, const std::optional<std::string>& prefix, bool dry_run, std::ostream& out,
         std::ostream& err) {
  const RunHistory history = ReadReported(system, err);
  // The registry as clean takes it, so that the default prefix is the same here.
  const std::string registry = RecordedName(system, system.OpenRegistry(prefix, true).name);

  const HistoryRecord* run = nullptr;
  for (auto r = history.records.rbegin(); r != history.records.rend() && run == nullptr; ++r) {
    if (!r->IsUndo() && r->keys + r->values > 0 && SameFolder(r->registry, registry) && !IsUndone(history, *r)) {
      run = &*r;
    }
  }
  const auto refuse = [&err](const std::string& why) {
    err << kHead << why << '\n';
    return 1;
  };
  if (run == nullptr) return refuse(Fill(Tr("no run of %s is left to undo"), {registry}));
  if (!run->backup) {
    return refuse(Fill(Tr("the run of %s at %s kept no backup, so it cannot be undone"), {registry, run->time}));
  }
  const std::string& backup = *run->backup;
  std::error_code not_there;
  if (!std::filesystem::exists(PathOf(backup), not_there)) {
    return refuse(Fill(Tr("the backup of the run of %s at %s, %s, is gone; nothing was written"),
                       {registry, run->time, backup}));
  }
  if (const std::optional<std::string> origin = BackupOrigin(system.ReadWholeFile(backup));
      origin && !SameFolder(*origin, registry)) {
    return refuse(Fill(Tr("%s is a backup of %s, not of %s; nothing was written"), {backup, *origin, registry}));
  }

  // What it will write, then the restore itself, which says only how much it wrote.
  std::ostringstream preview;
  const int previewed = Restore(system, prefix, backup, true, false, preview, err);
  if (previewed != 0 || dry_run) {
    out << preview.str();
    return previewed;
  }
  out << SplitSummary(preview.str()).first;
  HistoryRecord undo = NewHistoryRecord(std::string(kProgram), registry);
  undo.launcher = run->launcher;
  undo.name = run->name;
  undo.keys = run->keys;
  undo.values = run->values;
  undo.backup = backup;
  undo.undoes = run->id;
  std::ostringstream restored;
  int status;
  try {
    status = Restore(system, prefix, backup, false, false, restored, err);
  } catch (const Exception& e) {
    undo.failed = true;
    undo.message = Cp932ToUtf8(e.what());
    Append(system, undo, err);
    throw;
  }
  out << SplitSummary(restored.str()).second;
  if (status != 0) {
    undo.failed = true;
    undo.message = Tr("the restore failed");
  }
  Append(system, undo, err);
  return status;
}

}  // namespace tidra
