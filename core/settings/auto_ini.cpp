/*
 * Moves values between a form and one section of an INI file, in either direction. SaveSettings
 * and LoadSettings share Run, which settles the section and path, opens the store, handles the
 * form's position if asked, and then walks the control tree. Each selected control is passed to a
 * save or load function picked from a table by its kind. The position and control methods reach
 * the file through store_, which is set only while Run has the store open, so they must be called
 * from there.
 */
#include "core/settings/auto_ini.h"

#include <array>
#include <optional>

#include "core/platform/auto_ini_host.h"
#include "core/settings/ini_file.h"
#include "core/text/cp932.h"

namespace tidra {
namespace {

constexpr char kSaveFailed[] = "Can not save to IniFile";
constexpr char kLoadFailed[] = "Can not load from IniFile";
constexpr char kInvalidCast[] = "Invalid class typecast";

// Keeps the slash, so folder plus file name gives the path again: "/opt/app/x.ini" gives
// "/opt/app/". A bare name gives an empty folder, which Run takes as the mark of a file in the
// Windows directory.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// How a kind's value travels: written from the control, read into it with the control's value
// as the default.
struct KindRule {
  void (*save)(TIniFile& store, const std::string& section, const std::string& key, FormControl& c);
  void (*load)(TIniFile& store, const std::string& section, const std::string& key, FormControl& c);
};

void SaveText(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  store.WriteText(section, key, c.Text());
}
void LoadText(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  // The current text doubles as the default, so a missing key compares equal and the control is
  // not touched.
  const std::string text = c.Text();
  if (std::string value = store.ReadText(section, key, text); value != text) c.SetText(value);
}
void SaveChecked(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  store.WriteFlag(section, key, c.Checked());
}
void LoadChecked(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  c.SetChecked(store.ReadFlag(section, key, c.Checked()));
}
void SaveIndex(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  store.WriteNumber(section, key, c.ItemIndex());
}
void LoadIndex(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  c.SetItemIndex(store.ReadNumber(section, key, c.ItemIndex()));
}
// A radio group is told only of a change: setting its own index again would clear a second
// checked button.
void LoadGroupIndex(TIniFile& store, const std::string& section, const std::string& key,
                    FormControl& c) {
  const std::int32_t index = c.ItemIndex();
  if (const std::int32_t wanted = store.ReadNumber(section, key, index); wanted != index) {
    c.SetItemIndex(wanted);
  }
}
void SaveColor(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  store.WriteNumber(section, key, c.Color());
}
void LoadColor(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  c.SetColor(store.ReadNumber(section, key, c.Color()));
}
void SaveHotKey(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  store.WriteNumber(section, key, c.HotKey());
}
// The control takes the low 16 bits of what is read.
void LoadHotKey(TIniFile& store, const std::string& section, const std::string& key, FormControl& c) {
  const std::uint16_t code = c.HotKey();
  // Narrowed before the comparison: a stored 65601 (0x10041) becomes 65 (0x41) and counts as no
  // change when the control already holds 65.
  const auto wanted = static_cast<std::uint16_t>(store.ReadNumber(section, key, code));
  if (wanted != code) c.SetHotKey(wanted);
}

// By kind, in ordinal order.
constexpr std::array<KindRule, 8> kKindRules = {{
    {SaveText, LoadText},         // ccEdit
    {SaveChecked, LoadChecked},   // ccCheckBox
    {SaveChecked, LoadChecked},   // ccRadioButton
    {SaveIndex, LoadGroupIndex},  // ccRadioGroup
    {SaveIndex, LoadIndex},       // ccListBox
    {SaveIndex, LoadIndex},       // ccComboBox
    {SaveColor, LoadColor},       // ccColor
    {SaveHotKey, LoadHotKey},     // ccHotKey
}};

}  // namespace

TAutoIni::TAutoIni(ControlWalker& owner, AutoIniHost& host, FileSystem& fs)
    : owner_(owner), host_(host), fs_(fs) {}

void TAutoIni::ResolveStorage() {
  const std::string exe = host_.ExecutablePath();
  const std::string exe_folder = FolderOf(exe);
  const std::string exe_name = FileNameOf(exe);
  // Filled once and then kept: later calls find it non-empty. The path is UTF-8 but the section is
  // cp932, hence the conversion.
  if (section_.empty()) section_ = Utf8ToCp932(exe_name);

  std::string path;
  if (ini_file_name_.empty()) {
    // Only the last dot starts the extension: "tool.v2.exe" gives "tool.v2.ini", and a name
    // without a dot just gains ".ini".
    const std::size_t dot = exe_name.rfind('.');
    path = exe_folder + (dot == std::string::npos ? exe_name : exe_name.substr(0, dot)) + ".ini";
  } else {
    path = exe_folder + ini_file_name_;
  }

  // Worked out afresh on each call; a leftover true would make Run create a folder for a file that
  // no longer lives there.
  ini_path_is_fallback_ = false;
  if (make_ini_win_dir_) {
    // Dropping the folder is what tells Run to hand the Windows directory to the store. The write
    // check is skipped in this case.
    path = FileNameOf(path);
  } else if (!host_.CanWriteFolder(FolderOf(path))) {
    // Only the file name moves over, so a subfolder given in the INI file name is not carried into
    // the settings folder.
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
    // Declared after the store, so it is destroyed first: store_ is null again before the store
    // goes, on a normal exit and on an exception alike.
    struct ClearStore {
      TIniFile*& store;
      ~ClearStore() { store = nullptr; }
    } clear_store{store_};

    if (check_win_state_) {
      FormWindow* form = owner_.Form();
      // Raised before the first value is written or applied.
      if (form == nullptr) throw EInvalidCast(kInvalidCast);
      if (direction == Direction::kSave) {
        SavePosition(*form);
      } else {
        LoadPosition(*form);
      }
    }
    // Asked for after the position is done, so when the owner is missing the position has already
    // been written or applied.
    const std::unique_ptr<FormControl> owner = owner_.Owner();
    if (owner == nullptr) throw EInvalidCast(kInvalidCast);
    WalkControls(*owner, direction);
  } catch (...) {
    // By now the try block has unwound, so the store is closed and store_ is null while the
    // message is up. The bare throw then passes on the same exception.
    host_.ShowMessage(direction == Direction::kSave ? kSaveFailed : kLoadFailed);
    throw;
  }
}

void TAutoIni::SavePosition(FormWindow& form) {
  // The form's name prefixes the keys: a form named "Main" uses "MainTop", "MainLeft",
  // "Mainheight" and "Mainwidth", next to the controls' keys in the same section.
  const std::string name = form.Name();
  store_->WriteNumber(section_, name + "Top", form.Top());
  store_->WriteNumber(section_, name + "Left", form.Left());
  if (check_win_size_) {
    store_->WriteNumber(section_, name + "height", form.Height());
    store_->WriteNumber(section_, name + "width", form.Width());
  }
}

void TAutoIni::LoadPosition(FormWindow& form) {
  const std::string name = form.Name();
  // A missing position reads as 0, while a missing size further down leaves the form's current
  // one.
  form.SetTop(store_->ReadNumber(section_, name + "Top", 0));
  form.SetLeft(store_->ReadNumber(section_, name + "Left", 0));
  if (check_win_size_) {
    form.SetHeight(store_->ReadNumber(section_, name + "height", form.Height()));
    form.SetWidth(store_->ReadNumber(section_, name + "width", form.Width()));
  }
}

void TAutoIni::WalkControls(FormControl& container, Direction direction) {
  // The vector from Controls() owns the control objects and lives until the loop ends, so each
  // stays valid during the recursion into it.
  for (const std::unique_ptr<FormControl>& control : container.Controls()) {
    if (!HandleControl(*control, direction) && control->IsWindowed()) {
      WalkControls(*control, direction);
    }
  }
}

// The result steers the walk, not success: false lets WalkControls enter the control, true stops
// it there. Failures travel as exceptions.
bool TAutoIni::HandleControl(FormControl& control, Direction direction) {
  const std::optional<TCheckControl> kind = control.Kind();
  if (!kind || !check_controls_.Contains(*kind)) return false;
  // A selected kind with another tag still returns true: it is skipped and its children are not
  // visited.
  if (check_tag_ && control.Tag() != enable_tag_) return true;
  // The ordinal is the table index, so the rows must stay in the order of TCheckControl. A new
  // kind needs a row here, and a ninth would not fit the 8-bit mask.
  const KindRule& rule = kKindRules[static_cast<std::size_t>(*kind)];
  (direction == Direction::kSave ? rule.save : rule.load)(*store_, section_, control.Name(), control);
  return true;
}

}  // namespace tidra
