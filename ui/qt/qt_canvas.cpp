#include "ui/qt/qt_canvas.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QPolygon>
#include <QRect>
#include <cstdlib>
#include <vector>

#include "core/text/exception.h"
#include "ui/qt/qt_text.h"

namespace tidra {
namespace {

// The system colours by their index, as palette roles. They are taken from the Active group
// whatever the owner's state: a disabled button keeps the same face and edge colours and shows
// its state through its embossed caption.
QPalette::ColorRole RoleOf(int index) {
  switch (index) {
    case 15:  // clBtnFace: the face of buttons
      return QPalette::Button;
    case 20:  // clBtnHighlight: the lit bevel edge; Qt's Windows theme fills Light from it
      return QPalette::Light;
    case 16:  // clBtnShadow: the shaded bevel edge; Qt's Windows theme fills Dark from it (Mid
              // is only derived from the face, Shadow is the darker 3-D shadow)
      return QPalette::Dark;
    case 18:  // clBtnText
      return QPalette::ButtonText;
    case 6:  // clWindowFrame: no frame role in Qt; Shadow is the darkest frame colour, black in
             // the usual schemes as the window frame is. The button only sets the pen to it
             // while the focus rectangle, which inverts and ignores the pen, is drawn.
      return QPalette::Shadow;
    case 8:  // clWindowText
    default:
      return QPalette::WindowText;
  }
}

}  // namespace

QColor QtCanvas::Resolve(TColor color) const {
  const auto bits = static_cast<std::uint32_t>(color);
  if (IsSystemColor(color)) {
    const QPalette palette = Owner != nullptr ? Owner->palette() : QApplication::palette();
    return palette.color(QPalette::Active, RoleOf(static_cast<int>(bits & 0xFF)));
  }
  return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

QPainter& QtCanvas::Target() const {
  if (Painter == nullptr) throw Exception("Canvas does not allow drawing");
  return *Painter;
}

void QtCanvas::FillPixels(int x, int y, int w, int h, TColor colour) {
  QPainter& painter = Target();
  if (w <= 0 || h <= 0) return;
  painter.fillRect(QRect(x, y, w, h), Resolve(colour));
}

void QtCanvas::LineTo(int x, int y) {
  QPainter& painter = Target();
  const QPoint from(Current.X, Current.Y);
  const QPoint to(x, y);
  Current = {x, y};
  if (from == to) return;
  if (from.y() == to.y()) {
    // Horizontal: from the start up to, not including, the end.
    const int left = from.x() < to.x() ? from.x() : to.x() + 1;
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
  painter.setPen(QPen(Resolve(PenColor), 0));
  painter.drawPoints(points.data(), static_cast<int>(points.size()));
  painter.restore();
}

void QtCanvas::FillRect(const TRect& r) { FillPixels(r.Left, r.Top, r.Width(), r.Height(), BrushColor); }

void QtCanvas::DrawFocusRect(const TRect& r) {
  QPainter& painter = Target();
  std::vector<QPoint> frame;
  ForEachFocusDot(r, [&frame](int x, int y) { frame.emplace_back(x, y); });
  if (frame.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // XOR with white inverts the colour channels and leaves alpha alone.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(Qt::white, 0));
  painter.drawPoints(frame.data(), static_cast<int>(frame.size()));
  painter.restore();
}

void QtCanvas::TextRect(const TRect& r, std::string_view text, unsigned flags) {
  QPainter& painter = Target();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  int qt_flags = (flags & kTextCenter) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
  qt_flags |= (flags & kTextVCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
  if ((flags & kTextSingleLine) != 0) qt_flags |= Qt::TextSingleLine;
  if ((flags & kTextNoPrefix) == 0) qt_flags |= Qt::TextShowMnemonic;
  const QRect area(r.Left, r.Top, r.Width(), r.Height());
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  painter.setFont(Font);
  painter.setPen(Resolve(TextColor));
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(area, qt_flags, ToQString(text));
  painter.restore();
}

void QtCanvas::UseOwnerFont() { Font = Owner != nullptr ? Owner->font() : QApplication::font(); }

}  // namespace tidra
