#include "core/registry/reg_import.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/registry/reg_name_order.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"
#include "core/text/translate.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

constexpr std::u16string_view kVersion5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kVersion4 = u"REGEDIT4";
// Windows 3.1's form: lines "HKEY_CLASSES_ROOT\path = text", each the default value of a key.
constexpr std::u16string_view kWin31 = u"REGEDIT";
constexpr std::u16string_view kWin31Root = u"HKEY_CLASSES_ROOT";

struct RootName {
  std::u16string_view name;
  RegKey root;
};
constexpr RootName kRootNames[] = {
    {u"HKEY_CLASSES_ROOT", RegKey::HKEY_CLASSES_ROOT},
    {u"HKCR", RegKey::HKEY_CLASSES_ROOT},
    {u"HKEY_CURRENT_USER", RegKey::HKEY_CURRENT_USER},
    {u"HKCU", RegKey::HKEY_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", RegKey::HKEY_LOCAL_MACHINE},
    {u"HKLM", RegKey::HKEY_LOCAL_MACHINE},
    {u"HKEY_USERS", RegKey::HKEY_USERS},
    {u"HKU", RegKey::HKEY_USERS},
    {u"HKEY_CURRENT_CONFIG", RegKey::HKEY_CURRENT_CONFIG},
    {u"HKCC", RegKey::HKEY_CURRENT_CONFIG},
};

// What the registry keeps: names of keys and values up to these lengths, and keys at most 512
// levels deep (the prefix store refuses to load a deeper one).
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr std::size_t kMaxDepth = 512;

// The levels above a root's own key, where the registry counts depth from: the prefix's files
// count from HKEY_LOCAL_MACHINE and from each user's key, and two roots lie deeper down, at
// Software\Classes and at System\CurrentControlSet\Hardware Profiles\Current.
std::size_t LevelsAbove(RegKey root) {
  if (root == RegKey::HKEY_CLASSES_ROOT) return 2;
  if (root == RegKey::HKEY_CURRENT_CONFIG) return 4;
  return 0;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// cp932 string data as the registry holds them, in UTF-16, with a final zero added where they
// lack one, as regedit adds it.
std::string StringFromCp932(std::string_view bytes) {
  std::u16string text = Cp932ToUtf16(bytes);
  if (!text.empty() && text.back() != u'\0') text.push_back(u'\0');
  return Utf16ToLeBytes(text);
}

// One file's lines and the place the reader is at.
class Reader {
 public:
  // Lines end with CR LF, LF or CR alone, as regedit reads them. utf16: the file was in UTF-16.
  Reader(std::u16string_view text, bool utf16, std::string_view file) : file_(file), utf16_(utf16) {
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find_first_of(u"\r\n", start);
      lines_.emplace_back(text.substr(start, end - start));
      if (end == std::u16string_view::npos) break;
      start = end + (text.substr(end, 2) == u"\r\n" ? 2 : 1);
    }
  }

  std::vector<RegFileEntry> Read() {
    // Blanks may come before the header, nothing after it.
    const std::u16string_view header = std::u16string_view(lines_.front()).substr(SkipBlanks(0));
    win31_ = header == kWin31;
    if (header != kVersion5 && header != kVersion4 && !win31_) {
      Fail(0, Tr("not a registry file: the first line must be \"Windows Registry Editor Version "
                 "5.00\", \"REGEDIT4\" or \"REGEDIT\""));
    }
    for (line_ = 1; line_ < lines_.size(); ++line_) win31_ ? ReadWin31Line() : ReadLine();
    return std::move(entries_);
  }

 private:
  [[noreturn]] void Fail(std::size_t column, const std::string& what) const {
    throw Exception(ErrorKind::kFileFormat,
                    Utf8ToCp932(std::string(file_) + ":" + std::to_string(line_ + 1) + ":" +
                                std::to_string(column + 1) + ": " + what));
  }

  const std::u16string& Line() const { return lines_[line_]; }
  char16_t At(std::size_t pos) const { return pos < Line().size() ? Line()[pos] : u'\0'; }
  std::size_t SkipBlanks(std::size_t pos) const {
    while (pos < Line().size() && IsBlank(Line()[pos])) ++pos;
    return pos;
  }
  // Nothing but blanks and a comment may follow pos.
  void ExpectEnd(std::size_t pos) const {
    pos = SkipBlanks(pos);
    if (pos < Line().size() && Line()[pos] != u';') Fail(pos, Tr("unexpected text after the entry"));
  }

  void ReadLine() {
    const std::size_t pos = SkipBlanks(0);
    const char16_t c = At(pos);
    if (pos == Line().size() || c == u';' || c == u'#') return;
    if (c == u'[') return ReadKey(pos);
    if (c == u'"' || c == u'@') return ReadValue(pos);
    Fail(pos, Tr("expected a key in brackets, a value or a comment"));
  }

  // "HKEY_CLASSES_ROOT\path = text" from the line's start: the path ends at the first blank,
  // then "=" and one space after it may come; the rest, as it is, is the key's default value.
  void ReadWin31Line() {
    const std::size_t first = SkipBlanks(0);
    if (first == Line().size() || At(first) == u';' || At(first) == u'#') return;
    const std::size_t after_root = kWin31Root.size();
    if (!StartsWith(0, kWin31Root) || (after_root < Line().size() && Line()[after_root] != u'\\' &&
                                       !IsBlank(Line()[after_root]))) {
      Fail(0, Tr("expected HKEY_CLASSES_ROOT\\path = text at the start of the line"));
    }
    std::size_t end = after_root;
    while (end < Line().size() && !IsBlank(Line()[end])) ++end;
    RegFileEntry key;
    key.line = static_cast<int>(line_ + 1);
    key.root = RegKey::HKEY_CLASSES_ROOT;
    key.subkey = KeyPath(key.root, after_root, end);
    std::size_t pos = SkipBlanks(end);
    if (At(pos) == u'=') {
      ++pos;
      if (At(pos) == u' ') ++pos;
    }
    RegFileEntry value = key;
    value.what = RegFileEntry::What::kValue;
    value.type = reg::kRegSz;
    value.data = Utf16ToLeBytes(std::u16string_view(Line()).substr(pos)) + std::string(2, '\0');
    entries_.push_back(std::move(key));
    entries_.push_back(std::move(value));
  }

  void ReadKey(std::size_t open) {
    const std::size_t close = Line().rfind(u']');
    if (close == std::u16string::npos || close < open) Fail(Line().size(), Tr("']' missing"));
    ExpectEnd(close + 1);
    RegFileEntry entry;
    entry.line = static_cast<int>(line_ + 1);
    std::size_t start = open + 1;
    entry.what = RegFileEntry::What::kKey;
    if (At(start) == u'-') {
      entry.what = RegFileEntry::What::kDeleteKey;
      ++start;
    }
    const std::u16string_view path(Line().data() + start, close - start);
    const std::size_t slash = std::min(path.find(u'\\'), path.size());
    const std::optional<RegKey> root = RegeditRoot(path.substr(0, slash));
    if (!root) Fail(start, Fill(Tr("unknown root key '%s'"), {Utf16ToUtf8(path.substr(0, slash))}));
    entry.root = *root;
    entry.subkey = KeyPath(*root, start + slash, close);
    if (entry.what == RegFileEntry::What::kDeleteKey && entry.subkey->empty()) {
      Fail(start, Tr("a root key cannot be deleted"));
    }
    in_key_ = entry.what == RegFileEntry::What::kKey;
    in_link_ = false;
    key_ = entry;
    entries_.push_back(std::move(entry));
  }

  // The key path between from and to on this line, below a root, as the registry takes it:
  // empty elements are passed over as regedit passes them over, and a name or a depth the
  // registry does not keep refuses the file at that element.
  std::shared_ptr<const std::u16string> KeyPath(RegKey root, std::size_t from,
                                                std::size_t to) const {
    auto path = std::make_shared<std::u16string>();
    std::size_t depth = LevelsAbove(root);
    while (from < to) {
      const std::size_t end = std::min(Line().find(u'\\', from), to);
      if (end > from) {
        if (end - from > kMaxKeyName) Fail(from, Tr("key name longer than 255 characters"));
        if (++depth > kMaxDepth) Fail(from, Tr("key path deeper than 512 levels"));
        if (!path->empty()) *path += u'\\';
        path->append(Line(), from, end - from);
      }
      from = end + 1;
    }
    return path;
  }

  // A quoted text starting at pos; pos ends after the closing quote.
  std::u16string Quoted(std::size_t& pos) const {
    std::u16string text;
    for (++pos; pos < Line().size(); ++pos) {
      const char16_t c = Line()[pos];
      if (c == u'"') {
        ++pos;
        return text;
      }
      if (c == u'\\') {
        const char16_t next = At(pos + 1);
        if (next != u'\\' && next != u'"') Fail(pos, Tr("unknown escape in a quoted text"));
        text += next;
        ++pos;
      } else {
        text += c;
      }
    }
    Fail(pos, Tr("closing '\"' missing"));
  }

  void ReadValue(std::size_t pos) {
    if (!in_key_) Fail(pos, Tr("a value outside a key"));
    if (in_link_) Fail(pos, Tr("a link's key holds its SymbolicLinkValue and nothing else"));
    const std::size_t value_at = pos;
    RegFileEntry entry = key_;
    entry.what = RegFileEntry::What::kValue;
    entry.line = static_cast<int>(line_ + 1);
    if (Line()[pos] == u'@') {
      ++pos;
    } else {
      const std::size_t name_at = pos;
      entry.name = Quoted(pos);
      if (entry.name.size() > kMaxValueName) {
        Fail(name_at, Tr("value name longer than 16383 characters"));
      }
    }
    pos = SkipBlanks(pos);
    if (At(pos) != u'=') Fail(pos, Tr("'=' missing after the value's name"));
    pos = SkipBlanks(pos + 1);
    ReadData(pos, entry);
    if (entry.what == RegFileEntry::What::kValue && entry.type == reg::kRegLink) {
      return MakeLink(value_at, entry);
    }
    entries_.push_back(std::move(entry));
  }

  // A link comes back only in the form a backup gives it: a key holding nothing but its target,
  // "SymbolicLinkValue"=hex(6):..., a full name inside the registry. Anything else could redirect
  // keys anywhere, or would be a plain key holding a stray REG_LINK value.
  void MakeLink(std::size_t at, const RegFileEntry& value) {
    RegFileEntry& key = entries_.back();
    if (CompareRegNames(value.name, reg::kLinkValueName) != 0) {
      Fail(at, Tr("symbolic links (hex(6)) are restored only as a key's \"SymbolicLinkValue\""));
    }
    if (key.what != RegFileEntry::What::kKey || key.line != key_.line || key.Subkey().empty()) {
      Fail(at, Tr("a link's key holds its SymbolicLinkValue and nothing else"));
    }
    if (!InsideRegistry(value.data)) {
      Fail(at, Tr("a link must point at a key inside the registry (\\REGISTRY\\Machine\\... or "
                  "\\REGISTRY\\User\\...)"));
    }
    key.what = RegFileEntry::What::kLink;
    key.data = value.data;
    in_link_ = true;
  }

  // Whether a link's target (UTF-16LE bytes, as the registry keeps it) names a key below
  // \REGISTRY\Machine or \REGISTRY\User, with no empty name on the way.
  static bool InsideRegistry(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return false;
    const std::u16string target = LeBytesToUtf16(bytes);
    std::size_t start = 0;
    for (std::u16string_view top : {u"\\REGISTRY\\Machine\\", u"\\REGISTRY\\User\\"}) {
      if (target.size() > top.size() &&
          CompareRegNames(std::u16string_view(target).substr(0, top.size()), top) == 0) {
        start = top.size();
      }
    }
    if (start == 0) return false;
    for (std::size_t i = start; i < target.size(); ++i) {
      if (target[i] == u'\0') return false;
      if (target[i] == u'\\' && (target[i - 1] == u'\\' || i + 1 == target.size())) return false;
    }
    return true;
  }

  // The type words are lower case: regedit passes over "HEX:" and "Dword:".
  bool StartsWith(std::size_t pos, std::u16string_view word) const {
    return pos <= Line().size() && std::u16string_view(Line()).substr(pos).starts_with(word);
  }

  void ReadData(std::size_t pos, RegFileEntry& entry) {
    const char16_t c = At(pos);
    if (c == u'-') {
      entry.what = RegFileEntry::What::kDeleteValue;
      return ExpectEnd(pos + 1);
    }
    if (c == u'"') {
      entry.type = reg::kRegSz;
      entry.data = Utf16ToLeBytes(Quoted(pos)) + std::string(2, '\0');
      return ExpectEnd(pos);
    }
    if (StartsWith(pos, u"dword:")) {
      pos = SkipBlanks(pos + 6);
      std::uint32_t number = 0;
      std::size_t digits = 0;
      for (; HexDigit(At(pos)) >= 0; ++pos, ++digits) {
        if (digits == 8) Fail(pos, Tr("a dword has at most 8 hexadecimal digits"));
        number = number << 4 | static_cast<std::uint32_t>(HexDigit(At(pos)));
      }
      if (digits == 0) Fail(pos, Tr("hexadecimal digits expected after dword:"));
      entry.type = reg::kRegDword;
      for (int i = 0; i < 4; ++i) entry.data.push_back(static_cast<char>(number >> (8 * i) & 0xFF));
      return ExpectEnd(pos);
    }
    if (StartsWith(pos, u"hex:")) {
      entry.type = reg::kRegBinary;
      pos += 4;
    } else if (StartsWith(pos, u"hex(")) {
      const std::size_t type_at = pos + 4;
      pos = type_at;
      std::uint64_t type = 0;
      for (; HexDigit(At(pos)) >= 0; ++pos) {
        type = type << 4 | static_cast<std::uint64_t>(HexDigit(At(pos)));
        if (type > 0xFFFFFFFFu) Fail(type_at, Tr("a value type must fit in 32 bits"));
      }
      if (pos == type_at || At(pos) != u')' || At(pos + 1) != u':') {
        Fail(pos, Tr("hex(TYPE): expected, TYPE in hexadecimal"));
      }
      entry.type = static_cast<std::uint32_t>(type);
      pos += 2;
    } else {
      Fail(pos, Tr("expected \"text\", dword:, hex:, hex(TYPE): or -"));
    }
    entry.data = HexBytes(pos);
    if (!utf16_ && (entry.type == reg::kRegSz || entry.type == reg::kRegExpandSz ||
                    entry.type == reg::kRegMultiSz)) {
      entry.data = StringFromCp932(entry.data);
    }
  }

  // Bytes as "xx,xx,..." of one or two digits each, over continued lines; the reader ends on the
  // last line they take. A comma may end them; a backslash after one, or straight after the
  // type, continues them on the next line that holds more than blanks or a comment, and the file
  // may end there. Blanks may come after a comma and at the end, not before a comma, as in
  // regedit.
  std::string HexBytes(std::size_t pos) {
    std::string bytes;
    for (pos = SkipBlanks(pos);; pos = SkipBlanks(pos + 1)) {
      if (At(pos) == u'\\') {
        ExpectEnd(pos + 1);
        if (!NextDataLine()) return bytes;
        pos = SkipBlanks(0);
        if (HexDigit(At(pos)) < 0) Fail(pos, Tr("a byte in hexadecimal expected"));
      }
      if (pos == Line().size() || At(pos) == u';') return bytes;
      const int high = HexDigit(At(pos));
      if (high < 0) Fail(pos, Tr("a byte in hexadecimal expected"));
      int value = high;
      ++pos;
      if (const int low = HexDigit(At(pos)); low >= 0) {
        value = value * 16 + low;
        ++pos;
      }
      bytes.push_back(static_cast<char>(value));
      if (At(pos) != u',') {
        ExpectEnd(pos);
        return bytes;
      }
    }
  }

  // Moves to the next line that holds more than blanks or a ";" comment; false, on the last line,
  // when the file ends first.
  bool NextDataLine() {
    while (line_ + 1 < lines_.size()) {
      ++line_;
      const std::size_t pos = SkipBlanks(0);
      if (pos < Line().size() && Line()[pos] != u';') return true;
    }
    return false;
  }

  std::vector<std::u16string> lines_;
  std::string_view file_;
  std::size_t line_ = 0;
  bool utf16_ = false;
  bool win31_ = false;
  bool in_key_ = false;
  bool in_link_ = false;  // the key is a link: no other value may follow its target
  RegFileEntry key_;
  std::vector<RegFileEntry> entries_;
};

bool IsUtf16(std::string_view bytes) { return bytes.starts_with("\xFF\xFE"); }

std::u16string DecodeFile(std::string_view bytes, std::string_view file) {
  if (IsUtf16(bytes)) {
    if (bytes.size() % 2 != 0) {
      throw Exception(ErrorKind::kFileFormat,
                      Utf8ToCp932(Fill(Tr("%s: a UTF-16 file of an odd length"), {std::string(file)})));
    }
    return LeBytesToUtf16(bytes.substr(2));
  }
  return Cp932ToUtf16(bytes);
}

// A key open on the store, closed with the object.
class OpenKey {
 public:
  explicit OpenKey(RegistryStore& store) : store_(store) {}
  ~OpenKey() { Close(); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  void Close() {
    if (open_) store_.CloseKey(handle_);
    open_ = false;
  }
  KeyHandle* Reset() {
    Close();
    return &handle_;
  }
  void Opened() { open_ = true; }
  bool IsOpen() const { return open_; }
  KeyHandle Handle() const { return handle_; }

 private:
  RegistryStore& store_;
  KeyHandle handle_ = 0;
  bool open_ = false;
};

[[noreturn]] void Refused(const RegFileEntry& entry, RegStatus status) {
  std::string why = Fill(Tr("error %s"), {std::to_string(status)});
  if (status == reg::kAccessDenied) why = Tr("access denied");
  if (status == reg::kInvalidParameter) why = Tr("the registry cannot hold the name or the text");
  std::string what = Utf16ToUtf8(entry.Path());
  if (entry.what == RegFileEntry::What::kValue || entry.what == RegFileEntry::What::kDeleteValue) {
    what += " \"" + Utf16ToUtf8(entry.name) + "\"";
  }
  throw Exception(ErrorKind::kRegistryWrite,
                  Utf8ToCp932(Fill(entry.what == RegFileEntry::What::kDeleteKey ||
                                           entry.what == RegFileEntry::What::kDeleteValue
                                       ? Tr("line %s: cannot delete %s: %s")
                                       : Tr("line %s: cannot write %s: %s"),
                                   {std::to_string(entry.line), what, why})));
}

// Deletes the key at subkey below base with everything below it, links among them as the links
// themselves; counts the keys that went. kFileNotFound when it is not there.
RegStatus DeleteTree(RegistryStore& store, KeyHandle base, std::u16string_view subkey, int* count) {
  OpenKey key(store);
  RegStatus status =
      store.OpenKeyW(base, subkey, reg::kOptionOpenLink, reg::kKeyRead | reg::kDelete, key.Reset());
  if (status != reg::kSuccess) return status;
  key.Opened();
  bool is_link = false;
  status = store.QueryIsLink(key.Handle(), &is_link);
  if (status != reg::kSuccess) return status;
  if (!is_link) {
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; store.EnumKeyW(key.Handle(), i, &name) == reg::kSuccess; ++i) {
      names.push_back(name);
    }
    for (const std::u16string& child : names) {
      status = DeleteTree(store, key.Handle(), child, count);
      if (status != reg::kSuccess && status != reg::kFileNotFound) return status;
    }
  }
  status = store.DeleteOpenKey(key.Handle());
  if (status == reg::kSuccess) ++*count;
  return status;
}

}  // namespace

std::u16string RegFileEntry::Path() const {
  std::u16string path(RegKeyName(root).begin(), RegKeyName(root).end());
  if (!Subkey().empty()) path.append(u"\\").append(Subkey());
  return path;
}

std::optional<RegKey> RegeditRoot(std::u16string_view name) {
  const std::u16string folded = FoldRegName(name);
  for (const RootName& r : kRootNames) {
    if (FoldRegName(r.name) == folded) return r.root;
  }
  return std::nullopt;
}

std::vector<RegFileEntry> ParseRegFile(std::string_view bytes, std::string_view file) {
  return Reader(DecodeFile(bytes, file), IsUtf16(bytes), file).Read();
}

RegFileReport ApplyRegFile(RegistryStore& store, const std::vector<RegFileEntry>& entries,
                           bool write, const std::function<void(const RegFileEntry&)>& line) {
  RegFileReport report;
  OpenKey key(store);
  for (const RegFileEntry& entry : entries) {
    const KeyHandle root = RootKeyValue(entry.root);
    RegStatus status = reg::kSuccess;
    switch (entry.what) {
      case RegFileEntry::What::kKey:
        status = write ? store.CreateKeyW(root, entry.Subkey(), reg::kKeyAllAccess, key.Reset())
                       : store.OpenKeyW(root, entry.Subkey(), 0, reg::kKeyAllAccess, key.Reset());
        if (status == reg::kSuccess) {
          key.Opened();
        } else if (write) {
          Refused(entry, status);
        }
        ++report.keys_written;
        line(entry);
        break;
      case RegFileEntry::What::kLink:
        key.Close();
        if (write) {
          status = store.CreateLinkW(root, entry.Subkey(), LeBytesToUtf16(entry.data));
          if (status != reg::kSuccess) Refused(entry, status);
        }
        ++report.keys_written;
        line(entry);
        break;
      case RegFileEntry::What::kValue:
        if (write) {
          status = store.SetValueW(key.Handle(), entry.name, entry.type, entry.data);
          if (status != reg::kSuccess) Refused(entry, status);
        }
        ++report.values_written;
        line(entry);
        break;
      case RegFileEntry::What::kDeleteValue:
        if (!key.IsOpen()) break;  // a dry run, on a key that is not there yet
        status = store.DeleteValueW(key.Handle(), entry.name);
        if (status == reg::kFileNotFound) break;
        if (status != reg::kSuccess) Refused(entry, status);
        ++report.values_deleted;
        line(entry);
        break;
      case RegFileEntry::What::kDeleteKey: {
        key.Close();
        int count = 0;
        status = DeleteTree(store, root, entry.Subkey(), &count);
        if (status == reg::kFileNotFound && count == 0) break;
        if (status != reg::kSuccess) Refused(entry, status);
        report.keys_deleted += count;
        line(entry);
        break;
      }
    }
  }
  return report;
}

}  // namespace tidra
