/*
 * Answers a spin edit's questions from its limits and the arguments alone, storing nothing between
 * calls.
 */
#include "core/controls/spin_edit_rules.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "core/text/integer_text.h"

namespace tidra {

std::int32_t SpinEditRules::ValueOf(std::string_view text) const {
  const std::optional<std::int32_t> value = ParseIntegerText(text);
  return value ? *value : MinValue;
}

std::int32_t SpinEditRules::CheckValue(std::int32_t value) const {
  if (MinValue == MaxValue) return value;
  // std::clamp requires MinValue not to exceed MaxValue.
  return std::clamp(value, MinValue, MaxValue);
}

std::int32_t SpinEditRules::Stepped(std::int32_t value, int direction) const {
  // In 32 bits 2147483647 + 1 would overflow; here the sum is cut back to 2147483647.
  const std::int64_t next =
      static_cast<std::int64_t>(value) + static_cast<std::int64_t>(direction) * Increment;
  return CheckValue(static_cast<std::int32_t>(std::clamp<std::int64_t>(next, INT_MIN, INT_MAX)));
}

bool SpinEditRules::IsValidChar(char16_t c, char16_t decimal_separator) const {
  bool valid = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
               (decimal_separator != 0 && c == decimal_separator) || (c < 32 && c != 13);
  // With the editor off, control characters such as Tab still pass; backspace (8) does not.
  if (valid && !EditorEnabled && (c >= 32 || c == 8)) valid = false;
  return valid;
}

int SpinEditRules::RoomFor(int length, int selected) const {
  if (MaxLength == 0) return INT_MAX;
  // MaxLength 5 with 5 held and 2 selected leaves 2; 7 held, none selected, gives 0, not -2.
  return std::max(0, MaxLength - (length - selected));
}

}  // namespace tidra
