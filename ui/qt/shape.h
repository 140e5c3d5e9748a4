#pragma once
// TShape: a plain filled rectangle, the control kind whose brush colour TAutoIni stores (ccColor).
// The colour is kept as the 32-bit colour value it is stored as: 0x00BBGGRR for an RGB colour;
// a value with the high byte set (a system colour) paints in the widget's window colour.

#include <QWidget>
#include <cstdint>

namespace tidra {

class TShape : public QWidget {
  Q_OBJECT

 public:
  explicit TShape(QWidget* parent = nullptr);

  std::int32_t BrushColor() const { return brush_color_; }
  void SetBrushColor(std::int32_t color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int32_t brush_color_ = 0x00FFFFFF;  // white
};

}  // namespace tidra
