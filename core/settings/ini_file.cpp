/*
 * Reads and writes single keys of an INI file, loading and parsing the whole file on each call,
 * with nothing cached between calls. The bytes are split into lines, and Locate finds the section
 * and key among them. A write changes or inserts lines, joins them again and replaces the file in
 * one atomic step, so comments, order and unrecognised lines survive. Numbers and flags are stored
 * as text through the same two methods.
 */
#include "core/settings/ini_file.h"

#include <string>
#include <utility>
#include <vector>

#include "core/platform/file_system.h"
#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/integer_text.h"

namespace tidra {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Text and line end together hold every byte of the line, so joining unedited lines gives the file
// back unchanged.
struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n", or "" for a last line without an end
};

std::vector<Line> SplitLines(std::string_view data) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t lf = data.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? data.size() : lf;
    std::size_t text_end = end;
    // The test against pos protects an empty line: with '\n' as the very first byte, looking one
    // back would leave the data.
    if (text_end > pos && data[text_end - 1] == '\r') --text_end;
    Line line;
    line.text.assign(data.substr(pos, text_end - pos));
    line.eol.assign(data.substr(text_end, (lf == std::string_view::npos ? end : lf + 1) - text_end));
    lines.push_back(std::move(line));
    if (lf == std::string_view::npos) break;
    // Data ending in '\n' leaves pos at the size, so the loop stops without adding an empty last
    // line: "a\r\nb\n" gives two lines, "a" and "b".
    pos = lf + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
  std::string data;
  for (const Line& line : lines) {
    data += line.text;
    data += line.eol;
  }
  return data;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section name or key
  std::string_view value;  // keys only
};

// The views in the result point into text, so they last only as long as the line and its unchanged
// contents. "  Key = a=b " gives the key "Key" and the value "a=b", since only the first '='
// splits.
ParsedLine ParseLine(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  // A ';' starts a comment only as the first non-blank character; further on it belongs to the
  // name or value.
  if (s.empty() || s.front() == ';') return {};
  if (s.front() == '[') {
    std::string_view inner = s.substr(1);
    // A plain byte search could stop inside a double-byte character, since ']' (0x5D) is also a
    // valid cp932 second byte. Without a closing bracket the rest of the line is the name.
    std::size_t close = FindByte(inner, ']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    return {LineKind::kSection, TrimBlanks(inner), {}};
  }
  std::size_t eq = FindByte(s, '=');
  if (eq == std::string_view::npos) return {};
  return {LineKind::kKey, TrimBlanks(s.substr(0, eq)), TrimBlanks(s.substr(eq + 1))};
}

// Where a key stands in the file. Indices into the line list.
struct Location {
  bool has_section = false;
  std::size_t header = 0;       // the section's header line
  std::size_t section_end = 0;  // one past the section's last line
  bool has_key = false;
  std::size_t key = 0;
};

// The first section of that name counts, and within it the first matching key; later duplicates
// are neither read nor changed. For "[A]", "x=1", "", "[B]" and section A, header is 0,
// section_end is 3, and key is 1 when x is asked for.
Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    ParsedLine p = ParseLine(lines[i].text);
    if (p.kind == LineKind::kSection && SameTextIgnoreCase(p.name, section)) break;
  }
  if (i == lines.size()) return loc;
  loc.has_section = true;
  loc.header = i;
  for (++i; i < lines.size(); ++i) {
    ParsedLine p = ParseLine(lines[i].text);
    if (p.kind == LineKind::kSection) break;
    if (!loc.has_key && p.kind == LineKind::kKey && SameTextIgnoreCase(p.name, key)) {
      loc.has_key = true;
      loc.key = i;
    }
  }
  loc.section_end = i;
  return loc;
}

std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote, which is its own first and last character, from counting as
  // a pair. One pair is removed at most.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The byte-order mark a file begins with, if any: no part of its first line.
std::string_view ByteOrderMark(std::string_view data) {
  return data.starts_with(kUtf8Bom) ? kUtf8Bom : std::string_view();
}

}  // namespace

// A path with a slash is used as given; a bare name goes into windows_dir. With neither,
// file_path_ stays empty, so reads return their default and writes throw.
TIniFile::TIniFile(FileSystem& fs, std::string path, std::string windows_dir)
    : fs_(fs), path_(std::move(path)) {
  if (path_.find('/') != std::string::npos) {
    file_path_ = path_;
  } else if (!windows_dir.empty()) {
    if (windows_dir.back() != '/') windows_dir += '/';
    file_path_ = windows_dir + path_;
  }
}

std::string TIniFile::ReadText(std::string_view section, std::string_view key,
                               std::string_view def) const {
  std::string data;
  if (file_path_.empty() || !fs_.ReadFile(file_path_, &data)) return std::string(def);
  // The mark is cut off first; left in place, it would hide a '[' at the start of the file and the
  // first section would not be found.
  std::vector<Line> lines = SplitLines(std::string_view(data).substr(ByteOrderMark(data).size()));
  Location loc = Locate(lines, section, key);
  if (!loc.has_key) return std::string(def);
  std::string_view value = Unquote(ParseLine(lines[loc.key].text).value);
  // The limit counts bytes after the quotes are removed, so they take up none of it.
  if (value.size() > kMaxValueBytes) value = value.substr(0, kMaxValueBytes);
  return std::string(value);
}

void TIniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
  // A line break in any of the three would end the line early, and the rest would be parsed as a
  // line of its own at the next read.
  if (file_path_.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    ThrowWriteError();
  }

  std::string data;
  // An existing file that cannot be read must not be replaced by one holding this key alone.
  if (!fs_.ReadFile(file_path_, &data)) {
    if (fs_.FileExists(file_path_)) ThrowWriteError();
    data.clear();
  }
  const std::string_view bom = ByteOrderMark(data);
  std::vector<Line> lines = SplitLines(std::string_view(data).substr(bom.size()));
  Location loc = Locate(lines, section, key);

  auto key_line = [&](std::string_view spelled_key) {
    std::string text(spelled_key);
    text += '=';
    text += value;
    return text;
  };
  if (loc.has_key) {
    // The file's own spelling of the key is kept: writing "top" over "Top = 5" gives "Top=" and
    // the new value, with the old line end. The name is a view into the text being replaced; this
    // works because key_line builds a separate string before the assignment.
    lines[loc.key].text = key_line(ParseLine(lines[loc.key].text).name);
  } else if (loc.has_section) {
    // A new key goes after the section's last non-blank line, so blank lines before the next
    // section stay there. With "[A]", "x=1", "", "[B]", last becomes 1 and the key is inserted at
    // index 2. Starting from the header covers a section that has no keys.
    std::size_t last = loc.header;
    for (std::size_t i = loc.header + 1; i < loc.section_end; ++i) {
      if (!TrimBlanks(lines[i].text).empty()) last = i;
    }
    // A last line without an end would otherwise run together with the inserted one.
    if (lines[last].eol.empty()) lines[last].eol = kCrLf;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1),
                 Line{key_line(key), std::string(kCrLf)});
  } else {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = kCrLf;
    lines.push_back(Line{"[" + std::string(section) + "]", std::string(kCrLf)});
    lines.push_back(Line{key_line(key), std::string(kCrLf)});
  }

  if (!fs_.WriteFileAtomically(file_path_, std::string(bom) + JoinLines(lines))) ThrowWriteError();
}

std::int32_t TIniFile::ReadNumber(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  // A text that yields no number falls back to def, just as a missing key does.
  return ParseIntegerText(ReadText(section, key, "")).value_or(def);
}

void TIniFile::WriteNumber(std::string_view section, std::string_view key, std::int32_t value) {
  WriteText(section, key, std::to_string(value));
}

bool TIniFile::ReadFlag(std::string_view section, std::string_view key, bool def) const {
  // The default travels as 1 or 0, so text that is no number gives def back. Any number but 0 is
  // true: "-1" and "2" both read as true.
  return ReadNumber(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteFlag(std::string_view section, std::string_view key, bool value) {
  WriteText(section, key, value ? "1" : "0");
}

void TIniFile::ThrowWriteError() const {
  // Names the path as the constructor received it, so a bare name appears without the Windows
  // directory.
  throw EIniFileException(Utf8ToCp932(path_ + " に書き込めません"));
}

}  // namespace tidra
