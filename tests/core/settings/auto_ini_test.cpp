// TAutoIni's rules over a form of plain data: what each kind writes and reads back, which
// controls are walked, and the form's place. The Qt widgets behind the same rules are tested in
// tests/ui/qt/auto_ini_test.cpp.

#include "core/settings/auto_ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fake_auto_ini_host.h"
#include "testing/fake_form_controls.h"
#include "testing/faulty_file_system.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeControl;
using testing::FakeForm;
using Kind = TCheckControl;

// GoogleTest builds a new fixture for each test, so files, journal and messages start out empty.
// The component is constructed from the form, the host and the file system and therefore has to be
// declared after them.
class AutoIniRulesTest : public ::testing::Test {
 protected:
  // Gives a reference, so tests can both compare and replace the text. The lookup creates an empty
  // entry when no file was written.
  std::string& File() { return fs.files[FakeAutoIniHost::kIniPath]; }
  // Sets the section before handing out the component, which is why the files expected below begin
  // with [S].
  TAutoIni& Component() {
    auto_ini.SetSection("S");
    return auto_ini;
  }

  FakeAutoIniHost host;
  MemoryFileSystem fs;
  FakeForm form;
  TAutoIni auto_ini{form, host, fs};
};

struct KindCase {
  // The name of the control is also its key in the file.
  FakeControl control;
  std::string saved;  // the line SaveSettings writes
  std::string stored;  // a value in the file that LoadSettings reads back
  std::vector<std::string> load;  // what loading it does to the control
};

// Each kind travels with its own value; loading sets the control, except where it holds the
// value already for the kinds that set only on a change.
TEST_F(AutoIniRulesTest, EachKindWritesItsValueAndReadsItBack) {
  // Edit, radio group and hot key are left alone when the stored value equals their own; check box
  // and list box are set even then. The unreadable "x" leaves the radio button's state at 1.
  // Numbers may be hexadecimal after "$": $10041 cut to 16 bits is 0x0041, so 65 is set. A colour
  // is written in decimal, 0x00FF8000 as 16744448, and may be negative.
  const KindCase cases[] = {
      {{"E", Kind::ccEdit, 0, true, {}, "Tokyo"}, "E=Tokyo", "Paris", {"E.SetText(Paris)"}},
      {{"E", Kind::ccEdit, 0, true, {}, "Tokyo"}, "E=Tokyo", "Tokyo", {}},
      {{"C", Kind::ccCheckBox, 0, true, {}, "", true}, "C=1", "0", {"C.SetChecked(0)"}},
      {{"C", Kind::ccCheckBox, 0, true, {}, "", false}, "C=0", "0", {"C.SetChecked(0)"}},
      {{"R", Kind::ccRadioButton, 0, true, {}, "", true}, "R=1", "x", {"R.SetChecked(1)"}},
      {{"G", Kind::ccRadioGroup, 0, true, {}, "", false, 2}, "G=2", "0", {"G.SetItemIndex(0)"}},
      {{"G", Kind::ccRadioGroup, 0, true, {}, "", false, 2}, "G=2", "2", {}},
      {{"L", Kind::ccListBox, 0, true, {}, "", false, 1}, "L=1", "1", {"L.SetItemIndex(1)"}},
      {{"B", Kind::ccComboBox, 0, true, {}, "", false, -1}, "B=-1", "$3", {"B.SetItemIndex(3)"}},
      {{"S", Kind::ccColor, 0, true, {}, "", false, -1, 0x00FF8000}, "S=16744448", "-16777201",
       {"S.SetColor(-16777201)"}},
      {{"H", Kind::ccHotKey, 0, true, {}, "", false, -1, 0, 0x4041}, "H=16449", "$10041",
       {"H.SetHotKey(65)"}},  // the low 16 bits
      {{"H", Kind::ccHotKey, 0, true, {}, "", false, -1, 0, 0x4041}, "H=16449", "16449", {}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.saved + " then " + c.stored);
    form.owner.controls = {c.control};
    fs.files.clear();
    Component().SaveSettings();
    EXPECT_EQ(File(), "[S]\r\n" + c.saved + "\r\n");
    File() = "[S]\r\n" + c.control.name + "=" + c.stored + "\r\n";
    // Only the calls made by loading may be compared, so the journal is emptied first.
    form.journal.clear();
    Component().LoadSettings();
    EXPECT_EQ(form.journal, c.load);
  }
}

TEST_F(AutoIniRulesTest, ContainersAreEnteredDepthFirstAndStoredControlsNeverAre) {
  // The edit has a child to show that a control which is stored itself is not searched for more.
  FakeControl edit{"Edit", Kind::ccEdit, 0, true, {{"Inner", Kind::ccCheckBox}}, "e"};
  FakeControl panel{"Panel", std::nullopt, 0, true, {{"A", Kind::ccCheckBox}, edit}};
  // The false marks a control that is not entered, so Hidden must not turn up in the file.
  FakeControl label{"Label", std::nullopt, 0, false, {{"Hidden", Kind::ccCheckBox}}};
  form.owner.controls = {panel, label, {"B", Kind::ccCheckBox, 0, true, {}, "", true}};
  Component().SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nA=0\r\nEdit=e\r\nB=1\r\n");

  // Without edits in the mask the edit is a container like any other.
  fs.files.clear();
  // Edit now no longer counts as stored, so the walk goes into it: its line gives way to Inner=0,
  // at the same place between A and B.
  auto_ini.SetCheckControls(TCheckControls::All().Without(Kind::ccEdit));
  auto_ini.SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nA=0\r\nInner=0\r\nB=1\r\n");
}

TEST_F(AutoIniRulesTest, TheTagSelectsControlsButNotContainers) {
  // Panel has tag 1 and is entered all the same, so In is found. Six is of a stored kind: its tag
  // 6 keeps it out of the file, yet it does not become a container, and Never stays unwritten
  // despite its tag 5.
  form.owner.controls = {{"Panel", std::nullopt, 1, true, {{"In", Kind::ccCheckBox, 5}}},
                         {"Five", Kind::ccCheckBox, 5},
                         {"Six", Kind::ccCheckBox, 6, true, {{"Never", Kind::ccCheckBox, 5}}}};
  auto_ini.SetCheckTag(true);
  auto_ini.SetEnableTag(5);
  Component().SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nIn=0\r\nFive=0\r\n");
}

TEST_F(AutoIniRulesTest, TheFormKeepsItsPlaceAndItsSizeOnlyWhenAsked) {
  form.top = 30, form.left = 40, form.height = 200, form.width = 300;
  auto_ini.SetCheckWinState(true);
  auto_ini.SetCheckWinSize(true);
  Component().SaveSettings();
  EXPECT_EQ(File(), "[S]\r\nTidraMainTop=30\r\nTidraMainLeft=40\r\nTidraMainheight=200\r\n"
                    "TidraMainwidth=300\r\n");
  // Left and width are omitted to show their different defaults: the position falls back to 0, not
  // to the present 40, while the size keeps the present 300.
  File() = "[S]\r\nTidraMainTop=1\r\nTidraMainheight=2\r\n";
  Component().LoadSettings();
  EXPECT_THAT(form.journal, ElementsAre("TidraMain.SetTop(1)", "TidraMain.SetLeft(0)",
                                        "TidraMain.SetHeight(2)", "TidraMain.SetWidth(300)"));
}

TEST_F(AutoIniRulesTest, AnOwnerThatIsNoFormOrNoneIsAnInvalidCastAfterTheMessage) {
  struct Case {
    bool without_owner, no_form, win_state, fails;
  };
  // An owner that is no form matters only once the window state is wanted; having no owner at all
  // fails even without it.
  for (const Case& c : {Case{false, true, false, false}, Case{false, true, true, true},
                        Case{true, true, false, true}}) {
    form.without_owner = c.without_owner;
    form.no_form = c.no_form;
    auto_ini.SetCheckWinState(c.win_state);
    // The host outlives each round, so an earlier message would be counted again.
    host.messages.clear();
    if (c.fails) {
      try {
        Component().LoadSettings();
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kInvalidCast);
      }
      // The user gets the message and the caller still gets the exception; neither replaces the
      // other.
      EXPECT_THAT(host.messages, ElementsAre("Can not load from IniFile"));
    } else {
      EXPECT_NO_THROW(Component().LoadSettings());
      EXPECT_THAT(host.messages, IsEmpty());
    }
  }
}

}  // namespace
}  // namespace tidra
