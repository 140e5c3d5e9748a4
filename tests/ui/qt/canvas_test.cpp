/*
 * Draws with a QtCanvas on a 12 by 12 image and compares the result by exact pixel colour. Drawing
 * goes through Paint, which binds a painter for just that call; afterwards the tests read the
 * image back. They pin down which end points and edges a shape includes, and what happens when no
 * painter is bound.
 */
#include "ui/qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "core/text/exception.h"
#include "tests/ui/qt/qt_application.h"

namespace tidra {
namespace {

const QColor kPaper(200, 200, 200);
const QColor kInk(10, 20, 30);

TColor ColorOf(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() : Image(12, 12, QImage::Format_ARGB32_Premultiplied) { Image.fill(kPaper); }

  // Runs draw with the canvas bound to the image, and unbinds it again.
  template <typename F>
  void Paint(F draw) {
    QPainter painter(&Image);
    Canvas.Bind(&painter);
    draw();
    // Unbinding comes before the painter goes out of scope, so the canvas is not left with a
    // pointer to a destroyed one.
    Canvas.Bind(nullptr);
  }
  // The pixels of colour c, as "x,y" in row order.
  std::vector<std::string> PixelsOf(const QColor& c) const {
    std::vector<std::string> out;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        if (Image.pixelColor(x, y) == c) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }

  QImage Image;
  QtCanvas Canvas;
};

TEST_F(CanvasTest, LineToDrawsFromTheStartAndStopsBeforeTheEnd) {
  Canvas.PenColor = ColorOf(kInk);
  Paint([&] {
    Canvas.MoveTo(5, 1);
    Canvas.LineTo(2, 1);  // leftwards: 5,4,3
    Canvas.LineTo(2, 3);  // down from the old end: 2,1 and 2,2
    Canvas.MoveTo(8, 8);
    Canvas.LineTo(10, 10);  // diagonal: 8,8 and 9,9
  });
  // Sorted by row, not by stroke: 2,1 belongs to the second line but comes before the first line's
  // 3,1. The end points 2,3 and 10,10 are missing.
  EXPECT_EQ(PixelsOf(kInk), (std::vector<std::string>{"2,1", "3,1", "4,1", "5,1", "2,2", "8,8", "9,9"}));
  EXPECT_EQ(Canvas.PenPos(), (TPoint{10, 10}));
}

TEST_F(CanvasTest, RectangleOutlinesTheOuterPixelsAndFillsInsideOnlyWithASolidBrush) {
  const QColor fill(0, 200, 0);
  Canvas.PenColor = ColorOf(kInk);
  Canvas.BrushColor = ColorOf(fill);
  Paint([&] { Canvas.Rectangle(TRect{1, 1, 5, 4}); });  // columns 1-4, rows 1-3
  EXPECT_EQ(PixelsOf(fill), (std::vector<std::string>{"2,2", "3,2"}));
  // The outline is 4 by 3 pixels, 12 in all, less the 2 filled ones inside.
  EXPECT_EQ(PixelsOf(kInk).size(), 10u);
  EXPECT_EQ(Image.pixelColor(5, 4), kPaper);

  // Wipes the first fill, which would otherwise look like a fill by the clear brush.
  Image.fill(kPaper);
  Canvas.BrushStyle = TCanvas::TBrushStyle::Clear;
  Paint([&] { Canvas.Rectangle(TRect{1, 1, 5, 4}); });
  EXPECT_TRUE(PixelsOf(fill).empty());
  EXPECT_EQ(Image.pixelColor(2, 2), kPaper);
}

TEST_F(CanvasTest, FocusRectInvertsEveryOtherFramePixelAndASecondDrawRemovesIt) {
  const QColor inverted(255 - kPaper.red(), 255 - kPaper.green(), 255 - kPaper.blue());
  Paint([&] { Canvas.DrawFocusRect(TRect{2, 2, 9, 7}); });
  for (int y = 0; y < Image.height(); ++y) {
    for (int x = 0; x < Image.width(); ++x) {
      // The right and bottom edges are exclusive, so 2,2,9,7 covers columns 2-8 and rows 2-6.
      const bool onFrame = x >= 2 && x <= 8 && y >= 2 && y <= 6 && (x == 2 || x == 8 || y == 2 || y == 6);
      const bool dotted = onFrame && (x + y) % 2 == 0;
      EXPECT_EQ(Image.pixelColor(x, y), dotted ? inverted : kPaper) << x << "," << y;
    }
  }
  Paint([&] { Canvas.DrawFocusRect(TRect{2, 2, 9, 7}); });
  // All 12 * 12 pixels are paper again, since inverting a colour twice restores it.
  EXPECT_EQ(PixelsOf(kPaper).size(), 144u);
}

TEST_F(CanvasTest, DrawingUnboundThrows) {
  EXPECT_THROW(Canvas.LineTo(3, 3), Exception);
  EXPECT_THROW(Canvas.FillRect(TRect{0, 0, 2, 2}), Exception);
  // MoveTo puts down no pixels, so it has to work without a painter.
  EXPECT_NO_THROW(Canvas.MoveTo(1, 1));
}

}  // namespace
}  // namespace tidra
