#pragma once
// TSpinEdit: a one-line numeric entry field with an up/down arrow pair at its right edge, on Qt.
// The value lives in the text: every read converts the text anew by the integer text rule, and
// every write replaces the text with the clamped number (the rules are the core's,
// core/controls/spin_edit_rules.h). It is a QLineEdit, so it counts as an edit wherever edits are
// recognised. TSpinButton is the arrow pair.

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "core/controls/spin_edit_rules.h"

namespace tidra {

// An up arrow above a down arrow. A left press on an arrow first moves the focus into the focus
// control, then steps on release over the arrow, and repeats while it is held over the arrow.
class TSpinButton : public QWidget {
  Q_OBJECT

 public:
  enum class TArrow { None, Up, Down };

  static constexpr int kDefaultWidth = 15;
  static constexpr int kRepeatDelayMs = kSpinRepeatDelayMs;
  static constexpr int kRepeatIntervalMs = kSpinRepeatIntervalMs;

  explicit TSpinButton(QWidget* parent = nullptr);

  void SetFocusControl(QWidget* control) { FocusControl = control; }
  void SetRepeatTiming(int delayMs, int intervalMs);

  TArrow ArrowAt(const QPoint& pos) const;
  TArrow PressedArrow() const { return Pressed; }

 signals:
  void UpClick();
  void DownClick();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QRect ArrowRect(TArrow arrow) const;
  void Step(TArrow arrow);
  void RepeatTick();
  void CancelPress();

  QWidget* FocusControl = nullptr;
  TArrow Pressed = TArrow::None;
  bool PressedOver = false;
  QTimer RepeatTimer;
  int RepeatDelayMs = kRepeatDelayMs;
  int RepeatIntervalMs = kRepeatIntervalMs;
};

class TSpinEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  // The text read as integer text; MinValue when it is not. Never clamped.
  int Value() const;
  // The text becomes the decimal form of the clamped value, whatever MaxLength says.
  void SetValue(int value);

  // Writing a bound only stores it. Equal bounds mean no range at all.
  int MinValue() const { return Rules.MinValue; }
  void SetMinValue(int value) { Rules.MinValue = value; }
  int MaxValue() const { return Rules.MaxValue; }
  void SetMaxValue(int value) { Rules.MaxValue = value; }
  int Increment() const { return Rules.Increment; }
  void SetIncrement(int value) { Rules.Increment = value; }

  // When false, typed characters of code 32 and above, backspace, paste and cut are refused.
  bool EditorEnabled() const { return Rules.EditorEnabled; }
  void SetEditorEnabled(bool value) { Rules.EditorEnabled = value; }

  // When true, stepping only beeps and paste and cut do nothing.
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool value) { setReadOnly(value); }

  // Most characters the user may type or paste; 0 is no limit. Text set through SetValue or
  // setText is not limited. (QLineEdit's own maxLength stays at its default for that reason.)
  int MaxLength() const { return Rules.MaxLength; }
  void SetMaxLength(int value) { Rules.MaxLength = value < 0 ? 0 : value; }
  // QLineEdit's limit would also cut text written through SetValue: use SetMaxLength.
  void setMaxLength(int) = delete;

  // The range check: v itself without a range, else v clamped to [MinValue, MaxValue].
  int CheckValue(int value) const;

  // Step by Increment; while ReadOnly, beep and change nothing.
  void UpClick();
  void DownClick();

  // Paste and cut as the user asks for them (keys, context menu): only while EditorEnabled and not
  // ReadOnly; pasted text passes no character filter, only MaxLength.
  void PasteFromClipboard();
  void CutToClipboard();

  // Whether a typed character gets through to the field.
  bool IsValidChar(QChar c) const;

  TSpinButton* Button() const { return FButton; }

  // The beep for refused input (QApplication::beep when none is set).
  void SetBeepHook(std::function<void()> beep) { BeepHook = std::move(beep); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Beep();
  void Step(int direction);
  void PasteText(const QString& clip);
  int RoomFor() const;
  void LayoutButton();

  TSpinButton* FButton = nullptr;  // owned as a child
  SpinEditRules Rules;
  std::function<void()> BeepHook;
};

}  // namespace tidra
