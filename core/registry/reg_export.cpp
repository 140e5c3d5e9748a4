/*
 * Turns registry keys into the text and bytes of a regedit file. The keys come from one of two
 * places: CollectTree walks a store downwards from an open key, and BackupKeys converts the
 * deletions a RecordingStore has recorded. Both name keys by their HKEY_ roots through
 * RegistryPathOf, which needs the current user's path that CurrentUserPath reads. RegeditText then
 * lays out the resulting list in the order given, and RegeditFileBytes encodes that text. Nothing
 * is kept between calls.
 */
#include "core/registry/reg_export.h"

#include <algorithm>
#include <cstdio>

#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

constexpr std::size_t kLineWidth = 80;

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Backslash and quote each get a backslash in front, so C:\a becomes "C:\\a".
std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u'"';
}

// Pairs bytes low byte first, so 41 00 gives u'A'; an odd last byte is dropped. The view returned
// points into storage and lasts only as long as that is left alone.
std::u16string_view AsUtf16(std::string_view bytes, std::u16string& storage) {
  storage.clear();
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    storage.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return storage;
}

// A REG_SZ that reads back the same when written as a quoted string: whole UTF-16 units, one
// final zero and no other, no line break (regedit's string syntax has no escape for those).
bool PlainString(std::string_view data) {
  // Also guarantees at least one unit, which units.back() below relies on.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::u16string units;
  AsUtf16(data, units);
  if (units.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    if (units[i] == 0 || units[i] == u'\r' || units[i] == u'\n') return false;
  }
  return true;
}

// hex:..., wrapped as regedit wraps it: a backslash after a comma and two blanks on the next line.
void AppendHex(std::u16string& out, std::size_t line_start, std::u16string_view prefix,
               std::string_view data) {
  out += prefix;
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    out += Ascii(buf);
    if (i + 1 < data.size()) {
      out += u',';
      // Checked after each comma: a line at 76 takes one more byte and comma (79), and the
      // backslash makes it 80. A long value name can force the break after the first byte.
      if (out.size() - line_start > kLineWidth - 4) {
        out += u"\\\r\n  ";
        // The two blanks count towards the new line, which therefore holds 25 bytes: 2 + 25 * 3 =
        // 77 is the first length over 76.
        line_start = out.size() - 2;
      }
    }
  }
}

// A string or dword whose data does not fit its type falls through to the hex(type) form, which
// keeps both the type and the exact bytes.
void AppendValue(std::u16string& out, const RegValue& value) {
  const std::size_t line_start = out.size();
  out += value.name().empty() ? std::u16string(u"@") : Quoted(value.name());
  out += u'=';
  const std::string_view data = value.data();
  if (value.type() == reg::kRegSz && PlainString(data)) {
    std::u16string units;
    std::u16string_view text = AsUtf16(data, units);
    // The final zero is left out, as the quoted form implies it.
    out += Quoted(text.substr(0, text.size() - 1));
  } else if (value.type() == reg::kRegDword && data.size() == 4) {
    char buf[16];
    std::uint32_t dword = 0;
    // Stored low byte first, so it is read from the end: 01 02 00 00 gives dword:00000201.
    for (int i = 3; i >= 0; --i) dword = (dword << 8) | static_cast<unsigned char>(data[i]);
    std::snprintf(buf, sizeof buf, "dword:%08x", dword);
    out += Ascii(buf);
  } else if (value.type() == reg::kRegBinary) {
    AppendHex(out, line_start, u"hex:", data);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type());
    AppendHex(out, line_start, Ascii(buf), data);
  }
  out += u"\r\n";
}

// Appends the key before its subkeys, depth first. A key whose path cannot be read is left out
// with everything below it. The caller keeps ownership of key.
void Collect(RegistryStore& store, KeyHandle key, std::u16string_view current_user,
             std::vector<ExportKey>& keys) {
  std::u16string path;
  if (store.QueryKeyPathW(key, &path) != reg::kSuccess) return;
  ExportKey entry{RegistryPathOf(path, current_user), {}};
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;
  for (std::uint32_t i = 0; store.EnumValueW(key, i, &name, &type, &data) == reg::kSuccess; ++i) {
    entry.values.emplace_back(name, type, data);
  }
  keys.push_back(std::move(entry));
  for (std::uint32_t i = 0; store.EnumKeyW(key, i, &name) == reg::kSuccess; ++i) {
    KeyHandle child = 0;
    // Opens a link itself, not its target, so that the check below can tell. Following links could
    // leave the tree or go round in circles.
    if (store.OpenKeyW(key, name, reg::kOptionOpenLink, reg::kKeyRead, &child) != reg::kSuccess) {
      continue;
    }
    bool is_link = false;
    if (store.QueryIsLink(child, &is_link) == reg::kSuccess && !is_link) {
      Collect(store, child, current_user, keys);
    }
    store.CloseKey(child);
  }
}

}  // namespace

// Empty when the key cannot be opened or named; RegistryPathOf then writes that user's keys under
// HKEY_USERS.
std::u16string CurrentUserPath(RegistryStore& store) {
  KeyHandle key = 0;
  if (store.OpenKeyW(RootKeyValue(RegKey::HKEY_CURRENT_USER), u"", 0, 0, &key) != reg::kSuccess) {
    return {};
  }
  std::u16string path;
  if (store.QueryKeyPathW(key, &path) != reg::kSuccess) path.clear();
  store.CloseKey(key);
  return path;
}

std::u16string RegistryPathOf(std::u16string_view path, std::u16string_view current_user) {
  // Whether path lies in the part of the namespace that prefix names (compared as Wine compares
  // names, without a folded copy of either).
  const auto below = [path](std::u16string_view prefix) {
    // The backslash test keeps \REGISTRY\Machine2 from counting as below \REGISTRY\Machine.
    return path.size() >= prefix.size() && (path.size() == prefix.size() || path[prefix.size()] == u'\\') &&
           CompareRegNames(path.substr(0, prefix.size()), prefix) == 0;
  };
  // Must come before the table: the user's hive normally lies below \REGISTRY\User and would match
  // there first.
  if (!current_user.empty() && below(current_user)) {
    return u"HKEY_CURRENT_USER" + std::u16string(path.substr(current_user.size()));
  }
  for (const auto& [prefix, root] : {std::pair<std::u16string_view, std::u16string_view>{
                                         u"\\REGISTRY\\Machine", u"HKEY_LOCAL_MACHINE"},
                                     {u"\\REGISTRY\\User", u"HKEY_USERS"}}) {
    if (below(prefix)) return std::u16string(root) + std::u16string(path.substr(prefix.size()));
  }
  // A path under none of the prefixes keeps its full name.
  return std::u16string(path);
}

std::vector<ExportKey> CollectTree(RegistryStore& store, KeyHandle key) {
  std::vector<ExportKey> keys;
  Collect(store, key, CurrentUserPath(store), keys);
  return keys;
}

bool IsLinkTarget(const std::vector<RegValue>& values) {
  return values.size() == 1 && values[0].type() == reg::kRegLink &&
         CompareRegNames(values[0].name(), reg::kLinkValueName) == 0;
}

// Gives one entry per deletion, without merging: a key that lost two values appears twice, each
// time with one value. Throws on a link recorded without its target.
std::vector<ExportKey> BackupKeys(const std::vector<RecordedDeletion>& deletions,
                                  std::u16string_view current_user) {
  std::vector<ExportKey> keys;
  for (const RecordedDeletion& d : deletions) {
    keys.push_back({RegistryPathOf(d.path, current_user), d.values});
    if (d.what == RecordedDeletion::What::kLink && !IsLinkTarget(d.values)) {
      // Without its target the link could not be made again: nothing may go.
      throw Exception(ErrorKind::kOther,
                      Utf16ToCp932(u"cannot read where the link " + keys.back().path + u" points"));
    }
  }
  // Subkeys are recorded before their parents, since a key goes only once it has none; sorting
  // puts the parent first, its path being a prefix. Stability keeps entries for the same key in
  // the order of deletion.
  std::stable_sort(keys.begin(), keys.end(), [](const ExportKey& a, const ExportKey& b) {
    return FoldRegName(a.path) < FoldRegName(b.path);
  });
  return keys;
}

// A key without values still gets its bracketed line, so importing the file creates it.
std::u16string RegeditText(const std::vector<ExportKey>& keys) {
  std::u16string out = u"Windows Registry Editor Version 5.00\r\n";
  for (const ExportKey& key : keys) {
    out += u"\r\n[" + key.path + u"]\r\n";
    for (const RegValue& value : key.values) AppendValue(out, value);
  }
  return out + u"\r\n";
}

std::string RegeditFileBytes(std::u16string_view text) {
  // The byte order mark for UTF-16 with the low byte first, matching the loop: u'[' becomes 5B 00.
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

}  // namespace tidra
