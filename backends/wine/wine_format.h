#pragma once
// Wine's registry text format (system.reg, user.reg, userdef.reg): the reader and the writer.
//
// The reader accepts everything Wine's server accepts when it loads a file (CR LF, comments and
// blank lines anywhere, leading blanks, spaces around "=" and in hex lists, upper-case hex,
// short dwords, raw UTF-8, every escape, sections in any order, duplicate values) and keeps the
// exact text of each section, so that a section nobody changed is written back byte for byte.
// What Wine would reject or silently drop is an error here, with file, line and column: Tidra
// must never write back a file it did not fully understand.
//
// The writer produces what Wine's server writes for a key it saves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/exception.h"

namespace tidra::wine {

// A registry file that is not in Wine's format, or breaks it: an Exception of the kind
// kFileFormat whose message is "FILE:LINE:COLUMN: PROBLEM" (line and column 1-based, the column
// counted in bytes). file() is the host path as given (UTF-8).
class FormatError : public Exception {
 public:
  FormatError(const std::string& file, int line, int column, const std::string& problem);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  int line_;
  int column_;
  std::string problem_;
};

inline constexpr std::string_view kHeaderLine = "WINE REGISTRY Version 2";

// 100 ns ticks between 1601-01-01 (FILETIME) and 1970-01-01 (Unix time).
inline constexpr std::uint64_t kFiletimeUnixEpoch = 116444736000000000ull;
std::uint64_t FiletimeNow();

struct Value {
  std::u16string name;  // "" is the unnamed value
  std::uint32_t type = 0;
  std::string data;  // strings as UTF-16LE with their final zero unit, as the server keeps them
};

// One "[path]" section, as read.
struct Section {
  std::vector<std::u16string> path;  // key names below the file's branch; empty for "[]"
  // How many of path's first names are those of the section before, as far as the reader knows
  // without comparing them (0 for the first section of a run).
  std::size_t unchanged_names = 0;
  std::uint64_t modified = 0;        // FILETIME: #time=, else the header's seconds, else now
  bool has_class = false;
  std::u16string class_name;
  bool is_link = false;
  std::vector<Value> values;  // in file order; a later duplicate replaces an earlier one on load
  std::size_t value_lines = 0;  // how many values the section gives, also when not decoded
  // A filter of the values' names, also when not decoded: ValueNameBits() of each name set (all
  // bits for a name written with escapes or other than ASCII).
  std::uint32_t value_names = 0;
  // The section's exact text: the blank and comment lines before its header line, the header
  // line, and its lines up to the last one that is neither blank nor a comment.
  std::string_view text;
  int line = 0;  // of the header line
};

struct FileInfo {
  // The text before the first section (header line, branch comment, #arch...), and after the
  // last one (blank and comment lines).
  std::string_view preamble;
  std::string_view trailer;
  // The branch the second line names ("REGISTRY\User\S-1-5-21-0-0-0-1000"), unescaped; empty
  // when that line is missing or says something else.
  std::u16string branch;
};

class SectionSink {
 public:
  virtual ~SectionSink() = default;
  // The section's buffers are reused for the next one: take what is needed.
  virtual void OnSection(Section& section) = 0;
};

// Whether the reader decodes the values into Section::values, or only checks them as strictly:
// a caller that decodes a key's values when they are needed reads the file faster.
enum class Values { kDecoded, kChecked };

// The bits a value's name sets in Section::value_names, the same for every case of the name: a
// section whose filter lacks one of them holds no value of that name. 0 for a name other than
// ASCII, which the filter cannot tell.
std::uint32_t ValueNameBits(std::u16string_view name);

// Reads a whole file. file_name is used in error messages only. Throws FormatError.
FileInfo ParseFile(std::string_view data, const std::string& file_name, SectionSink& sink,
                   Values values = Values::kDecoded);

// Reads a file a run of whole sections at a time, for a reader that holds only part of it. `run`
// is the file's text from line first_line on: from its start (first_line 1: the header is checked
// and FileInfo::preamble given as ParseFile does), or from where the previous run's trailer
// began. It ends at the end of the file or at a place RunEnd found. Sections (their text too) and
// errors are those ParseFile gives for the whole file; FileInfo::trailer is the text after the
// run's last section, and *trailer_line the line it begins at.
FileInfo ParseRun(std::string_view run, int first_line, const std::string& file_name,
                  SectionSink& sink, Values values, int* trailer_line);

// Where a run of whole sections may end in text that begins where a run begins: the start of the
// last line that opens a section ("[" its first character but blanks) after one that holds no
// backslash (so that no hex data continues into it), with another section before it.
// std::string_view::npos when there is none.
std::size_t RunEnd(std::string_view text);

// Reads one section's text (Section::text of a file read before) for its values, decoded; its path
// is left empty.
void ParseSection(std::string_view text, const std::string& file_name, Section& section);

// Convenience for tests and tools: every section, copied.
std::vector<Section> ParseSections(std::string_view data, const std::string& file_name,
                                   FileInfo* info = nullptr);

// ---- Writing ----

// Escapes units as Wine does; `extra` holds the two characters that are escaped besides "\"
// ("[]" in key names, "\"\"" in value names, strings and class). For string data, a zero unit in
// the last position is the terminator and is left out. (Wine leaves it out of names too, which
// loses a name's final zero; here a name comes back as it was.)
void AppendEscaped(std::string& out, std::u16string_view units, std::string_view extra,
                   bool string_data = false);

// Appends one value line (with its continuation lines), e.g. "\"Name\"=dword:00000001\n".
void AppendValue(std::string& out, const Value& value);
void AppendValue(std::string& out, std::u16string_view name, std::uint32_t type,
                 std::string_view data);

// Appends a whole section as Wine writes it, starting with its separating blank line:
// "\n[path] SECONDS\n#time=...\n#class=...\n#link\n<values>". path_elements are names.
struct SectionView {
  const std::vector<std::u16string_view>* path = nullptr;
  std::uint64_t modified = 0;
  const std::u16string* class_name = nullptr;  // null: no class
  bool is_link = false;
};
void AppendSectionHead(std::string& out, const SectionView& section);

}  // namespace tidra::wine
