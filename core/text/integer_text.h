#pragma once
// Integer text: the one rule by which a text reads as a signed 32-bit integer.
// Leading spaces (0x20 only) are skipped; then "+"/"-" and decimal digits within the int32 range,
// or, without a sign, "$", "x", "X", "0x" or "0X" and hex digits that fit in 32 bits (two's
// complement, so $FFFFFFFF is -1). Nothing may follow the digits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidra {

std::optional<std::int32_t> ParseIntegerText(std::string_view text);

}  // namespace tidra
