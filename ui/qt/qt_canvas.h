#pragma once
// The canvas over a QPainter that is bound only while a paint runs. System colours resolve through
// the owner widget's palette (the application's without an owner), its font is the one
// UseOwnerFont takes.

#include <QColor>
#include <QFont>

#include "core/controls/canvas.h"

class QPainter;
class QWidget;

namespace tidra {

class QtCanvas : public TCanvas {
 public:
  explicit QtCanvas(const QWidget* owner = nullptr) : Owner(owner) {}

  // Binds the canvas to a painter for the length of one paint; nullptr unbinds it.
  void Bind(QPainter* painter) { Painter = painter; }
  bool Bound() const { return Painter != nullptr; }

  // The colour a TColor stands for on this canvas.
  QColor Resolve(TColor color) const;

  void LineTo(int x, int y) override;
  void FillRect(const TRect& r) override;
  void DrawFocusRect(const TRect& r) override;
  void TextRect(const TRect& r, std::string_view text, unsigned flags) override;
  void UseOwnerFont() override;

 private:
  QPainter& Target() const;
  void FillPixels(int x, int y, int w, int h, TColor colour) override;

  const QWidget* Owner;
  QPainter* Painter = nullptr;
  QFont Font;
};

// Unbinds the canvas however the paint ends.
class QtCanvasBinding {
 public:
  QtCanvasBinding(QtCanvas& canvas, QPainter* surface) : Canvas(canvas) { Canvas.Bind(surface); }
  ~QtCanvasBinding() { Canvas.Bind(nullptr); }
  QtCanvasBinding(const QtCanvasBinding&) = delete;
  QtCanvasBinding& operator=(const QtCanvasBinding&) = delete;

 private:
  QtCanvas& Canvas;
};

}  // namespace tidra
