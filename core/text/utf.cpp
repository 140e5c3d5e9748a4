#include "core/text/utf.h"

#include <unicode/unistr.h>

namespace tidra {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

}  // namespace tidra
