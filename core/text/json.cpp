/*
 * Reads JSON by recursive descent over one text and one position, and quotes texts for the
 * opposite direction. ParseJson hands the text to a JsonReader, whose Value calls itself for
 * nested values and String for names and texts; each leaves pos_ just after what it read. A
 * failure throws at once with the current position, so no partial value gets out.
 */
#include "core/text/json.h"

#include <cctype>

#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {

namespace {

// Value recurses once per nesting level, so this bounds the stack a text can use. The outermost
// value has depth 0; one at depth 64 is still read, one at 65 fails.
constexpr int kMaxDepth = 64;

// Messages are put together in UTF-8, while Exception carries cp932.
[[noreturn]] void Broken(const std::string& message) {
  throw Exception(ErrorKind::kFileFormat, Utf8ToCp932(message));
}

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  JsonValue Whole() {
    JsonValue value = Value(0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail(Tr("more after the value"));
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    Broken(Fill(Tr("at byte %s: %s"), {std::to_string(pos_), what}));
  }

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // The blanks stay skipped even when c is not there, so a failure after it points at the byte
  // found instead.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  JsonValue Value(int depth) {
    if (depth > kMaxDepth) Fail(Fill(Tr("nested deeper than %s"), {std::to_string(kMaxDepth)}));
    SkipBlanks();
    if (pos_ >= text_.size()) Fail(Tr("a value is missing"));
    JsonValue value;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      value.type = JsonValue::Type::kObject;
      // The empty object is settled before the loop, which demands a member after each comma:
      // {"a":1,} fails for want of a name.
      if (Take('}')) return value;
      do {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '"') Fail(Tr("a member's name is missing"));
        std::string name = String();
        if (!Take(':')) Fail(Tr("a : is missing"));
        value.members.emplace_back(std::move(name), Value(depth + 1));
      } while (Take(','));
      if (!Take('}')) Fail(Tr("a } is missing"));
    } else if (c == '[') {
      ++pos_;
      value.type = JsonValue::Type::kArray;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value(depth + 1));
      } while (Take(','));
      if (!Take(']')) Fail(Tr("a ] is missing"));
    } else if (c == '"') {
      value.type = JsonValue::Type::kString;
      value.text = String();
    } else {
      const std::size_t start = pos_;
      // The whole run is taken before it is classified, so truex is refused instead of being read
      // as true with a rest.
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                     text_[pos_] == '-' || text_[pos_] == '+' || text_[pos_] == '.')) {
        ++pos_;
      }
      value.text = std::string(text_.substr(start, pos_ - start));
      if (value.text == "true" || value.text == "false") {
        value.type = JsonValue::Type::kBool;
      } else if (value.text == "null") {
        value.type = JsonValue::Type::kNull;
      } else if (!value.text.empty() &&
                 (value.text[0] == '-' || std::isdigit(static_cast<unsigned char>(value.text[0])))) {
        value.type = JsonValue::Type::kNumber;
      } else {
        // Goes back so that the message names the start of the word, not its end.
        pos_ = start;
        Fail(Tr("not a value"));
      }
    }
    return value;
  }

  unsigned Hex4() {
    if (pos_ + 4 > text_.size()) Fail(Tr("a \\u escape is cut short"));
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      code <<= 4;
      if (h >= '0' && h <= '9') {
        code |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        code |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        code |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        Fail(Tr("a \\u escape that is not hexadecimal"));
      }
    }
    return code;
  }

  // A string from its opening quote; \u escapes (surrogate pairs too) come out as UTF-8, a lone
  // surrogate as U+FFFD.
  std::string String() {
    ++pos_;
    std::u16string units;
    std::string value;
    const auto flush = [&] {
      value += Utf16ToUtf8(units);
      units.clear();
    };
    while (pos_ < text_.size() && text_[pos_] != '"') {
      const char c = text_[pos_++];
      // Compared unsigned: where char is signed, the UTF-8 bytes from 0x80 up would be negative
      // and be refused too.
      if (static_cast<unsigned char>(c) < 0x20) Fail(Tr("a control character in a string"));
      if (c != '\\') {
        flush();
        value += c;
        continue;
      }
      // A backslash as the last byte leaves the loop and is reported below as an unclosed string.
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': flush(); value += e; break;
        case 'b': flush(); value += '\b'; break;
        case 'f': flush(); value += '\f'; break;
        case 'n': flush(); value += '\n'; break;
        case 'r': flush(); value += '\r'; break;
        case 't': flush(); value += '\t'; break;
        case 'u': units += static_cast<char16_t>(Hex4()); break;
        default: Fail(Fill(Tr("an unknown escape \\%s"), {std::string(1, e)}));
      }
    }
    if (pos_ >= text_.size()) Fail(Tr("a string is not closed"));
    ++pos_;
    flush();
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
  for (const auto& [member, value] : members) {
    // The pointer leads into members, so it holds only as long as this value lives and its members
    // are not changed.
    if (member == name) return &value;
  }
  return nullptr;
}

JsonValue ParseJson(std::string_view text) {
  // The mark is no JSON blank; left in place, it would fail as "not a value".
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return JsonReader(text).Whole();
}

std::string JsonString(std::string_view text) {
  // The round trip replaces ill-formed bytes, so the loop sees only valid UTF-8 and can pass bytes
  // from 0x80 up unchanged.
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

}  // namespace tidra
