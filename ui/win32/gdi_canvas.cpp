/*
 * Carries out canvas drawing with GDI on the bound device context. Each drawing method gets the
 * context from Target, which throws when none is bound, and turns canvas colours into COLORREF
 * through Resolve. Pens and brushes live for one call only.
 */
#include "ui/win32/gdi_canvas.h"

#include <cstdint>

#include "core/text/exception.h"
#include "ui/win32/win32_ui.h"

namespace tidra::win32 {

COLORREF GdiCanvas::Resolve(TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  // A system colour carries its index in the low byte; any other value loses its high byte and
  // already has COLORREF's order, red lowest.
  if (IsSystemColor(color)) return GetSysColor(static_cast<int>(bits & 0xFF));
  return static_cast<COLORREF>(bits & 0xFFFFFF);
}

HDC GdiCanvas::Target() const {
  if (Surface == nullptr) throw Exception("Canvas does not allow drawing");
  return Surface;
}

void GdiCanvas::FillPixels(int x, int y, int w, int h, TColor colour) {
  // Fetched before the size check, so an unbound canvas throws even for an empty area.
  HDC dc = Target();
  if (w <= 0 || h <= 0) return;
  // GDI leaves out the right and bottom edges: x = 2 and w = 3 fill columns 2 to 4.
  const RECT area{x, y, x + w, y + h};
  HBRUSH brush = CreateSolidBrush(Resolve(colour));
  ::FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// GDI's own LineTo leaves out the end point, as the canvas promises.
void GdiCanvas::LineTo(int x, int y) {
  HDC dc = Target();
  HPEN pen = CreatePen(PS_SOLID, 1, Resolve(PenColor));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, Current.X, Current.Y, nullptr);
  ::LineTo(dc, x, y);
  // A pen must not be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
  Current = {x, y};
}

void GdiCanvas::FillRect(const TRect& r) { FillPixels(r.Left, r.Top, r.Width(), r.Height(), BrushColor); }

// Pixel by pixel rather than GDI's DrawFocusRect, whose dots follow the brush origin: the dots
// fall where the canvas's other implementations put them, and a second call undoes the first.
void GdiCanvas::DrawFocusRect(const TRect& r) {
  HDC dc = Target();
  ForEachFocusDot(r, [dc](int x, int y) { PatBlt(dc, x, y, 1, 1, DSTINVERT); });
}

void GdiCanvas::TextRect(const TRect& r, std::string_view text, unsigned flags) {
  HDC dc = Target();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  UINT format = DT_LEFT | DT_TOP;
  if ((flags & kTextCenter) != 0) format |= DT_CENTER;
  // DrawText centres vertically only together with DT_SINGLELINE.
  if ((flags & kTextVCenter) != 0) format |= DT_VCENTER;
  if ((flags & kTextSingleLine) != 0) format |= DT_SINGLELINE;
  if ((flags & kTextNoPrefix) != 0) format |= DT_NOPREFIX;
  // Saving the state lets one RestoreDC undo the clip, font, text colour and background mode.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  if (Font != nullptr) SelectObject(dc, Font);
  SetTextColor(dc, Resolve(TextColor));
  SetBkMode(dc, TRANSPARENT);
  RECT area{r.Left, r.Top, r.Right, r.Bottom};
  std::wstring wide = WideFromCp932(std::string(text));
  DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &area, format);
  RestoreDC(dc, saved);
}

void GdiCanvas::UseOwnerFont() {
  // WM_GETFONT answers null for a window using the system font; TextRect then keeps the font
  // already in the context.
  Font = Owner != nullptr ? reinterpret_cast<HFONT>(SendMessageW(Owner, WM_GETFONT, 0, 0)) : nullptr;
}

}  // namespace tidra::win32
