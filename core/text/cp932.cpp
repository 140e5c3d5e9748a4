/*
 * Walks cp932 text one character at a time, CharLength deciding each step, and chains the UTF-8
 * conversions through UTF-16. The searches start at byte 0, since a byte seen alone may be either
 * half of a pair.
 */
#include "core/text/cp932.h"

#include "core/text/utf.h"

namespace tidra {

std::string Cp932ToUtf8(std::string_view cp932) { return Utf16ToUtf8(Cp932ToUtf16(cp932)); }

std::string Utf8ToCp932(std::string_view utf8) { return Utf16ToCp932(Utf8ToUtf16(utf8)); }

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

std::size_t CharLength(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[pos])) &&
      IsTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
    return 2;
  }
  return 1;
}

std::size_t FindByte(std::string_view text, char c, std::size_t from) {
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    // from only filters the matches; starting the walk there could land on a second byte. In 0x95
    // 0x5C a search for 0x5C from 1 finds nothing.
    if (pos >= from && text[pos] == c && CharLength(text, pos) == 1) return pos;
  }
  return std::string_view::npos;
}

std::size_t FindLastByte(std::string_view text, char c) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    if (text[pos] == c && CharLength(text, pos) == 1) found = pos;
  }
  return found;
}

bool EndsWithCharacter(std::string_view text, char c) {
  std::size_t last = std::string_view::npos;
  // Leaves last at the start of the final character, or at npos for an empty text.
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) last = pos;
  return last != std::string_view::npos && CharLength(text, last) == 1 && text[last] == c;
}

}  // namespace tidra
