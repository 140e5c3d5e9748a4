/*
 * Tests an owner-painted Qt push button by comparing pixels, counting paints and sending it
 * events. The fixture fixes the palette, font and pointer position, so a picture depends on the
 * state a test sets. Pictures come from Grab, which goes through a paint event, or from Draw,
 * which hands DrawButton flags picked by the test. Whole faces are compared with ExpectedFace
 * through Diff, while captions are located by colour with BoxOf. Tests of repaint counts, clicks
 * and focus changes show and activate a window before they act.
 */
#include "testing/button_face_pixels.h"
#include "tests/ui/qt/qt_application.h"
#include "ui/qt/tovak_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>

namespace tidra {
namespace {

// BoxOf finds things by exact colour, so the caption colour must stay different from the four
// colours that ExpectedFace passes to the edge table. Otherwise frame pixels would count as
// caption.
const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kDark(128, 128, 128);
const QColor kCaption(0, 0, 255);
const QColor kWindowText(0, 0, 0);

class ProbeButton : public TTovakButton {
 public:
  using TTovakButton::TTovakButton;
  using TTovakButton::IsDefault;
  using TTovakButton::MouseInside;
  // Counts paint events, so Grab raises it and a direct Draw does not. Showing the window paints
  // too, which is why tests zero it just before the step they measure.
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++Paints;
    TTovakButton::paintEvent(e);
  }
};

using Look = testing::ButtonLook;

// The face that the edge table gives, with an empty caption: every pixel, from the table the Win32
// button is checked against too.
QImage ExpectedFace(QSize size, Look look, bool framed, bool focusRect = false) {
  // QRgb carries alpha in its top byte, and the mask leaves the plain 0xRRGGBB value: kFace turns
  // from 0xFFC0C0C0 into 0xC0C0C0.
  const testing::ButtonColours colours{kFace.rgb() & 0xFFFFFFu, kLight.rgb() & 0xFFFFFFu,
                                       kDark.rgb() & 0xFFFFFFu, kWindowText.rgb() & 0xFFFFFFu};
  const testing::FacePixels face =
      testing::ExpectedButtonFace(size.width(), size.height(), look, framed, colours, focusRect);
  // A new QImage holds undefined pixels; no fill is needed because the loops below set them one by
  // one.
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < face.height; ++y)
    for (int x = 0; x < face.width; ++x) img.setPixelColor(x, y, QColor::fromRgb(face.At(x, y)));
  return img;
}

// Empty when equal; else the number of differing pixels and the first of them.
std::string Diff(const QImage& actual, const QImage& expected) {
  // Must come first: the loops use the size of actual for both images and would read outside a
  // smaller expected one.
  if (actual.size() != expected.size()) return "size differs";
  int count = 0;
  std::string first;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QColor a = actual.pixelColor(x, y);
      const QColor e = expected.pixelColor(x, y);
      // QColor::rgb() reports full opacity whatever the pixel's alpha, so only red, green and blue
      // are compared.
      if (a.rgb() == e.rgb()) continue;
      // The post-increment lets only the first mismatch in, while later ones just add to the
      // count. Rows are scanned from the top, so a result reads like "3 pixels differ; first at
      // 0,2: #ffffff instead of #c0c0c0".
      if (count++ == 0)
        first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                a.name().toStdString() + " instead of " + e.name().toStdString();
    }
  }
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ;" + first;
}

// Bounding box of the pixels of colour c inside area (the whole image when empty).
QRect BoxOf(const QImage& img, const QColor& c, QRect area = QRect()) {
  if (area.isNull()) area = img.rect();
  // Starts null, and uniting a null rectangle with a pixel gives that pixel. With no match it
  // stays null, so callers can test isEmpty().
  QRect box;
  // QRect's bottom() and right() are the last row and column inside, hence <=. A width of 75
  // starting at 0 has right() 74.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixelColor(x, y).rgb() == c.rgb()) box |= QRect(x, y, 1, 1);
  return box;
}

class TovakButtonTest : public ::testing::Test {
 protected:
  TovakButtonTest() : Host(std::make_unique<QWidget>()) {
    Host->resize(200, 80);
    Button = new ProbeButton(Host.get());
    // Placed off the host's origin so that button and host coordinates differ: the button's 0,0 is
    // 20,30 in the host. A hover test done in the wrong coordinates then fails.
    Button->move(20, 30);
    QPalette pal = Button->palette();
    pal.setColor(QPalette::Button, kFace);
    pal.setColor(QPalette::Light, kLight);
    pal.setColor(QPalette::Dark, kDark);
    // Mid, Midlight and Shadow get colours that are not passed to the edge table, so an edge
    // painted with one of them shows up in Diff.
    pal.setColor(QPalette::Mid, QColor(150, 100, 100));
    pal.setColor(QPalette::Midlight, QColor(100, 150, 100));
    pal.setColor(QPalette::Shadow, QColor(64, 0, 64));
    pal.setColor(QPalette::ButtonText, kCaption);
    pal.setColor(QPalette::WindowText, kWindowText);
    Button->setPalette(pal);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    // Smoothed glyph edges would be blends of caption and face colour, which BoxOf's exact match
    // would miss.
    font.setStyleStrategy(QFont::NoAntialias);
    Button->setFont(font);
    // Reads Pointer at the time of each call, so a later PointAt or PointAway takes effect without
    // setting the source again.
    Button->SetCursorPosSource([this] { return Pointer; });
  }

  // Only stores the position. The button learns of it at its next paint or when an enter or leave
  // event is sent.
  void PointAt(QPoint local) { Pointer = Button->mapToGlobal(local); }
  void PointAway() { Pointer = QPoint(-10000, -10000); }

  // Works while the host is still hidden, because grab() renders the widget on request.
  QImage Grab() { return Button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

  // One paint request straight into an image.
  QImage Draw(bool selected, bool disabled, bool focus) {
    QImage img(Button->size(), QImage::Format_ARGB32_Premultiplied);
    // A pixel that DrawButton fails to cover stays magenta and so differs from the expected face.
    img.fill(Qt::magenta);
    QPainter painter(&img);
    // The three flags belong to the request and are independent of isDown(), isEnabled() and
    // hasFocus(). The active look is not among them; tests set it with SetButtonStyle beforehand.
    Button->DrawButton(TDrawItem{&painter, selected, disabled, focus});
    return img;
  }

  void ShowActive() {
    Host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    QApplication::processEvents();
  }

  std::unique_ptr<QWidget> Host;
  ProbeButton* Button;  // owned by Host
  QPoint Pointer{-10000, -10000};
};

TEST_F(TovakButtonTest, NewButtonIs75By23UnlessSized) {
  EXPECT_EQ(Button->size(), QSize(75, 23));
  EXPECT_FALSE(Button->IsDefault);
  EXPECT_FALSE(Button->MouseInside);
  TTovakButton sized(QStringLiteral("x"));
  sized.setGeometry(184, 264, 60, 30);
  EXPECT_EQ(sized.size(), QSize(60, 30));
}

TEST_F(TovakButtonTest, EdgesFollowTheTableInEveryStateAndOnePixelInWhenFramed) {
  struct Case {
    const char* name;
    bool hover;
    bool pressed;
    Look look;
  };
  const Case cases[] = {
      {"flat", false, false, Look::Flat},
      {"hovered", true, false, Look::Hovered},
      {"pressed", false, true, Look::Pressed},
      {"pressed while hovered", true, true, Look::Pressed},
  };
  // Two sizes, four cases and two frame settings give 16 pictures. The button must have no text
  // here, since ExpectedFace draws no caption.
  for (const QSize size : {QSize(75, 23), QSize(40, 30)}) {
    Button->resize(size);
    for (const Case& c : cases) {
      for (const bool framed : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (framed ? ", framed" : "") + " at " +
                     std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (c.hover)
          PointAt(QPoint(size.width() / 2, size.height() / 2));
        else
          PointAway();
        Button->setDown(c.pressed);
        Button->SetButtonStyle(framed);
        EXPECT_EQ(Diff(Grab(), ExpectedFace(size, c.look, framed)), "");
        // Has to follow Grab: the host is hidden and gets no enter events, so the paint is what
        // brings MouseInside up to date.
        EXPECT_EQ(Button->MouseInside, c.hover);
      }
    }
  }
}

TEST_F(TovakButtonTest, HoverTestCountsLeftAndTopEdgesInsideAndRightAndBottomOutside) {
  // For the 75 by 23 button, the inside is x from 0 to 74 and y from 0 to 22, so 74,22 counts and
  // 75,10 does not.
  const struct {
    QPoint local;
    bool inside;
  } cases[] = {
      {{0, 0}, true},   {{74, 22}, true},  {{75, 10}, false},
      {{10, 23}, false}, {{-1, 10}, false}, {{10, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.local.x()) + "," + std::to_string(c.local.y()));
    PointAt(c.local);
    // The picture is dropped; only the paint's update of MouseInside matters.
    Grab();
    EXPECT_EQ(Button->MouseInside, c.inside);
  }
}

TEST_F(TovakButtonTest, FrameWhenActiveOrFocusedAndFocusRectangleOnlyWhenBoth) {
  const struct {
    bool active;
    bool focus;
    bool framed;
    bool focusRect;
  } cases[] = {
      {false, false, false, false},
      {false, true, true, false},
      {true, false, true, false},
      {true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("active ") + (c.active ? "yes" : "no") + ", focus " + (c.focus ? "yes" : "no"));
    Button->SetButtonStyle(c.active);
    EXPECT_EQ(Diff(Draw(false, false, c.focus), ExpectedFace(Button->size(), Look::Flat, c.framed, c.focusRect)), "");
  }
}

TEST_F(TovakButtonTest, ButtonStaysOwnPaintedWhenItIsTheDefaultButton) {
  Button->setDefault(true);
  Button->SetButtonStyle(true);
  Button->SetButtonStyle(false);
  // Style ends as false while setDefault(true) still stands, so the plain unframed face is
  // expected.
  EXPECT_EQ(Diff(Grab(), ExpectedFace(Button->size(), Look::Flat, false)), "");
}

TEST_F(TovakButtonTest, CaptionMovesByOnePixelRightAndDownWhenPressed) {
  Button->setText(QStringLiteral("OK"));
  for (const bool hover : {false, true}) {
    for (const bool active : {false, true}) {
      SCOPED_TRACE(std::string(hover ? "hovered" : "not hovered") + (active ? ", active and focused" : ""));
      if (hover)
        PointAt(QPoint(5, 5));
      else
        PointAway();
      Button->SetButtonStyle(active);
      const QRect up = BoxOf(Draw(false, false, active), kCaption);
      const QRect down = BoxOf(Draw(true, false, active), kCaption);
      ASSERT_FALSE(up.isEmpty());
      EXPECT_EQ(down, up.translated(1, 1));
    }
  }
  // Centred alike whether framed or not: the frame and focus rectangle shrink the caption's
  // rectangle evenly on every side.
  Button->SetButtonStyle(false);
  // With the limits of the clipping test below and a width of 75, the caption's rectangle runs
  // from 0 to 75 when flat and from 4 to 71 when active and focused. Both have their middle at
  // 37.5.
  const QRect flat = BoxOf(Draw(false, false, false), kCaption);
  Button->SetButtonStyle(true);
  EXPECT_EQ(BoxOf(Draw(false, false, true), kCaption), flat);
}

TEST_F(TovakButtonTest, CaptionIsClippedToItsRectangleInEachState) {
  // Wider than the button, so the caption fills its rectangle from side to side.
  Button->setText(QString(30, QLatin1Char('W')));
  const int w = Button->width();
  // The frame takes one pixel on each side and the focus rectangle three more. Pressing shifts
  // both limits right by one, so at width 75 the range 4 to 71 becomes 5 to 72.
  const struct {
    const char* name;
    bool active;
    bool focus;
    bool pressed;
    int left;
    int right;  // exclusive
  } cases[] = {
      {"flat", false, false, false, 0, w},
      {"focused", false, true, false, 1, w - 1},
      {"active", true, false, false, 1, w - 1},
      {"active and focused", true, true, false, 4, w - 4},
      {"active, focused and pressed", true, true, true, 5, w - 3},
      {"pressed", false, false, true, 1, w + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Button->SetButtonStyle(c.active);
    const QRect box = BoxOf(Draw(c.pressed, false, c.focus), kCaption);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), c.left);
    // The slack of two pixels on each side allows for blank columns beside the outer glyphs.
    EXPECT_LE(box.left(), c.left + 2);
    // The plain pressed case has its right limit at w + 1, beyond the button, so min cuts it to w:
    // at width 75 the last caption column lies between 72 and 74.
    EXPECT_LE(box.right(), std::min(c.right, w) - 1);
    EXPECT_GE(box.right(), std::min(c.right, w) - 3);
  }
}

TEST_F(TovakButtonTest, DisabledCaptionIsEmbossedOnlyWhenTheRequestSaysDisabled) {
  Button->setText(QStringLiteral("OK"));
  // The edges use kDark and kLight as well, so a search of the whole picture would find them along
  // with the embossed caption.
  const QRect inner(2, 2, Button->width() - 4, Button->height() - 4);  // clear of the edges
  const QRect normal = BoxOf(Draw(false, false, false), kCaption);

  Button->setEnabled(false);
  // Embossing needs both a disabled button and the request's flag. This grab has both; the two
  // Draw calls further down each have only one and expect the plain caption.
  const QImage embossed = Grab();
  EXPECT_TRUE(BoxOf(embossed, kCaption).isEmpty());
  const QRect shadow = BoxOf(embossed, kDark, inner);
  const QRect light = BoxOf(embossed, kLight, inner);
  EXPECT_EQ(shadow, normal);  // the shadow copy is drawn last, in place
  // The light copy lies one pixel right and down of the shadow, so it sticks out by one on those
  // sides.
  EXPECT_EQ(light.right(), normal.right() + 1);
  EXPECT_EQ(light.bottom(), normal.bottom() + 1);
  EXPECT_GT(light.left(), normal.left());

  // The request decides: without its disabled flag the caption is drawn once, in the caption
  // colour, even on a disabled button; with it on an enabled button, likewise.
  EXPECT_EQ(BoxOf(Draw(false, false, false), kCaption), normal);
  Button->setEnabled(true);
  const QImage flagged = Draw(false, true, false);
  EXPECT_EQ(BoxOf(flagged, kCaption), normal);
  EXPECT_TRUE(BoxOf(flagged, kDark, inner).isEmpty());
}

TEST_F(TovakButtonTest, AmpersandUnderlinesTheNextCharacterAndIsNotShown) {
  Button->setText(QStringLiteral("O"));
  const QRect plain = BoxOf(Grab(), kCaption);
  Button->setText(QStringLiteral("&O"));
  const QRect marked = BoxOf(Grab(), kCaption);
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_EQ(marked.top(), plain.top());
  EXPECT_GT(marked.bottom(), plain.bottom());  // the underline
  // A drawn ampersand would widen the box by far more than two pixels; the allowance is for an
  // underline slightly wider than the letter.
  EXPECT_LE(marked.width(), plain.width() + 2);  // no ampersand glyph
}

TEST_F(TovakButtonTest, EnterAndLeaveRepaintOnlyWhenTheStoredHoverStateMayBeStale) {
  ShowActive();
  // Sends both the enter and the hover event, since either could cause a repaint; the count must
  // hold for the pair.
  auto enter = [&] {
    const QPointF local(5, 5);
    QEnterEvent e(local, local, Button->mapToGlobal(local));
    QApplication::sendEvent(Button, &e);
    QHoverEvent hover(QEvent::HoverEnter, local, Button->mapToGlobal(local), QPointF(-1, -1));
    QApplication::sendEvent(Button, &hover);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(Button, &e);
    QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
    QApplication::sendEvent(Button, &hover);
  };
  // The first processEvents delivers paints still pending, so they are not charged to the action.
  // The second delivers those the action only queued.
  auto paintsAfter = [&](auto action) {
    QApplication::processEvents();
    Button->Paints = 0;
    action();
    QApplication::processEvents();
    return Button->Paints;
  };

  PointAway();
  // Paints at once with the pointer away, so the stored state is false and the leave that follows
  // has nothing to change.
  Button->repaint();
  ASSERT_FALSE(Button->MouseInside);
  EXPECT_EQ(paintsAfter(leave), 0);
  PointAt(QPoint(5, 5));
  EXPECT_EQ(paintsAfter(enter), 1);
  EXPECT_TRUE(Button->MouseInside);
  // The paint before this already stored true, so a second enter asks for nothing.
  EXPECT_EQ(paintsAfter(enter), 0);
  PointAway();
  EXPECT_EQ(paintsAfter(leave), 1);
  EXPECT_FALSE(Button->MouseInside);

  // A paint for any other reason picks up the pointer without an enter notification first.
  PointAt(QPoint(5, 5));
  // Pressing and releasing serves only to trigger a paint with the pointer already over the
  // button.
  Button->setDown(true);
  Button->setDown(false);
  QApplication::processEvents();
  EXPECT_TRUE(Button->MouseInside);
  EXPECT_EQ(paintsAfter(enter), 0);
}

TEST_F(TovakButtonTest, SetButtonStyleRepaintsAtOnceOnAChangeOnly) {
  ShowActive();
  // Gives a known starting state, so that the next call is a real change.
  Button->SetButtonStyle(false);
  QApplication::processEvents();
  Button->Paints = 0;
  Button->SetButtonStyle(true);
  // A queued update would still leave 0 here, so SetButtonStyle has to paint before it returns.
  EXPECT_EQ(Button->Paints, 1);  // before any event is processed
  EXPECT_TRUE(Button->IsDefault);
  Button->SetButtonStyle(true);
  QApplication::processEvents();
  EXPECT_EQ(Button->Paints, 1);
  Button->SetButtonStyle(false);
  EXPECT_EQ(Button->Paints, 2);
  EXPECT_FALSE(Button->IsDefault);
}

// The active button follows the focus: the focused push button, or the default button while
// something else has the focus. Both as a plain window and as a dialog.
template <typename Window>
void CheckActiveButtonFollowsFocus() {
  Window window;
  window.resize(300, 100);
  auto* go = new ProbeButton(QStringLiteral("go"), &window);
  auto* cancel = new ProbeButton(QStringLiteral("cancel"), &window);
  auto* plain = new QPushButton(QStringLiteral("plain"), &window);
  auto* box = new QCheckBox(QStringLiteral("box"), &window);
  // The new buttons are 75 wide, so steps of 80 keep them from covering each other.
  cancel->move(80, 0);
  plain->move(160, 0);
  box->move(0, 40);
  EXPECT_FALSE(go->IsDefault);  // nothing reported at creation
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QApplication::processEvents();

  go->setFocus();
  EXPECT_TRUE(go->IsDefault);
  EXPECT_FALSE(cancel->IsDefault);
  cancel->setFocus();
  EXPECT_FALSE(go->IsDefault);
  EXPECT_TRUE(cancel->IsDefault);
  // A focused push button of another class takes the active role too, so neither probe has it.
  plain->setFocus();
  EXPECT_FALSE(go->IsDefault);
  EXPECT_FALSE(cancel->IsDefault);
  // A check box cannot be the active button, and with no default set there is none to fall back
  // on.
  box->setFocus();
  EXPECT_FALSE(go->IsDefault);
  EXPECT_FALSE(cancel->IsDefault);

  cancel->setDefault(true);
  // The check box already has the focus, and focusing it again would change nothing. Going through
  // go first makes a real focus change, after which the role falls to cancel.
  go->setFocus();
  box->setFocus();
  EXPECT_FALSE(go->IsDefault);
  EXPECT_TRUE(cancel->IsDefault);

  // Focus inside another window is no business of this one.
  QWidget other;
  auto* edit = new QLineEdit(&other);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  edit->setFocus();
  QApplication::processEvents();
  // The state must stay as it was before the other window took the focus: cancel active as the
  // default, go not.
  EXPECT_FALSE(go->IsDefault);
  EXPECT_TRUE(cancel->IsDefault);
}

// Both window types are run because QDialog has default-button handling of its own, which a plain
// QWidget lacks.
TEST_F(TovakButtonTest, ActiveButtonFollowsFocusInAPlainWindow) { CheckActiveButtonFollowsFocus<QWidget>(); }
TEST_F(TovakButtonTest, ActiveButtonFollowsFocusInADialog) { CheckActiveButtonFollowsFocus<QDialog>(); }

TEST_F(TovakButtonTest, DoubleClickGivesTwoClicks) {
  ShowActive();
  QSignalSpy clicks(Button, &QAbstractButton::clicked);
  const QPoint at(10, 10);
  // As the system reports it: press, release, double click, release.
  QTest::mouseClick(Button, Qt::LeftButton, {}, at);
  QTest::mouseDClick(Button, Qt::LeftButton, {}, at);
  QTest::mouseRelease(Button, Qt::LeftButton, {}, at);
  // One click comes from the first press and release, the other from the release after the double
  // click, which therefore has to count as a press.
  EXPECT_EQ(clicks.count(), 2);

  // Also when the second press arrives as well as the double click.
  clicks.clear();
  QTest::mouseClick(Button, Qt::LeftButton, {}, at);
  // Two button-down events now precede a single release, and together they may add only one click.
  QTest::mousePress(Button, Qt::LeftButton, {}, at);
  QTest::mouseDClick(Button, Qt::LeftButton, {}, at);
  QTest::mouseRelease(Button, Qt::LeftButton, {}, at);
  EXPECT_EQ(clicks.count(), 2);
}

TEST_F(TovakButtonTest, EnterWithoutShiftCtrlOrAltAndSpaceClickTheFocusedButton) {
  ShowActive();
  QSignalSpy clicks(Button, &QAbstractButton::clicked);
  Button->setFocus();
  QTest::keyClick(Button, Qt::Key_Return);
  // The keypad's Enter arrives with KeypadModifier set, so a check that refused every modifier
  // would lose this click.
  QTest::keyClick(Button, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(Button, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 3);
  QTest::keyClick(Button, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(Button, Qt::Key_Return, Qt::ControlModifier);
  // Still 3, one for each of the unmodified keys above; Return with Shift or Ctrl adds none.
  EXPECT_EQ(clicks.count(), 3);
}

// In a dialog, taking the focus does not make the button the dialog's default: Enter on another
// control clicks only a button that was made the default.
TEST_F(TovakButtonTest, FocusDoesNotMakeTheButtonADialogsDefault) {
  QDialog dialog;
  auto* go = new ProbeButton(QStringLiteral("go"), &dialog);
  auto* box = new QCheckBox(QStringLiteral("box"), &dialog);
  box->move(0, 40);
  QSignalSpy clicks(go, &QAbstractButton::clicked);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  go->setFocus();
  box->setFocus();
  // isDefault() is QPushButton's own property, which decides what Enter clicks in a dialog,
  // whereas IsDefault is the active state set by SetButtonStyle. Push buttons in a dialog are
  // auto-default in Qt and would normally become default on taking the focus.
  EXPECT_FALSE(go->isDefault());
  // A check box does not use Return, so the key goes on to the dialog, which clicks its default
  // button if it has one.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 0);
}

}  // namespace
}  // namespace tidra
