/*
 * Runs a numeric line edit and the arrow pair inside it. The arrow pair turns mouse presses and a
 * repeat timer into up and down signals; the field answers these, and its own Up and Down keys, by
 * reading the number from its text, stepping it through the rules object and writing it back.
 * Typing, input-method commits, paste and cut are checked here before the base edit acts on them.
 * A number outside the range may stand while the user edits and is clamped when the focus leaves.
 */
#include "ui/qt/spin_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/qt/qt_text.h"
#include "ui/qt/single_line.h"

namespace tidra {

// ---------------------------------------------------------------------------------------------
// TSpinButton

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // A child widget takes over its parent's cursor, which in a line edit is the text beam.
  setCursor(Qt::ArrowCursor);
  connect(&RepeatTimer, &QTimer::timeout, this, &TSpinButton::RepeatTick);
  resize(kDefaultWidth, 20);
}

// A new delay counts from the next press; a new interval is picked up at the next tick, even
// during a hold.
void TSpinButton::SetRepeatTiming(int delayMs, int intervalMs) {
  RepeatDelayMs = delayMs;
  RepeatIntervalMs = intervalMs;
}

QRect TSpinButton::ArrowRect(TArrow arrow) const {
  // An odd height gives the spare row to the down arrow: 21 rows split into 10 and 11. ArrowAt
  // must divide at the same row.
  const int half = height() / 2;
  if (arrow == TArrow::Up) return QRect(0, 0, width(), half);
  return QRect(0, half, width(), height() - half);
}

TSpinButton::TArrow TSpinButton::ArrowAt(const QPoint& pos) const {
  if (!rect().contains(pos)) return TArrow::None;
  return pos.y() < height() / 2 ? TArrow::Up : TArrow::Down;
}

void TSpinButton::Step(TArrow arrow) {
  if (arrow == TArrow::Up)
    emit UpClick();
  else if (arrow == TArrow::Down)
    emit DownClick();
}

void TSpinButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  const TArrow arrow = ArrowAt(e->position().toPoint());
  if (arrow == TArrow::None) return;
  // setFocus delivers the focus events at once, so the field that loses the focus has finished its
  // own checks before any step is made.
  if (FocusControl != nullptr && !FocusControl->hasFocus() && FocusControl->isEnabled() &&
      FocusControl->focusPolicy() != Qt::NoFocus)
    FocusControl->setFocus(Qt::MouseFocusReason);
  Pressed = arrow;
  PressedOver = true;
  // Nothing steps on the press itself. A short click steps once, on release; a hold steps at each
  // timeout and once more if released over the arrow.
  RepeatTimer.start(RepeatDelayMs);
  update();
}

void TSpinButton::mouseMoveEvent(QMouseEvent* e) {
  if (Pressed == TArrow::None) return;
  // Sliding off the arrow keeps Pressed and leaves the timer running; only PressedOver drops, so
  // stepping pauses and goes on when the pointer returns.
  const bool over = ArrowAt(e->position().toPoint()) == Pressed;
  if (over != PressedOver) {
    PressedOver = over;
    update();
  }
}

void TSpinButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || Pressed == TArrow::None) return;
  // CancelPress clears Pressed, so the arrow is copied first. The press is over before the step's
  // slots run.
  const TArrow arrow = Pressed;
  const bool over = ArrowAt(e->position().toPoint()) == arrow;
  CancelPress();
  if (over) Step(arrow);
}

void TSpinButton::RepeatTick() {
  // The first timeout comes after the longer-lived start value, the delay; from here on the timer
  // runs at the repeat interval.
  RepeatTimer.setInterval(RepeatIntervalMs);
  if (Pressed != TArrow::None && PressedOver) Step(Pressed);
}

void TSpinButton::CancelPress() {
  RepeatTimer.stop();
  Pressed = TArrow::None;
  PressedOver = false;
  update();
}

void TSpinButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // A disabled widget gets no mouse release, so without this a held arrow would stay pressed and
  // its timer would keep running.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) CancelPress();
}

void TSpinButton::hideEvent(QHideEvent* e) {
  CancelPress();
  QWidget::hideEvent(e);
}

void TSpinButton::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button);
  const QColor lit = pal.color(QPalette::Light);
  const QColor dark = pal.color(QPalette::Dark);
  const QColor ink = pal.color(QPalette::ButtonText);
  for (const TArrow arrow : {TArrow::Up, TArrow::Down}) {
    const QRect r = ArrowRect(arrow);
    if (r.isEmpty()) continue;
    // Only a press with the pointer still over the arrow looks sunken, which swaps the light and
    // dark edges.
    const bool sunken = Pressed == arrow && PressedOver;
    p.fillRect(r, face);
    p.fillRect(r.left(), r.top(), r.width(), 1, sunken ? dark : lit);
    p.fillRect(r.left(), r.top(), 1, r.height(), sunken ? dark : lit);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, sunken ? lit : dark);
    p.fillRect(r.right(), r.top(), 1, r.height(), sunken ? lit : dark);
    // A three-row triangle, its point up or down, moved by one when sunken.
    const int shift = sunken ? 1 : 0;
    const int cx = r.left() + r.width() / 2 + shift;
    const int cy = r.top() + r.height() / 2 + shift;
    for (int i = 0; i < 3; ++i) {
      const int row = arrow == TArrow::Up ? cy - 1 + i : cy + 1 - i;
      // The rows are 1, 3 and 5 pixels wide. With cy = 5 the up arrow fills rows 4, 5, 6 and the
      // down arrow rows 6, 5, 4.
      p.fillRect(cx - i, row, 2 * i + 1, 1, ink);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TSpinEdit

namespace {

// The characters a key press types, as the field's filter sees them; empty for keys that type
// nothing (arrows, Delete, function keys, Alt combinations).
QString TypedChars(const QKeyEvent& e) {
  // Backspace and Enter get fixed codes so that the filter can judge them; Delete counts as typing
  // nothing and so passes unfiltered.
  switch (e.key()) {
    case Qt::Key_Backspace:
      return QString(QChar(8));
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QString(QChar(13));
    case Qt::Key_Delete:
      return {};
    default:
      break;
  }
  const Qt::KeyboardModifiers mods = e.modifiers();
  // Ctrl+A becomes code 1 and Ctrl+Z code 26. Being below 32, they skip the length check in
  // keyPressEvent.
  if (mods & Qt::ControlModifier) {
    // Ctrl with a letter types the matching control character.
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) return QString(QChar(e.key() - Qt::Key_A + 1));
    if (!e.text().isEmpty() && e.text().front().unicode() < 32) return e.text();
    return {};
  }
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) return {};
  return e.text();
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QLineEdit(parent) {
  FButton = new TSpinButton(this);
  FButton->SetFocusControl(this);
  connect(FButton, &TSpinButton::UpClick, this, &TSpinEdit::UpClick);
  connect(FButton, &TSpinButton::DownClick, this, &TSpinEdit::DownClick);
  // Dropped text would get in past the filter and the limits.
  setAcceptDrops(false);
  TSingleLine::Apply(*this);
  setText(QStringLiteral("0"));
  // No resize event has come yet, so the first layout is done by hand.
  LayoutButton();
}

int TSpinEdit::Value() const { return Rules.ValueOf(FromQString(text())); }

// setText also moves the cursor to the end and clears the undo history and the modified flag.
void TSpinEdit::SetValue(int value) { setText(QString::number(CheckValue(value))); }

int TSpinEdit::CheckValue(int value) const { return Rules.CheckValue(value); }

void TSpinEdit::UpClick() { Step(+1); }
void TSpinEdit::DownClick() { Step(-1); }

void TSpinEdit::Step(int direction) {
  if (isReadOnly()) {
    Beep();
    return;
  }
  // The start comes from the current text, so digits just typed count at once; SetValue clamps
  // whatever Stepped returns.
  SetValue(Rules.Stepped(Value(), direction));
}

bool TSpinEdit::IsValidChar(QChar c) const {
  const QString separator = QLocale().decimalPoint();
  // A decimal point that is not exactly one UTF-16 unit is passed on as 0.
  return Rules.IsValidChar(c.unicode(), separator.size() == 1 ? separator.front().unicode() : 0);
}

void TSpinEdit::Beep() {
  if (BeepHook)
    BeepHook();
  else
    QApplication::beep();
}

int TSpinEdit::RoomFor() const {
  // The selection is counted separately because incoming text replaces it.
  return Rules.RoomFor(static_cast<int>(text().size()), static_cast<int>(selectedText().size()));
}

void TSpinEdit::PasteText(const QString& clip) {
  if (!Rules.EditorEnabled || isReadOnly()) return;
  QString piece = clip;
  const int room = RoomFor();
  if (piece.size() > room) {
    piece.truncate(room);
    // The cut may split a surrogate pair: with room for 1, a lone emoji is cut to its first half,
    // which is dropped too.
    if (!piece.isEmpty() && piece.back().isHighSurrogate()) piece.chop(1);
  }
  // insert deletes the selection even when given empty text, so a paste with no room must stop
  // here.
  if (piece.isEmpty()) return;
  insert(piece);
}

void TSpinEdit::PasteFromClipboard() { PasteText(QGuiApplication::clipboard()->text()); }

void TSpinEdit::CutToClipboard() {
  if (!Rules.EditorEnabled || isReadOnly()) return;
  cut();
}

void TSpinEdit::keyPressEvent(QKeyEvent* e) {
  // Paste and cut are caught first, as QLineEdit would otherwise carry them out itself, without
  // the EditorEnabled and MaxLength checks.
  if (e->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    e->accept();
    return;
  }
  if (e->matches(QKeySequence::Cut)) {
    CutToClipboard();
    e->accept();
    return;
  }
  // The arrow keys step, then go on to the field like any other key.
  if (e->key() == Qt::Key_Up)
    UpClick();
  else if (e->key() == Qt::Key_Down)
    DownClick();

  const QString chars = TypedChars(*e);
  for (const QChar c : chars) {
    // One refused character stops the whole key press; ignoring the event lets it travel on to the
    // parent widget.
    if (!IsValidChar(c)) {
      Beep();
      e->ignore();
      return;
    }
  }
  // Control characters need no room, so Backspace still works in a full field. Text that does not
  // fit is dropped whole, without a beep.
  if (!chars.isEmpty() && chars.front().unicode() >= 32 && chars.size() > RoomFor()) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// Text committed by an input method is typed text: each character passes the filter, and only as
// much as MaxLength leaves room for gets in.
void TSpinEdit::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (commit.isEmpty()) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  QString accepted;
  for (const QChar c : commit) {
    // Unlike a key press, a commit loses only its refused characters, with a beep for each.
    if (IsValidChar(c))
      accepted += c;
    else
      Beep();
  }
  accepted.truncate(std::min<qsizetype>(accepted.size(), RoomFor()));
  // The base edit gets a copy with the filtered commit but the same preedit text and replacement
  // range. Its accepted state is copied back, since the sender looks at the original event.
  QInputMethodEvent filtered(e->preeditString(), e->attributes());
  filtered.setCommitString(accepted, e->replacementStart(), e->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
  e->setAccepted(filtered.isAccepted());
}

void TSpinEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A window losing activation or a popup opening does not move the focus out of the field as
  // far as the window is concerned.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  const int value = Value();
  // Written only when clamping changes the number, so text that reads as a number in range stays
  // as typed. With a range of 0 to 10, 15 becomes 10.
  if (CheckValue(value) != value) SetValue(value);
}

void TSpinEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  LayoutButton();
}

void TSpinEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  // The frame width comes from the style, so a new style can move the button.
  if (e->type() == QEvent::StyleChange) LayoutButton();
}

// The arrows sit inside the frame at the right edge; the text margin keeps the text off them.
void TSpinEdit::LayoutButton() {
  const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
  const int w = TSpinButton::kDefaultWidth;
  // With width 100 and a frame of 2, the button starts at 83 and ends just before the frame at 98.
  FButton->setGeometry(width() - frame - w, frame, w, std::max(0, height() - 2 * frame));
  setTextMargins(0, 0, w, 0);
}

// The standard menu, with its Cut and Paste going through the same checks as the keys.
void TSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  const bool editable = Rules.EditorEnabled && !isReadOnly();
  for (QAction* action : menu->actions()) {
    // disconnect returns true only if that connection existed, which picks out the Paste and Cut
    // entries without reading their captions and unhooks the unchecked slot in the same step.
    if (disconnect(action, SIGNAL(triggered()), this, SLOT(paste()))) {
      connect(action, &QAction::triggered, this, &TSpinEdit::PasteFromClipboard);
      action->setEnabled(action->isEnabled() && editable);
    } else if (disconnect(action, SIGNAL(triggered()), this, SLOT(cut()))) {
      connect(action, &QAction::triggered, this, &TSpinEdit::CutToClipboard);
      action->setEnabled(action->isEnabled() && editable);
    }
  }
  // exec returns once the menu has closed, so the menu can be deleted on leaving.
  menu->exec(e->globalPos());
}

// The middle button pastes the selection where the clipboard has one (X11): a paste like any other.
void TSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (e->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
    if (Rules.EditorEnabled && !isReadOnly() && rect().contains(e->position().toPoint())) {
      // With the selection dropped, the paste goes in at the clicked place and replaces nothing.
      deselect();
      setCursorPosition(cursorPositionAt(e->position().toPoint()));
      PasteText(clipboard->text(QClipboard::Selection));
    }
    // The base edit must not see this release, or it would do its own paste.
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

}  // namespace tidra
