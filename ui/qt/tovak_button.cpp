#include "ui/qt/tovak_button.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "ui/qt/qt_text.h"

namespace tidra {

namespace {

constexpr int kWidth = 75;
constexpr int kHeight = 23;

}  // namespace

TTovakButton::TTovakButton(QWidget* parent) : QPushButton(parent) { Init(); }

TTovakButton::TTovakButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  Init();
}

TTovakButton::~TTovakButton() = default;

void TTovakButton::Init() {
  DrawCanvas = std::make_unique<QtCanvas>(this);
  MouseInside = false;
  resize(kWidth, kHeight);
  // Never the window's default button by taking the focus (QDialog's auto-default would keep the
  // last focused button default while a check box has the focus); Enter is handled below.
  setAutoDefault(false);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    connect(app, &QApplication::focusChanged, this, &TTovakButton::FocusChanged);
}

void TTovakButton::SetCursorPosSource(TCursorPos source) { CursorSource = std::move(source); }

TPoint TTovakButton::PointerPos() const {
  const QPoint p = CursorSource ? CursorSource() : QCursor::pos();
  return {p.x(), p.y()};
}

TPoint TTovakButton::ScreenOrigin() const {
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  return {origin.x(), origin.y()};
}

std::string TTovakButton::Caption() const { return FromQString(text()); }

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
  const QtCanvasBinding binding(*DrawCanvas, request.Surface);
  TovakButtonFace::DrawButton(*DrawCanvas, {request.Selected, request.Disabled, request.Focus});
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
void TTovakButton::enterEvent(QEnterEvent* /*e*/) { MouseEnter(); }

void TTovakButton::leaveEvent(QEvent* /*e*/) { MouseLeave(); }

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
