/*
 * Moves values between a form's widgets and one INI section, using the same code for both
 * directions. Saving and loading both enter Run, which works out the path, opens a store for the
 * length of the call, handles the window position if asked to, and then walks the widget tree.
 * HandleControl picks a branch by the widget's kind and transfers one value under its objectName.
 * The member store_ links these steps and is set only while Run is at work, so the position and
 * control methods may be called only from there. An error stops the walk at once.
 */
#include "ui/qt/auto_ini.h"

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

#include "core/platform/auto_ini_host.h"
#include "core/settings/ini_file.h"
#include "ui/qt/shape.h"
#include "core/text/cp932.h"

namespace tidra {
namespace {

constexpr char kSaveFailed[] = "Can not save to IniFile";
constexpr char kLoadFailed[] = "Can not load from IniFile";
constexpr char kInvalidCast[] = "Invalid class typecast";

// A character cp932 cannot hold becomes '?', so a trip to the file and back can lose text; loading
// an edit takes this into account.
std::string ToCp932(const QString& text) { return Utf16ToCp932(text.toStdU16String()); }
QString FromCp932(const std::string& text) { return QString::fromStdU16String(Cp932ToUtf16(text)); }

// The final slash is kept, so folder and file name join again without a separator:
// "/opt/app/a.ini" gives "/opt/app/". A bare "a.ini" gives an empty string, which Run takes as the
// sign of a bare name.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// Only direct children count, in children() order. The position in this list is what a radio group
// stores, so inserting or reordering buttons changes what an already saved number selects.
std::vector<QRadioButton*> RadioButtonsOf(const QWidget& group) {
  std::vector<QRadioButton*> buttons;
  for (QObject* child : group.children()) {
    if (auto* button = qobject_cast<QRadioButton*>(child)) buttons.push_back(button);
  }
  return buttons;
}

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

std::int32_t TagOf(const QWidget& w) { return w.property("Tag").toInt(); }

// A checked auto-exclusive radio button refuses to be unchecked in Qt; the stored state may ask
// for just that.
void SetRadioChecked(QRadioButton& button, bool checked) {
  if (button.isChecked() == checked) return;
  if (checked) {
    button.setChecked(true);
    return;
  }
  // Exclusivity is lifted for this one change and then put back as it was, so a group can be left
  // with no button checked.
  const bool exclusive = button.autoExclusive();
  button.setAutoExclusive(false);
  button.setChecked(false);
  button.setAutoExclusive(exclusive);
}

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
// Both lookups search from the front, so order matters where a code is shared: 0x0D comes back as
// Key_Return because that entry stands before Key_Enter.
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
  // The function keys are consecutive in both numberings: F5 gives 0x70 + 4 = 0x74, and QtKeyOf
  // takes the same offset off again.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  for (const KeyPair& pair : kNamedKeys) {
    if (pair.qt == key && pair.vk != 0) return pair.vk;
  }
  return 0;
}

std::optional<Qt::Key> QtKeyOf(int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<Qt::Key>(vk);
  if (vk >= 0x70 && vk <= 0x87) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
  for (const KeyPair& pair : kNamedKeys) {
    // Zero stands for no key, so it must not match the Key_unknown entry.
    if (pair.vk == vk && vk != 0) return pair.qt;
  }
  return std::nullopt;
}

// A key without a virtual-key code gives 0 even when modifiers are held. Ctrl+Shift+A gives 0x41 |
// 0x2000 | 0x4000 = 0x6041, stored as 24641.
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

// The reverse of HotKeyCode. Modifier bits without a known key give an empty sequence: 0x2000
// alone has a low byte of 0.
QKeySequence HotKeySequence(std::uint16_t code) {
  const std::optional<Qt::Key> key = QtKeyOf(code & 0xFF);
  if (!key) return QKeySequence();
  Qt::KeyboardModifiers mods;
  if (code & kHotKeyShift) mods |= Qt::ShiftModifier;
  if (code & kHotKeyCtrl) mods |= Qt::ControlModifier;
  if (code & kHotKeyAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, *key));
}

}  // namespace

TAutoIni::TAutoIni(QObject* owner, AutoIniHost& host, FileSystem& fs)
    : QObject(owner), host_(host), fs_(fs) {}

// Works everything out afresh on each call, so changed settings and folder rights take effect. The
// section is the exception: once filled from the executable's name it is no longer empty and
// stays.
void TAutoIni::ResolveStorage() {
  const std::string exe = host_.ExecutablePath();
  const std::string exe_folder = FolderOf(exe);
  const std::string exe_name = FileNameOf(exe);
  if (section_.empty()) section_ = Utf8ToCp932(exe_name);

  std::string path;
  if (ini_file_name_.empty()) {
    // Only the last extension is replaced: "tidra.exe" and "tidra" both lead to "tidra.ini".
    const std::size_t dot = exe_name.rfind('.');
    path = exe_folder + (dot == std::string::npos ? exe_name : exe_name.substr(0, dot)) + ".ini";
  } else {
    path = exe_folder + ini_file_name_;
  }

  ini_path_is_fallback_ = false;
  // This choice comes first and skips the test for a writable folder. It leaves a bare name, for
  // which Run hands the Windows directory to the store.
  if (make_ini_win_dir_) {
    path = FileNameOf(path);
  } else if (!host_.CanWriteFolder(FolderOf(path))) {
    // The two parts are joined without a separator, so the host's folder has to end in a slash. A
    // subfolder in ini_file_name_ is dropped here: "conf/a.ini" becomes "a.ini".
    path = host_.UserConfigFolder() + FileNameOf(path);
    ini_path_is_fallback_ = true;
  }
  ini_path_ = std::move(path);
}

void TAutoIni::SaveSettings() { Run(Direction::kSave); }

void TAutoIni::LoadSettings() { Run(Direction::kLoad); }

void TAutoIni::Run(Direction direction) {
  ResolveStorage();
  try {
    // The user's settings folder may not exist yet; a failure here shows as the store's error
    // on the first write.
    if (direction == Direction::kSave && ini_path_is_fallback_) host_.MakeFolder(FolderOf(ini_path_));
    const bool bare_name = FolderOf(ini_path_).empty();
    TIniFile store(fs_, ini_path_, bare_name ? host_.WindowsDirectory() : std::string());
    store_ = &store;
    // Declared after the store and so destroyed before it: store_ is null again before the store
    // goes away, whether the block ends normally or by an exception.
    struct ClearStore {
      TIniFile*& store;
      ~ClearStore() { store = nullptr; }
    } clear_store{store_};

    auto* owner = qobject_cast<QWidget*>(parent());
    // The position needs a top-level window, while the controls need just a widget as parent,
    // hence the separate checks.
    if (check_win_state_) {
      if (owner == nullptr || !owner->isWindow()) throw EInvalidCast(kInvalidCast);
      if (direction == Direction::kSave) {
        SavePosition(*owner);
      } else {
        LoadPosition(*owner);
      }
    }
    if (owner == nullptr) throw EInvalidCast(kInvalidCast);
    WalkControls(*owner, direction);
  } catch (...) {
    // The store is already destroyed when the message appears. A failed load does not undo the
    // values it has set so far.
    host_.ShowMessage(direction == Direction::kSave ? kSaveFailed : kLoadFailed);
    throw;
  }
}

void TAutoIni::SavePosition(QWidget& form) {
  // The form's name is the prefix of its keys: a form named TidraMain uses TidraMainTop and
  // TidraMainLeft, so renaming it loses touch with saved positions.
  const std::string name = ToCp932(form.objectName());
  store_->WriteNumber(section_, name + "Top", form.y());
  store_->WriteNumber(section_, name + "Left", form.x());
  if (check_win_size_) {
    store_->WriteNumber(section_, name + "height", form.height());
    store_->WriteNumber(section_, name + "width", form.width());
  }
}

void TAutoIni::LoadPosition(QWidget& form) {
  const std::string name = ToCp932(form.objectName());
  // Without saved values the window goes to 0, 0, whereas the size below falls back to the current
  // one.
  const std::int32_t top = store_->ReadNumber(section_, name + "Top", 0);
  form.move(form.x(), top);
  const std::int32_t left = store_->ReadNumber(section_, name + "Left", 0);
  form.move(left, top);
  if (check_win_size_) {
    const std::int32_t height = store_->ReadNumber(section_, name + "height", form.height());
    form.resize(form.width(), height);
    const std::int32_t width = store_->ReadNumber(section_, name + "width", form.width());
    form.resize(width, height);
  }
}

void TAutoIni::WalkControls(QWidget& container, Direction direction) {
  // A copy: the count is taken once, whatever loading a value does to the tree.
  const QObjectList children = container.children();
  for (QObject* child : children) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Windows parented to the form (dialogs) are not its controls.
    if (widget == nullptr || widget->isWindow()) continue;
    // A true result also keeps the walk out of the widget, so the buttons of a selected radio
    // group are not stored a second time one by one.
    if (HandleControl(*widget, direction)) continue;
    if (!widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
      WalkControls(*widget, direction);
    }
  }
}

bool TAutoIni::HandleControl(QWidget& widget, Direction direction) {
  const std::optional<TCheckControl> kind = KindOf(widget);
  // False lets WalkControls look inside. With ccRadioGroup deselected, the buttons of a group box
  // are reached and handled singly, provided ccRadioButton is selected.
  if (!kind || !check_controls_.Contains(*kind)) return false;
  // A widget with the wrong tag counts as handled, so nothing inside it is visited either.
  // Containers of no kind have returned above, so their tag plays no part.
  if (check_tag_ && TagOf(widget) != enable_tag_) return true;

  TIniFile& store = *store_;
  // Names have to be unique within the form: widgets sharing an objectName share a key, and on
  // saving the later one overwrites the earlier.
  const std::string key = ToCp932(widget.objectName());
  const bool save = direction == Direction::kSave;
  switch (*kind) {
    case TCheckControl::ccEdit: {
      // The casts in this switch rest on KindOf, which has already matched the class with
      // qobject_cast.
      auto& edit = static_cast<QLineEdit&>(widget);
      const std::string text = ToCp932(edit.text());
      if (save) {
        store.WriteText(section_, key, text);
      } else if (std::string value = store.ReadText(section_, key, text); value != text) {
        // Reached only when the cp932 forms differ. Setting an equal text would still turn
        // characters cp932 cannot hold into '?' in the widget and move the cursor.
        edit.setText(FromCp932(value));
      }
      break;
    }
    case TCheckControl::ccCheckBox: {
      auto& box = static_cast<QCheckBox&>(widget);
      const bool checked = box.checkState() == Qt::Checked;
      if (save) {
        store.WriteFlag(section_, key, checked);
      } else {
        // Set without a comparison, so a partially checked box always leaves a load as either
        // checked or unchecked.
        box.setCheckState(store.ReadFlag(section_, key, checked) ? Qt::Checked : Qt::Unchecked);
      }
      break;
    }
    case TCheckControl::ccRadioButton: {
      auto& button = static_cast<QRadioButton&>(widget);
      if (save) {
        store.WriteFlag(section_, key, button.isChecked());
      } else {
        SetRadioChecked(button, store.ReadFlag(section_, key, button.isChecked()));
      }
      break;
    }
    case TCheckControl::ccRadioGroup: {
      const std::vector<QRadioButton*> buttons = RadioButtonsOf(widget);
      const int index = CheckedIndex(buttons);
      if (save) {
        store.WriteNumber(section_, key, index);
      } else {
        const std::int32_t wanted = store.ReadNumber(section_, key, index);
        if (wanted != index) {
          // Out of range selects nothing, as -1 does.
          for (std::size_t i = 0; i < buttons.size(); ++i) {
            // Clearing comes before checking. With three buttons, the first checked and 2 stored,
            // button 0 is cleared, 1 is clear already, and 2 is then checked; a stored 7 clears
            // all three and checks none.
            if (static_cast<std::int32_t>(i) != wanted) SetRadioChecked(*buttons[i], false);
          }
          if (wanted >= 0 && static_cast<std::size_t>(wanted) < buttons.size()) {
            SetRadioChecked(*buttons[static_cast<std::size_t>(wanted)], true);
          }
        }
      }
      break;
    }
    case TCheckControl::ccListBox: {
      auto& list = static_cast<QListWidget&>(widget);
      if (save) {
        store.WriteNumber(section_, key, list.currentRow());
      } else {
        // The row number is stored, not the item's text, so the list has to be filled, in the same
        // order, before loading.
        list.setCurrentRow(store.ReadNumber(section_, key, list.currentRow()));
      }
      break;
    }
    case TCheckControl::ccComboBox: {
      auto& combo = static_cast<QComboBox&>(widget);
      if (save) {
        store.WriteNumber(section_, key, combo.currentIndex());
      } else {
        // As with the list box, the items must be in place before loading for the index to find
        // its entry.
        combo.setCurrentIndex(store.ReadNumber(section_, key, combo.currentIndex()));
      }
      break;
    }
    case TCheckControl::ccColor: {
      auto& shape = static_cast<TShape&>(widget);
      if (save) {
        store.WriteNumber(section_, key, shape.BrushColor());
      } else {
        shape.SetBrushColor(store.ReadNumber(section_, key, shape.BrushColor()));
      }
      break;
    }
    case TCheckControl::ccHotKey: {
      auto& edit = static_cast<QKeySequenceEdit&>(widget);
      const std::int32_t code = HotKeyCode(edit.keySequence());
      if (save) {
        store.WriteNumber(section_, key, code);
      } else {
        // Cutting to 16 bits also accepts a code written as a negative 16-bit number: -32703
        // becomes 32833 = 0x8041, which is Alt+A.
        const auto wanted = static_cast<std::uint16_t>(store.ReadNumber(section_, key, code));
        // An equal code leaves the widget alone, which preserves the further keys of a longer
        // sequence that the code cannot express.
        if (wanted != code) edit.setKeySequence(HotKeySequence(wanted));
      }
      break;
    }
  }
  return true;
}

}  // namespace tidra
