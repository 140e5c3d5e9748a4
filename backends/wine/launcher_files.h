#pragma once
// Small readers of the launchers' own files, read as data only: Valve's KeyValues text (Steam's
// .vdf and .acf files) and the flat "key: value" lines of a YAML file (Lutris, Bottles); Heroic's
// JSON goes through the core's reader (core/text/json.h). Each takes text in UTF-8 and gives texts
// in UTF-8. A text that breaks its format throws Exception (kind kFileFormat) saying where;
// nothing here runs or opens anything.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/json.h"

namespace tidra::wine {

// One entry of a KeyValues text: a key with a text value, or with a block of entries.
struct KeyValue {
  std::string key;
  std::string value;  // empty for a block
  std::vector<KeyValue> block;
  bool is_block = false;

  // The first entry of the block with that key, letter case ignored as Steam ignores it; null
  // for none.
  const KeyValue* Find(std::string_view name) const;
};

// The entries at the top of a KeyValues text: quoted texts (with the escapes \\, \", \n and \t)
// or bare words, braces, "//" comments, and the platform conditions ("[$WIN32]") that may follow
// an entry, which are passed over. Throws for an unclosed quote or brace, a brace too many, a
// key without a value, or blocks nested deeper than 64.
std::vector<KeyValue> ParseKeyValues(std::string_view text);

// The flat lines of a YAML file: "key: value" at the start of a line (section ""), and the same
// indented under a line "section:" that has no value of its own. Values lose their quotes ('' in
// single quotes, and \" \\ in double quotes, are one character) and, when bare, a trailing
// " # comment". Lines of any other form are passed over: this never throws.
class FlatYaml {
 public:
  explicit FlatYaml(std::string_view text);
  // The value of key in section; nullopt when there is none.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Entry> entries_;
};

}  // namespace tidra::wine
