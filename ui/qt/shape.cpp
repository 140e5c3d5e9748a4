/*
 * Paints a widget as a rectangle with a one-pixel outline, filled from the stored colour value.
 */
#include "ui/qt/shape.h"

#include <QPainter>

namespace tidra {

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(std::int32_t color) {
  if (color == brush_color_) return;
  brush_color_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  const auto bits = static_cast<std::uint32_t>(brush_color_);
  // Red sits in the low byte: 0x000000FF becomes QColor(255, 0, 0).
  QColor fill = (bits & 0xFF000000u) != 0
                    ? palette().color(QPalette::Window)
                    : QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(fill);
  // The outline is drawn one pixel beyond the rectangle's size, so a full-size one would lose its
  // right and bottom edges.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tidra
