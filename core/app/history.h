#pragma once
// The history of runs: one record for each run of either program that deletes something (or
// fails on its way there), and one for each undo, as JSON lines in the user's history file
// (UserFiles::HistoryPath). Records are only ever appended, so the file's order is the order of
// the runs; a line that a crash cut short, or anything else that is no record, is named by its
// line and passed over, and the lines after it are read as ever.
//
// A record's line is one JSON object with these members, the same in every language:
//   "id"        the run's own name, unique: its time to the microsecond and a random part
//   "time"      when it ran, UTC, ISO 8601 ("2026-12-15T09:30:00Z")
//   "program"   "tidra-cli" or "tidra"
//   "registry"  the prefix's folder, or on Windows "the system's registry" (kSystemRegistry)
//   "launcher", "name"  what keeps the prefix and its name for it ("steam", "The Witcher 3";
//               "wine" and the folder's name for one of Wine's own); null where unknown
//   "cleanups"  the clean-ups chosen, by their options ("--user-software"); empty for an undo
//   "keys", "values"  how many went (for an undo: how many the undone run's backup puts back)
//   "backup"    the backup file, null for none
//   "result"    "done" or "failed"; "message" says why it failed (null when done)
//   "undoes"    for an undo, the id of the run it put back; null otherwise

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class UserFiles;

struct HistoryRecord {
  std::string id;
  std::string time;
  std::string program;
  std::string registry;
  std::optional<std::string> launcher;
  std::optional<std::string> name;
  std::vector<std::string> cleanups;
  int keys = 0;
  int values = 0;
  std::optional<std::string> backup;
  bool failed = false;
  std::optional<std::string> message;
  std::optional<std::string> undoes;

  bool IsUndo() const { return undoes.has_value(); }
  bool operator==(const HistoryRecord&) const = default;
};

// A record of a run starting now: its id and time filled in.
HistoryRecord NewHistoryRecord(std::string program, std::string registry);

// The record as one line of JSON, without a line end.
std::string HistoryLine(const HistoryRecord& record);
// The record a line holds; throws Exception (kFileFormat) for a line that is none.
HistoryRecord ParseHistoryLine(std::string_view line);

struct RunHistory {
  std::vector<HistoryRecord> records;  // in the file's order, oldest first
  std::vector<int> broken_lines;       // the lines passed over, counted from 1
};
// The records of a history file's bytes. Blank lines are passed over silently; never throws for
// what a line holds.
RunHistory ParseHistory(std::string_view bytes);

// The history file of files, read: an empty history when there is none. Throws when the file is
// there but cannot be read.
RunHistory ReadHistory(UserFiles& files);
// Adds the record at the end of the history file of files; throws when it cannot.
void AppendHistory(UserFiles& files, const HistoryRecord& record);

// Whether a done undo names the record's run.
bool IsUndone(const RunHistory& history, const HistoryRecord& record);

}  // namespace tidra
