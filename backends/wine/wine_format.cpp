#include "backends/wine/wine_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/cp932.h"
#include "core/text/translate.h"

namespace tidra::wine {

namespace {

// C's isspace in the "C" locale, which is what Wine's loader skips.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every byte's value as a hexadecimal digit, -1 for the others: one load per digit.
constexpr std::array<signed char, 256> kHexValue = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c >= '0' && c <= '9' ? static_cast<signed char>(c - '0')
           : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                  : static_cast<signed char>(-1);
  }
  return t;
}();

int HexDigit(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each zero byte of word set (and perhaps of a 0x01 byte above a zero one, which
// only ends a fast run early).
constexpr std::uint64_t ZeroByte(std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// How many bytes a and b have in common from their starts, eight at a time.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
      }
      break;
    }
  }
  while (i < size && a[i] == b[i]) ++i;
  return i;
}

// Where the next line end is in [from, from + size), size when there is none: lines are short,
// so sixteen bytes at a time here, where the processor can, beat a call to memchr for each.
std::size_t FindLineEnd(const char* from, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
        mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  const void* found = std::memchr(from + i, '\n', size - i);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : size;
}

// Plain ASCII bytes as UTF-16 units, sixteen and then eight at a time where the processor can:
// the runs between a key path's separators are mostly shorter than sixteen.
void Widen(const char* from, std::size_t count, char16_t* to) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
  if (i + 8 <= count) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
    i += 8;
  }
#endif
  for (; i < count; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

void AppendUnit(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes one UTF-8 character at s[i]; an ill-formed sequence gives kNotUtf8 for its first byte.
// A surrogate encoded on its own is taken as that unit, as Wine takes it.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kNotUtf8;
  }
  if (i + extra >= s.size()) {
    ++i;
    return kNotUtf8;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kNotUtf8;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) {
    ++i;
    return kNotUtf8;
  }
  i += extra + 1;
  return cp;
}

// Two of 32 bits from the name's units in lower case (FNV-1a), for ASCII units only; 0 for others.
template <typename Unit>
std::uint32_t AsciiNameBits(const Unit* units, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    auto u = static_cast<std::uint32_t>(units[i]);
    if constexpr (sizeof(Unit) == 1) u &= 0xFF;
    if (u >= 0x80) return 0;
    if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
    h = (h ^ u) * 16777619u;
  }
  return (1u << (h & 31)) | (1u << ((h >> 5) & 31));
}

class Parser {
 public:
  Parser(std::string_view data, const std::string& file, SectionSink& sink, bool decode_values,
         bool decode_paths = true)
      : data_(data), file_(file), sink_(sink), decode_(decode_values), paths_(decode_paths) {}

  FileInfo Run() {
    if (!NextLine() || line_ != kHeaderLine) {
      Fail(1, Tr("not a Wine registry file: the first line is not \"WINE REGISTRY Version 2\""));
    }
    return Body(next_, false);
  }

  // One section's text as Run found it, without the file's header.
  void RunSection() { Body(0, true); }

  // The lines of a file from first_line on, where a section's text begins.
  FileInfo RunFrom(int first_line) {
    line_no_ = first_line - 1;
    return Body(0, true);
  }

 private:
  // The lines after the header (from content_end, the end of the header line), or the whole data
  // when it is a single section's text.
  FileInfo Body(std::size_t content_end, bool seen_branch_line) {
    FileInfo info;
    bool in_section = false;
    std::size_t section_start = 0;
    std::size_t body_end = 0;

    while (NextLine()) {
      std::size_t p = 0;
      while (p < line_.size() && IsSpace(line_[p])) ++p;
      if (has_zero_ && line_.find('\0') != std::string_view::npos) {
        Fail(line_.find('\0') + 1, Tr("unexpected zero byte"));
      }
      if (!seen_branch_line) {
        seen_branch_line = true;
        ReadBranch(info);
      }
      if (p == line_.size()) continue;  // blank: belongs to whatever comes next
      const char c = line_[p];
      if (c == '[') {
        if (in_section) {
          Emit(section_start, body_end);
          section_start = body_end;
        } else {
          info.preamble = data_.substr(0, content_end);
          section_start = content_end;
        }
        in_section = true;
        StartSection(p);
      } else if (c == '@' || c == '"') {
        if (!in_section) Fail(p + 1, Tr("a value before the first [key] line"));
        ParseValue(p);
      } else if (c == '#') {
        if (in_section) {
          ParseKeyOption(p);
        } else {
          ParseGlobalOption(p);
        }
      } else if (c == ';') {
        // A comment goes with what follows it: the next section, or the end of the file.
        content_end = next_;
        continue;
      } else {
        Fail(p + 1, Tr("unrecognized line"));
      }
      content_end = next_;
      body_end = next_;
    }
    if (in_section) {
      Emit(section_start, body_end);
      info.trailer = data_.substr(body_end);
    } else {
      info.preamble = data_.substr(0, content_end);
      info.trailer = data_.substr(content_end);
    }
    return info;
  }

  // Advances to the next line; false at the end of the data.
  bool NextLine() {
    if (next_ >= data_.size()) return false;
    line_start_ = next_;
    std::size_t end = next_ + FindLineEnd(data_.data() + next_, data_.size() - next_);
    next_ = end;
    if (end < data_.size()) {  // a line end: the next line follows it
      next_ = end + 1;
      if (end > line_start_ && data_[end - 1] == '\r') --end;
    }
    line_ = data_.substr(line_start_, end - line_start_);
    ++line_no_;
    return true;
  }

  [[noreturn]] void Fail(std::size_t column, const std::string& problem) const {
    throw FormatError(file_, line_no_ ? line_no_ : 1, static_cast<int>(column), problem);
  }

  void ReadBranch(FileInfo& info) {
    constexpr std::string_view kPrefix = ";; All keys relative to ";
    if (line_.substr(0, kPrefix.size()) != kPrefix) return;
    std::u16string branch;
    std::string_view rest = line_.substr(kPrefix.size());
    for (std::size_t i = 0; i < rest.size();) {
      if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '\\') {
        branch.push_back(u'\\');
        i += 2;
      } else {
        const char32_t cp = DecodeUtf8(rest, i);
        AppendUnit(branch, cp == kNotUtf8 ? 0xFFFD : cp);
      }
    }
    info.branch = std::move(branch);
  }

  // Appends the character at line_[pos] and moves past it. Wine drops bytes that are not UTF-8,
  // which would change the text without a word when it is written back: they are an error here.
  void AppendDecoded(std::size_t& pos, std::u16string* out) {
    const std::size_t at = pos;
    const char32_t cp = DecodeUtf8(line_, pos);
    if (cp == kNotUtf8) Fail(at + 1, Tr("bytes that are not UTF-8 (Wine would drop them)"));
    if (out) AppendUnit(*out, cp);
  }

  // Parses escaped text from line_[pos] up to the unescaped `end`; returns the position after it.
  // A null out checks the text and keeps nothing. A text found unterminated is reported at
  // `opened`, where it began (by default pos).
  std::size_t ParseString(std::size_t pos, char end, std::u16string* out,
                          std::size_t opened = std::string_view::npos) {
    const std::size_t start = opened == std::string_view::npos ? pos : opened;
    if (out) out->clear();
    const char* const text = line_.data();
    const std::size_t size = line_.size();
    while (pos < size) {
      // A run of plain ASCII, the most of every file, needs no decoding. Sixteen or eight bytes
      // at a time while none of them ends it.
      std::size_t run = pos;
      const std::uint64_t ends = kOnes * static_cast<unsigned char>(end);
      const std::uint64_t backslashes = kOnes * '\\';
      bool stopped = false;
#if defined(__SSE2__)
      const __m128i ends16 = _mm_set1_epi8(end);
      const __m128i backslashes16 = _mm_set1_epi8('\\');
      while (run + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + run));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, ends16), _mm_cmpeq_epi8(bytes, backslashes16)),
                         bytes);  // the high bit of each byte that ends the run
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0) {
          run += static_cast<std::size_t>(std::countr_zero(mask));
          stopped = true;
          break;
        }
        run += 16;
      }
#endif
      for (std::uint64_t word; !stopped && run + 8 <= size; run += 8) {
        std::memcpy(&word, text + run, 8);
        const std::uint64_t stops = (word & kHighBits) | ZeroByte(word ^ ends) | ZeroByte(word ^ backslashes);
        if (stops != 0) {
          // The lowest marked byte is the first that ends the run (the words are read little
          // endian; a false mark only ever follows a true one).
          if constexpr (std::endian::native == std::endian::little) {
            run += static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            stopped = true;
          }
          break;
        }
      }
      while (!stopped && run < size) {
        const auto b = static_cast<unsigned char>(text[run]);
        if (b >= 0x80 || b == '\\' || b == static_cast<unsigned char>(end)) break;
        ++run;
      }
      if (out && run > pos) {
        const std::size_t had = out->size();
        out->resize(had + (run - pos));
        Widen(text + pos, run - pos, out->data() + had);
      }
      pos = run;
      if (pos >= size || text[pos] == end) break;
      const char c = text[pos];
      if (c != '\\') {
        AppendDecoded(pos, out);
        continue;
      }
      ++pos;
      if (pos >= line_.size()) break;  // a lone backslash at the end: unterminated
      const char e = line_[pos];
      if (e == '\\') {  // the separator of key paths, two backslashes in the text
        if (out == &scratch_) cuts_.push_back({pos + 1, separators_.size()});
        Put(out, u'\\');
        ++pos;
        continue;
      }
      switch (e) {
        case 'a': Put(out, u'\a'); ++pos; break;
        case 'b': Put(out, u'\b'); ++pos; break;
        case 'e': Put(out, u'\x1b'); ++pos; break;
        case 'f': Put(out, u'\f'); ++pos; break;
        case 'n': Put(out, u'\n'); ++pos; break;
        case 'r': Put(out, u'\r'); ++pos; break;
        case 't': Put(out, u'\t'); ++pos; break;
        case 'v': Put(out, u'\v'); ++pos; break;
        case '"':
          Put(out, static_cast<char16_t>(e));
          ++pos;
          break;
        case 'x': {
          ++pos;
          unsigned v = 0;
          int digits = 0;
          while (digits < 4 && pos < line_.size() && HexDigit(line_[pos]) >= 0) {
            v = v * 16 + static_cast<unsigned>(HexDigit(line_[pos]));
            ++pos;
            ++digits;
          }
          Put(out, digits ? static_cast<char16_t>(v) : u'x');
          break;
        }
        default:
          if (IsOctal(e)) {
            unsigned v = 0;
            int digits = 0;
            while (digits < 3 && pos < line_.size() && IsOctal(line_[pos])) {
              v = v * 8 + static_cast<unsigned>(line_[pos] - '0');
              ++pos;
              ++digits;
            }
            Put(out, static_cast<char16_t>(v));
          } else {
            AppendDecoded(pos, out);  // an unknown escape stands for itself
          }
          break;
      }
    }
    if (pos >= line_.size()) {
      Fail(start + 1, end == ']' ? Tr("missing closing ']'") : Tr("missing closing '\"'"));
    }
    return pos + 1;
  }

  void Put(std::u16string* out, char16_t unit) {
    if (!out) return;
    if (unit == u'\\' && out == &scratch_) separators_.push_back(scratch_.size());
    out->push_back(unit);
  }

  // problem: a text for Tr.
  void RequireRestBlank(std::size_t pos, const char* problem) {
    while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
    if (pos < line_.size()) Fail(pos + 1, Tr(problem));
  }

  void StartSection(std::size_t p) {
    section_.values.clear();
    section_.has_class = false;
    section_.class_name.clear();
    section_.is_link = false;
    section_.value_lines = 0;
    section_.value_names = 0;
    section_.line = line_no_;
    // Sections come depth first, so a path mostly begins as the one before it: text the same as
    // the last one's up to one of its separators holds the same names before that separator, and
    // is neither checked nor decoded again.
    std::size_t kept = 0;       // names of the section before that stay
    std::size_t from_raw = 0;   // where in the path's text decoding starts
    const std::string_view raw = line_.substr(p + 1);
    if (paths_ && !last_path_.empty()) {
      const std::size_t common = CommonPrefix(raw, last_path_);
      std::size_t cut = 0;
      while (cut < last_cuts_.size() && last_cuts_[cut].raw_end <= common) ++cut;
      if (cut > 0) {
        kept = last_cuts_[cut - 1].names;
        from_raw = last_cuts_[cut - 1].raw_end;
      }
      last_cuts_.resize(cut);
    } else {
      last_cuts_.clear();
    }
    // Put() notes where the backslashes of the path fall as it decodes it, and ParseString where
    // the separators written as two backslashes end in the text.
    separators_.clear();
    cuts_.clear();
    std::size_t pos = ParseString(p + 1 + from_raw, ']', paths_ ? &scratch_ : nullptr, p + 1);
    // Split into key names: a leading backslash is invalid, repeated ones are skipped.
    if (paths_ && from_raw == 0 && !scratch_.empty() && scratch_[0] == u'\\') {
      Fail(p + 2, Tr("a key path may not begin with '\\'"));
    }
    // The names are assigned into the strings of the section before, which keep their memory.
    std::size_t from = 0;
    std::size_t names = kept;
    std::size_t next_cut = 0;
    const std::u16string_view path = paths_ ? std::u16string_view(scratch_) : std::u16string_view();
    for (std::size_t i = 0; i <= separators_.size(); ++i) {
      const std::size_t sep = i < separators_.size() ? separators_[i] : path.size();
      if (sep > from) {
        if (names == section_.path.size()) section_.path.emplace_back();
        section_.path[names++].assign(path.substr(from, sep - from));
      }
      if (next_cut < cuts_.size() && cuts_[next_cut].separator == i) {
        last_cuts_.push_back({cuts_[next_cut++].raw_end - (p + 1), names});
      }
      from = sep + 1;
    }
    section_.path.resize(names);
    section_.unchanged_names = kept;
    if (paths_) last_path_ = raw.substr(0, pos - 1 - (p + 1));
    // Optional Unix time.
    while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
    if (pos < line_.size() && line_[pos] >= '0' && line_[pos] <= '9') {
      const std::size_t digits_at = pos;
      std::uint64_t seconds = 0;
      while (pos < line_.size() && line_[pos] >= '0' && line_[pos] <= '9') {
        seconds = seconds * 10 + static_cast<std::uint64_t>(line_[pos] - '0');
        if (seconds > 0xFFFFFFFFull) Fail(digits_at + 1, Tr("timestamp out of range"));
        ++pos;
      }
      section_.modified = seconds * 10000000ull + kFiletimeUnixEpoch;
    } else {
      section_.modified = now_ ? now_ : (now_ = FiletimeNow());
    }
    RequireRestBlank(pos, TrLater("unexpected text after the key"));
  }

  void ParseKeyOption(std::size_t p) {
    std::string_view opt = line_.substr(p);
    if (opt.starts_with("#time=")) {
      std::size_t pos = p + 6;
      std::uint64_t v = 0;
      int digits = 0;
      while (pos < line_.size() && HexDigit(line_[pos]) >= 0) {
        if (++digits > 16) Fail(p + 7, Tr("#time value out of range"));
        v = (v << 4) | static_cast<unsigned>(HexDigit(line_[pos]));
        ++pos;
      }
      if (!digits) Fail(p + 7, Tr("#time needs a hexadecimal number"));
      RequireRestBlank(pos, TrLater("unexpected text after #time"));
      section_.modified = v;
    } else if (opt.starts_with("#class=")) {
      std::size_t pos = p + 7;
      if (pos >= line_.size() || line_[pos] != '"') Fail(pos + 1, Tr("#class needs a quoted text"));
      pos = ParseString(pos + 1, '"', &section_.class_name);
      section_.has_class = true;
      RequireRestBlank(pos, TrLater("unexpected text after #class"));
    } else if (opt.starts_with("#link")) {
      section_.is_link = true;
    }
    // Wine ignores other options.
  }

  void ParseGlobalOption(std::size_t p) {
    std::string_view opt = line_.substr(p);
    if (opt.starts_with("#arch=")) {
      std::string_view arch = opt.substr(6);
      if (arch != "win32" && arch != "win64") Fail(p + 7, Tr("unknown architecture"));
    }
  }

  void ParseValue(std::size_t p) {
    ++section_.value_lines;
    // Checked only, unless the values are decoded.
    Value* v = decode_ ? &section_.values.emplace_back() : nullptr;
    std::size_t pos;
    if (line_[p] == '@') {
      pos = p + 1;
      section_.value_names |= AsciiNameBits("", 0);
    } else {
      pos = ParseString(p + 1, '"', v ? &v->name : nullptr);
      // The name as written: escapes, or bytes other than ASCII, stand for what the filter cannot
      // tell, and set every bit.
      const std::string_view written = line_.substr(p + 1, pos - p - 2);
      const std::uint32_t bits =
          written.find('\\') == std::string_view::npos ? AsciiNameBits(written.data(), written.size()) : 0;
      section_.value_names |= bits != 0 ? bits : ~std::uint32_t{0};
    }
    while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
    if (pos >= line_.size() || line_[pos] != '=') Fail(pos + 1, Tr("expected '=' after the value name"));
    ++pos;
    while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
    std::string_view rest = line_.substr(pos);

    auto parse_string = [&](std::uint32_t type, std::size_t tag_len) {
      pos = ParseString(pos + tag_len, '"', v ? &scratch_ : nullptr);
      RequireRestBlank(pos, TrLater("unexpected text after the string"));
      if (!v) return;
      v->type = type;
      v->data.resize((scratch_.size() + 1) * 2);
      std::size_t o = 0;
      for (char16_t u : scratch_) {
        v->data[o++] = static_cast<char>(u & 0xFF);
        v->data[o++] = static_cast<char>(u >> 8);
      }
      v->data[o++] = 0;
      v->data[o++] = 0;
    };

    if (rest.starts_with("\"")) {
      parse_string(1, 1);
    } else if (rest.starts_with("str:\"")) {
      parse_string(1, 5);
    } else if (rest.starts_with("str(2):\"")) {
      parse_string(2, 8);
    } else if (rest.starts_with("str(7):\"")) {
      parse_string(7, 8);
    } else if (rest.starts_with("dword:")) {
      pos += 6;
      while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
      const std::size_t at = pos;
      std::uint32_t d = 0;
      int digits = 0;
      while (pos < line_.size() && HexDigit(line_[pos]) >= 0) {
        if (++digits > 8) Fail(at + 1, Tr("dword value out of range"));
        d = (d << 4) | static_cast<unsigned>(HexDigit(line_[pos]));
        ++pos;
      }
      if (!digits) Fail(at + 1, Tr("dword needs a hexadecimal number"));
      RequireRestBlank(pos, TrLater("unexpected text after the dword"));
      if (v) {
        v->type = 4;
        v->data.assign({static_cast<char>(d & 0xFF), static_cast<char>((d >> 8) & 0xFF),
                        static_cast<char>((d >> 16) & 0xFF), static_cast<char>(d >> 24)});
      }
    } else if (rest.starts_with("hex:")) {
      if (v) v->type = 3;
      ParseHex(pos + 4, v ? &v->data : nullptr);
    } else if (rest.starts_with("hex(")) {
      pos += 4;
      const std::size_t at = pos;
      std::uint32_t t = 0;
      int digits = 0;
      while (pos < line_.size() && HexDigit(line_[pos]) >= 0) {
        if (++digits > 8) Fail(at + 1, Tr("value type out of range"));
        t = (t << 4) | static_cast<unsigned>(HexDigit(line_[pos]));
        ++pos;
      }
      if (!digits || line_.substr(pos, 2) != "):") Fail(at + 1, Tr("malformed hex(type): tag"));
      if (v) v->type = t;
      ParseHex(pos + 2, v ? &v->data : nullptr);
    } else {
      Fail(pos + 1, Tr("unknown value type"));
    }
  }

  // A comma-separated list of bytes, continued onto the next line after a trailing backslash.
  void ParseHex(std::size_t pos, std::string* out) {
    if (out) out->clear();
    for (;;) {
      // Bytes as Wine writes them, "xx," after "xx,", in one step each.
      while (pos + 2 < line_.size() && HexDigit(line_[pos]) >= 0 && HexDigit(line_[pos + 1]) >= 0 &&
             line_[pos + 2] == ',') {
        if (out) out->push_back(static_cast<char>(HexDigit(line_[pos]) * 16 + HexDigit(line_[pos + 1])));
        pos += 3;
      }
      while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
      while (pos < line_.size() && HexDigit(line_[pos]) >= 0) {
        const std::size_t at = pos;
        unsigned b = 0;
        while (pos < line_.size() && HexDigit(line_[pos]) >= 0) {
          b = b * 16 + static_cast<unsigned>(HexDigit(line_[pos]));
          if (b > 0xFF) Fail(at + 1, Tr("byte value out of range"));
          ++pos;
        }
        if (out) out->push_back(static_cast<char>(b));
        while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
        if (pos < line_.size() && line_[pos] == ',') ++pos;
        while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
      }
      while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
      if (pos == line_.size()) return;
      if (line_[pos] != '\\') Fail(pos + 1, Tr("malformed hex data"));
      // Wine ignores whatever follows the backslash.
      if (!NextLine()) Fail(pos + 1, Tr("hex data continued past the end of the file"));
      pos = 0;
      while (pos < line_.size() && IsSpace(line_[pos])) ++pos;
    }
  }

  void Emit(std::size_t start, std::size_t end) {
    section_.text = data_.substr(start, end - start);
    sink_.OnSection(section_);
  }

  std::string_view data_;
  const std::string& file_;
  SectionSink& sink_;
  const bool decode_;
  const bool paths_;
  // Whether the data holds a zero byte at all: one search of the whole, not one per line.
  const bool has_zero_ = data_.find('\0') != std::string_view::npos;
  std::size_t next_ = 0;
  std::size_t line_start_ = 0;
  std::string_view line_;
  int line_no_ = 0;
  Section section_;
  std::u16string scratch_;
  std::vector<std::size_t> separators_;  // where the backslashes of the path in scratch_ are
  // A separator written as two backslashes: where it ends in the line, and which of separators_.
  struct Cut {
    std::size_t raw_end;
    std::size_t separator;
  };
  std::vector<Cut> cuts_;
  // The last section's path text, and where its separators written as two backslashes end in it
  // with how many names come before each.
  struct LastCut {
    std::size_t raw_end;
    std::size_t names;
  };
  std::string_view last_path_;
  std::vector<LastCut> last_cuts_;
  std::uint64_t now_ = 0;
};

class CollectingSink : public SectionSink {
 public:
  explicit CollectingSink(std::vector<Section>& out) : out_(out) {}
  void OnSection(Section& section) override { out_.push_back(section); }

 private:
  std::vector<Section>& out_;
};

const char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint64_t v, int min_digits) {
  char buf[16];
  int n = 0;
  do {
    buf[n++] = kHexDigits[v & 0xF];
    v >>= 4;
  } while (v);
  while (n < min_digits) buf[n++] = '0';
  while (n) out.push_back(buf[--n]);
}

void AppendOctal(std::string& out, unsigned v, int min_digits) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + (v & 7));
    v >>= 3;
  } while (v);
  while (n < min_digits) buf[n++] = '0';
  while (n) out.push_back(buf[--n]);
}

bool IsAsciiHex(char16_t u) { return u < 128 && HexDigit(static_cast<char>(u)) >= 0; }

}  // namespace

FormatError::FormatError(const std::string& file, int line, int column, const std::string& problem)
    : Exception(ErrorKind::kFileFormat, Utf8ToCp932(file + ":" + std::to_string(line) + ":" +
                                                    std::to_string(column) + ": " + problem)),
      file_(file),
      line_(line),
      column_(column),
      problem_(problem) {}

std::uint64_t FiletimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100 + kFiletimeUnixEpoch;
}

std::uint32_t ValueNameBits(std::u16string_view name) { return AsciiNameBits(name.data(), name.size()); }

FileInfo ParseFile(std::string_view data, const std::string& file_name, SectionSink& sink,
                   Values values) {
  return Parser(data, file_name, sink, values == Values::kDecoded).Run();
}

void ParseSection(std::string_view text, const std::string& file_name, Section& section) {
  class Take : public SectionSink {
   public:
    explicit Take(Section& out) : out_(out) {}
    void OnSection(Section& s) override {
      if (++count_ == 1) out_ = std::move(s);
    }
    int count_ = 0;

   private:
    Section& out_;
  } take(section);
  Parser(text, file_name, take, true, false).RunSection();
  if (take.count_ != 1) throw FormatError(file_name, 1, 1, Tr("not one section"));
}

namespace {

// Blanks within a line.
bool IsBlank(char c) { return c != '\n' && IsSpace(c); }

// Whether the line at `at` opens a section.
bool OpensSection(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at < text.size() && text[at] == '[';
}

}  // namespace

FileInfo ParseRun(std::string_view run, int first_line, const std::string& file_name,
                  SectionSink& sink, Values values, int* trailer_line) {
  // Notes the last section; gives a later run's first section the comment lines before its
  // [key] line, which the parser takes for a preamble at the start of what it reads.
  class Sections : public SectionSink {
   public:
    Sections(std::string_view run, bool later, SectionSink& sink) : run_(run), later_(later), sink_(sink) {}
    void OnSection(Section& s) override {
      if (later_ && last_line == 0) {
        s.text = run_.substr(0, static_cast<std::size_t>(s.text.data() + s.text.size() - run_.data()));
      }
      last_line = s.line;
      last_text = s.text;
      sink_.OnSection(s);
    }
    int last_line = 0;
    std::string_view last_text;

   private:
    std::string_view run_;
    bool later_;
    SectionSink& sink_;
  } sections(run, first_line > 1, sink);
  Parser parser(run, file_name, sections, values == Values::kDecoded);
  FileInfo info = first_line > 1 ? parser.RunFrom(first_line) : parser.Run();
  std::string_view counted = run.substr(0, static_cast<std::size_t>(info.trailer.data() - run.data()));
  int line = first_line;
  if (sections.last_line > 0) {
    // From the last section's [key] line, after its leading blank and comment lines.
    std::size_t at = 0;
    while (!OpensSection(sections.last_text, at)) at = sections.last_text.find('\n', at) + 1;
    counted = sections.last_text.substr(at);
    line = sections.last_line;
  }
  *trailer_line = line + static_cast<int>(std::count(counted.begin(), counted.end(), '\n'));
  return info;
}

std::size_t RunEnd(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !OpensSection(text, first)) {
    first = text.find('\n', first);
    first = first == std::string_view::npos ? text.size() : first + 1;
  }
  for (std::size_t end = text.size(); end > first;) {
    const std::size_t nl = text.rfind('\n', end - 1);
    if (nl == std::string_view::npos || nl < first) break;
    const std::size_t before = nl == 0 ? 0 : text.rfind('\n', nl - 1) + 1;
    if (OpensSection(text, nl + 1) && text.substr(before, nl - before).find('\\') == std::string_view::npos) {
      return nl + 1;
    }
    end = nl;
  }
  return std::string_view::npos;
}

std::vector<Section> ParseSections(std::string_view data, const std::string& file_name,
                                   FileInfo* info) {
  std::vector<Section> out;
  CollectingSink sink(out);
  FileInfo i = ParseFile(data, file_name, sink);
  if (info) *info = std::move(i);
  return out;
}

void AppendEscaped(std::string& out, std::u16string_view units, std::string_view extra,
                   bool string_data) {
  const std::size_t n = units.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A run of characters written as they are, appended at once.
    std::size_t run = i;
    while (run < n && units[run] >= 32 && units[run] <= 127 && units[run] != u'\\' &&
           units[run] != static_cast<unsigned char>(extra[0]) &&
           units[run] != static_cast<unsigned char>(extra[1])) {
      ++run;
    }
    if (run > i) {
      const std::size_t had = out.size();
      out.resize(had + (run - i));
      for (std::size_t k = i; k < run; ++k) out[had + (k - i)] = static_cast<char>(units[k]);
      i = run;
      if (i == n) break;
    }
    const char16_t u = units[i];
    if (u > 127) {
      out += "\\x";
      AppendHex(out, u, (i + 1 < n && IsAsciiHex(units[i + 1])) ? 4 : 1);
    } else if (u < 32) {
      if (u == 0 && i + 1 == n && string_data) continue;  // the terminator is implied
      static const char kEscapes[33] = ".......abtnvfr.............e....";
      if (kEscapes[u] != '.') {
        out.push_back('\\');
        out.push_back(kEscapes[u]);
      } else {
        out.push_back('\\');
        const bool octal_next = i + 1 < n && units[i + 1] >= u'0' && units[i + 1] <= u'7';
        AppendOctal(out, u, octal_next ? 3 : 1);
      }
    } else {
      const char c = static_cast<char>(u);
      if (c == '\\' || c == extra[0] || c == extra[1]) out.push_back('\\');
      out.push_back(c);
    }
  }
}

void AppendValue(std::string& out, const Value& value) {
  AppendValue(out, value.name, value.type, value.data);
}

void AppendValue(std::string& out, std::u16string_view name, std::uint32_t type,
                 std::string_view data) {
  const std::size_t line_start = out.size();
  if (!name.empty()) {
    out.push_back('"');
    AppendEscaped(out, name, "\"\"");
    out += "\"=";
  } else {
    out += "@=";
  }
  const std::size_t len = data.size();
  auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                 (static_cast<unsigned char>(data[2 * i + 1]) << 8));
  };
  if ((type == 1 || type == 2 || type == 7) && len >= 2 && len % 2 == 0 &&
      unit(len / 2 - 1) == 0) {
    if (type != 1) {
      out += "str(";
      AppendHex(out, type, 1);
      out += "):";
    }
    out.push_back('"');
    std::u16string units(len / 2, u'\0');
    for (std::size_t i = 0; i < len / 2; ++i) units[i] = unit(i);
    AppendEscaped(out, units, "\"\"", true);
    out += "\"\n";
    return;
  }
  if (type == 4 && len == 4) {
    const std::uint32_t d = static_cast<unsigned char>(data[0]) |
                            (static_cast<unsigned char>(data[1]) << 8) |
                            (static_cast<unsigned char>(data[2]) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24);
    out += "dword:";
    AppendHex(out, d, 8);
    out.push_back('\n');
    return;
  }
  if (type == 3) {
    out += "hex:";
  } else {
    out += "hex(";
    AppendHex(out, type, 1);
    out += "):";
  }
  std::size_t count = out.size() - line_start;
  for (std::size_t i = 0; i < len; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
    count += 2;
    if (i + 1 < len) {
      out.push_back(',');
      if (++count > 76) {
        out += "\\\n  ";
        count = 2;
      }
    }
  }
  out.push_back('\n');
}

void AppendSectionHead(std::string& out, const SectionView& section) {
  out += "\n[";
  bool first = true;
  for (std::u16string_view name : *section.path) {
    if (!first) out += "\\\\";
    first = false;
    AppendEscaped(out, name, "[]");
  }
  out += "] ";
  const auto seconds = static_cast<std::uint32_t>(
      (static_cast<std::int64_t>(section.modified) - static_cast<std::int64_t>(kFiletimeUnixEpoch)) /
      10000000);
  out += std::to_string(seconds);
  out += "\n#time=";
  AppendHex(out, section.modified >> 32, 1);
  AppendHex(out, section.modified & 0xFFFFFFFFu, 8);
  out.push_back('\n');
  if (section.class_name) {
    out += "#class=\"";
    AppendEscaped(out, *section.class_name, "\"\"");
    out += "\"\n";
  }
  if (section.is_link) out += "#link\n";
}

}  // namespace tidra::wine
