#pragma once
// A small drawing canvas in the style the owner-drawn controls are written in: a current pen
// colour, a brush, a text colour and font, and a current point, over a painter that is bound only
// while a paint runs. Coordinates are device pixels; rectangles exclude their right and bottom
// sides, and LineTo excludes its end point.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

class QPainter;

namespace tidra {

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

class TCanvas {
 public:
  enum class TBrushStyle { Solid, Clear };

  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Binds the canvas to a painter for the length of one paint; nullptr unbinds it.
  void Bind(QPainter* painter) { Painter = painter; }
  bool Bound() const { return Painter != nullptr; }

  QColor PenColor = Qt::black;
  QColor BrushColor = Qt::white;
  TBrushStyle BrushStyle = TBrushStyle::Solid;
  QColor TextColor = Qt::black;
  QFont Font;

  // Drawing on an unbound canvas throws tidra::Exception.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Fills r with the brush colour, whatever the brush style.
  void FillRect(const TRect& r);
  // Outlines r one pixel wide with the pen and fills its inside when the brush is solid.
  void Rectangle(const TRect& r);
  // Dotted frame along the outermost pixels of r, drawn by inverting every other pixel, so drawing
  // it a second time restores what was there.
  void DrawFocusRect(const TRect& r);
  // flags are Qt::AlignmentFlag / Qt::TextFlag values; the text is clipped to r and drawn in the
  // text colour over a transparent background.
  void DrawText(const QString& text, const TRect& r, int flags);

  QPoint PenPos() const { return Current; }

 private:
  QPainter& Target() const;
  void FillPixels(int x, int y, int w, int h, const QColor& colour);

  QPainter* Painter = nullptr;
  QPoint Current;
};

}  // namespace tidra
