#pragma once
// TTovakButton: a push button that paints its whole face itself. Flat at rest, raised while the
// pointer is over it, sunken while pressed, framed in the window-text colour while it is the
// window's active button or holds the focus, with a dotted focus rectangle when it is both, and an
// embossed caption when disabled. Caption, font, click, keyboard activation and tab order are the
// base push button's.

#include <QPoint>
#include <QPushButton>
#include <functional>
#include <memory>

#include "ui/qt/canvas.h"

class QPainter;

namespace tidra {

// The system colours the face is painted in; ColorOf maps them to palette roles.
enum TSystemColor { clBtnFace, clBtnHighlight, clBtnShadow, clBtnText, clWindowText, clWindowFrame };

// One paint request: the surface and the three states the face depends on.
struct TDrawItem {
  QPainter* Surface = nullptr;
  bool Selected = false;  // pressed
  bool Disabled = false;
  bool Focus = false;  // holds the keyboard focus
};

class TTovakButton : public QPushButton {
  Q_OBJECT

 public:
  using TCursorPos = std::function<QPoint()>;

  explicit TTovakButton(QWidget* parent = nullptr);
  explicit TTovakButton(const QString& caption, QWidget* parent = nullptr);
  ~TTovakButton() override;

  // The active-button notification: active is whether this is the window's active button. A real
  // change repaints at once; the same value again does nothing.
  void SetButtonStyle(bool active);

  // Paints the whole button onto request.Surface.
  void DrawButton(const TDrawItem& request);

  // Where the pointer is, in screen coordinates (QCursor::pos when none is set).
  void SetCursorPosSource(TCursorPos source);

  QColor ColorOf(TSystemColor colour) const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

  std::unique_ptr<TCanvas> DrawCanvas;
  bool IsDefault = false;    // the state SetButtonStyle last stored
  bool MouseInside = false;  // the pointer lay inside at the last paint; only DrawButton writes it

 private:
  void Init();
  void FocusChanged(QWidget* old, QWidget* now);
  QPoint CursorPos() const;

  TCursorPos CursorSource;
};

}  // namespace tidra
