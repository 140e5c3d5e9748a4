#pragma once
// A small JSON reader and the quoting of a text for a JSON writer. Texts are UTF-8 both ways. A
// text that is no JSON throws Exception (kind kFileFormat) saying where.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra {

// A JSON value, as far as the program needs one (the launchers' files, the history): objects keep their members in order.
struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  std::string text;  // a string's value, or a number's or literal's text
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The first member of an object with that name; null for none or for no object.
  const JsonValue* Member(std::string_view name) const;
};

// One JSON value and nothing but white space around it. Throws for anything else, with the byte
// offset where it went wrong, and for arrays and objects nested deeper than 64.
JsonValue ParseJson(std::string_view text);

// A text as JSON writes it: quoted, with quotes, backslashes and control characters escaped, and
// what is not UTF-8 as U+FFFD, so that the output is JSON whatever the text held.
std::string JsonString(std::string_view text);

}  // namespace tidra
