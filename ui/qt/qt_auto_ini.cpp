/*
 * Presents a tree of Qt widgets to TAutoIni as FormControl and FormWindow objects. QtAutoIni
 * starts from its QObject parent, Owner wraps that widget, and Controls wraps the children one
 * level at a time as the walk descends. KindOf decides what a widget counts as, and the value
 * accessors then cast to the matching class, so they may be called only for the kind that Kind
 * reported. Texts are converted on the way in and out, and key sequences become 16-bit hot-key
 * codes and back.
 */
#include "ui/qt/qt_auto_ini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "ui/qt/qt_text.h"
#include "ui/qt/shape.h"

namespace tidra {
namespace {

// Looks at direct children only, in child order. A radio group's item index is a position in this
// list, so reordering the buttons changes what a stored index selects.
std::vector<QRadioButton*> RadioButtonsOf(const QWidget& group) {
  std::vector<QRadioButton*> buttons;
  for (QObject* child : group.children()) {
    if (auto* button = qobject_cast<QRadioButton*>(child)) buttons.push_back(button);
  }
  return buttons;
}

// A group box without radio buttons must fail here, so that it gets no kind and is left as a mere
// container.
bool IsRadioGroup(QWidget& widget) {
  return qobject_cast<QGroupBox*>(&widget) != nullptr && !RadioButtonsOf(widget).empty();
}

// The kinds in the order they are tried.
std::optional<TCheckControl> KindOf(QWidget& w) {
  if (qobject_cast<QLineEdit*>(&w)) return TCheckControl::ccEdit;
  if (qobject_cast<QCheckBox*>(&w)) return TCheckControl::ccCheckBox;
  if (qobject_cast<QRadioButton*>(&w)) return TCheckControl::ccRadioButton;
  if (IsRadioGroup(w)) return TCheckControl::ccRadioGroup;
  if (qobject_cast<QListWidget*>(&w)) return TCheckControl::ccListBox;
  if (qobject_cast<QComboBox*>(&w)) return TCheckControl::ccComboBox;
  if (qobject_cast<TShape*>(&w)) return TCheckControl::ccColor;
  if (qobject_cast<QKeySequenceEdit*>(&w)) return TCheckControl::ccHotKey;
  return std::nullopt;
}

// An absent property yields an invalid QVariant, which toInt turns into 0.
std::int32_t TagOf(const QWidget& w) { return w.property("Tag").toInt(); }

// A checked auto-exclusive radio button refuses to be unchecked in Qt; the stored state may ask
// for just that.
void SetRadioChecked(QRadioButton& button, bool checked) {
  if (button.isChecked() == checked) return;
  if (checked) {
    button.setChecked(true);
    return;
  }
  // Auto-exclusivity is lifted just for this call and then put back as it was, so that later
  // clicks still uncheck the siblings.
  const bool exclusive = button.autoExclusive();
  button.setAutoExclusive(false);
  button.setChecked(false);
  button.setAutoExclusive(exclusive);
}

// The position of the first checked button, or -1 when none is.
int CheckedIndex(const std::vector<QRadioButton*>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

// Windows hot-key codes: virtual-key code in the low byte and these modifier bits.
constexpr int kHotKeyShift = 0x2000;
constexpr int kHotKeyCtrl = 0x4000;
constexpr int kHotKeyAlt = 0x8000;

struct KeyPair {
  Qt::Key qt;
  int vk;
};
// Both lookups search from the front, so order matters where a code appears twice: 0x0D turns back
// into Key_Return, and a keypad Enter that was stored loads as Return. The closing pair with code
// 0 is never matched, as both lookups reject 0.
constexpr std::array<KeyPair, 17> kNamedKeys{{
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},    {Qt::Key_Return, 0x0D},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},  {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},     {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
    {Qt::Key_Enter, 0x0D},  // keypad Enter: the same virtual key as Return
    {Qt::Key_unknown, 0},
}};

int VirtualKeyOf(Qt::Key key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<int>(key);  // Qt and Windows both use the ASCII codes here
  }
  // The function keys run on without gaps on both sides: F5 gives 0x70 + 4 = 0x74, and F24 gives
  // 0x87, the upper bound in QtKeyOf.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  for (const KeyPair& pair : kNamedKeys) {
    if (pair.qt == key && pair.vk != 0) return pair.vk;
  }
  return 0;
}

// The inverse of VirtualKeyOf. Code 0 and codes outside the known keys give nullopt.
std::optional<Qt::Key> QtKeyOf(int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<Qt::Key>(vk);
  if (vk >= 0x70 && vk <= 0x87) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
  for (const KeyPair& pair : kNamedKeys) {
    if (pair.vk == vk && vk != 0) return pair.qt;
  }
  return std::nullopt;
}

// Only the first combination of the sequence is kept. Ctrl+Shift+A becomes 0x41 | 0x2000 | 0x4000
// = 0x6041. A key without a code gives 0 whatever its modifiers, and modifiers other than these
// three, such as Meta, are dropped.
std::int32_t HotKeyCode(const QKeySequence& sequence) {
  if (sequence.isEmpty()) return 0;
  const QKeyCombination combination = sequence[0];
  const int vk = VirtualKeyOf(combination.key());
  if (vk == 0) return 0;
  const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
  int code = vk;
  if (mods & Qt::ShiftModifier) code |= kHotKeyShift;
  if (mods & Qt::ControlModifier) code |= kHotKeyCtrl;
  if (mods & Qt::AltModifier) code |= kHotKeyAlt;
  return code;
}

// Takes the code apart again: 0x6041 has the low byte 0x41, so Key_A, with Shift and Ctrl set. An
// unknown low byte gives an empty sequence even if modifier bits are set, and the bits between the
// low byte and the modifiers are ignored.
QKeySequence HotKeySequence(std::uint16_t code) {
  const std::optional<Qt::Key> key = QtKeyOf(code & 0xFF);
  if (!key) return QKeySequence();
  Qt::KeyboardModifiers mods;
  if (code & kHotKeyShift) mods |= Qt::ShiftModifier;
  if (code & kHotKeyCtrl) mods |= Qt::ControlModifier;
  if (code & kHotKeyAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, *key));
}


// A widget of the form, as TAutoIni walks it.
class QtFormControl : public FormControl {
 public:
  // Keeps a reference, so the wrapper must not outlive the widget.
  explicit QtFormControl(QWidget& widget) : widget_(widget) {}

  std::string Name() override { return FromQString(widget_.objectName()); }
  std::int32_t Tag() override { return TagOf(widget_); }
  std::optional<TCheckControl> Kind() override { return KindOf(widget_); }
  bool IsWindowed() override { return true; }
  std::vector<std::unique_ptr<FormControl>> Controls() override {
    std::vector<std::unique_ptr<FormControl>> controls;
    for (QObject* child : widget_.children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      // Child windows are skipped because a dialog parented to the form is not part of its
      // contents.
      if (widget != nullptr && !widget->isWindow()) {
        controls.push_back(std::make_unique<QtFormControl>(*widget));
      }
    }
    return controls;
  }

  std::string Text() override { return FromQString(As<QLineEdit>().text()); }
  void SetText(const std::string& text) override { As<QLineEdit>().setText(ToQString(text)); }

  bool Checked() override {
    if (auto* box = qobject_cast<QCheckBox*>(&widget_)) return box->checkState() == Qt::Checked;
    return As<QRadioButton>().isChecked();
  }
  void SetChecked(bool checked) override {
    if (auto* box = qobject_cast<QCheckBox*>(&widget_)) {
      box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else {
      SetRadioChecked(As<QRadioButton>(), checked);
    }
  }

  std::int32_t ItemIndex() override {
    if (auto* list = qobject_cast<QListWidget*>(&widget_)) return list->currentRow();
    if (auto* combo = qobject_cast<QComboBox*>(&widget_)) return combo->currentIndex();
    // Neither a list nor a combo box, so the widget is taken to be a radio group.
    return CheckedIndex(RadioButtonsOf(widget_));
  }
  void SetItemIndex(std::int32_t index) override {
    if (auto* list = qobject_cast<QListWidget*>(&widget_)) {
      list->setCurrentRow(index);
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget_)) {
      combo->setCurrentIndex(index);
    } else {
      // Out of range selects nothing, as -1 does.
      const std::vector<QRadioButton*> buttons = RadioButtonsOf(widget_);
      // The others are cleared before the wanted button is checked, which leaves at most one
      // checked even if the buttons are not auto-exclusive. Index 1 of 3 clears 0 and 2, then
      // checks 1; -1 differs from every position, so all are cleared.
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (static_cast<std::int32_t>(i) != index) SetRadioChecked(*buttons[i], false);
      }
      if (index >= 0 && static_cast<std::size_t>(index) < buttons.size()) {
        SetRadioChecked(*buttons[static_cast<std::size_t>(index)], true);
      }
    }
  }

  std::int32_t Color() override { return As<TShape>().BrushColor(); }
  void SetColor(std::int32_t color) override { As<TShape>().SetBrushColor(color); }

  std::uint16_t HotKey() override {
    // The narrowing loses nothing: all three modifier bits with the largest low byte make 0xE0FF.
    return static_cast<std::uint16_t>(HotKeyCode(As<QKeySequenceEdit>().keySequence()));
  }
  void SetHotKey(std::uint16_t code) override {
    As<QKeySequenceEdit>().setKeySequence(HotKeySequence(code));
  }

 private:
  // An unchecked cast: Widget must be the class that KindOf found, or the behaviour is undefined.
  template <typename Widget>
  Widget& As() {
    return static_cast<Widget&>(widget_);
  }

  QWidget& widget_;
};

// The owner as a form: a window.
class QtFormWindow : public FormWindow {
 public:
  explicit QtFormWindow(QWidget& form) : form_(form) {}

  std::string Name() override { return FromQString(form_.objectName()); }
  std::int32_t Top() override { return form_.y(); }
  std::int32_t Left() override { return form_.x(); }
  std::int32_t Height() override { return form_.height(); }
  std::int32_t Width() override { return form_.width(); }
  // Each of the four setters passes the current value of the other coordinate along, so they can
  // be called in any order without undoing one another.
  void SetTop(std::int32_t top) override { form_.move(form_.x(), top); }
  void SetLeft(std::int32_t left) override { form_.move(left, form_.y()); }
  void SetHeight(std::int32_t height) override { form_.resize(form_.width(), height); }
  void SetWidth(std::int32_t width) override { form_.resize(width, form_.height()); }

 private:
  QWidget& form_;
};

}  // namespace

// ControlWalker comes before TAutoIni in the list of bases, so it is already constructed when
// TAutoIni receives the reference to it. Keep that order.
QtAutoIni::QtAutoIni(QObject* owner, AutoIniHost& host, FileSystem& fs)
    : QObject(owner), TAutoIni(static_cast<ControlWalker&>(*this), host, fs) {}

QtAutoIni::~QtAutoIni() = default;

// Null when the parent is missing or is not a widget. The caller owns the wrapper, while the
// widget stays with Qt.
std::unique_ptr<FormControl> QtAutoIni::Owner() {
  auto* owner = qobject_cast<QWidget*>(parent());
  if (owner == nullptr) return nullptr;
  return std::make_unique<QtFormControl>(*owner);
}

// Null also when the owner is embedded in another widget, as it then has no window position of its
// own to keep.
FormWindow* QtAutoIni::Form() {
  auto* owner = qobject_cast<QWidget*>(parent());
  if (owner == nullptr || !owner->isWindow()) return nullptr;
  // The component owns the wrapper and replaces it at each successful call, so a pointer from an
  // earlier call is dead after the next one.
  form_ = std::make_unique<QtFormWindow>(*owner);
  return form_.get();
}

}  // namespace tidra
