// The text conversions and the case-blind comparison of core/text over ICU: code page 932 through
// ICU's "windows-932" converter, case folding through u_strFoldCase.

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every byte of a sequence that is not cp932 (illegal, unassigned or cut off at the end) becomes one
// code unit of its own: U+FFFD, or with kEscape the lone surrogate U+DC00 + byte, so that distinct
// invalid bytes stay distinct and never equal a real character.
enum class Invalid { kReplace, kEscape };

void PerByteToUnicode(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                      int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const bool escape = context != nullptr;
  *err = U_ZERO_ERROR;
  for (int32_t i = 0; i < length && U_SUCCESS(*err); ++i) {
    UChar unit = escape ? static_cast<UChar>(0xDC00 + static_cast<unsigned char>(code_units[i]))
                        : static_cast<UChar>(0xFFFD);
    ucnv_cbToUWriteUChars(args, &unit, 1, 0, err);
  }
}

// ICU's windows-932 is IBM-943, which swaps three control codes the IBM PC way (0x1A <-> U+001C,
// 0x1C <-> U+007F, 0x7F <-> U+001A). Microsoft's table maps 0x00-0x7F to themselves; these undo the
// swap on each side. The three bytes are never part of a double-byte character.
char16_t FromIcuControl(char16_t u) {
  switch (u) {
    case 0x001C: return 0x001A;
    case 0x007F: return 0x001C;
    case 0x001A: return 0x007F;
    default: return u;
  }
}

char16_t ToIcuControl(char16_t u) {
  switch (u) {
    case 0x001A: return 0x001C;
    case 0x001C: return 0x007F;
    case 0x007F: return 0x001A;
    default: return u;
  }
}

ConverterPtr OpenCp932() {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open("windows-932", &err));
  if (U_FAILURE(err) || !cnv) throw Exception("ICU converter windows-932 is unavailable");
  return cnv;
}

UConverter* ToUnicodeConverter(Invalid mode) {
  // One converter per thread and mode: ICU converters are not shared between threads.
  thread_local ConverterPtr converters[2];
  ConverterPtr& slot = converters[mode == Invalid::kEscape ? 1 : 0];
  if (!slot) {
    ConverterPtr cnv = OpenCp932();
    UErrorCode err = U_ZERO_ERROR;
    static const char kEscapeTag = 0;
    ucnv_setToUCallBack(cnv.get(), PerByteToUnicode, mode == Invalid::kEscape ? &kEscapeTag : nullptr,
                        nullptr, nullptr, &err);
    if (U_FAILURE(err)) throw Exception("ICU converter windows-932 is unavailable");
    slot = std::move(cnv);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

UConverter* FromUnicodeConverter() {
  thread_local ConverterPtr slot;
  if (!slot) {
    ConverterPtr cnv = OpenCp932();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(cnv.get(), "?", 1, &err);
    if (U_FAILURE(err)) throw Exception("ICU converter windows-932 is unavailable");
    // No best-fit mappings: U+00A5 must not turn into a backslash.
    ucnv_setFallback(cnv.get(), false);
    slot = std::move(cnv);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

// Microsoft's table maps 0x00-0x7F to themselves: plain ASCII, most names and paths, needs no
// converter.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::u16string ToUtf16(std::string_view cp932, Invalid mode) {
  std::u16string out;
  if (cp932.empty()) return out;
  if (IsAscii(cp932)) {
    out.resize(cp932.size());
    for (std::size_t i = 0; i < cp932.size(); ++i) out[i] = static_cast<unsigned char>(cp932[i]);
    return out;
  }
  UConverter* cnv = ToUnicodeConverter(mode);
  // Every character and every invalid byte gives one BMP code unit, so this is enough; grow anyway.
  out.resize(cp932.size() + 4);
  const char* src = cp932.data();
  const char* const src_end = src + cp932.size();
  std::size_t written = 0;
  for (;;) {
    UChar* target = out.data() + written;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, out.data() + out.size(), &src, src_end, nullptr, true, &err);
    written = static_cast<std::size_t>(target - out.data());
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    break;
  }
  out.resize(written);
  for (char16_t& u : out) u = FromIcuControl(u);
  return out;
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view cp932) { return ToUtf16(cp932, Invalid::kReplace); }

std::u16string Cp932ToUtf16Escaped(std::string_view cp932) { return ToUtf16(cp932, Invalid::kEscape); }

std::string Utf16ToCp932(std::u16string_view original) {
  std::string out;
  if (original.empty()) return out;
  if (std::all_of(original.begin(), original.end(), [](char16_t u) { return u < 0x80; })) {
    out.resize(original.size());
    for (std::size_t i = 0; i < original.size(); ++i) out[i] = static_cast<char>(original[i]);
    return out;
  }
  std::u16string utf16(original);
  for (char16_t& u : utf16) {
    // ICU's substitution drops the default-ignorable characters instead of writing '?', and its
    // table writes U+F86F, which Microsoft's leaves out, as 0x8782 (the numero sign): a name
    // holding one would read as another name. None of them is in cp932.
    u = u == 0xF86F || (!U16_IS_SURROGATE(u) && u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            ? u'?'
            : ToIcuControl(u);
  }
  UConverter* cnv = FromUnicodeConverter();
  out.resize(utf16.size() * 2 + 4);
  const UChar* src = utf16.data();
  const UChar* const src_end = src + utf16.size();
  std::size_t written = 0;
  for (;;) {
    char* target = out.data() + written;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &src, src_end, nullptr, true, &err);
    written = static_cast<std::size_t>(target - out.data());
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    break;
  }
  out.resize(written);
  return out;
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::u16string ua = Cp932ToUtf16Escaped(a);
  const std::u16string ub = Cp932ToUtf16Escaped(b);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                         static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &err);
  return U_SUCCESS(err) && order == 0;
}

std::u32string FoldedCharacters(std::string_view cp932) {
  // An invalid byte stays the lone surrogate it was escaped to.
  const std::u16string text = Cp932ToUtf16Escaped(cp932);
  std::u16string folded(text.size() * 3, u'\0');  // full folding at most triples a text
  UErrorCode err = U_ZERO_ERROR;
  const int32_t length =
      u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                    static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &err);
  std::u32string points;
  if (U_FAILURE(err)) return points;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(folded.data(), i, length, c);
    points.push_back(static_cast<char32_t>(c));
  }
  return points;
}

}  // namespace tidra
