/*
 * Builds the outlined rectangle entirely from FillPixels calls, so a toolkit's canvas supplies
 * only the fill.
 */
#include "core/controls/canvas.h"

namespace tidra {

void TCanvas::Rectangle(const TRect& r) {
  if (r.Width() <= 0 || r.Height() <= 0) {
    FillPixels(r.Left, r.Top, 0, 0, PenColor);  // draws nothing, but throws when unbound
    return;
  }
  if (BrushStyle == TBrushStyle::Solid)
    FillPixels(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2, BrushColor);
  FillPixels(r.Left, r.Top, r.Width(), 1, PenColor);
  FillPixels(r.Left, r.Bottom - 1, r.Width(), 1, PenColor);
  // The sides skip the rows already drawn; at height 1 this passes -1, which fills nothing.
  FillPixels(r.Left, r.Top + 1, 1, r.Height() - 2, PenColor);
  FillPixels(r.Right - 1, r.Top + 1, 1, r.Height() - 2, PenColor);
}

}  // namespace tidra
