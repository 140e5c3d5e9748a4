#include "core/controls/tovak_button_face.h"

namespace tidra {
namespace {

// One line, centred both ways, clipped to the rectangle; "&x" underlines x and "&&" shows "&".
constexpr unsigned kCaptionFlags = kTextSingleLine | kTextCenter | kTextVCenter;

// A one-pixel edge: light along the left and top, dark along the right and bottom. Flat uses
// the highlight as light; sunken swaps the two colours.
void DrawEdge(TCanvas& c, const TRect& r, TColor light, TColor dark) {
  c.PenColor = light;
  c.MoveTo(r.Left, r.Bottom - 2);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  c.PenColor = dark;
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left - 1, r.Bottom - 1);
}

// The edge while the pointer is over the button: an outer dark line in the window-text colour
// right and below, the light edge, and the shadow inside.
void DrawRaisedEdge(TCanvas& c, const TRect& r) {
  c.PenColor = clWindowText;
  c.MoveTo(r.Right - 1, r.Top);
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left - 1, r.Bottom - 1);
  c.PenColor = clBtnHighlight;
  c.MoveTo(r.Left, r.Bottom - 2);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  c.PenColor = clBtnShadow;
  c.MoveTo(r.Right - 2, r.Top + 1);
  c.LineTo(r.Right - 2, r.Bottom - 2);
  c.LineTo(r.Left, r.Bottom - 2);
}

}  // namespace

void TovakButtonFace::SetButtonStyle(bool active) {
  if (active == IsDefault) return;
  IsDefault = active;
  RepaintNow();
}

void TovakButtonFace::MouseEnter() {
  if (!MouseInside) Invalidate();
}

void TovakButtonFace::MouseLeave() {
  if (MouseInside) Invalidate();
}

void TovakButtonFace::DrawButton(TCanvas& c, const TDrawState& request) {
  TRect r{0, 0, ButtonWidth(), ButtonHeight()};

  // Right and bottom edges lie outside.
  const TPoint origin = ScreenOrigin();
  const TPoint p = PointerPos();
  MouseInside = p.X >= origin.X && p.X < origin.X + ButtonWidth() && p.Y >= origin.Y &&
                p.Y < origin.Y + ButtonHeight();

  c.BrushStyle = TCanvas::TBrushStyle::Solid;
  c.BrushColor = clBtnFace;
  if (IsDefault || request.Focus) {
    c.PenColor = clWindowText;
    c.Rectangle(r);
    r.Shrink(1);
  }
  c.FillRect(r);

  if (MouseInside) {
    DrawRaisedEdge(c, r);
  } else {
    DrawEdge(c, r, clBtnHighlight, clBtnShadow);
  }

  if (request.Selected) {
    // The sunken edge replaces whichever edge was drawn.
    c.BrushColor = clBtnFace;
    c.FillRect(r);
    DrawEdge(c, r, clBtnShadow, clBtnHighlight);
  }

  if (IsDefault && request.Focus) {
    r.Shrink(3);
    c.PenColor = clWindowFrame;
    c.BrushColor = clBtnFace;
    c.DrawFocusRect(r);
  }

  if (request.Selected) r.Offset(1, 1);

  c.UseOwnerFont();
  c.BrushStyle = TCanvas::TBrushStyle::Clear;
  c.TextColor = clBtnText;
  const std::string caption = Caption();
  if (ButtonEnabled() || !request.Disabled) {
    c.TextRect(r, caption, kCaptionFlags);
  } else {
    r.Offset(1, 1);
    c.TextColor = clBtnHighlight;
    c.TextRect(r, caption, kCaptionFlags);
    r.Offset(-1, -1);
    c.TextColor = clBtnShadow;
    c.TextRect(r, caption, kCaptionFlags);
  }
}

}  // namespace tidra
