#pragma once
// TAutoIni: keeps a form's position (and size) and the values of its input controls in one section
// of an INI file. It never acts by itself: the form calls SaveSettings and LoadSettings. It finds
// the controls by walking the form's widget tree and keys every value by the widget's objectName,
// so a form gains persistence by owning one instance (as its QObject child) and naming its widgets.
//
// The kinds of control and the Qt widgets that play them (the first kind that fits is taken):
//   ccEdit         QLineEdit and its subclasses (so the spin edit): its text
//   ccCheckBox     QCheckBox: checked (the partial state counts as unchecked)
//   ccRadioButton  QRadioButton: checked; loading true unchecks its auto-exclusive siblings
//   ccRadioGroup   QGroupBox with at least one QRadioButton child: the index of the checked one
//                  among its radio button children, -1 for none. A group box without radio
//                  buttons is a plain container.
//   ccListBox      QListWidget: its current row, -1 for none
//   ccComboBox     QComboBox: its current index, -1 for none
//   ccColor        TShape (ui/qt/shape.h): its brush colour
//   ccHotKey       QKeySequenceEdit: the first key of the sequence as a Windows hot-key code
//                  (virtual-key code in the low byte, 8192 Shift, 16384 Ctrl, 32768 Alt); letters,
//                  digits, F1-F24, the editing and arrow keys, Space, Tab, Return, Escape and
//                  Backspace are known, any other key is stored as 0 (none)
// A widget's tag is its dynamic property "Tag" (int; 0 when absent).
//
// Children are visited in QObject::children() order, which is creation order unless raise() or
// stackUnder() moved a widget; Qt has no split into windowless and windowed children. Non-widget
// children (layouts, this component) are passed over. A widget of a kind is never entered; a widget
// of no kind that has widget children is entered at once, depth first.
//
// The window position is the form's frame position (pos()/move()); the size is its client size
// (width()/height()/resize()), so a saved size comes back as it was.
//
// Texts: Section, key names (objectName) and values are cp932 in the file; widget texts are
// converted at the widget. Paths (the executable's, AIniFileName, IniPath) are host paths, UTF-8.
//
// Where the file lives: beside the executable (or as AIniFileName says). When that folder cannot
// be written by the current user, as for an installed copy, the file of the same name lives in the
// host's user settings folder instead ($XDG_CONFIG_HOME/tidra/), which SaveSettings creates.

#include <QObject>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/text/exception.h"

class QWidget;

namespace tidra {

class AutoIniHost;
class FileSystem;
class TIniFile;

enum class TCheckControl : std::uint8_t {
  ccEdit,
  ccCheckBox,
  ccRadioButton,
  ccRadioGroup,
  ccListBox,
  ccComboBox,
  ccColor,
  ccHotKey,
};

// A set of control kinds as an 8-bit mask: bit n stands for the kind of ordinal n.
class TCheckControls {
 public:
  constexpr TCheckControls() = default;
  constexpr explicit TCheckControls(std::uint8_t mask) : mask_(mask) {}
  constexpr TCheckControls(std::initializer_list<TCheckControl> kinds) {
    for (TCheckControl k : kinds) mask_ = static_cast<std::uint8_t>(mask_ | Bit(k));
  }
  static constexpr TCheckControls All() { return TCheckControls(std::uint8_t{0xFF}); }

  constexpr std::uint8_t Mask() const { return mask_; }
  constexpr bool Contains(TCheckControl k) const { return (mask_ & Bit(k)) != 0; }
  constexpr TCheckControls Without(TCheckControl k) const {
    return TCheckControls(static_cast<std::uint8_t>(mask_ & ~Bit(k)));
  }
  constexpr bool operator==(const TCheckControls&) const = default;

 private:
  static constexpr std::uint8_t Bit(TCheckControl k) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(k));
  }
  std::uint8_t mask_ = 0;
};

class TAutoIni : public QObject {
  Q_OBJECT

 public:
  // owner: the form, which owns the component as its QObject child. host and fs outlive it.
  TAutoIni(QObject* owner, AutoIniHost& host, FileSystem& fs);

  // Settings.
  const std::string& Section() const { return section_; }  // cp932; empty: the executable's name
  void SetSection(std::string section) { section_ = std::move(section); }
  const std::string& AIniFileName() const { return ini_file_name_; }
  void SetAIniFileName(std::string name) { ini_file_name_ = std::move(name); }
  TCheckControls CheckControls() const { return check_controls_; }
  void SetCheckControls(TCheckControls kinds) { check_controls_ = kinds; }
  bool CheckWinState() const { return check_win_state_; }
  void SetCheckWinState(bool on) { check_win_state_ = on; }
  bool CheckWinSize() const { return check_win_size_; }
  void SetCheckWinSize(bool on) { check_win_size_ = on; }
  bool CheckTag() const { return check_tag_; }
  void SetCheckTag(bool on) { check_tag_ = on; }
  std::int32_t EnableTag() const { return enable_tag_; }
  void SetEnableTag(std::int32_t tag) { enable_tag_ = tag; }
  bool MakeIniWinDir() const { return make_ini_win_dir_; }
  void SetMakeIniWinDir(bool on) { make_ini_win_dir_ = on; }

  // Writes the position (and size) as set and every selected control's value. On failure shows
  // "Can not save to IniFile" and raises the error again; what was written stays written.
  void SaveSettings();
  // Reads them back into the form; "Can not load from IniFile" likewise. Never creates the file.
  void LoadSettings();

  // Fills Section when empty and works out IniPath. Called by both operations.
  void ResolveStorage();
  // The INI file's path as the last ResolveStorage worked it out (a bare name: the Windows
  // directory's file).
  const std::string& IniPath() const { return ini_path_; }

 private:
  enum class Direction { kSave, kLoad };

  void Run(Direction direction);
  void SavePosition(QWidget& form);
  void LoadPosition(QWidget& form);
  void WalkControls(QWidget& container, Direction direction);
  // True when the widget is of a selected kind (and so is never entered).
  bool HandleControl(QWidget& widget, Direction direction);

  AutoIniHost& host_;
  FileSystem& fs_;

  std::string section_;
  std::string ini_file_name_;
  TCheckControls check_controls_ = TCheckControls::All();
  bool check_win_state_ = false;
  bool check_win_size_ = false;
  bool check_tag_ = false;
  std::int32_t enable_tag_ = 0;
  bool make_ini_win_dir_ = false;

  std::string ini_path_;
  bool ini_path_is_fallback_ = false;
  TIniFile* store_ = nullptr;  // the open store, during one SaveSettings or LoadSettings
};

}  // namespace tidra
