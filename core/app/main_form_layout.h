#pragma once
// The main window's description, toolkit-free: every component in creation order with its place,
// caption and built-in state, and the tab order. Each front-end makes its controls from it.

#include <cstdint>
#include <span>
#include <vector>

#include "core/app/cleanup_steps.h"

namespace tidra {

enum class FormComponentKind : std::uint8_t { kLabel, kButton, kCheckBox, kEdit, kSpinEdit };

struct FormComponentLayout {
  const char* name;
  FormComponentKind kind;
  int left, top, width, height;  // client pixels at 96 dpi
  const char* caption;           // UTF-8; the text of an edit
  bool ticked;                   // a check box's built-in state
  int tab_order;                 // -1: takes no focus
};

constexpr int kFormClientWidth = 352;
constexpr int kFormClientHeight = 293;
constexpr int kFormLeft = 192;
constexpr int kFormTop = 107;
constexpr const char* kFormCaption = "Tidra";
constexpr const char* kFormFontFace = "ＭＳ Ｐゴシック";  // UTF-8
constexpr int kFormFontPixels = 12;

// MyCountry's range, limit and built-in value.
constexpr std::int32_t kCountryMin = 0;
constexpr std::int32_t kCountryMax = 9999;
constexpr std::int32_t kCountryMaxLength = 4;
constexpr std::int32_t kCountryValue = 81;

// The visual components, in creation order (AutoSave comes after them), the clean-ups' check
// boxes captioned from CleanupTable().
std::span<const FormComponentLayout> MainFormComponents();

// layout with each check box that steps names captioned as its row says.
std::vector<FormComponentLayout> WithStepCaptions(std::span<const FormComponentLayout> layout,
                                                  std::span<const CleanupRow> steps);

}  // namespace tidra
