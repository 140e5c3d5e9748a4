/*
 * Exercises QtAutoIni, which saves a window's position, size and control values to an INI file and
 * loads them back. A fake host supplies the executable's path and whether its folder is writable,
 * and records messages and created folders; a memory file system lets the tests compare the exact
 * bytes. The main window tests share one fixed set of controls, while AutoIniWalk starts from a
 * bare form and adds what each case needs. Creation order matters throughout, because the controls
 * are stored in that order. The failure tests check which error reaches the caller and whether a
 * message is shown first.
 */
#include "ui/qt/qt_auto_ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <climits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/platform/auto_ini_host.h"
#include "core/settings/ini_file.h"
#include "core/text/cp932.h"
#include "testing/fake_auto_ini_host.h"
#include "testing/faulty_file_system.h"
#include "tests/ui/qt/qt_application.h"
#include "ui/qt/shape.h"
#include "ui/qt/sp_edit.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kExe = "/opt/tidra/tidra.exe";
// Where the file lands with the fake host's default answers: in the executable's folder, under its
// name with the extension ini.
const std::string kIni = "/opt/tidra/tidra.ini";
// This and kConfig must match what the fake host answers. Both end in a slash because file names
// are appended directly.
const std::string kWinDir = "/prefix/drive_c/windows/";
const std::string kConfig = "/home/user/.config/tidra/";

using FakeHost = FakeAutoIniHost;

// The parent owns the new widget and deletes it. The object name matters beyond lookups: it
// becomes the control's key in the INI file.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}

// The main window's controls in their creation order, and its AutoSave component.
struct MainWindow {
  explicit MainWindow(AutoIniHost& host, FileSystem& fs) {
    form = std::make_unique<QWidget>();
    form->setObjectName("TidraMain");
    QWidget* f = form.get();
    // The labels and buttons are of no kind that is stored. They are here so that the expected
    // files show they are passed over.
    Make<QLabel>(f, "Label1")->setText("x");
    Make<QLabel>(f, "Label2")->setText("x");
    Make<QPushButton>(f, "cbCancel");
    Make<QPushButton>(f, "cbGO");
    for (const char* name : {"UserSoftware", "MachineSoftware", "MSDOS", "OldApplication",
                             "Win16BadApplication", "Win32BadApplication", "TimeZone"}) {
      boxes.push_back(Make<QCheckBox>(f, name));
    }
    // Created between TimeZone and CountryList on purpose: the order of these calls is the order
    // of the keys in kFirstSave.
    my_time_zone = Make<QLineEdit>(f, "MyTimeZone");
    boxes.push_back(Make<QCheckBox>(f, "CountryList"));
    my_country = Make<TSpEdit>(f, "MyCountry");
    my_country->SetMinValue(0);
    my_country->SetMaxValue(9999);
    my_country->SetMaxLength(4);
    for (const char* name : {"InfoTips", "CursorData", "UseOpt"}) {
      boxes.push_back(Make<QCheckBox>(f, name));
    }
    // The form is both parent and owner: it deletes the component, and its controls and position
    // are what gets stored.
    auto_save = new QtAutoIni(f, host, fs);
    auto_save->setObjectName("AutoSave");
    auto_save->SetSection("Tidra");
    // 239 is 255 - 16, all eight kinds except ccListBox.
    auto_save->SetCheckControls(TCheckControls(239));
    auto_save->SetCheckWinState(true);

    boxes[0]->setChecked(true);
    boxes[1]->setChecked(true);
    my_time_zone->setText("Tokyo");
    my_country->setText("81");
    // x comes first here, so this is Left 192 and Top 107; the file has Top before Left.
    form->move(192, 107);
  }

  // Gives null for a name that no check box has, so callers must use a name from the constructor.
  QCheckBox* Box(const char* name) { return form->findChild<QCheckBox*>(name); }
  std::vector<bool> BoxStates() const {
    std::vector<bool> states;
    for (QCheckBox* box : boxes) states.push_back(box->isChecked());
    return states;
  }

  std::unique_ptr<QWidget> form;
  std::vector<QCheckBox*> boxes;  // the eleven, in creation order
  QLineEdit* my_time_zone = nullptr;
  TSpEdit* my_country = nullptr;
  QtAutoIni* auto_save = nullptr;
};

class AutoIniMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(host, fs);
  }
  // operator[] adds an empty file when there is none. A test that wants to see that no file was
  // made must look at fs.files and not call this first.
  std::string& File() { return fs.files[kIni]; }

  FakeHost host;
  MemoryFileSystem fs;
  // Declared last, so the window and its component are destroyed before the host and file system
  // they were given.
  std::unique_ptr<MainWindow> window;
};

constexpr char kFirstSave[] =
    "[Tidra]\r\n"
    "TidraMainTop=107\r\n"
    "TidraMainLeft=192\r\n"
    "UserSoftware=1\r\n"
    "MachineSoftware=1\r\n"
    "MSDOS=0\r\n"
    "OldApplication=0\r\n"
    "Win16BadApplication=0\r\n"
    "Win32BadApplication=0\r\n"
    "TimeZone=0\r\n"
    "MyTimeZone=Tokyo\r\n"
    "CountryList=0\r\n"
    "MyCountry=81\r\n"
    "InfoTips=0\r\n"
    "CursorData=0\r\n"
    "UseOpt=0\r\n";

// Without a file the two kinds of setting part ways: a missing position counts as 0, which moves
// the form from (192, 107) to (0, 0), while a control without an entry keeps its value.
TEST_F(AutoIniMainWindow, FirstStartMovesToTheCornerChangesNoControlAndMakesNoFile) {
  const std::vector<bool> before = window->BoxStates();
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->form->pos(), QPoint(0, 0));
  EXPECT_EQ(window->BoxStates(), before);
  EXPECT_EQ(window->my_time_zone->text(), "Tokyo");
  EXPECT_EQ(window->my_country->text(), "81");
  EXPECT_TRUE(fs.files.empty());
  EXPECT_TRUE(host.made_folders.empty());
  EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(AutoIniMainWindow, FirstSaveWritesTheFifteenKeysInOrder) {
  window->auto_save->SaveSettings();
  // Counted before File() is called, since that call could add the entry itself.
  EXPECT_EQ(fs.files.size(), 1u);
  EXPECT_EQ(File(), kFirstSave);
}

// Keys already present are rewritten on their own lines, in the file's order and not the window's.
// The missing ones are added in creation order at the end of the section, before the blank line
// that sets off [Last].
TEST_F(AutoIniMainWindow, LaterSaveReplacesValuesInPlaceAndKeepsForeignLines) {
  // A file edited by hand: a comment, another section, LF and CR LF ends, cp932 text.
  File() =
      "; \x90\xdd\x92\xe8\r\n"
      "[Other]\nKey=v\n"
      "[Tidra]\r\n"
      "TidraMainTop=1\r\n"
      "TidraMainLeft=2\r\n"
      "MyTimeZone=Tokyo\r\n"
      "; kept\r\n"
      "UseOpt=0\r\n"
      "\r\n"
      "[Last]\r\nX=1";
  window->form->move(10, 20);
  window->Box("UseOpt")->setChecked(true);
  // The control holds Unicode and the file CP932: these six UTF-8 bytes must turn up as the four
  // bytes 93 8C 8B 9E.
  window->my_time_zone->setText("\xe6\x9d\xb1\xe4\xba\xac");  // 東京
  window->auto_save->SaveSettings();
  EXPECT_EQ(File(),
            "; \x90\xdd\x92\xe8\r\n"
            "[Other]\nKey=v\n"
            "[Tidra]\r\n"
            "TidraMainTop=20\r\n"
            "TidraMainLeft=10\r\n"
            "MyTimeZone=\x93\x8c\x8b\x9e\r\n"
            "; kept\r\n"
            "UseOpt=1\r\n"
            "UserSoftware=1\r\n"
            "MachineSoftware=1\r\n"
            "MSDOS=0\r\n"
            "OldApplication=0\r\n"
            "Win16BadApplication=0\r\n"
            "Win32BadApplication=0\r\n"
            "TimeZone=0\r\n"
            "CountryList=0\r\n"
            "MyCountry=81\r\n"
            "InfoTips=0\r\n"
            "CursorData=0\r\n"
            "\r\n"
            "[Last]\r\nX=1");

  // Saved once more unchanged, the file stays byte for byte the same.
  const std::string saved = File();
  // A second save now finds all fifteen keys, so it must neither add lines nor touch line ends.
  window->auto_save->SaveSettings();
  EXPECT_EQ(File(), saved);
}

TEST_F(AutoIniMainWindow, SaveThenLoadBringsEverythingBack) {
  window->form->move(300, 200);
  window->Box("MSDOS")->setChecked(true);
  // Both boxes are moved away from the constructor's state. The fresh window below starts with
  // UserSoftware checked and MSDOS clear, so only a real load can make the states equal.
  window->Box("UserSoftware")->setChecked(false);
  window->my_time_zone->setText("Paris");
  window->my_country->setText("33");
  window->auto_save->SaveSettings();
  const std::vector<bool> saved = window->BoxStates();

  // A second window on the same file system stands for the next start of the program.
  MainWindow fresh(host, fs);
  fresh.auto_save->LoadSettings();
  EXPECT_EQ(fresh.form->pos(), QPoint(300, 200));
  EXPECT_EQ(fresh.BoxStates(), saved);
  EXPECT_EQ(fresh.my_time_zone->text(), "Paris");
  EXPECT_EQ(fresh.my_country->text(), "33");
}

// One entry and the state of the box before loading. An absent key and an empty value are
// different inputs, which is why entry is optional.
struct CheckBoxCase {
  const char* name;
  std::optional<std::string> entry;  // nullopt: no key
  bool from_checked;
  bool expected;
};
// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const CheckBoxCase& c, std::ostream* os) { *os << c.name; }

class AutoIniCheckBox : public AutoIniMainWindow,
                        public ::testing::WithParamInterface<CheckBoxCase> {};

// A number checks the box unless it is zero, so 2 checks it and 0x0 clears it. Text that is no
// number leaves the box alone, and "yes" and the empty entry are run from both states because one
// start could not tell leaving from setting.
TEST_P(AutoIniCheckBox, EntryReadsAsAnIntegerFlag) {
  const CheckBoxCase& c = GetParam();
  File() = "[Tidra]\r\n" + (c.entry ? "MSDOS=" + *c.entry + "\r\n" : std::string());
  window->Box("MSDOS")->setChecked(c.from_checked);
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->Box("MSDOS")->isChecked(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoIniCheckBox,
    ::testing::Values(CheckBoxCase{"TwoChecks", "2", false, true},
                      CheckBoxCase{"HexZeroClears", "0x0", true, false},
                      CheckBoxCase{"YesLeavesChecked", "yes", true, true},
                      CheckBoxCase{"YesLeavesClear", "yes", false, false},
                      CheckBoxCase{"EmptyLeavesChecked", "", true, true},
                      CheckBoxCase{"EmptyLeavesClear", "", false, false},
                      CheckBoxCase{"MissingLeavesChecked", std::nullopt, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// For a text field an empty entry is a value and is taken over, unlike for a check box, where it
// counts as no number. Only a missing key leaves the text.
TEST_F(AutoIniMainWindow, EmptyTimeZoneEntryEmptiesTheFieldAndAMissingOneLeavesIt) {
  File() = "[Tidra]\r\nMyTimeZone=\r\n";
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->my_time_zone->text(), "");

  window->my_time_zone->setText("Tokyo");
  File() = "[Tidra]\r\n";
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->my_time_zone->text(), "Tokyo");
}

// The field is set up for 0 to 9999 and four characters, yet loading neither clamps nor cuts:
// "12345", "-1" and "abc" all arrive as written.
TEST_F(AutoIniMainWindow, CountryTextGoesIntoTheFieldUnchanged) {
  for (const char* text : {"abc", "12345", "-1", ""}) {
    File() = std::string("[Tidra]\r\nMyCountry=") + text + "\r\n";
    // Put back in each round, so that a load that did nothing would leave 81 and fail.
    window->my_country->setText("81");
    window->auto_save->LoadSettings();
    EXPECT_EQ(window->my_country->text().toStdString(), text);
  }
}

struct PositionCase {
  const char* name;
  std::string top;
  int expected_top;
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class AutoIniPosition : public AutoIniMainWindow,
                        public ::testing::WithParamInterface<PositionCase> {};

// Left is a plain 5 in each case, which shows that an unusable Top is replaced by 0 without
// disturbing its neighbour.
TEST_P(AutoIniPosition, EntryIsReadAsIntegerTextWithDefaultZero) {
  const PositionCase& c = GetParam();
  File() = "[Tidra]\r\nTidraMainTop=" + c.top + "\r\nTidraMainLeft=5\r\n";
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->form->y(), c.expected_top);
  EXPECT_EQ(window->form->x(), 5);
}

// The decimal 2147483648 is one more than an int holds and gives the default 0, whereas $FFFFFFFF
// is taken as a 32-bit pattern and gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, AutoIniPosition,
                         ::testing::Values(PositionCase{"TooBigGivesZero", "2147483648", 0},
                                           PositionCase{"Min", "-2147483648", INT_MIN},
                                           PositionCase{"HexAllOnes", "$FFFFFFFF", -1},
                                           PositionCase{"Word", "top", 0},
                                           PositionCase{"Plain", "64", 64}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoIniMainWindow, ValuesOver2047BytesComeBackCut) {
  // Each z is one byte in CP932, so the 2047 characters expected at the end are also 2047 bytes.
  window->my_time_zone->setText(QString(3000, QChar('z')));
  window->auto_save->SaveSettings();
  // Replaces the long text, so what is checked below must have come from the file.
  window->my_time_zone->setText("Tokyo");
  window->auto_save->LoadSettings();
  EXPECT_EQ(window->my_time_zone->text(), QString(2047, QChar('z')));
}

// Being hidden does not exclude a control: the walk stores it as if it were shown.
TEST_F(AutoIniMainWindow, UseOptIsKeptWhileHidden) {
  window->Box("UseOpt")->setChecked(true);
  window->Box("UseOpt")->hide();
  window->auto_save->SaveSettings();
  EXPECT_NE(File().find("UseOpt=1\r\n"), std::string::npos);
}

// --- A write that fails --------------------------------------------------------------------------

// Lets the first writes through and then has the faulty file system refuse every later one.
class FailFromWrite : public FileSystem {
 public:
  // good_writes is the number of writes that succeed before the first refusal. The faulty file
  // system is held by reference and must outlive this object.
  FailFromWrite(FaultyFileSystem& faulty, int good_writes) : faulty_(faulty), left_(good_writes) {}
  bool FileExists(const std::string& p) override { return faulty_.FileExists(p); }
  bool ReadFile(const std::string& p, std::string* d) override { return faulty_.ReadFile(p, d); }
  bool RemoveFile(const std::string& p) override { return faulty_.RemoveFile(p); }
  bool WriteFileAtomically(const std::string& p, std::string_view d) override {
    // With three good writes the first three calls see 3, 2 and 1, and the fourth sees 0 and
    // switches the fault on. Later calls see negative numbers and do not set it again; kAlways
    // keeps it in force.
    if (left_-- == 0) {
      faulty_.FailWrite(FaultyFileSystem::kAnyPath, FaultyFileSystem::WriteStep::kBeforeRename,
                        FaultyFileSystem::Times::kAlways);
    }
    return faulty_.WriteFileAtomically(p, d);
  }

 private:
  FaultyFileSystem& faulty_;
  int left_;
};

TEST(AutoIniFailure, RefusedWriteShowsTheMessageThenRaisesTheStoresError) {
  FakeHost host;
  FaultyFileSystem faulty;
  // A save writes the file once for each key, so three good writes cover Top, Left and
  // UserSoftware, and the write for MachineSoftware is refused.
  FailFromWrite fs(faulty, 3);
  MainWindow window(host, fs);
  try {
    window.auto_save->SaveSettings();
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    // The error text is in CP932, so the expected UTF-8 text is converted before comparing.
    EXPECT_EQ(std::string(e.what()), Utf8ToCp932(kIni + " に書き込めません"));
  }
  EXPECT_THAT(host.messages, ElementsAre("Can not save to IniFile"));
  // The keys written before the refused one stay.
  EXPECT_EQ(faulty.memory()->files[kIni],
            "[Tidra]\r\nTidraMainTop=107\r\nTidraMainLeft=192\r\nUserSoftware=1\r\n");
}

// Saving and loading need an owner that is a widget, and for the position one that is a window.
// The child panel therefore works without the position and fails with it, while a missing owner
// fails either way.
TEST(AutoIniFailure, OwnerThatIsNoFormOrNoWidgetShowsTheMessageAndRaises) {
  struct Case {
    const char* name;
    bool owner_is_window;  // else a child widget
    bool no_owner;
    bool win_state;
    bool fails;
  };
  for (const Case& c : {Case{"NoOwner", false, true, false, true},
                        Case{"NoOwnerWithPosition", false, true, true, true},
                        Case{"ChildOwnerWithPosition", false, false, true, true},
                        Case{"ChildOwnerWithoutPosition", false, false, false, false},
                        Case{"FormOwner", true, false, true, false}}) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    MemoryFileSystem fs;
    QWidget form;
    auto* panel = new QWidget(&form);
    QObject* owner = c.no_owner ? nullptr : c.owner_is_window ? &form : panel;
    // Constructed without a parent and attached afterwards, because the case without an owner must
    // go through the same steps as the others.
    QtAutoIni auto_ini(nullptr, host, fs);
    auto_ini.setParent(owner);
    auto_ini.SetCheckWinState(c.win_state);
    // Saving comes first, which fixes the order of the two messages expected below.
    for (bool save : {true, false}) {
      if (c.fails) {
        EXPECT_THROW(save ? auto_ini.SaveSettings() : auto_ini.LoadSettings(), EInvalidCast);
      } else {
        EXPECT_NO_THROW(save ? auto_ini.SaveSettings() : auto_ini.LoadSettings());
      }
    }
    if (c.fails) {
      EXPECT_THAT(host.messages,
                  ElementsAre("Can not save to IniFile", "Can not load from IniFile"));
    } else {
      EXPECT_THAT(host.messages, IsEmpty());
    }
    auto_ini.setParent(nullptr);
  }
}

// The path is worked out before the part that reports failures with a message, so this error
// reaches the caller with nothing shown, both when saving and when loading.
TEST(AutoIniFailure, ResolveStorageErrorReachesTheCallerWithoutTheMessage) {
  FakeHost host;
  host.fail_executable_path = true;
  MemoryFileSystem fs;
  MainWindow window(host, fs);
  EXPECT_THROW(window.auto_save->SaveSettings(), Exception);
  EXPECT_THROW(window.auto_save->LoadSettings(), Exception);
  EXPECT_THAT(host.messages, IsEmpty());
}

// --- Where the file lives ------------------------------------------------------------------------

struct StorageCase {
  const char* name;
  std::string exe;
  std::string ini_file_name;
  bool win_dir;
  bool folder_writable;
  std::string ini_path;   // IniPath
  std::string file;       // where the file appears
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class AutoIniStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(AutoIniStorage, FileLiesWhereTheSettingsSay) {
  const StorageCase& c = GetParam();
  FakeHost host;
  host.executable = c.exe;
  host.folder_writable = c.folder_writable;
  MemoryFileSystem fs;
  QWidget form;
  // Gives the save something to write; with no control and no position stored, no file would
  // appear.
  Make<QCheckBox>(&form, "Box");
  QtAutoIni auto_ini(&form, host, fs);
  auto_ini.SetSection("S");
  auto_ini.SetAIniFileName(c.ini_file_name);
  auto_ini.SetMakeIniWinDir(c.win_dir);
  auto_ini.SaveSettings();
  EXPECT_EQ(auto_ini.IniPath(), c.ini_path);
  EXPECT_EQ(fs.files.size(), 1u);
  EXPECT_EQ(fs.files.count(c.file), 1u);
  // The configuration folder is used, and made, only when the executable's folder cannot be
  // written and the Windows directory was not asked for. WindowsDirectoryOwnName has an unwritable
  // folder too, yet must make none.
  const bool fallback = !c.folder_writable && !c.win_dir;
  EXPECT_EQ(host.made_folders, fallback ? std::vector<std::string>{kConfig}
                                        : std::vector<std::string>{});
}

// Only the last dot of the file name starts the extension: a.b.exe gives a.b.ini, and the dot in
// the folder t.d is left alone. On falling back to the configuration folder, sub/my.cfg loses its
// folder part and becomes my.cfg.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoIniStorage,
    ::testing::Values(
        StorageCase{"BesideTheExecutable", kExe, "", false, true, kIni, kIni},
        StorageCase{"NoExtension", "/opt/tidra/tidra", "", false, true, kIni, kIni},
        StorageCase{"LastDotOnly", "/opt/t.d/a.b.exe", "", false, true, "/opt/t.d/a.b.ini",
                    "/opt/t.d/a.b.ini"},
        StorageCase{"DotInFolderOnly", "/opt/t.d/tidra", "", false, true, "/opt/t.d/tidra.ini",
                    "/opt/t.d/tidra.ini"},
        StorageCase{"OwnFileName", kExe, "my.cfg", false, true, "/opt/tidra/my.cfg",
                    "/opt/tidra/my.cfg"},
        StorageCase{"WindowsDirectory", kExe, "my.cfg", true, true, "my.cfg",
                    kWinDir + "my.cfg"},
        StorageCase{"WindowsDirectoryOwnName", kExe, "", true, false, "tidra.ini",
                    kWinDir + "tidra.ini"},
        StorageCase{"ReadOnlyInstall", kExe, "", false, false, kConfig + "tidra.ini",
                    kConfig + "tidra.ini"},
        StorageCase{"ReadOnlyInstallOwnName", kExe, "sub/my.cfg", false, false,
                    kConfig + "my.cfg", kConfig + "my.cfg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoIniStorageRules, AskedFolderIsTheFilesFolderAndLoadMakesNoFolder) {
  FakeHost host;
  host.folder_writable = false;
  MemoryFileSystem fs;
  QWidget form;
  QtAutoIni auto_ini(&form, host, fs);
  auto_ini.SetAIniFileName("sub/my.cfg");
  auto_ini.LoadSettings();
  // The question is about the folder the file would lie in, sub/ included, and not about the
  // executable's own folder.
  EXPECT_THAT(host.asked_folders, ElementsAre("/opt/tidra/sub/"));
  EXPECT_THAT(host.made_folders, IsEmpty());
  EXPECT_TRUE(fs.files.empty());
}

// The section keeps the extension, setup.exe, whereas the file name replaces it, setup.ini. The
// name is filled in by the first save, not by the constructor.
TEST(AutoIniStorageRules, EmptySectionTakesTheExecutablesNameWithExtension) {
  FakeHost host;
  host.executable = "/opt/tidra/setup.exe";
  MemoryFileSystem fs;
  QWidget form;
  form.setObjectName("F");
  form.move(1, 2);
  QtAutoIni auto_ini(&form, host, fs);
  auto_ini.SetCheckWinState(true);
  EXPECT_EQ(auto_ini.Section(), "");
  auto_ini.SaveSettings();
  EXPECT_EQ(auto_ini.Section(), "setup.exe");
  EXPECT_EQ(fs.files["/opt/tidra/setup.ini"], "[setup.exe]\r\nFTop=2\r\nFLeft=1\r\n");

  // The name stays when the executable is later named otherwise.
  host.executable = "/opt/tidra/other.exe";
  auto_ini.LoadSettings();
  EXPECT_EQ(auto_ini.Section(), "setup.exe");
}

// --- Position and size ---------------------------------------------------------------------------

TEST(AutoIniWindow, SizeTravelsOnlyTogetherWithThePosition) {
  struct Case {
    bool state, size;
    const char* file;
  };
  for (const Case& c :
       {Case{false, true, ""}, Case{true, false, "[S]\r\nFTop=20\r\nFLeft=10\r\n"},
        Case{true, true, "[S]\r\nFTop=20\r\nFLeft=10\r\nFheight=120\r\nFwidth=150\r\n"}}) {
    FakeHost host;
    MemoryFileSystem fs;
    QWidget form;
    form.setObjectName("F");
    form.setGeometry(10, 20, 150, 120);
    form.move(10, 20);
    QtAutoIni auto_ini(&form, host, fs);
    auto_ini.SetSection("S");
    auto_ini.SetCheckWinState(c.state);
    auto_ini.SetCheckWinSize(c.size);
    auto_ini.SaveSettings();
    // count() comes first because operator[] would create the file that the first case expects to
    // be missing.
    EXPECT_EQ(fs.files.count("/opt/tidra/tidra.ini") ? fs.files["/opt/tidra/tidra.ini"] : "",
              c.file);

    // Overwrites what was saved with other numbers, so a setting that is switched off shows by the
    // form keeping its old geometry.
    fs.files["/opt/tidra/tidra.ini"] = "[S]\r\nFTop=7\r\nFLeft=8\r\nFheight=90\r\nFwidth=95\r\n";
    auto_ini.LoadSettings();
    EXPECT_EQ(form.pos(), c.state ? QPoint(8, 7) : QPoint(10, 20));
    EXPECT_EQ(form.size(), c.state && c.size ? QSize(95, 90) : QSize(150, 120));
  }
}

// The height is missing and the width is no number; each leaves the size as it was. The position
// has no entries either, but falls back to 0.
TEST(AutoIniWindow, MissingSizeKeysLeaveTheSize) {
  FakeHost host;
  MemoryFileSystem fs;
  fs.files[kIni] = "[S]\r\nFwidth=x\r\n";
  QWidget form;
  form.setObjectName("F");
  form.setGeometry(10, 20, 150, 120);
  QtAutoIni auto_ini(&form, host, fs);
  auto_ini.SetSection("S");
  auto_ini.SetCheckWinState(true);
  auto_ini.SetCheckWinSize(true);
  auto_ini.LoadSettings();
  EXPECT_EQ(form.pos(), QPoint(0, 0));
  EXPECT_EQ(form.size(), QSize(150, 120));
}

// --- The walk ------------------------------------------------------------------------------------

class AutoIniWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    form.setObjectName("F");
    // The component is itself a child of the form, created before the controls. The walk has to
    // pass over it as something that is no widget. Position and size are off by default, so the
    // files below hold controls only.
    auto_ini = new QtAutoIni(&form, host, fs);
    auto_ini->SetSection("S");
  }
  // Returns a copy and adds no entry for a missing file, so it can also be used to see that
  // nothing was saved.
  std::string File() { return fs.files.count(kIni) ? fs.files[kIni] : ""; }

  FakeHost host;
  MemoryFileSystem fs;
  QWidget form;
  QtAutoIni* auto_ini = nullptr;
};

// A spin edit is stored as an edit, and a stored control's children are not visited. Taking ccEdit
// out of the mask turns it into an ordinary container, so the box inside it appears instead.
TEST_F(AutoIniWalk, EditLeftOutMakesTheSpinEditAContainer) {
  auto* spin = Make<TSpEdit>(&form, "MyCountry");
  spin->setText("81");
  Make<QCheckBox>(spin, "Inside");

  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nMyCountry=81\r\n");  // of a kind: never entered

  fs.files.clear();
  auto_ini->SetCheckControls(TCheckControls::All().Without(TCheckControl::ccEdit));
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nInside=0\r\n");  // entered; its arrow buttons are of no kind
}

TEST_F(AutoIniWalk, TagFilterSelectsControlsButNotContainers) {
  // The tag travels as a dynamic property, so a control that never had it set carries none, as
  // NoTag shows.
  auto tagged = [](QWidget* w, int tag) {
    w->setProperty("Tag", tag);
    return w;
  };
  tagged(Make<QCheckBox>(&form, "Five"), 5);
  tagged(Make<QCheckBox>(&form, "Zero"), 0);
  Make<QCheckBox>(&form, "NoTag");
  QWidget* panel = tagged(Make<QWidget>(&form, "Panel"), 0);
  tagged(Make<QCheckBox>(panel, "InPanel"), 5);
  // Its tag 3 fails the filter, but it is still of a stored kind and so is not entered: InSpin is
  // missing from the file although its tag is 5. Panel is of no kind and is entered whatever its
  // tag.
  QWidget* spin = tagged(Make<TSpEdit>(&form, "Spin"), 3);
  tagged(Make<QCheckBox>(spin, "InSpin"), 5);
  tagged(Make<QLineEdit>(&form, "Edit"), 5);

  auto_ini->SetCheckTag(true);
  auto_ini->SetEnableTag(5);
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nFive=0\r\nInPanel=0\r\nEdit=\r\n");

  // Without the filter every control counts.
  fs.files.clear();
  auto_ini->SetCheckTag(false);
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nFive=0\r\nZero=0\r\nNoTag=0\r\nInPanel=0\r\nSpin=0\r\nEdit=\r\n");
}

// B lies two levels down and still comes before C, because Inner was created before C and is
// finished first. EmptyPanel leaves no trace.
TEST_F(AutoIniWalk, DepthFirstInCreationOrderPassingOverWindowsAndNonWidgets) {
  Make<QCheckBox>(&form, "A");
  QWidget* outer = Make<QWidget>(&form, "Outer");
  QWidget* inner = Make<QWidget>(outer, "Inner");
  Make<QCheckBox>(inner, "B");
  Make<QCheckBox>(outer, "C");
  Make<QWidget>(&form, "EmptyPanel");
  auto* dialog = Make<QWidget>(&form, "Dialog");
  // Makes the child a window of its own while the form stays its parent. Such a child is not
  // entered, so InDialog is not stored.
  dialog->setWindowFlags(Qt::Dialog);
  Make<QCheckBox>(dialog, "InDialog");
  Make<QCheckBox>(&form, "D");
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nA=0\r\nB=0\r\nC=0\r\nD=0\r\n");
}

TEST_F(AutoIniWalk, KindsLeftOutOfTheMaskAreNotStored) {
  Make<QCheckBox>(&form, "Box");
  Make<QLineEdit>(&form, "Edit");
  auto_ini->SetCheckControls(TCheckControls{TCheckControl::ccEdit});
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nEdit=\r\n");
}

TEST_F(AutoIniWalk, PartiallyCheckedBoxIsStoredAsUnchecked) {
  auto* box = Make<QCheckBox>(&form, "Box");
  box->setTristate(true);
  // Qt's isChecked() is true for a partially checked box, so the expected 0 depends on the full
  // check state being looked at.
  box->setCheckState(Qt::PartiallyChecked);
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nBox=0\r\n");
}

// The entries are applied one after another: A=1 checks A, then B=1 checks B and, through the
// exclusivity, clears A and C.
TEST_F(AutoIniWalk, RadioButtonsOfOneParentEndWithTheLastCheckedInWalkOrder) {
  auto* a = Make<QRadioButton>(&form, "A");
  auto* b = Make<QRadioButton>(&form, "B");
  auto* c = Make<QRadioButton>(&form, "C");
  fs.files[kIni] = "[S]\r\nA=1\r\nB=1\r\nC=0\r\n";
  c->setChecked(true);
  auto_ini->LoadSettings();
  EXPECT_FALSE(a->isChecked());
  EXPECT_TRUE(b->isChecked());
  EXPECT_FALSE(c->isChecked());

  // Qt refuses to clear the checked button of an exclusive group, so loading three zeros needs the
  // exclusivity switched off for a while. The last check sees that it is on again.
  fs.files[kIni] = "[S]\r\nA=0\r\nB=0\r\nC=0\r\n";
  auto_ini->LoadSettings();
  EXPECT_FALSE(a->isChecked() || b->isChecked() || c->isChecked());
  EXPECT_TRUE(b->autoExclusive());
}

// A group box with radio buttons is stored as one index from 0, or -1 when none is checked. Its
// children get no keys of their own, not even the check box.
TEST_F(AutoIniWalk, RadioGroupIsStoredAsTheCheckedIndexAndNotEntered) {
  auto* group = Make<QGroupBox>(&form, "Group");
  std::vector<QRadioButton*> buttons;
  for (const char* name : {"R0", "R1", "R2"}) buttons.push_back(Make<QRadioButton>(group, name));
  Make<QCheckBox>(group, "NotStored");
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nGroup=-1\r\n");
  buttons[2]->setChecked(true);
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nGroup=2\r\n");

  struct Case {
    const char* entry;
    int checked;
  };
  // The cases run in order on the same buttons, so each starts from the result of the one before.
  // "x" appears twice to show that it leaves the state alone: nothing stays checked after 7, and
  // button 0 stays checked after 0.
  for (const Case& c : {Case{"1", 1}, Case{"-1", -1}, Case{"7", -1}, Case{"x", -1}, Case{"0", 0},
                        Case{"x", 0}}) {
    fs.files[kIni] = std::string("[S]\r\nGroup=") + c.entry + "\r\n";
    auto_ini->LoadSettings();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->isChecked(), i == c.checked) << c.entry;
  }
}

// What makes a group box a stored kind is having radio buttons. With a check box alone it is
// entered like a plain panel.
TEST_F(AutoIniWalk, GroupBoxWithoutRadioButtonsIsAContainer) {
  auto* group = Make<QGroupBox>(&form, "Group");
  Make<QCheckBox>(group, "Inner");
  auto_ini->SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nInner=0\r\n");
}

TEST_F(AutoIniWalk, IndexKindsColourAndHotKeyTravelThroughTheFile) {
  auto* list = Make<QListWidget>(&form, "List");
  list->addItems({"a", "b", "c"});
  list->setCurrentRow(2);
  auto* combo = Make<QComboBox>(&form, "Combo");
  combo->addItems({"a", "b"});
  combo->setCurrentIndex(1);
  auto* shape = Make<TShape>(&form, "Shape");
  // Written to the file in decimal: 0x33 * 65536 + 0x66 * 256 + 0x99 = 3342336 + 26112 + 153 =
  // 3368601.
  shape->SetBrushColor(0x00336699);
  auto* hot_key = Make<QKeySequenceEdit>(&form, "HotKey");
  hot_key->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));

  auto_ini->SaveSettings();
  // Ctrl 16384 + Shift 8192 + 'A' 65.
  EXPECT_EQ(File(), "[S]\r\nList=2\r\nCombo=1\r\nShape=3368601\r\nHotKey=24641\r\n");

  // $18070 has a bit above the low 16. Without it 0x8070 is left: 0x8000 for Alt and 0x70 for F1.
  fs.files[kIni] = "[S]\r\nList=0\r\nCombo=-1\r\nShape=$FF\r\nHotKey=$18070\r\n";
  auto_ini->LoadSettings();
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(shape->BrushColor(), 0xFF);
  // Only the low 16 bits count: Alt + F1.
  EXPECT_EQ(hot_key->keySequence(), QKeySequence(Qt::ALT | Qt::Key_F1));

  // Missing entries leave the controls as they are.
  fs.files[kIni] = "[S]\r\n";
  auto_ini->LoadSettings();
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(shape->BrushColor(), 0xFF);
  EXPECT_EQ(hot_key->keySequence(), QKeySequence(Qt::ALT | Qt::Key_F1));
}

// The code is the Windows virtual key plus 8192 for Shift, 16384 for Ctrl and 32768 for Alt.
// Alt+Delete is 32768 + 46 = 32814, Shift+5 is 8192 + 53 = 8245, and an empty sequence is 0.
TEST_F(AutoIniWalk, HotKeyCodes) {
  auto* hot_key = Make<QKeySequenceEdit>(&form, "K");
  struct Case {
    QKeySequence sequence;
    const char* code;
  };
  for (const Case& c : {Case{QKeySequence(), "0"}, Case{QKeySequence(Qt::Key_F12), "123"},
                        Case{QKeySequence(Qt::ALT | Qt::Key_Delete), "32814"},
                        Case{QKeySequence(Qt::SHIFT | Qt::Key_5), "8245"},
                        Case{QKeySequence(Qt::CTRL | Qt::Key_Space), "16416"}}) {
    hot_key->setKeySequence(c.sequence);
    auto_ini->SaveSettings();
    EXPECT_EQ(File(), std::string("[S]\r\nK=") + c.code + "\r\n");
    // Another key is set in between, so the load has to bring the sequence back; for code 0 that
    // means emptying the field.
    hot_key->setKeySequence(QKeySequence(Qt::Key_Z));
    auto_ini->LoadSettings();
    EXPECT_EQ(hot_key->keySequence(), c.sequence) << c.code;
  }
}

// Each kind has the bit of its ordinal: 255 - 239 = 16 puts ccListBox at bit 4, and 129 is bits 0
// and 7. Reordering the kinds would change the meaning of masks given as numbers, such as the 239
// in MainWindow.
TEST(CheckControls, MaskBitsFollowTheKindOrdinals) {
  EXPECT_EQ(TCheckControls::All().Mask(), 255);
  EXPECT_EQ(TCheckControls::All().Without(TCheckControl::ccListBox).Mask(), 239);
  EXPECT_EQ((TCheckControls{TCheckControl::ccEdit, TCheckControl::ccHotKey}).Mask(), 129);
  EXPECT_TRUE(TCheckControls(239).Contains(TCheckControl::ccColor));
  EXPECT_FALSE(TCheckControls(239).Contains(TCheckControl::ccListBox));
}

TEST(AutoIniDefaults, NewComponentStoresEveryKindAndNothingElse) {
  FakeHost host;
  MemoryFileSystem fs;
  // A component without an owner can be created and asked for its settings; only saving and
  // loading need one.
  QtAutoIni auto_ini(nullptr, host, fs);
  EXPECT_EQ(auto_ini.CheckControls(), TCheckControls::All());
  EXPECT_EQ(auto_ini.Section(), "");
  EXPECT_EQ(auto_ini.AIniFileName(), "");
  EXPECT_FALSE(auto_ini.CheckWinState());
  EXPECT_FALSE(auto_ini.CheckWinSize());
  EXPECT_FALSE(auto_ini.CheckTag());
  EXPECT_EQ(auto_ini.EnableTag(), 0);
  EXPECT_FALSE(auto_ini.MakeIniWinDir());
}

}  // namespace
}  // namespace tidra
