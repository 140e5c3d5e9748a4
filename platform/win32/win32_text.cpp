// The text conversions and the case-blind comparison of core/text over the system's own NLS
// functions: code page 932 named explicitly, so a Windows whose ANSI code page is another converts
// the same way; the comparison through CompareStringW with the user's locale.
//
// Windows' table of code page 932 reads a few bytes that Microsoft's table leaves unused (0x80,
// 0xA0, 0xFD-0xFF) as U+0080 and the private characters U+F8F0-U+F8F3, and writes them back; the
// core holds those bytes invalid, as every other unassigned byte, so they are taken out here, both
// ways, before the system sees them.

#include <windows.h>

#include <utility>
#include <vector>

#include "core/text/compare.h"
#include "core/text/cp932.h"

namespace tidra {
namespace {

constexpr UINT kCp932 = 932;

bool IsUnusedSingleByte(unsigned char b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// The one UTF-16 unit of a character of one or two bytes; false when it is not valid cp932.
bool ConvertCharacter(std::string_view bytes, char16_t* unit) {
  if (bytes.size() == 1 && IsUnusedSingleByte(static_cast<unsigned char>(bytes[0]))) return false;
  wchar_t out[2];
  const int n = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), out, 2);
  if (n != 1) return false;
  *unit = static_cast<char16_t>(out[0]);
  return true;
}

// Each character by the core's rule of pairs (cp932.h), converted on its own; an invalid byte
// becomes U+FFFD, or with escape the lone surrogate U+DC00 + byte.
std::u16string ToUtf16(std::string_view cp932, bool escape) {
  std::u16string out;
  out.reserve(cp932.size());
  for (std::size_t pos = 0; pos < cp932.size();) {
    const unsigned char b = static_cast<unsigned char>(cp932[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++pos;
      continue;
    }
    const std::size_t length = CharLength(cp932, pos);
    char16_t unit = 0;
    if (ConvertCharacter(cp932.substr(pos, length), &unit)) {
      out.push_back(unit);
    } else {
      for (std::size_t i = pos; i < pos + length; ++i) {
        out.push_back(escape ? static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(cp932[i]))
                             : u'\uFFFD');
      }
    }
    pos += length;
  }
  return out;
}

bool IsEscape(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDCFF; }

// The text cut at its escaped bytes: runs of characters, each followed by the escape that ended it
// (0 after the last run).
template <typename Visit>
void ForEachRun(const std::u16string& text, Visit visit) {
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsEscape(text[i])) {
      visit(std::u16string_view(text).substr(from, i - from), i == text.size() ? u'\0' : text[i]);
      from = i + 1;
    }
  }
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view cp932) { return ToUtf16(cp932, false); }

std::u16string Cp932ToUtf16Escaped(std::string_view cp932) { return ToUtf16(cp932, true); }

std::string Utf16ToCp932(std::u16string_view utf16) {
  // A character outside the basic plane, or half of one, is one '?': the system would give one
  // per code unit.
  std::wstring units;
  units.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
      units.push_back(L'?');
    } else if (u == 0x0080 || (u >= 0xF8F0 && u <= 0xF8F3)) {
      units.push_back(L'?');  // the system's table gives the unused bytes for these
    } else {
      units.push_back(static_cast<wchar_t>(u));
    }
  }
  std::string out;
  if (units.empty()) return out;
  out.resize(units.size() * 2);
  // No best fit: U+00A5 must not turn into a backslash.
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, units.data(),
                                    static_cast<int>(units.size()), out.data(),
                                    static_cast<int>(out.size()), "?", nullptr);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // The system's comparison sees valid text only: the invalid bytes must stand at the same places
  // with the same values, and each run of text between them compare equal.
  std::vector<std::pair<std::u16string_view, char16_t>> runs_a, runs_b;
  const std::u16string ua = Cp932ToUtf16Escaped(a);
  const std::u16string ub = Cp932ToUtf16Escaped(b);
  ForEachRun(ua, [&](std::u16string_view run, char16_t end) { runs_a.emplace_back(run, end); });
  ForEachRun(ub, [&](std::u16string_view run, char16_t end) { runs_b.emplace_back(run, end); });
  if (runs_a.size() != runs_b.size()) return false;
  for (std::size_t i = 0; i < runs_a.size(); ++i) {
    const auto& [x, x_end] = runs_a[i];
    const auto& [y, y_end] = runs_b[i];
    if (x_end != y_end) return false;
    if (x == y) continue;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<const wchar_t*>(x.data()),
                       static_cast<int>(x.size()), reinterpret_cast<const wchar_t*>(y.data()),
                       static_cast<int>(y.size())) != CSTR_EQUAL) {
      return false;
    }
  }
  return true;
}

// The system lower-cases as ICU folds for every character of cp932 but the angstrom sign (0x81F0),
// which stays itself here and folds to U+00E5 there; neither is equal to any other character of
// cp932, so no comparison comes out otherwise.
std::u32string FoldedCharacters(std::string_view cp932) {
  // Every character of cp932 is one UTF-16 unit, so lower-casing keeps one unit per character;
  // an escaped byte stays as it is.
  std::u16string text = Cp932ToUtf16Escaped(cp932);
  std::u32string points;
  points.reserve(text.size());
  ForEachRun(text, [&](std::u16string_view run, char16_t end) {
    std::wstring lower(run.begin(), run.end());
    if (!lower.empty()) {
      LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, lower.data(), static_cast<int>(lower.size()),
                   lower.data(), static_cast<int>(lower.size()));
    }
    for (wchar_t c : lower) points.push_back(static_cast<char32_t>(c));
    if (end != u'\0') points.push_back(static_cast<char32_t>(end));
  });
  return points;
}

}  // namespace tidra
