/*
 * Draws lines, frames and text with exact pixel coverage by reducing shapes to filled rectangles
 * or lists of single points. Each drawing method gets the painter through Target, which throws
 * when none is bound. Lines start at Current, which MoveTo and LineTo update. Where a method
 * changes the painter's state, it saves it first and restores it afterwards.
 */
#include "ui/qt/canvas.h"

#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <cstdlib>
#include <vector>

#include "core/text/exception.h"

namespace tidra {

QPainter& TCanvas::Target() const {
  if (Painter == nullptr) throw Exception("Canvas does not allow drawing");
  return *Painter;
}

void TCanvas::FillPixels(int x, int y, int w, int h, const QColor& colour) {
  // An empty area returns before the painter is asked for, so this call alone does not prove that
  // the canvas is bound.
  if (w <= 0 || h <= 0) return;
  Target().fillRect(QRect(x, y, w, h), colour);
}

void TCanvas::MoveTo(int x, int y) { Current = QPoint(x, y); }

void TCanvas::LineTo(int x, int y) {
  QPainter& painter = Target();
  const QPoint from = Current;
  const QPoint to(x, y);
  // Moved only after Target has succeeded, so a throw leaves the current point where it was.
  Current = to;
  if (from == to) return;
  if (from.y() == to.y()) {
    // Horizontal: from the start up to, not including, the end.
    const int left = from.x() < to.x() ? from.x() : to.x() + 1;
    // From (5,3) to (2,3), left is 3 and the width 3: pixels 3, 4 and 5 are filled and the end
    // point 2 is left out.
    FillPixels(left, from.y(), std::abs(to.x() - from.x()), 1, PenColor);
    return;
  }
  if (from.x() == to.x()) {
    const int top = from.y() < to.y() ? from.y() : to.y() + 1;
    FillPixels(from.x(), top, 1, std::abs(to.y() - from.y()), PenColor);
    return;
  }
  // Any other slope: Bresenham, stopping before the end point.
  std::vector<QPoint> points;
  const int dx = std::abs(to.x() - from.x());
  const int dy = -std::abs(to.y() - from.y());
  const int sx = from.x() < to.x() ? 1 : -1;
  const int sy = from.y() < to.y() ? 1 : -1;
  // dy is negative, so err weighs both axes in one number. From (0,0) to (3,1) it starts at 2 and
  // the loop yields (0,0), (1,0) and (2,1).
  int err = dx + dy;
  QPoint p = from;
  while (p != to) {
    points.push_back(p);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.rx() += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.ry() += sy;
    }
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(PenColor, 0));
  painter.drawPoints(points.data(), static_cast<int>(points.size()));
  painter.restore();
}

void TCanvas::FillRect(const TRect& r) { FillPixels(r.Left, r.Top, r.Width(), r.Height(), BrushColor); }

void TCanvas::Rectangle(const TRect& r) {
  // Called for its check alone, so that an empty rectangle on an unbound canvas throws as well.
  Target();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  if (BrushStyle == TBrushStyle::Solid)
    FillPixels(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2, BrushColor);
  FillPixels(r.Left, r.Top, r.Width(), 1, PenColor);
  FillPixels(r.Left, r.Bottom - 1, r.Width(), 1, PenColor);
  // The sides start one row down and stop one row short because the horizontal edges own the
  // corners; at height 5 they are 3 pixels long.
  FillPixels(r.Left, r.Top + 1, 1, r.Height() - 2, PenColor);
  FillPixels(r.Right - 1, r.Top + 1, 1, r.Height() - 2, PenColor);
}

void TCanvas::DrawFocusRect(const TRect& r) {
  QPainter& painter = Target();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Every pixel of the frame once (corners too), so a second call undoes the first.
  std::vector<QPoint> frame;
  auto add = [&frame](int x, int y) {
    // Parity comes from canvas coordinates, not from the corner of r. For the rectangle 0, 0, 4, 3
    // the points are (0,0), (0,2), (2,0), (2,2) and (3,1).
    if (((x + y) & 1) == 0) frame.emplace_back(x, y);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    add(x, r.Top);
    // In a frame one pixel high both edges are the same row; adding it twice would invert each
    // point back.
    if (r.Bottom - 1 != r.Top) add(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    add(r.Left, y);
    if (r.Right - 1 != r.Left) add(r.Right - 1, y);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // XOR with white inverts the colour channels and leaves alpha alone.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(Qt::white, 0));
  painter.drawPoints(frame.data(), static_cast<int>(frame.size()));
  painter.restore();
}

void TCanvas::DrawText(const QString& text, const TRect& r, int flags) {
  QPainter& painter = Target();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const QRect area(r.Left, r.Top, r.Width(), r.Height());
  painter.save();
  // Narrows a clip the painter already has instead of replacing it.
  painter.setClipRect(area, Qt::IntersectClip);
  painter.setFont(Font);
  painter.setPen(TextColor);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(area, flags, text);
  painter.restore();
}

}  // namespace tidra
