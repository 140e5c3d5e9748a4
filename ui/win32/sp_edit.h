#pragma once
// TSpEdit on Win32: a system EDIT window whose style carries the alignment (ES_LEFT, ES_RIGHT,
// ES_CENTER with ES_MULTILINE, so that a one-line field can be aligned at all), with an arrow
// pair of its own as its child at its right edge (the common controls' up-down control steps on
// the press; these step on the release over the arrow, and repeat while held over it). Changing Alignment makes
// the window again with the new style, keeping its text, limit, modified flag, focus, place among
// its siblings and the properties kept with it. The value, range, step and character filter are
// the core's rules (core/controls/spin_edit_rules.h); the edit is subclassed for the keys (Up and
// Down step, then go on to the edit), the filter (a refused character beeps), the paste (only
// MaxLength limits it, and a multi-line text keeps its first line, as a single-line edit pastes)
// and the range check on leaving.

#include <cstdint>
#include <functional>
#include <string>

#include "core/controls/spin_edit_rules.h"

#include <windows.h>

namespace tidra::win32 {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TSpEdit {
 public:
  TSpEdit(HWND parent, int id, RECT bounds);
  ~TSpEdit();
  TSpEdit(const TSpEdit&) = delete;
  TSpEdit& operator=(const TSpEdit&) = delete;

  HWND Handle() const { return edit_; }
  HWND ArrowPair() const { return arrows_; }

  std::int32_t Value() const;
  void SetValue(std::int32_t value);
  std::int32_t MinValue() const { return rules_.MinValue; }
  void SetMinValue(std::int32_t value) { rules_.MinValue = value; }
  std::int32_t MaxValue() const { return rules_.MaxValue; }
  void SetMaxValue(std::int32_t value) { rules_.MaxValue = value; }
  std::int32_t Increment() const { return rules_.Increment; }
  void SetIncrement(std::int32_t value) { rules_.Increment = value; }
  bool EditorEnabled() const { return rules_.EditorEnabled; }
  void SetEditorEnabled(bool value) { rules_.EditorEnabled = value; }
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  // Most characters the user may type or paste (EM_LIMITTEXT); 0 is no limit. Text set through
  // SetValue is not limited.
  std::int32_t MaxLength() const { return rules_.MaxLength; }
  void SetMaxLength(std::int32_t value);

  // The screen density the arrows are sized for: the parent's at first, then what the form says
  // when it moves to a screen of another density.
  void SetDpi(int dpi);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

  // Step by Increment; while ReadOnly, beep and change nothing.
  void UpClick() { Step(1); }
  void DownClick() { Step(-1); }

  // The beep for refused input (MessageBeep(0) when none is set).
  void SetBeepHook(std::function<void()> beep) { beep_ = std::move(beep); }

  // The window style bits that the alignment adds.
  static DWORD AlignmentStyle(TAlignment alignment);

 private:
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ArrowsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnArrowsMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The arrow at a point of the arrow pair: 1 up, -1 down, 0 outside.
  static int ArrowAt(HWND window, LPARAM lparam);
  void EndPress(HWND window);
  // Puts the arrow pair at the field's right edge, as wide as the field's screen makes it, and
  // keeps the text clear of it.
  void PlaceArrows();
  void MakeWindow(DWORD extra_style);
  void Beep();
  void Step(int direction);
  void Paste();
  std::wstring Text() const;

  HWND parent_;
  int id_;
  RECT bounds_;
  int dpi_;
  HWND edit_ = nullptr;
  HWND arrows_ = nullptr;
  int pressed_arrow_ = 0;      // the arrow held down: 1 up, -1 down, 0 none
  bool pressed_over_ = false;  // and the pointer is over it
  SpinEditRules rules_;
  TAlignment alignment_ = TAlignment::taRightJustify;
  std::function<void()> beep_;
};

}  // namespace tidra::win32
