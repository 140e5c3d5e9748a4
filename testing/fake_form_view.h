#pragma once
// The main window's form as plain data, for the window's logic without a toolkit: check boxes
// that remember their state and whether they were hidden, the two fields, and AutoSave over a
// form with no controls.

#include <array>
#include <string>

#include "core/app/setup.h"
#include "core/settings/auto_ini.h"
#include "testing/fake_auto_ini_host.h"
#include "testing/fake_form_controls.h"
#include "testing/faulty_file_system.h"

namespace tidra::testing {

struct FakeCheckBox : CheckBoxView {
  bool checked = false;
  bool hidden = false;
  bool Checked() override { return checked; }
  void Hide() override { hidden = true; }
};

struct FakeEdit : EditView {
  std::string text = "Tokyo";
  std::string Text() override { return text; }
};

struct FakeSpinEdit : SpinEditView {
  std::int32_t value = 81;
  std::int32_t Value() override { return value; }
};

class FakeTidraMainView : public TTidraMainView {
 public:
  // The boxes from top to bottom: the ten clean-ups, then UseOpt. The first two start ticked.
  // AutoSave keeps the form's place in section "Tidra", as the window's does.
  FakeTidraMainView() {
    boxes[0].checked = true;
    boxes[1].checked = true;
    auto_save.SetSection("Tidra");
    auto_save.SetCheckWinState(true);
  }

  CheckBoxView& UserSoftware() override { return boxes[0]; }
  CheckBoxView& MachineSoftware() override { return boxes[1]; }
  CheckBoxView& MSDOS() override { return boxes[2]; }
  CheckBoxView& OldApplication() override { return boxes[3]; }
  CheckBoxView& Win16BadApplication() override { return boxes[4]; }
  CheckBoxView& Win32BadApplication() override { return boxes[5]; }
  CheckBoxView& TimeZone() override { return boxes[6]; }
  EditView& MyTimeZone() override { return time_zone; }
  CheckBoxView& CountryList() override { return boxes[7]; }
  SpinEditView& MyCountry() override { return country; }
  CheckBoxView& InfoTips() override { return boxes[8]; }
  CheckBoxView& CursorData() override { return boxes[9]; }
  CheckBoxView& UseOpt() override { return boxes[10]; }
  TAutoIni& AutoSave() override { return auto_save; }
  void Hide() override { hidden = true; }

  std::array<FakeCheckBox, 11> boxes;
  FakeEdit time_zone;
  FakeSpinEdit country;
  FakeForm form;
  FakeAutoIniHost settings_host;
  FaultyFileSystem settings_files;  // over its own MemoryFileSystem
  TAutoIni auto_save{form, settings_host, settings_files};
  bool hidden = false;
};

}  // namespace tidra::testing
