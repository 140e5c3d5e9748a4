/*
 * Turns records of runs into lines of JSON and back, and keeps them in the user's history file.
 * NewHistoryRecord starts a record with its id and time, and AppendHistory puts it through
 * HistoryLine and adds it at the file's end. Reading goes the other way: ReadHistory takes the
 * whole file, ParseHistory cuts it into lines, and ParseHistoryLine checks each record member by
 * member, the first failed check rejecting that one line. A member added to HistoryLine and
 * required in ParseHistoryLine would make the lines already written count as broken.
 */
#include "core/app/history.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "core/platform/user_files.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/integer_text.h"
#include "core/text/json.h"
#include "core/text/translate.h"

namespace tidra {

namespace {

// The time as the record names it (UTC, ISO 8601, to the second), and with microseconds as the
// id's first part ("20261215T093000.123456Z"), which sorts as the runs came.
std::pair<std::string, std::string> TimeTexts(std::chrono::system_clock::time_point now) {
  const auto day_start = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day day{day_start};
  // Cut down to microseconds first: a system clock with finer ticks would not convert to this type
  // by itself. As day_start is rounded down too, the rest is never negative.
  const std::chrono::hh_mm_ss<std::chrono::microseconds> clock{
      std::chrono::floor<std::chrono::microseconds>(now - day_start)};
  const int year = static_cast<int>(day.year());
  const unsigned month = static_cast<unsigned>(day.month());
  const unsigned mday = static_cast<unsigned>(day.day());
  const long hours = clock.hours().count();
  const long minutes = clock.minutes().count();
  const long long seconds = clock.seconds().count();
  const long long micros = clock.subseconds().count();
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", year, month, mday, hours, minutes,
                seconds);
  char id[40];
  // The zero padding is what keeps text order and time order the same: 5 microseconds are written
  // ".000005", while a bare ".5" would sort after ".123456".
  std::snprintf(id, sizeof id, "%04d%02u%02uT%02ld%02ld%02lld.%06lldZ", year, month, mday, hours, minutes,
                seconds, micros);
  return {time, id};
}

// A random part for the id, so that two runs in one microsecond (the prefixes of one run over
// several, two processes) still differ; the core knows no process ids.
std::string RandomPart() {
  std::random_device device;
  // Each draw gives an unsigned int, so the first is widened before the shift; shifting a 32-bit
  // value by 32 is undefined. The text is 16 hex digits, leading zeros kept.
  const unsigned long long bits =
      (static_cast<unsigned long long>(device()) << 32) ^ static_cast<unsigned long long>(device());
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", bits);
  return text;
}

// An absent text becomes the bare word null, so NullableText can tell it from a text that is there
// but empty.
std::string Nullable(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

// Takes UTF-8 and hands it to the Exception as cp932. It must never return: Member uses its
// pointer right after the call that handles null.
[[noreturn]] void NoRecord(const std::string& why) {
  throw Exception(ErrorKind::kFileFormat, Utf8ToCp932(why));
}

// Finds a member and checks its type. The result refers into object, which has to outlive it. Even
// with may_be_null the member must be written out as null; leaving it out is an error.
const JsonValue& Member(const JsonValue& object, std::string_view name, JsonValue::Type type,
                        bool may_be_null = false) {
  const JsonValue* member = object.Member(name);
  if (member == nullptr) NoRecord(Fill(Tr("\"%s\" is missing"), {name}));
  if (member->type != type && !(may_be_null && member->type == JsonValue::Type::kNull)) {
    NoRecord(Fill(Tr("\"%s\" is of the wrong type"), {name}));
  }
  return *member;
}

std::string Text(const JsonValue& object, std::string_view name) {
  return Member(object, name, JsonValue::Type::kString).text;
}

std::optional<std::string> NullableText(const JsonValue& object, std::string_view name) {
  const JsonValue& member = Member(object, name, JsonValue::Type::kString, true);
  if (member.type == JsonValue::Type::kNull) return std::nullopt;
  return member.text;
}

// A number is held as its text and read as a 32-bit integer only here, so one that does not read
// as such is refused, and so is a negative one such as -1. Zero passes.
int Count(const JsonValue& object, std::string_view name) {
  const std::optional<std::int32_t> n = ParseIntegerText(Member(object, name, JsonValue::Type::kNumber).text);
  if (!n || *n < 0) NoRecord(Fill(Tr("\"%s\" is no count"), {name}));
  return *n;
}

}  // namespace

HistoryRecord NewHistoryRecord(std::string program, std::string registry) {
  HistoryRecord record;
  // One reading of the clock gives both texts, so the time and the id agree to the second. The id
  // then looks like "20261215T093000.123456Z-" with 16 hex digits after it.
  auto [time, id] = TimeTexts(std::chrono::system_clock::now());
  record.time = std::move(time);
  record.id = id + "-" + RandomPart();
  record.program = std::move(program);
  record.registry = std::move(registry);
  return record;
}

std::string HistoryLine(const HistoryRecord& r) {
  std::string cleanups = "[";
  for (const std::string& option : r.cleanups) {
    // Longer than the opening bracket means an option is already in, so the comma goes before the
    // second and later ones; an empty list gives "[]".
    if (cleanups.size() > 1) cleanups += ", ";
    cleanups += JsonString(option);
  }
  cleanups += "]";
  // The record's texts all go through JsonString: a bare line feed among them would split the
  // record in two for ParseHistory.
  return "{\"id\": " + JsonString(r.id) + ", \"time\": " + JsonString(r.time) +
         ", \"program\": " + JsonString(r.program) + ", \"registry\": " + JsonString(r.registry) +
         ", \"launcher\": " + Nullable(r.launcher) + ", \"name\": " + Nullable(r.name) +
         ", \"cleanups\": " + cleanups + ", \"keys\": " + std::to_string(r.keys) +
         ", \"values\": " + std::to_string(r.values) + ", \"backup\": " + Nullable(r.backup) +
         ", \"result\": " + (r.failed ? "\"failed\"" : "\"done\"") + ", \"message\": " + Nullable(r.message) +
         ", \"undoes\": " + Nullable(r.undoes) + "}";
}

HistoryRecord ParseHistoryLine(std::string_view line) {
  const JsonValue json = ParseJson(line);
  if (json.type != JsonValue::Type::kObject) NoRecord(Tr("a record is a JSON object"));
  HistoryRecord r;
  r.id = Text(json, "id");
  r.time = Text(json, "time");
  r.program = Text(json, "program");
  r.registry = Text(json, "registry");
  // Text asks only that a string is there. IsUndone matches runs by id, so an empty one could not
  // tell them apart; an empty time or program is let through.
  if (r.id.empty() || r.registry.empty()) NoRecord(Tr("a record needs an id and a registry"));
  r.launcher = NullableText(json, "launcher");
  r.name = NullableText(json, "name");
  for (const JsonValue& option : Member(json, "cleanups", JsonValue::Type::kArray).items) {
    // Member has checked only that this is an array, so each item's type is checked here.
    if (option.type != JsonValue::Type::kString) NoRecord(Fill(Tr("\"%s\" is of the wrong type"), {"cleanups"}));
    r.cleanups.push_back(option.text);
  }
  r.keys = Count(json, "keys");
  r.values = Count(json, "values");
  r.backup = NullableText(json, "backup");
  const std::string result = Text(json, "result");
  // Without this check a word other than "failed" would be taken for a run that was done.
  if (result != "done" && result != "failed") NoRecord(Fill(Tr("\"%s\" is of the wrong type"), {"result"}));
  r.failed = result == "failed";
  r.message = NullableText(json, "message");
  r.undoes = NullableText(json, "undoes");
  return r;
}

RunHistory ParseHistory(std::string_view bytes) {
  RunHistory history;
  int number = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // The last line may have no line end. Then end is npos, and end + 1 would wrap round to 0 and
    // read the same line for ever, so the rest is set to empty instead.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // Counted before blank lines are skipped, so that broken_lines holds line numbers of the file:
    // in a file whose second line is blank, a broken third line is noted as 3.
    ++number;
    // Without this, an empty line ended by CR LF would not look blank below and would be listed as
    // broken.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    try {
      history.records.push_back(ParseHistoryLine(line));
    } catch (const Exception&) {
      history.broken_lines.push_back(number);
    }
  }
  return history;
}

RunHistory ReadHistory(UserFiles& files) {
  const std::optional<std::string> bytes = files.ReadIfThere(files.HistoryPath());
  return bytes ? ParseHistory(*bytes) : RunHistory{};
}

void AppendHistory(UserFiles& files, const HistoryRecord& record) {
  // The prefixes of one run are recorded from several threads; the file's lock is taken by each
  // process, and one append at a time within it leaves the lock nothing to sort out there.
  static std::mutex one_at_a_time;
  const std::lock_guard<std::mutex> lock(one_at_a_time);
  files.AppendLine(files.HistoryPath(), HistoryLine(record));
}

// An undo that failed does not count. Only the undoes member is compared, so a run whose undo was
// later undone itself still counts as undone.
bool IsUndone(const RunHistory& history, const HistoryRecord& record) {
  for (const HistoryRecord& r : history.records) {
    if (r.undoes == record.id && !r.failed) return true;
  }
  return false;
}

}  // namespace tidra
