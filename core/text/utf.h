#pragma once
// Unicode between its two encodings, for the edges that speak UTF-8 (terminal, file names) and
// the data kept as UTF-16 (registry names and strings). Ill-formed input becomes U+FFFD.

#include <string>
#include <string_view>

namespace tidra {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 as little-endian bytes, as the registry stores strings and regedit files hold them; an
// odd last byte is dropped.
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::string_view bytes);

}  // namespace tidra
