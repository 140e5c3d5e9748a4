#include "ui/qt/tovak_button.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace tidra {

namespace {

constexpr int kWidth = 75;
constexpr int kHeight = 23;

// One line, centred both ways, clipped to the rectangle; "&x" underlines x and "&&" shows "&".
constexpr int kCaptionFlags =
    Qt::TextSingleLine | Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic;

// Unbinds the canvas however the paint ends.
class TCanvasBinding {
 public:
  TCanvasBinding(TCanvas& canvas, QPainter* surface) : Canvas(canvas) { Canvas.Bind(surface); }
  ~TCanvasBinding() { Canvas.Bind(nullptr); }
  TCanvasBinding(const TCanvasBinding&) = delete;
  TCanvasBinding& operator=(const TCanvasBinding&) = delete;

 private:
  TCanvas& Canvas;
};

// A one-pixel edge: light along the left and top, dark along the right and bottom. Flat uses
// the highlight as light; sunken swaps the two colours.
void DrawEdge(TCanvas& c, const TRect& r, const QColor& light, const QColor& dark) {
  c.PenColor = light;
  c.MoveTo(r.Left, r.Bottom - 2);
  c.LineTo(r.Left, r.Top);
  c.LineTo(r.Right - 1, r.Top);
  c.PenColor = dark;
  c.LineTo(r.Right - 1, r.Bottom - 1);
  c.LineTo(r.Left - 1, r.Bottom - 1);
}

}  // namespace

TTovakButton::TTovakButton(QWidget* parent) : QPushButton(parent) { Init(); }

TTovakButton::TTovakButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  Init();
}

TTovakButton::~TTovakButton() = default;

void TTovakButton::Init() {
  DrawCanvas = std::make_unique<TCanvas>();
  MouseInside = false;
  resize(kWidth, kHeight);
  // Never the window's default button by taking the focus (QDialog's auto-default would keep the
  // last focused button default while a check box has the focus); Enter is handled below.
  setAutoDefault(false);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this, &TTovakButton::FocusChanged);
}

// The system colours are taken from the Active group whatever the button's state: a disabled
// button keeps the same face and edge colours and shows its state through the embossed caption.
QColor TTovakButton::ColorOf(TSystemColor colour) const {
  const QPalette& p = palette();
  switch (colour) {
    case clBtnFace:  // the face of buttons
      return p.color(QPalette::Active, QPalette::Button);
    case clBtnHighlight:  // the lit bevel edge; Qt's Windows theme fills Light from it
      return p.color(QPalette::Active, QPalette::Light);
    case clBtnShadow:  // the shaded bevel edge; Qt's Windows theme fills Dark from it (Mid is
                       // only derived from the face, Shadow is the darker 3-D shadow)
      return p.color(QPalette::Active, QPalette::Dark);
    case clBtnText:
      return p.color(QPalette::Active, QPalette::ButtonText);
    case clWindowText:
      return p.color(QPalette::Active, QPalette::WindowText);
    case clWindowFrame:  // no frame role in Qt; Shadow is the darkest frame colour, black in the
                         // usual schemes as the window frame is. It only sets the pen while the
                         // focus rectangle, which inverts and ignores the pen, is drawn.
      return p.color(QPalette::Active, QPalette::Shadow);
  }
  return {};
}

void TTovakButton::SetCursorPosSource(TCursorPos source) { CursorSource = std::move(source); }

QPoint TTovakButton::CursorPos() const { return CursorSource ? CursorSource() : QCursor::pos(); }

void TTovakButton::SetButtonStyle(bool active) {
  if (active == IsDefault) return;
  IsDefault = active;
  repaint();
}

// The window's active button: the newly focused push button, or, when anything else takes the
// focus, whichever button is the window's default.
void TTovakButton::FocusChanged(QWidget* /*old*/, QWidget* now) {
  if (now == nullptr || now->window() != window()) return;
  if (auto* button = qobject_cast<QPushButton*>(now))
    SetButtonStyle(button == this);
  else
    SetButtonStyle(isDefault());
}

void TTovakButton::DrawButton(const TDrawItem& request) {
  TCanvas& c = *DrawCanvas;
  TCanvasBinding binding(c, request.Surface);

  TRect r{0, 0, width(), height()};
  const bool pressed = request.Selected;
  const bool focused = request.Focus;

  // Right and bottom edges lie outside.
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const QPoint p = CursorPos();
  MouseInside = p.x() >= origin.x() && p.x() < origin.x() + width() && p.y() >= origin.y() &&
                p.y() < origin.y() + height();

  c.BrushStyle = TCanvas::TBrushStyle::Solid;
  c.BrushColor = ColorOf(clBtnFace);
  if (IsDefault || focused) {
    c.PenColor = ColorOf(clWindowText);
    c.Rectangle(r);
    r.Shrink(1);
  }
  c.FillRect(r);

  if (MouseInside) {
    c.PenColor = ColorOf(clWindowText);
    c.MoveTo(r.Right - 1, r.Top);
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left - 1, r.Bottom - 1);
    c.PenColor = ColorOf(clBtnHighlight);
    c.MoveTo(r.Left, r.Bottom - 2);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right - 1, r.Top);
    c.PenColor = ColorOf(clBtnShadow);
    c.MoveTo(r.Right - 2, r.Top + 1);
    c.LineTo(r.Right - 2, r.Bottom - 2);
    c.LineTo(r.Left, r.Bottom - 2);
  } else {
    DrawEdge(c, r, ColorOf(clBtnHighlight), ColorOf(clBtnShadow));
  }

  if (pressed) {
    // The sunken edge replaces whichever edge was drawn.
    c.BrushColor = ColorOf(clBtnFace);
    c.FillRect(r);
    DrawEdge(c, r, ColorOf(clBtnShadow), ColorOf(clBtnHighlight));
  }

  if (IsDefault && focused) {
    r.Shrink(3);
    c.PenColor = ColorOf(clWindowFrame);
    c.BrushColor = ColorOf(clBtnFace);
    c.DrawFocusRect(r);
  }

  if (pressed) r.Offset(1, 1);

  c.Font = font();
  c.BrushStyle = TCanvas::TBrushStyle::Clear;
  c.TextColor = ColorOf(clBtnText);
  if (isEnabled() || !request.Disabled) {
    c.DrawText(text(), r, kCaptionFlags);
  } else {
    r.Offset(1, 1);
    c.TextColor = ColorOf(clBtnHighlight);
    c.DrawText(text(), r, kCaptionFlags);
    r.Offset(-1, -1);
    c.TextColor = ColorOf(clBtnShadow);
    c.DrawText(text(), r, kCaptionFlags);
  }
}

void TTovakButton::paintEvent(QPaintEvent* /*e*/) {
  QPainter painter(this);
  DrawButton(TDrawItem{&painter, isDown(), !isEnabled(), hasFocus()});
}

bool TTovakButton::event(QEvent* e) {
  switch (e->type()) {
    // Styles turn on hover tracking, whose events repaint on every entry and exit; the face
    // follows the pointer through enterEvent and leaveEvent alone.
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
      return true;
    default:
      return QPushButton::event(e);
  }
}

// Entry and exit repaint only when the look stored at the last paint may be stale.
void TTovakButton::enterEvent(QEnterEvent* /*e*/) {
  if (!MouseInside) update();
}

void TTovakButton::leaveEvent(QEvent* /*e*/) {
  if (MouseInside) update();
}

void TTovakButton::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::EnabledChange) update();
}

// Enter clicks the button while it has the focus, with no Shift, Ctrl or Alt held.
void TTovakButton::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
    e->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

// Each press of a double click presses the button, so a double click gives two clicks. Qt may
// deliver the second press itself before the double-click event; the button is then down already.
void TTovakButton::mouseDoubleClickEvent(QMouseEvent* e) {
  if (isDown())
    e->accept();
  else
    mousePressEvent(e);
}

}  // namespace tidra
