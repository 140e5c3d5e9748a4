#pragma once
// TTovakButton on Qt: a push button that paints its whole face with the core's face
// (core/controls/tovak_button_face.h) on a QPainter canvas. Caption, font, click, keyboard
// activation and tab order are the base push button's; the face's notifications come from Qt's
// focus changes, enter and leave events.

#include <QPoint>
#include <QPushButton>
#include <functional>
#include <memory>

#include "core/controls/tovak_button_face.h"
#include "ui/qt/qt_canvas.h"

class QPainter;

namespace tidra {

// One paint request: the surface and the three states the face depends on.
struct TDrawItem {
  QPainter* Surface = nullptr;
  bool Selected = false;  // pressed
  bool Disabled = false;
  bool Focus = false;  // holds the keyboard focus
};

class TTovakButton : public QPushButton, public TovakButtonFace {
  Q_OBJECT

 public:
  using TCursorPos = std::function<QPoint()>;

  explicit TTovakButton(QWidget* parent = nullptr);
  explicit TTovakButton(const QString& caption, QWidget* parent = nullptr);
  ~TTovakButton() override;

  // Paints the whole button onto request.Surface, the canvas bound to it for the call.
  void DrawButton(const TDrawItem& request);

  // Where the pointer is, in screen coordinates (QCursor::pos when none is set).
  void SetCursorPosSource(TCursorPos source);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

  std::unique_ptr<QtCanvas> DrawCanvas;

 private:
  int ButtonWidth() const override { return width(); }
  int ButtonHeight() const override { return height(); }
  TPoint ScreenOrigin() const override;
  TPoint PointerPos() const override;
  bool ButtonEnabled() const override { return isEnabled(); }
  std::string Caption() const override;
  void RepaintNow() override { repaint(); }
  void Invalidate() override { update(); }

  void Init();
  void FocusChanged(QWidget* old, QWidget* now);

  TCursorPos CursorSource;
};

}  // namespace tidra
