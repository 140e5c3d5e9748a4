/*
 * Checks the program's event loop and its message boxes with real Qt widgets. A modal box blocks
 * its caller in a loop of its own, so a test queues a timer before opening one; the timer fires
 * inside that loop, looks at the box and answers it. The loop tests use timers in the same way, to
 * ask for the quit or to end a run that would otherwise hang. Texts go in as CP932 and are
 * compared as Unicode.
 */
#include "ui/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text/cp932.h"
#include "tests/ui/qt/qt_application.h"

namespace tidra {
namespace {

using ::testing::ElementsAre;

TEST(QtEventLoopTest, QuitRequestedBeforeTheLoopEndsItWhenItStarts) {
  QWidget window;
  QtEventLoop loop;
  loop.SetMainWindow(&window);
  // A safety net: should the request be lost, end the loop anyway and fail.
  bool timed_out = false;
  QTimer::singleShot(5000, [&] {
    timed_out = true;
    // Exit code 1 also makes the check for 0 from Run fail.
    QApplication::exit(1);
  });
  loop.RequestQuit();
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_FALSE(timed_out);
  EXPECT_TRUE(window.isVisible());
}

// The follow-up run asks to quit, then a box fails the settings' load: the box's own loop must
// not take the request away from the program's.
TEST(QtEventLoopTest, QuitRequestedBeforeTheLoopSurvivesAModalBox) {
  QWidget window;
  QtEventLoop loop;
  loop.SetMainWindow(&window);
  loop.RequestQuit();
  QtDialogs dialogs(Utf8ToCp932("Tidra"));
  bool box_shown = false;
  // The delay gives a pending quit the chance to end the box's loop. If that happened, no modal
  // widget would be left after 50 ms and box_shown would stay false.
  QTimer::singleShot(50, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box_shown = true;
      box->accept();
    }
  });
  dialogs.ReportError(Utf8ToCp932("Can not load from IniFile"));
  EXPECT_TRUE(box_shown);  // it stayed until answered
  bool timed_out = false;
  // Started only after the box has been answered, so the five seconds cover the program's loop
  // alone.
  QTimer::singleShot(5000, [&] {
    timed_out = true;
    QApplication::exit(1);
  });
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_FALSE(timed_out);
}

// Qt by default quits when the last window closes. The window closes at 0 ms and the quit is
// requested at 50 ms; if closing ended the loop, Run would return before the second timer and
// still_running would stay false.
TEST(QtEventLoopTest, ClosingTheLastWindowAloneDoesNotEndTheLoop) {
  QWidget window;
  QtEventLoop loop;
  loop.SetMainWindow(&window);
  bool still_running = false;
  QTimer::singleShot(0, [&] { window.close(); });
  QTimer::singleShot(50, [&] {
    still_running = true;
    loop.RequestQuit();
  });
  loop.Run();
  EXPECT_TRUE(still_running);
}

// Runs action on the message box once it is open, recording what it shows.
struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QString> buttons;
  QString default_button;
};

// Call this before the call that opens the box, because that call does not return until the box is
// answered. seen is held by reference and must live until then, while action is copied. Buttons
// are appended, so a seen used for several boxes collects the buttons of them all.
void OnBox(BoxSeen& seen, std::function<void(QMessageBox&)> action) {
  QTimer::singleShot(0, [&seen, action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(b->text());
    if (box->defaultButton()) seen.default_button = box->defaultButton()->text();
    action(*box);
  });
}

void ClickButton(QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == text) return b->click();
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

TEST(QtDialogsTest, ConfirmationAnswersOkOnlyForOk) {
  QtDialogs dialogs(Utf8ToCp932("Tidra"));
  const std::string text = Utf8ToCp932("一行目\r\n\r\n二行目");
  const QString cancel = QString::fromUtf8("キャンセル");

  BoxSeen seen;
  OnBox(seen, [](QMessageBox& box) { ClickButton(box, "OK"); });
  EXPECT_TRUE(dialogs.Confirm(text));
  EXPECT_EQ(seen.title, QString::fromUtf8("確認"));
  EXPECT_EQ(seen.text, QString::fromUtf8("一行目\r\n\r\n二行目"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_THAT(seen.buttons, ElementsAre("OK", cancel));
  // The contents are checked after the first box only. The boxes below reuse seen, which adds
  // their buttons to the list, and there just the answer counts.
  EXPECT_EQ(seen.default_button, "OK");

  OnBox(seen, [&](QMessageBox& box) { ClickButton(box, cancel); });
  EXPECT_FALSE(dialogs.Confirm(text));

  OnBox(seen, [](QMessageBox& box) {
    // Escape goes straight to the box without any button being clicked, and has to count as a
    // refusal.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &esc);
  });
  EXPECT_FALSE(dialogs.Confirm(text));

  // Closing the window without choosing a button is a refusal too.
  OnBox(seen, [](QMessageBox& box) { box.close(); });
  EXPECT_FALSE(dialogs.Confirm(text));
}

TEST(QtDialogsTest, BoxesCarryTheirCaptionsIconsAndOneOkButton) {
  QtDialogs dialogs(Utf8ToCp932("Tidra"));
  struct Case {
    std::function<void()> show;
    const char* title;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {[&] { dialogs.ShowMessage(Utf8ToCp932("本文")); }, "Tidra", QMessageBox::NoIcon},
      {[&] { dialogs.ShowInformation(Utf8ToCp932("本文")); }, "情報", QMessageBox::Information},
      {[&] { dialogs.ReportError(Utf8ToCp932("本文")); }, "Tidra", QMessageBox::Critical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh record for each box, since OnBox would add this box's button to those of the
    // previous one.
    BoxSeen seen;
    OnBox(seen, [](QMessageBox& box) { ClickButton(box, "OK"); });
    c.show();
    EXPECT_EQ(seen.title, QString::fromUtf8(c.title));
    EXPECT_EQ(seen.text, QString::fromUtf8("本文"));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_THAT(seen.buttons, ElementsAre("OK"));
  }
}

}  // namespace
}  // namespace tidra
