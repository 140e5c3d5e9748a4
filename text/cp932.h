#pragma once
// Code page 932 as Windows defines it (ICU's "windows-932": 0x5C is the backslash, 0x7E the tilde).
// Texts in the logic are cp932 byte strings; these convert at the edges only.

#include <cstddef>
#include <string>
#include <string_view>

namespace tidra {

// cp932 -> Unicode. Bytes that are not valid cp932 become U+FFFD each; never throws.
std::string Cp932ToUtf8(std::string_view cp932);
std::u16string Cp932ToUtf16(std::string_view cp932);

// Unicode -> cp932. A character cp932 cannot hold becomes '?' (as WideCharToMultiByte's default
// character does); ill-formed UTF-8/UTF-16 becomes '?' too. Never throws.
std::string Utf8ToCp932(std::string_view utf8);
std::string Utf16ToCp932(std::u16string_view utf16);

// True for the first byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsLeadByte(unsigned char b);

// Double-byte-aware searches: a byte that is the second byte of a double-byte character never
// matches. Positions are byte offsets; npos when absent.
std::size_t FindByte(std::string_view text, char c, std::size_t from = 0);
std::size_t FindLastByte(std::string_view text, char c);

// True when the last character of text is the single byte c (the second byte of 表, 0x5C, is not
// a backslash).
bool EndsWithCharacter(std::string_view text, char c);

}  // namespace tidra
