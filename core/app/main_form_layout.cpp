/*
 * Holds the main window's controls as a constant table and completes it with the clean-ups'
 * captions. MainFormComponents does this once, through WithStepCaptions, and hands out a view of
 * the result.
 */
#include "core/app/main_form_layout.h"

#include <string_view>

namespace tidra {
namespace {

using K = FormComponentKind;

// A clean-up's check box takes its caption from its row of the clean-ups' table.
constexpr FormComponentLayout kComponents[] = {
    {"Label1", K::kLabel, 200, 162, 48, 12, "残す地域", false, -1},
    {"Label2", K::kLabel, 200, 186, 48, 12, "残す地域", false, -1},
    {"cbCancel", K::kButton, 264, 264, 75, 23, "終了", false, 7},
    {"cbGO", K::kButton, 184, 264, 75, 23, "実行", false, 6},
    {"UserSoftware", K::kCheckBox, 8, 16, 328, 17, nullptr, true, 0},
    {"MachineSoftware", K::kCheckBox, 8, 40, 328, 17, nullptr, true, 1},
    {"MSDOS", K::kCheckBox, 8, 64, 328, 17, nullptr, false, 2},
    {"OldApplication", K::kCheckBox, 8, 88, 328, 17, nullptr, false, 3},
    {"Win16BadApplication", K::kCheckBox, 8, 112, 328, 17, nullptr, false, 4},
    {"Win32BadApplication", K::kCheckBox, 8, 136, 328, 17, nullptr, false, 5},
    {"TimeZone", K::kCheckBox, 8, 160, 185, 17, nullptr, false, 8},
    {"MyTimeZone", K::kEdit, 256, 158, 80, 20, "Tokyo", false, 9},
    {"CountryList", K::kCheckBox, 8, 184, 185, 17, nullptr, false, 10},
    {"MyCountry", K::kSpinEdit, 256, 182, 81, 21, "81", false, 11},
    {"InfoTips", K::kCheckBox, 8, 208, 328, 17, nullptr, false, 12},
    {"CursorData", K::kCheckBox, 8, 232, 328, 17, nullptr, false, 13},
    {"UseOpt", K::kCheckBox, 24, 264, 137, 17, "「/opt」も続けて実行", false, 14},
};

}  // namespace

// Works on a copy, so layout stays as it was. A component that no row names keeps its caption,
// which for a check box may be null; if two rows name one control, the later wins. Captions are
// copied as pointers, so the rows' texts must outlive the result.
std::vector<FormComponentLayout> WithStepCaptions(std::span<const FormComponentLayout> layout,
                                                  std::span<const CleanupRow> steps) {
  std::vector<FormComponentLayout> form(layout.begin(), layout.end());
  for (FormComponentLayout& component : form) {
    for (const CleanupRow& row : steps) {
      // Compared as string_view, by the characters and not by the address.
      if (std::string_view(component.name) == row.control) component.caption = row.caption;
    }
  }
  return form;
}

std::span<const FormComponentLayout> MainFormComponents() {
  // Static because the span returned only points into the vector; it is filled on the first call,
  // and later calls share it.
  static const std::vector<FormComponentLayout> form = WithStepCaptions(kComponents, CleanupTable());
  return form;
}

}  // namespace tidra
