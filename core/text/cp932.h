#pragma once
// Code page 932 as Windows defines it: Microsoft's table, where 0x5C is the backslash and 0x7E
// the tilde, and bytes 0x00-0x7F are the same code points. Texts in the logic are cp932 byte
// strings; these convert at the edges only.
//
// The conversions between cp932 and Unicode are declared here and defined once per system, the
// build choosing the definition (as SQLite keeps os_unix.c and os_win.c): the POSIX platform's over
// ICU (platform/posix/icu_text.cpp), the Windows platform's over MultiByteToWideChar and
// WideCharToMultiByte with code page 932 named. The rest is defined in cp932.cpp, for every system.
//
// Bytes that are not valid cp932: a lead byte without a fitting second byte, a pair that the table
// leaves unassigned, a lead byte cut off at the end. Each such byte converts to U+FFFD on its own
// and is then a single-byte character for the searches below, so a search never swallows the byte
// after it unless the two form a real double-byte pair (the second byte is 0x40-0x7E or 0x80-0xFC).

#include <cstddef>
#include <string>
#include <string_view>

namespace tidra {

// cp932 -> Unicode. Every byte that is not valid cp932 becomes one U+FFFD; the rest converts
// exactly. Never throws for any input. (The UTF-8 forms go through UTF-16, utf.h.)
std::string Cp932ToUtf8(std::string_view cp932);
std::u16string Cp932ToUtf16(std::string_view cp932);

// As Cp932ToUtf16, but every invalid byte b becomes the lone surrogate U+DC00 + b: distinct bytes
// stay distinct and never equal a real character. For comparisons, never for display.
std::u16string Cp932ToUtf16Escaped(std::string_view cp932);

// Unicode -> cp932. A character cp932 cannot hold becomes '?' (as WideCharToMultiByte's default
// character does), with no best-fit guesses (U+00A5 is '?', never 0x5C); ill-formed UTF-8/UTF-16
// becomes '?' too. Never throws for any input.
std::string Utf8ToCp932(std::string_view utf8);
std::string Utf16ToCp932(std::u16string_view utf16);

// True for the first byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsLeadByte(unsigned char b);
// True for a byte that can be the second byte of a double-byte character (0x40-0x7E, 0x80-0xFC).
bool IsTrailByte(unsigned char b);
// Length in bytes (1 or 2) of the character starting at text[pos]; pos must lie inside text.
std::size_t CharLength(std::string_view text, std::size_t pos);

// Double-byte-aware searches: a byte that belongs to a double-byte character never matches.
// Positions are byte offsets; npos when absent. FindByte returns the first match at or after from.
std::size_t FindByte(std::string_view text, char c, std::size_t from = 0);
std::size_t FindLastByte(std::string_view text, char c);

// True when the last character of text is the single byte c (the second byte of 表, 0x5C, is not
// a backslash).
bool EndsWithCharacter(std::string_view text, char c);

}  // namespace tidra
