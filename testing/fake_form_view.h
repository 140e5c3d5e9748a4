#pragma once
// The main window's form as plain data, for the window's logic without a toolkit: the controls a
// form description names, each remembering its state (a check box whether it is ticked and
// whether it was hidden, an edit its text, a spin edit its value), seen through the view every
// front-end uses (core/app/form_view.h), and AutoSave over a form with no controls.

#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/app/form_view.h"
#include "core/app/main_form_layout.h"
#include "core/settings/auto_ini.h"
#include "core/text/exception.h"
#include "testing/fake_auto_ini_host.h"
#include "testing/fake_form_controls.h"
#include "testing/faulty_file_system.h"

namespace tidra::testing {

struct FakeFormControl {
  FormComponentKind kind;
  bool checked = false;
  bool hidden = false;
  std::string text;  // a check box's caption (UTF-8), an edit's text (cp932)
  std::int32_t value = 0;
};

// The controls in their built-in state, as the layout gives it.
class FakeFormControls : public FormControls {
 public:
  explicit FakeFormControls(std::span<const FormComponentLayout> layout) {
    for (const FormComponentLayout& c : layout) {
      FakeFormControl& control = controls[c.name];
      control.kind = c.kind;
      control.checked = c.ticked;
      control.text = c.caption;
      if (c.kind == FormComponentKind::kSpinEdit) control.value = std::atoi(c.caption);
    }
    auto_save.SetSection("Tidra");  // the form's place in section "Tidra", as the window's
    auto_save.SetCheckWinState(true);
  }

  FakeFormControl& At(std::string_view name) {
    const auto found = controls.find(name);
    if (found == controls.end()) throw Exception("no control " + std::string(name));
    return found->second;
  }

  bool Checked(std::string_view name) override { return At(name).checked; }
  void HideControl(std::string_view name) override { At(name).hidden = true; }
  std::string Text(std::string_view name) override { return At(name).text; }
  std::int32_t Value(std::string_view name) override { return At(name).value; }
  TAutoIni& AutoSave() override { return auto_save; }
  void HideForm() override { hidden = true; }

  std::map<std::string, FakeFormControl, std::less<>> controls;
  FakeForm form;
  FakeAutoIniHost settings_host;
  FaultyFileSystem settings_files;  // over its own MemoryFileSystem
  TAutoIni auto_save{form, settings_host, settings_files};
  bool hidden = false;
};

// The main form's controls (or those of another layout) and the view of them.
class FakeTidraMainView : public FakeFormControls, public FormView {
 public:
  explicit FakeTidraMainView(std::span<const FormComponentLayout> layout = MainFormComponents())
      : FakeFormControls(layout), FormView(static_cast<FakeFormControls&>(*this), layout) {}
};

}  // namespace tidra::testing
