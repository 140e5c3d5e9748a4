#pragma once
// The logic's view of the form (TTidraMainView, core/app/setup.h), made once for every toolkit:
// from the form's description, a view of each check box, edit and spin edit under its name, each
// reaching its control through what the toolkit gives by name (FormControls).

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/app/main_form_layout.h"
#include "core/app/setup.h"

namespace tidra {

// What a front-end gives of its form's controls, each by its name on the form.
class FormControls {
 public:
  virtual ~FormControls() = default;
  virtual bool Checked(std::string_view check_box) = 0;
  virtual void HideControl(std::string_view name) = 0;
  virtual std::string Text(std::string_view edit) = 0;  // cp932
  virtual std::int32_t Value(std::string_view spin_edit) = 0;
  virtual TAutoIni& AutoSave() = 0;
  // Takes the window off the screen.
  virtual void HideForm() = 0;
};

class FormView : public TTidraMainView {
 public:
  // controls outlives the view; layout names the controls there are.
  FormView(FormControls& controls, std::span<const FormComponentLayout> layout);

  CheckBoxView& CheckBox(std::string_view name) override;
  EditView& Edit(std::string_view name) override;
  SpinEditView& Spin(std::string_view name) override;
  TAutoIni& AutoSave() override { return controls_.AutoSave(); }
  void Hide() override { controls_.HideForm(); }

 private:
  // One control of the form, whichever of the three it is.
  class Control : public CheckBoxView, public EditView, public SpinEditView {
   public:
    Control(FormControls& controls, std::string name, FormComponentKind kind)
        : controls_(controls), name_(std::move(name)), kind_(kind) {}
    bool Checked() override { return controls_.Checked(name_); }
    void Hide() override { controls_.HideControl(name_); }
    std::string Text() override { return controls_.Text(name_); }
    std::int32_t Value() override { return controls_.Value(name_); }
    FormComponentKind kind() const { return kind_; }

   private:
    FormControls& controls_;
    std::string name_;
    FormComponentKind kind_;
  };

  Control& Find(std::string_view name, FormComponentKind kind);

  FormControls& controls_;
  std::map<std::string, Control, std::less<>> by_name_;
};

}  // namespace tidra
