#pragma once
// What TAutoIni needs of its owner and of the controls on it, whatever toolkit shows them: the
// toolkit's front-end walks its own controls behind these interfaces (ui/qt walks QObjects). Texts
// are code page 932.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidra {

enum class TCheckControl : std::uint8_t;  // auto_ini.h

// One control of a form. The value operations are asked only of a control of the kind they
// belong to: Text of ccEdit; Checked of ccCheckBox (the grayed state is false) and ccRadioButton;
// ItemIndex of ccRadioGroup, ccListBox and ccComboBox (-1 for none); Color of ccColor (0x00BBGGRR,
// or a system colour); HotKey of ccHotKey (virtual-key code in the low byte, 8192 Shift, 16384
// Ctrl, 32768 Alt). A setter changes the control as the toolkit's own does: checking a radio
// button clears its siblings; an item index out of range selects nothing.
class FormControl {
 public:
  virtual ~FormControl() = default;

  virtual std::string Name() = 0;
  virtual std::int32_t Tag() = 0;
  // The first kind that the control's class fits, whichever kinds are stored; none for a
  // container or anything else.
  virtual std::optional<TCheckControl> Kind() = 0;
  // Whether it has a window of its own, and so can hold controls.
  virtual bool IsWindowed() = 0;
  // The controls it holds, in the toolkit's order, taken once: loading a value does not change
  // which are visited. Windows that it owns (dialogs) are no controls of it.
  virtual std::vector<std::unique_ptr<FormControl>> Controls() = 0;

  virtual std::string Text() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool Checked() = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual std::int32_t ItemIndex() = 0;
  virtual void SetItemIndex(std::int32_t index) = 0;
  virtual std::int32_t Color() = 0;
  virtual void SetColor(std::int32_t color) = 0;
  virtual std::uint16_t HotKey() = 0;
  virtual void SetHotKey(std::uint16_t code) = 0;
};

// The owner taken as a form: its Name, its position on the screen and the size of its client
// area. Each setter moves or sizes the window at once.
class FormWindow {
 public:
  virtual ~FormWindow() = default;

  virtual std::string Name() = 0;
  virtual std::int32_t Top() = 0;
  virtual std::int32_t Left() = 0;
  virtual std::int32_t Height() = 0;
  virtual std::int32_t Width() = 0;
  virtual void SetTop(std::int32_t top) = 0;
  virtual void SetLeft(std::int32_t left) = 0;
  virtual void SetHeight(std::int32_t height) = 0;
  virtual void SetWidth(std::int32_t width) = 0;
};

// TAutoIni's owner, asked anew at each SaveSettings and LoadSettings.
class ControlWalker {
 public:
  virtual ~ControlWalker() = default;

  // The owner as a windowed control whose controls are walked; null when there is none.
  virtual std::unique_ptr<FormControl> Owner() = 0;
  // The owner as a form; null when there is none or it is no form (no top-level window).
  virtual FormWindow* Form() = 0;
};

}  // namespace tidra
