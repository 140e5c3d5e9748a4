/*
 * Makes one Control for each named component of the layout and hands it out as a check box, edit
 * or spin edit, with Find checking name and kind on the way.
 */
#include "core/app/form_view.h"

#include "core/text/exception.h"

namespace tidra {

FormView::FormView(FormControls& controls, std::span<const FormComponentLayout> layout)
    : controls_(controls) {
  for (const FormComponentLayout& component : layout) {
    // Of two components with the same name, the first stays.
    by_name_.try_emplace(component.name, controls, component.name, component.kind);
  }
}

// A control of another kind fails just like an unknown name, so CheckBox on an edit's name throws.
FormView::Control& FormView::Find(std::string_view name, FormComponentKind kind) {
  const auto found = by_name_.find(name);
  if (found == by_name_.end() || found->second.kind() != kind) {
    throw Exception("the form has no such control: " + std::string(name));
  }
  return found->second;
}

CheckBoxView& FormView::CheckBox(std::string_view name) {
  return Find(name, FormComponentKind::kCheckBox);
}
EditView& FormView::Edit(std::string_view name) { return Find(name, FormComponentKind::kEdit); }
SpinEditView& FormView::Spin(std::string_view name) {
  return Find(name, FormComponentKind::kSpinEdit);
}

}  // namespace tidra
