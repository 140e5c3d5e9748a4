#pragma once
// TAutoIni: keeps a form's position (and size) and the values of its input controls in one section
// of an INI file. It never acts by itself: the form calls SaveSettings and LoadSettings. It finds
// the controls by walking its owner's tree of controls (ControlWalker, form_controls.h, which the
// toolkit's front-end implements) and keys every value by the control's Name, so a form gains
// persistence by holding one instance and naming its controls.
//
// The kinds of control, in the order they are tried (ui/qt/qt_auto_ini.h says which Qt widgets
// play them): ccEdit (its text), ccCheckBox (checked), ccRadioButton (checked), ccRadioGroup (the
// index of the checked button), ccListBox and ccComboBox (the selected index), ccColor (a shape's
// brush colour), ccHotKey (the shortcut as a Windows hot-key code). A control of a selected kind
// is never entered; a windowed control of no selected kind is entered at once, depth first. With
// CheckTag, only the controls whose tag is EnableTag are stored; containers are entered whatever
// their tag.
//
// Texts: Section, key names (Name) and values are cp932 in the file. Paths (the executable's,
// AIniFileName, IniPath) are host paths, UTF-8.
//
// Where the file lives: beside the executable (or as AIniFileName says). When that folder cannot
// be written by the current user, as for an installed copy, the file of the same name lives in the
// user's settings folder instead (AutoIniHost::UserConfigFolder), which SaveSettings creates.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/settings/form_controls.h"
#include "core/text/exception.h"

namespace tidra {

class AutoIniHost;
class FileSystem;
class TIniFile;

// The kinds of control TAutoIni stores; ordinal n is bit n of TCheckControls.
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

class TAutoIni {
 public:
  // owner: the form and its controls. owner, host and fs outlive the component.
  TAutoIni(ControlWalker& owner, AutoIniHost& host, FileSystem& fs);
  virtual ~TAutoIni() = default;
  TAutoIni(const TAutoIni&) = delete;
  TAutoIni& operator=(const TAutoIni&) = delete;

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
  // "Can not save to IniFile" and raises the error again; what was written stays written. An
  // owner that is missing, or no form while CheckWinState is set, is EInvalidCast.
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
  void SavePosition(FormWindow& form);
  void LoadPosition(FormWindow& form);
  void WalkControls(FormControl& container, Direction direction);
  // True when the control is of a selected kind (and so is never entered).
  bool HandleControl(FormControl& control, Direction direction);

  ControlWalker& owner_;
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
