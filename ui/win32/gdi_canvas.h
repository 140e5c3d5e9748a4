#pragma once
// The core's canvas (core/controls/canvas.h) over a GDI device context that a paint binds for its
// length (GdiCanvasBinding). System colours come from GetSysColor; the owner's font is the font
// its window answers to WM_GETFONT.

#include "core/controls/canvas.h"

#include <windows.h>

namespace tidra::win32 {

class GdiCanvas : public TCanvas {
 public:
  explicit GdiCanvas(HWND owner) : Owner(owner) {}

  void LineTo(int x, int y) override;
  void FillRect(const TRect& r) override;
  void DrawFocusRect(const TRect& r) override;
  void TextRect(const TRect& r, std::string_view text, unsigned flags) override;
  void UseOwnerFont() override;

  static COLORREF Resolve(TColor color);

  HWND Owner;
  HDC Surface = nullptr;  // bound only while a paint runs
  HFONT Font = nullptr;   // the owner's; not ours to delete

 private:
  HDC Target() const;
  void FillPixels(int x, int y, int w, int h, TColor colour) override;
};

// Binds a device context to the canvas for one scope.
class GdiCanvasBinding {
 public:
  GdiCanvasBinding(GdiCanvas& canvas, HDC surface) : canvas_(canvas) { canvas_.Surface = surface; }
  ~GdiCanvasBinding() { canvas_.Surface = nullptr; }
  GdiCanvasBinding(const GdiCanvasBinding&) = delete;
  GdiCanvasBinding& operator=(const GdiCanvasBinding&) = delete;

 private:
  GdiCanvas& canvas_;
};

}  // namespace tidra::win32
