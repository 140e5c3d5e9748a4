#pragma once
// A drawing canvas in the style the owner-drawn controls are written in: a pen colour, a brush, a
// text colour and the owner's font, and a current point, over a drawing surface that a toolkit's
// canvas binds only while a paint runs (ui/qt's over a QPainter, a Win32 one over a device
// context). Coordinates are device pixels; rectangles exclude their right and bottom sides, and
// LineTo excludes its end point.
//
// Colours are TColor values as the toolkit keeps them: 0x00BBGGRR for an RGB colour, or a system
// colour (clSystemColor with the system's colour index), which the canvas resolves through its
// owner: the control it paints, in that control's colour scheme.

#include <cstdint>
#include <string_view>

namespace tidra {

using TColor = std::int32_t;

constexpr TColor Rgb(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBlack = Rgb(0, 0, 0);
constexpr TColor clWhite = Rgb(255, 255, 255);
// The system colours the owner-drawn controls use, by their system colour index.
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

constexpr bool IsSystemColor(TColor color) {
  return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0x80000000u;
}

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  // Moves every side n pixels inwards.
  void Shrink(int n) {
    Left += n;
    Top += n;
    Right -= n;
    Bottom -= n;
  }
  void Offset(int dx, int dy) {
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
  }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// How TextRect places its text; 0 is one line or more at the top left. Prefix processing is on
// unless kTextNoPrefix: "&x" underlines x and "&&" shows "&".
enum TTextFlags : unsigned {
  kTextSingleLine = 1,
  kTextCenter = 2,   // across
  kTextVCenter = 4,  // down, for a single line
  kTextNoPrefix = 8,
};

class TCanvas {
 public:
  enum class TBrushStyle { Solid, Clear };

  TCanvas() = default;
  virtual ~TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TColor PenColor = clBlack;
  TColor BrushColor = clWhite;
  TBrushStyle BrushStyle = TBrushStyle::Solid;
  TColor TextColor = clBlack;

  void MoveTo(int x, int y) { Current = {x, y}; }
  TPoint PenPos() const { return Current; }

  // Each drawing operation throws tidra::Exception when no surface is bound.
  // A line one pixel wide in the pen colour from the current point up to, not including, (x, y),
  // which becomes the current point.
  virtual void LineTo(int x, int y) = 0;
  // Fills r with the brush colour, whatever the brush style.
  virtual void FillRect(const TRect& r) = 0;
  // Outlines r one pixel wide with the pen and fills its inside when the brush is solid.
  void Rectangle(const TRect& r);
  // Dotted frame along the outermost pixels of r, drawn by inverting every other pixel, so
  // drawing it a second time restores what was there.
  virtual void DrawFocusRect(const TRect& r) = 0;
  // text (cp932) in the text colour and the font, over a transparent background, clipped to r.
  virtual void TextRect(const TRect& r, std::string_view text, unsigned flags) = 0;
  // The font becomes a copy of the owner's.
  virtual void UseOwnerFont() = 0;

 protected:
  // Fills w by h pixels from (x, y) with colour; nothing when either is not positive. Throws as
  // the drawing operations do when no surface is bound.
  virtual void FillPixels(int x, int y, int w, int h, TColor colour) = 0;

  TPoint Current;
};

// The pixels DrawFocusRect inverts, each once (corners too), so that a second call undoes the
// first: every other pixel of r's frame, counted from the canvas's origin, so that every
// implementation puts the dots in the same places.
template <typename Dot>
void ForEachFocusDot(const TRect& r, Dot dot) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  auto at = [&dot](int x, int y) {
    if (((x + y) & 1) == 0) dot(x, y);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    at(x, r.Top);
    if (r.Bottom - 1 != r.Top) at(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    at(r.Left, y);
    if (r.Right - 1 != r.Left) at(r.Right - 1, y);
  }
}

}  // namespace tidra
