/*
 * Parses two text formats into plain entries: KeyValues with nested braces, and a flat subset of
 * YAML. For KeyValues, a reader cuts the text into tokens and a recursive parser builds the tree,
 * which Find then searches one level at a time. Malformed KeyValues text throws with a line number
 * where one is known. The YAML side goes line by line, remembers the current section and silently
 * skips what it does not understand, so Get answers only for top-level keys and keys one level
 * down.
 */
#include "backends/wine/launcher_files.h"

#include <cctype>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace {

// Each nested block is one more recursive call, so this limit keeps a damaged file from using up
// the stack.
constexpr int kMaxDepth = 64;

[[noreturn]] void Broken(const std::string& message) {
  throw Exception(ErrorKind::kFileFormat, Utf8ToCp932(message));
}

// The casts are needed because std::tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// KeyValues text as tokens: texts (quoted or bare), braces and conditions.
class KeyValuesReader {
 public:
  explicit KeyValuesReader(std::string_view text) : text_(text) {}

  enum class Kind { kText, kOpen, kClose, kCondition, kEnd };
  struct Token {
    Kind kind;
    std::string text;
    int line;
  };

  // Each call takes at least one character or returns kEnd, so the parser always moves forward. At
  // the end it goes on returning kEnd.
  Token Next() {
    SkipBlanks();
    if (pos_ >= text_.size()) return {Kind::kEnd, {}, line_};
    const char c = text_[pos_];
    if (c == '{' || c == '}') {
      ++pos_;
      return {c == '{' ? Kind::kOpen : Kind::kClose, {}, line_};
    }
    if (c == '[') {
      const std::size_t end = text_.find(']', pos_);
      if (end == std::string_view::npos) {
        Broken(Fill(Tr("line %s: a condition without ]"), {std::to_string(line_)}));
      }
      // The brackets stay in the token's text.
      std::string condition(text_.substr(pos_, end + 1 - pos_));
      pos_ = end + 1;
      return {Kind::kCondition, condition, line_};
    }
    // The braces evaluate from left to right, so line_ is read after Quoted() has run: a text over
    // several lines carries the line it ends on.
    if (c == '"') return {Kind::kText, Quoted(), line_};
    std::string word;
    // A bare word ends at white space, a brace or a quote. A "[" or "//" inside it is kept as part
    // of the word, since both are recognised only at the start of a token.
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
           text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"') {
      word += text_[pos_++];
    }
    return {Kind::kText, word, line_};
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Starts on the opening quote and leaves pos_ just past the closing one. The starting line is
  // kept for the error, because an unclosed text runs to the end of the file.
  std::string Quoted() {
    const int start = line_;
    std::string value;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return value;
      }
      if (c == '\n') ++line_;
      if (c == '\\' && pos_ + 1 < text_.size()) {
        const char next = text_[pos_ + 1];
        // Only these four escapes are decoded. A backslash before anything else stays: C:\\Games
        // becomes C:\Games, and C:\Games is left as it is.
        if (next == '\\' || next == '"' || next == 'n' || next == 't') {
          c = next == 'n' ? '\n' : next == 't' ? '\t' : next;
          ++pos_;
        }
      }
      value += c;
    }
    Broken(Fill(Tr("line %s: a quoted text is not closed"), {std::to_string(start)}));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// The entries up to the closing brace (or the end, at the top).
std::vector<KeyValue> ParseBlock(KeyValuesReader& reader, int depth) {
  // The top level is depth 0, so 64 nested blocks are accepted and the 65th throws.
  if (depth > kMaxDepth) Broken(Fill(Tr("blocks nested deeper than %s"), {std::to_string(kMaxDepth)}));
  std::vector<KeyValue> entries;
  for (;;) {
    KeyValuesReader::Token token = reader.Next();
    // Conditions are dropped without being evaluated, here and between a key and its value, so an
    // entry is kept whatever its condition says.
    if (token.kind == KeyValuesReader::Kind::kCondition) continue;
    if (token.kind == KeyValuesReader::Kind::kEnd) {
      // The end of the text is a proper end only at the top; inside a block it means a brace is
      // missing.
      if (depth > 0) Broken(Fill(Tr("line %s: a block is not closed"), {std::to_string(token.line)}));
      return entries;
    }
    if (token.kind == KeyValuesReader::Kind::kClose) {
      if (depth == 0) Broken(Fill(Tr("line %s: a } too many"), {std::to_string(token.line)}));
      return entries;
    }
    if (token.kind == KeyValuesReader::Kind::kOpen) {
      Broken(Fill(Tr("line %s: a block without a key"), {std::to_string(token.line)}));
    }
    KeyValue entry;
    entry.key = std::move(token.text);
    KeyValuesReader::Token value = reader.Next();
    while (value.kind == KeyValuesReader::Kind::kCondition) value = reader.Next();
    if (value.kind == KeyValuesReader::Kind::kText) {
      entry.value = std::move(value.text);
    } else if (value.kind == KeyValuesReader::Kind::kOpen) {
      entry.is_block = true;
      // The inner call consumes the closing brace, so this loop goes on with the next key of its
      // own block.
      entry.block = ParseBlock(reader, depth + 1);
    } else {
      // Reached when a closing brace or the end of the text follows a key.
      Broken(Fill(Tr("line %s: \"%s\" has no value"), {std::to_string(value.line), entry.key}));
    }
    // Repeated keys are all kept, in file order.
    entries.push_back(std::move(entry));
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A YAML scalar on one line, without its quotes or a trailing comment.
std::string YamlScalar(std::string_view raw) {
  // Trimming first puts a quote or "#" at the front, where the tests below look for it.
  raw = Trim(raw);
  // A lone quote character is too short to be a quoted text and falls through as a plain value.
  if (raw.size() >= 2 && raw.front() == '\'') {
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      if (raw[i] != '\'') {
        value += raw[i];
      } else if (i + 1 < raw.size() && raw[i + 1] == '\'') {
        value += '\'';
        ++i;
      } else {
        break;
      }
    }
    return value;
  }
  if (raw.size() >= 2 && raw.front() == '"') {
    std::string value;
    for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        const char next = raw[++i];
        value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  // A "#" starts a comment only after a space: "wine # note" gives "wine", while "a#b" stays
  // whole.
  if (const std::size_t comment = raw.find(" #"); comment != std::string_view::npos) {
    raw = Trim(raw.substr(0, comment));
  }
  // The value was nothing but a comment.
  if (raw.starts_with("#")) return {};
  return std::string(raw);
}

}  // namespace

// The first match wins when a key is repeated, and an entry that is no block has nothing to
// search, so it gives null. The pointer leads into this entry's own block and is valid only while
// that block is unchanged.
const KeyValue* KeyValue::Find(std::string_view name) const {
  for (const KeyValue& entry : block) {
    if (SameAsciiIgnoringCase(entry.key, name)) return &entry;
  }
  return nullptr;
}

std::vector<KeyValue> ParseKeyValues(std::string_view text) {
  // A UTF-8 byte order mark is no white space to the reader and would become part of the first
  // key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  KeyValuesReader reader(text);
  return ParseBlock(reader, 0);
}

FlatYaml::FlatYaml(std::string_view text) {
  std::string section;
  std::size_t child_indent = 0;  // of the section's own keys, once its first one is seen
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; the text is then emptied to end the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A blank line gives npos here, but it is skipped below before its indent is used.
    const std::size_t indent = line.find_first_not_of(" \t");
    const bool indented = indent != 0;
    const std::string_view body = Trim(line);
    // Lines that start with "-" cover both list items and the "---" document marker.
    if (body.empty() || body.front() == '#' || body.front() == '-') continue;
    // The key ends at the first ": " (or a ":" that ends the line); a quoted key is not needed.
    std::size_t colon = body.find(": ");
    // Since a colon counts only before a space or at the end, "a: b: c" has the key "a" and the
    // value "b: c", and a colon inside a key such as "x:y" does not split it.
    if (colon == std::string_view::npos && body.back() == ':') colon = body.size() - 1;
    if (colon == std::string_view::npos) {
      // An unindented line without a key still ends the section, so later indented lines are not
      // filed under it.
      if (!indented) section.clear();
      continue;
    }
    const std::string key(Trim(body.substr(0, colon)));
    const std::string value = YamlScalar(body.substr(colon + 1));
    if (!indented) {
      // A top-level key with nothing after its colon opens a section; one with a value closes the
      // section before it. Either way the key is also recorded under the empty section name.
      section = Trim(body.substr(colon + 1)).empty() ? key : std::string();
      child_indent = 0;
      entries_.push_back({"", key, value});
    } else if (!section.empty()) {
      // Deeper lines belong to a key of the section, not to the section.
      if (child_indent == 0) child_indent = indent;
      if (indent == child_indent) entries_.push_back({section, key, value});
    }
  }
}

// Names must match exactly, case included, and the first of several equal keys wins. Pass an empty
// section for a top-level key. A key without a value gives an empty string, not nullopt.
std::optional<std::string> FlatYaml::Get(std::string_view section, std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.section == section && e.key == key) return e.value;
  }
  return std::nullopt;
}

}  // namespace tidra::wine
