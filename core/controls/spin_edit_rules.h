#pragma once
// The spin edit's rules, whatever toolkit shows the field: what its text reads as, the range, the
// step, which typed characters get in and how much more text fits. The value lives in the text;
// these read it anew each time. A front-end's spin edit holds one (ui/qt/spin_edit.h).

#include <cstdint>
#include <string_view>

namespace tidra {

// How an arrow held down repeats its step: first after the delay, then at every interval.
inline constexpr int kSpinRepeatDelayMs = 400;
inline constexpr int kSpinRepeatIntervalMs = 100;

struct SpinEditRules {
  std::int32_t MinValue = 0;
  std::int32_t MaxValue = 0;  // equal bounds: no range at all
  std::int32_t Increment = 1;
  bool EditorEnabled = true;  // false: typed characters of code 32 and above and backspace refused
  std::int32_t MaxLength = 0;  // most characters the user may type or paste; 0: no limit

  // The text (cp932) read as integer text; MinValue when it is not. Never clamped.
  std::int32_t ValueOf(std::string_view text) const;
  // The range check: value itself without a range, else value clamped to [MinValue, MaxValue].
  std::int32_t CheckValue(std::int32_t value) const;
  // value stepped by Increment up (direction 1) or down (-1), summed wide and held to the 32-bit
  // range, so the top value stepped up stays the top value, then the range check.
  std::int32_t Stepped(std::int32_t value, int direction) const;
  // Whether a typed character gets through: a digit, "+", "-", the locale's decimal separator
  // (0 for none), or a control character other than Enter.
  bool IsValidChar(char16_t c, char16_t decimal_separator) const;
  // How many more characters fit when the field holds length of them with selected of those
  // selected (which typing replaces); the int maximum without a MaxLength.
  int RoomFor(int length, int selected) const;
};

}  // namespace tidra
