/*
 * Reads, compares and edits the text of a list of registry entries to keep. ParseLine tells blank
 * lines and comments from entries and passes the divided line to ParseKeptEntry, which does the
 * real checking; ParseKeepList gathers the results and throws at the first bad line. The two
 * editing functions work on the text rather than on parsed entries, so comments and the spelling
 * of other lines survive, and they return nullopt when nothing would change. What KeptEntry::Line
 * writes has to be readable by ParseKeptEntry.
 */
#include "core/registry/keep_list.h"

#include "core/platform/user_files.h"
#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr std::string_view kDefaultName = "(Default)";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool SameAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale; bytes from 0x80 up have to match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The lines of a text, each with its line end; a text without a final end has a last line
// without one.
std::vector<std::string_view> LinesWithEnds(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string_view WithoutEnd(std::string_view line) {
  // The order matters: the carriage return of a CR LF end is last only once the line feed is gone.
  // One of each is removed at most, so "A\r\r\n" leaves "A\r", which ParseKeptEntry then refuses.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The entry of one line without its end; nullopt for a blank line or a comment. False, with *why,
// when the line is neither and no entry.
bool ParseLine(std::string_view line, std::optional<KeptEntry>* entry, std::string* why) {
  entry->reset();
  // A line passes only if it comes back from UTF-16 byte for byte, so bytes that the conversion
  // would replace or drop are reported instead of changing a name unnoticed.
  if (Utf16ToUtf8(Utf8ToUtf16(line)) != line) {
    *why = Tr("the line is not UTF-8 text");
    return false;
  }
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return true;
  // The first tab after the key divides the line; further tabs stay in the value name. A tab with
  // nothing after it gives an empty value rather than none, so that ParseKeptEntry refuses the
  // line instead of keeping the whole key.
  const std::size_t tab = line.find('\t', first);
  const std::string_view key = line.substr(first, tab == std::string_view::npos ? std::string_view::npos : tab - first);
  std::optional<std::string_view> value;
  if (tab != std::string_view::npos) value = line.substr(tab + 1);
  *entry = ParseKeptEntry(key, value, why);
  return entry->has_value();
}

}  // namespace

std::string KeptEntry::Line() const {
  std::string line(RegKeyName(root));
  if (!subkey.empty()) line += "\\" + Utf16ToUtf8(subkey);
  // The unnamed value is written out as "(Default)" because a line ending in a bare tab would be
  // refused when read back.
  if (value) line += "\t" + (value->empty() ? std::string(kDefaultName) : Utf16ToUtf8(*value));
  return line;
}

bool KeptEntry::Same(const KeptEntry& other) const {
  // An entry for a key and one for that key's unnamed value differ: the first has no value, the
  // second an empty one. The has_value comparison also guards the dereferences after it.
  return root == other.root && FoldRegName(subkey) == FoldRegName(other.subkey) &&
         value.has_value() == other.value.has_value() &&
         (!value || FoldRegName(*value) == FoldRegName(*other.value));
}

namespace {

// A text on one line of a message: its control characters as "?".
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

std::optional<KeptEntry> ParseKeptEntry(std::string_view key, std::optional<std::string_view> value,
                                        std::string* why) {
  key = TrimBlanks(key);
  // The list is lines of KEY<TAB>VALUE: a line end or a tab in a name would make another line
  // of it, or another entry, when it is read back.
  for (const std::string_view text : {key, value.value_or(std::string_view())}) {
    // A tab is refused in the key alone, since the first tab on a line ends the key and a value
    // name may hold others. A value spelled exactly like the key gets the stricter test too, but
    // the key has passed it by then.
    if (text.find_first_of(text == key ? "\r\n\t" : "\r\n") != std::string_view::npos) {
      *why = Fill(Tr("'%s' holds a line end or a tab, which the keep list cannot hold"), {Shown(text)});
      return std::nullopt;
    }
  }
  const std::size_t slash = key.find('\\');
  const std::string_view root_name = key.substr(0, slash);
  KeptEntry entry;
  bool known = false;
  // The index of the matching name becomes the RegKey itself, so kRegKeyNames has to stay in the
  // order of the enumeration's values.
  for (std::size_t i = 0; i < kRegKeyCount && !known; ++i) {
    if (SameAsciiIgnoreCase(root_name, kRegKeyNames[i])) {
      entry.root = static_cast<RegKey>(i);
      known = true;
    }
  }
  if (!known) {
    *why = Fill(Tr("'%s' names no root key such as HKEY_LOCAL_MACHINE"), {key});
    return std::nullopt;
  }
  // One separator at the end is forgiven, and a path that is just the root with a separator names
  // the root. Two at the end leave one after the removal: "Software\\" becomes "Software\", which
  // the next test refuses as an empty name.
  std::string_view below = slash == std::string_view::npos ? std::string_view() : key.substr(slash + 1);
  if (below.ends_with('\\')) below.remove_suffix(1);  // "HKEY_…\Software\" names Software
  if (!below.empty() && (below.front() == '\\' || below.find("\\\\") != std::string_view::npos ||
                         below.back() == '\\')) {
    *why = Fill(Tr("'%s' holds an empty key name"), {key});
    return std::nullopt;
  }
  entry.subkey = Utf8ToUtf16(below);
  if (value) {
    if (value->empty()) {
      *why = Tr("no value name after the tab");
      return std::nullopt;
    }
    // The comparison is exact, letter case included: "(default)" is taken as an ordinary value
    // name.
    entry.value = *value == kDefaultName ? std::u16string() : Utf8ToUtf16(*value);
  }
  return entry;
}

KeepList ParseKeepList(std::string_view text, std::string_view file) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  KeepList list;
  std::size_t number = 0;
  for (const std::string_view line : LinesWithEnds(text)) {
    // Blank lines and comments are counted too, starting at 1, so the number in the message is the
    // line's place in the file.
    ++number;
    std::optional<KeptEntry> entry;
    std::string why;
    if (!ParseLine(WithoutEnd(line), &entry, &why)) {
      throw Exception(ErrorKind::kFileFormat,
                      Utf8ToCp932(Fill(Tr("%s:%s: %s"), {file, std::to_string(number), why})));
    }
    if (entry) list.push_back(std::move(*entry));
  }
  return list;
}

std::optional<std::string> KeepListAdding(std::string_view text, const KeptEntry& entry) {
  std::string_view body = text;
  if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  for (const std::string_view line : LinesWithEnds(body)) {
    std::optional<KeptEntry> there;
    std::string why;
    // A line that does not parse is passed over here without a report; it cannot be the entry
    // looked for.
    if (ParseLine(WithoutEnd(line), &there, &why) && there && there->Same(entry)) return std::nullopt;
  }
  // A list written with CR LF, as Notepad writes one, goes on so.
  const std::string_view end = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string added(text);
  // A last line without an end gets one first, or the new entry would run on from it: "A\r\nB"
  // becomes "A\r\nB\r\n" before the entry is added.
  if (!added.empty() && !added.ends_with('\n')) added += end;
  return added + entry.Line() + std::string(end);
}

std::optional<std::string> KeepListRemoving(std::string_view text, const KeptEntry& entry) {
  std::string kept;
  bool removed = false;
  bool first = true;
  for (std::string_view line : LinesWithEnds(text)) {
    std::string_view content = WithoutEnd(line);
    // The mark is taken off for parsing alone; the whole line is copied below, so the mark stays
    // unless the first line is itself removed.
    if (first && content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    first = false;
    std::optional<KeptEntry> there;
    std::string why;
    if (ParseLine(content, &there, &why) && there && there->Same(entry)) {
      removed = true;
      continue;
    }
    kept += line;
  }
  if (!removed) return std::nullopt;
  return kept;
}

KeepList ReadKeepList(UserFiles& files) {
  const std::string path = files.KeepListPath();
  const std::optional<std::string> text = files.ReadIfThere(path);
  if (!text) return {};
  return ParseKeepList(*text, path);
}

}  // namespace tidra
