/*
 * Tests the spin edit on a small host window: reading and writing its value, stepping, and the
 * filter on what comes in. Value() parses whatever text is there, SetValue and the steps clamp it,
 * and typing, pasting and input method text each pass their own checks. A beep hook counts the
 * refusals that are signalled. Tests that need real focus call ShowActive first, and those that
 * need a range call AsCountryField.
 */
#include "tests/ui/qt/qt_application.h"
#include "ui/qt/sp_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <memory>
#include <string>

namespace tidra {
namespace {

// Holds a spin edit and a second field to move the focus to. Both are children of Host and are
// deleted with it, so the raw pointers need no cleanup.
class SpEditTest : public ::testing::Test {
 protected:
  SpEditTest() : Host(std::make_unique<QWidget>()) {
    Host->resize(200, 80);
    Edit = new TSpEdit(Host.get());
    Edit->setGeometry(20, 20, 81, 21);
    Other = new QLineEdit(Host.get());
    Other->setGeometry(20, 50, 81, 21);
    Edit->SetBeepHook([this] { ++Beeps; });
    // Fixes the decimal separator to "." whatever the machine's settings. The default locale
    // belongs to the whole process, so the destructor sets it back.
    QLocale::setDefault(QLocale::c());
  }
  ~SpEditTest() override { QLocale::setDefault(QLocale::system()); }

  // As the main window sets up its country code field.
  void AsCountryField() {
    Edit->SetMaxLength(4);
    Edit->SetMinValue(0);
    Edit->SetMaxValue(9999);
    Edit->SetValue(81);
  }

  // Keyboard focus needs an active window. An ASSERT in this helper leaves only the helper, so the
  // calling test goes on after a failure.
  void ShowActive() {
    Host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
  }

  void Type(const QString& chars) {
    // toLatin1 gives 0 for characters outside Latin-1, so this helper suits Latin-1 text only.
    // Each character is a separate key press and is filtered by itself.
    for (const QChar c : chars) QTest::keyClick(Edit, c.toLatin1());
  }

  // Points in the button's own coordinates, close to its upper and lower edges, so that each lies
  // well inside one arrow.
  QPoint UpArrow() const { return QPoint(Edit->Button()->width() / 2, 2); }
  QPoint DownArrow() const { return QPoint(Edit->Button()->width() / 2, Edit->Button()->height() - 3); }

  std::unique_ptr<QWidget> Host;
  TSpEdit* Edit;     // owned by Host
  QLineEdit* Other;  // owned by Host; somewhere else for the focus to go
  int Beeps = 0;
};

TEST_F(SpEditTest, NewFieldShowsZeroAtTheRight) {
  EXPECT_EQ(Edit->text(), "0");
  EXPECT_EQ(Edit->Value(), 0);
  EXPECT_EQ(Edit->Alignment(), taRightJustify);
  EXPECT_EQ(Edit->MinValue(), 0);
  // Equal bounds mean that there is no range, so a new field accepts values other than 0.
  EXPECT_EQ(Edit->MaxValue(), 0);
  EXPECT_EQ(Edit->Increment(), 1);
  EXPECT_TRUE(Edit->EditorEnabled());
  EXPECT_FALSE(Edit->ReadOnly());
  EXPECT_EQ(Edit->MaxLength(), 0);
  EXPECT_NE(qobject_cast<QLineEdit*>(static_cast<QWidget*>(Edit)), nullptr);  // an edit for the form state

  // The digit is drawn in the right half, clear of the arrows.
  QPalette pal = Edit->palette();
  // Red text can be told from the frame and the arrows when the pixels are searched below.
  pal.setColor(QPalette::Text, QColor(255, 0, 0));
  Edit->setPalette(pal);
  const QImage img = Edit->grab().toImage();
  // Starts beyond both ends, so the first red pixel sets both limits; if none is found, right
  // stays -1 and the assertion below stops the test.
  int left = img.width(), right = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  ASSERT_GE(right, 0) << "no text drawn";
  EXPECT_GT(left, img.width() / 2);
  EXPECT_LT(right, Edit->Button()->x());
}

// A leading blank or sign is accepted, a trailing blank is not. "$51" is hexadecimal, 5 * 16 + 1 =
// 81, and "$FFFFFFFF" fills 32 bits and reads as -1. "2147483648" is one too many for an int and
// counts as no number. "99999" shows that neither the length limit nor the maximum applies here.
TEST_F(SpEditTest, ValueReadsTheTextByTheIntegerTextRuleWithoutClamping) {
  AsCountryField();
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"81", 81},   {"0081", 81}, {"+12", 12},   {" 12", 12},   {"12 ", 0},
      {"", 0},      {"-", 0},     {"+", 0},      {"8.1", 0},    {"1-2", 0},
      {"-5", -5},   {"$51", 81},  {"0x1F", 31},  {"-$5", 0},    {"99999", 99999},
      {"$FFFFFFFF", -1}, {"2147483648", 0}, {"\uFF18\uFF11", 0},  // full-width 81
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    Edit->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(Edit->Value(), c.value);
    EXPECT_EQ(Edit->text(), QString::fromUtf8(c.text));  // reading changes nothing
  }
  // With 0 as the minimum, the zeros above could also be a fixed fallback. A minimum of 7 shows
  // that bad text yields MinValue.
  Edit->SetMinValue(7);
  Edit->setText(QStringLiteral("x"));
  EXPECT_EQ(Edit->Value(), 7);
}

// Equal bounds switch clamping off even when they are not 0: with 5 and 5, 123456 is written
// whole. With 0 and 9999, 10000 becomes "9999", four characters in spite of a length limit of 2.
TEST_F(SpEditTest, WritingValueClampsToTheRangeAndIgnoresMaxLength) {
  const struct {
    int min, max, value;
    const char* text;
  } cases[] = {
      {0, 9999, 81, "81"},   {0, 9999, 10000, "9999"}, {0, 9999, -1, "0"},
      {0, 0, -7, "-7"},      {5, 5, 123456, "123456"},  {-10, 10, -11, "-10"},
  };
  Edit->SetMaxLength(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " <- " + std::to_string(c.value));
    Edit->SetMinValue(c.min);
    Edit->SetMaxValue(c.max);
    Edit->SetValue(c.value);
    EXPECT_EQ(Edit->text(), c.text);
  }
  // Bounds are only stored: the text is not looked at again.
  Edit->SetMinValue(0);
  Edit->SetMaxValue(9);
  // "-10" is left from the last row and lies outside 0 to 9.
  EXPECT_EQ(Edit->text(), "-10");
}

// Runs the same rows through all three ways of stepping, which must agree. From "-5" a step down
// gives -6, clamped to 0. An empty text counts as 0 and steps up to 1, and "$51" reads as 81 and
// comes back in decimal as "82".
TEST_F(SpEditTest, StepsByArrowKeyAndMethodClampAndStartFromMinValueOnBadText) {
  ShowActive();
  AsCountryField();
  const struct {
    const char* text;
    bool up;
    const char* after;
  } cases[] = {
      {"81", true, "82"}, {"81", false, "80"}, {"9999", true, "9999"}, {"0", false, "0"},
      {"-5", false, "0"}, {"", true, "1"},     {"8.1", true, "1"},     {"$51", true, "82"},
  };
  enum class How { Method, Key, Arrow };
  for (const How how : {How::Method, How::Key, How::Arrow}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.up ? "up" : "down") + " on \"" + c.text + "\" by " +
                   (how == How::Method ? "method" : how == How::Key ? "key" : "arrow"));
      Edit->setText(QString::fromUtf8(c.text));
      switch (how) {
        case How::Method:
          c.up ? Edit->UpClick() : Edit->DownClick();
          break;
        case How::Key:
          QTest::keyClick(Edit, c.up ? Qt::Key_Up : Qt::Key_Down);
          break;
        case How::Arrow:
          QTest::mouseClick(Edit->Button(), Qt::LeftButton, {}, c.up ? UpArrow() : DownArrow());
          break;
      }
      EXPECT_EQ(Edit->text(), c.after);
    }
  }
  EXPECT_EQ(Beeps, 0);
}

// At either end of int one more step would overflow, so the value has to stay where it is even
// without a range.
TEST_F(SpEditTest, StepUsesIncrementAndHoldsAtTheEndsOfTheIntRange) {
  Edit->SetIncrement(5);
  Edit->SetValue(10);
  Edit->UpClick();
  EXPECT_EQ(Edit->text(), "15");
  Edit->SetIncrement(1);
  Edit->SetValue(2147483647);  // no range: MinValue equals MaxValue
  Edit->UpClick();
  EXPECT_EQ(Edit->text(), "2147483647");
  // Written as a subtraction because 2147483648 does not fit an int, so its negative could not be
  // written as an int literal.
  Edit->SetValue(-2147483647 - 1);
  Edit->DownClick();
  EXPECT_EQ(Edit->text(), "-2147483648");
}

// Each of the three ways to step beeps once and leaves the text alone.
TEST_F(SpEditTest, ReadOnlyStepsOnlyBeep) {
  ShowActive();
  AsCountryField();
  Edit->SetReadOnly(true);
  Edit->UpClick();
  QTest::keyClick(Edit, Qt::Key_Down);
  QTest::mouseClick(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  EXPECT_EQ(Beeps, 3);
  EXPECT_EQ(Edit->text(), "81");
}

// The press only moves the focus; the step waits for the release, which must fall on the arrow
// that was pressed.
TEST_F(SpEditTest, ArrowPressTakesTheFocusAndStepsOnReleaseOverTheArrowOnly) {
  ShowActive();
  AsCountryField();
  Other->setFocus();
  ASSERT_TRUE(Other->hasFocus());
  QTest::mousePress(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  EXPECT_TRUE(Edit->hasFocus());
  EXPECT_EQ(Edit->text(), "81");  // nothing yet
  QTest::mouseRelease(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  EXPECT_EQ(Edit->text(), "82");

  // Released somewhere else: no step.
  QTest::mousePress(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  // A negative x lies to the left of the button, off both arrows.
  QTest::mouseMove(Edit->Button(), QPoint(-20, 2));
  QTest::mouseRelease(Edit->Button(), Qt::LeftButton, {}, QPoint(-20, 2));
  EXPECT_EQ(Edit->text(), "82");
  // Pressed on one arrow and released on the other: no step either.
  QTest::mousePress(Edit->Button(), Qt::LeftButton, {}, DownArrow());
  QTest::mouseMove(Edit->Button(), UpArrow());
  QTest::mouseRelease(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  EXPECT_EQ(Edit->text(), "82");
}

// Waits, processing events, until done() or two seconds have passed.
template <typename F>
bool WaitFor(F done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) QTest::qWait(5);
  // Asks once more after the loop, so a condition that becomes true during the last wait still
  // counts.
  return done();
}

TEST_F(SpEditTest, HeldArrowRepeatsWhileThePointerStaysOverIt) {
  ShowActive();
  AsCountryField();
  // Speeds up the repeat so that four steps, from 81 to 85, come quickly.
  Edit->Button()->SetRepeatTiming(1, 1);
  QTest::mousePress(Edit->Button(), Qt::LeftButton, {}, UpArrow());
  EXPECT_TRUE(WaitFor([&] { return Edit->Value() >= 85; }));

  // Off the arrow the repeat stops, and the release there adds nothing.
  QTest::mouseMove(Edit->Button(), QPoint(-20, 2));
  // Read after the pointer has left, because the number of repeats so far depends on timing. The
  // wait that follows gives a repeat still running the chance to show.
  const int held = Edit->Value();
  QTest::qWait(30);
  EXPECT_EQ(Edit->Value(), held);
  QTest::mouseRelease(Edit->Button(), Qt::LeftButton, {}, QPoint(-20, 2));
  EXPECT_EQ(Edit->Value(), held);
}

// The filter looks at single characters and not at the number they form, so "+-." and "1-2" get
// in. In "1x2 3" the letter and the blank are dropped with a beep each, leaving "123". With the
// editor disabled even digits are refused.
TEST_F(SpEditTest, CharacterFilterLetsThroughDigitsSignsTheSeparatorAndControlCharacters) {
  const struct {
    QString keys;  // typed one by one into an empty field
    bool editorEnabled;
    const char* text;
    int beeps;
  } cases[] = {
      {"0123456789", true, "0123456789", 0},
      {"+-.", true, "+-.", 0},
      {"1-2", true, "1-2", 0},
      {"a", true, "", 1},
      {" ", true, "", 1},
      {",", true, "", 1},
      {"1x2 3", true, "123", 2},
      {"5", false, "", 1},
      {"-", false, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typing \"" + c.keys.toStdString() + (c.editorEnabled ? "\"" : "\" with the editor disabled"));
    Edit->SetEditorEnabled(c.editorEnabled);
    Edit->setText(QString());
    Beeps = 0;
    Type(c.keys);
    EXPECT_EQ(Edit->text(), c.text);
    EXPECT_EQ(Beeps, c.beeps);
  }
}

// Return and Enter are two different keys in Qt, hence two beeps. Backspace works silently until
// the editor is disabled.
TEST_F(SpEditTest, EnterIsRefusedAndBackspaceOnlyWhileTheEditorIsDisabled) {
  Edit->setText(QStringLiteral("12"));
  QTest::keyClick(Edit, Qt::Key_Return);
  QTest::keyClick(Edit, Qt::Key_Enter);
  EXPECT_EQ(Beeps, 2);
  QTest::keyClick(Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit->text(), "1");
  EXPECT_EQ(Beeps, 2);
  Edit->SetEditorEnabled(false);
  QTest::keyClick(Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit->text(), "1");
  EXPECT_EQ(Beeps, 3);
}

// The locale changes after the field was built, so the separator has to be looked up later than
// that. The comma passes and the point beeps; the value is 0 because "8,1" is not an integer.
TEST_F(SpEditTest, DecimalSeparatorIsTheLocales) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Edit->setText(QString());
  Type(QStringLiteral("8,.1"));
  EXPECT_EQ(Edit->text(), "8,1");
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Edit->Value(), 0);
}

TEST_F(SpEditTest, TypingStopsAtMaxLength) {
  AsCountryField();
  Edit->setText(QString());
  Type(QStringLiteral("12345"));
  EXPECT_EQ(Edit->text(), "1234");
  // "7" replaces the selection and gives "174", "8" gives "1784", and "9" finds the field full.
  // The limit drops characters without a beep.
  Edit->setSelection(1, 2);  // "23" goes, so two fit again
  Type(QStringLiteral("789"));
  EXPECT_EQ(Edit->text(), "1784");
  EXPECT_EQ(Beeps, 0);
}

// Pasted text skips the character filter but not the length limit: in "1234" with "23" selected,
// two places come free, so "abc" goes in as "ab" and gives "1ab4". Each row is tried by key and by
// method.
TEST_F(SpEditTest, PasteIsUnfilteredButLimitedAndRefusedWhenNotEditable) {
  AsCountryField();
  QClipboard* clipboard = QGuiApplication::clipboard();
  const struct {
    const char* before;
    int selStart, selLength;  // selLength 0: the cursor at the end
    const char* clip;
    bool editorEnabled, readOnly;
    const char* after;
  } cases[] = {
      {"", 0, 0, "$51", true, false, "$51"},
      {"", 0, 0, "12345", true, false, "1234"},
      {"123", 0, 0, "99", true, false, "1239"},
      {"1234", 0, 0, "5", true, false, "1234"},
      {"1234", 1, 2, "abc", true, false, "1ab4"},
      {"", 0, 0, "8\r\n1", true, false, "8"},
      {"", 0, 0, "123\n45", true, false, "123"},
      {"12", 0, 0, "3", false, false, "12"},
      {"12", 0, 0, "3", true, true, "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("pasting \"") + c.clip + "\" into \"" + c.before + "\"");
    Edit->SetEditorEnabled(c.editorEnabled);
    Edit->SetReadOnly(c.readOnly);
    Edit->setText(QString::fromUtf8(c.before));
    // Without a selection nothing more is needed, as setText leaves the cursor at the end.
    if (c.selLength > 0) Edit->setSelection(c.selStart, c.selLength);
    clipboard->setText(QString::fromUtf8(c.clip));
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit->text(), c.after);
    // The first paste changed the field, so the starting state is restored before the second way
    // is tried.
    Edit->setText(QString::fromUtf8(c.before));
    if (c.selLength > 0) Edit->setSelection(c.selStart, c.selLength);
    Edit->PasteFromClipboard();
    EXPECT_EQ(Edit->text(), c.after);
  }
  EXPECT_EQ(Beeps, 0);
}

TEST_F(SpEditTest, CutIsRefusedWhenNotEditable) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const struct {
    bool editorEnabled, readOnly;
    const char* after;
    const char* clip;
  } cases[] = {
      {true, false, "14", "23"},
      {false, false, "1234", "old"},
      {true, true, "1234", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.editorEnabled ? "editor on" : "editor off") + (c.readOnly ? ", read-only" : ""));
    Edit->SetEditorEnabled(c.editorEnabled);
    Edit->SetReadOnly(c.readOnly);
    Edit->setText(QStringLiteral("1234"));
    Edit->setSelection(1, 2);
    // A known text on the clipboard shows that a refused cut does not copy the selection either.
    clipboard->setText(QStringLiteral("old"));
    QTest::keyClick(Edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Edit->text(), c.after);
    EXPECT_EQ(clipboard->text(), c.clip);
  }
}

// Opens the field's context menu, hands it to inspect while it is open, and closes it.
template <typename F>
void WithContextMenu(QLineEdit* edit, F inspect) {
  bool seen = false;
  // The timer is set before the menu opens, because the event sent below returns only when the
  // menu has closed. The callback runs inside the menu's own event loop, and closing the menu
  // there is what lets the test go on.
  QTimer::singleShot(0, edit, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    seen = true;
    inspect(*menu);
    menu->close();
  });
  QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit, &e);
  EXPECT_TRUE(seen) << "no context menu";
}

QAction* ActionNamed(QMenu& menu, const QString& name) {
  for (QAction* a : menu.actions())
    if (a->text().remove(QLatin1Char('&')).startsWith(name)) return a;
  return nullptr;
}

// The menu paste obeys the limit of 4: "12" and "56789" give "1256". With the editor disabled both
// actions are greyed out, and the text survives a triggered cut.
TEST_F(SpEditTest, ContextMenuPasteAndCutGoThroughTheSameChecks) {
  ShowActive();
  AsCountryField();
  QGuiApplication::clipboard()->setText(QStringLiteral("56789"));
  Edit->setText(QStringLiteral("12"));
  WithContextMenu(Edit, [](QMenu& menu) {
    QAction* paste = ActionNamed(menu, QStringLiteral("Paste"));
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
  });
  EXPECT_EQ(Edit->text(), "1256");

  Edit->SetEditorEnabled(false);
  Edit->selectAll();
  WithContextMenu(Edit, [](QMenu& menu) {
    QAction* paste = ActionNamed(menu, QStringLiteral("Paste"));
    QAction* cut = ActionNamed(menu, QStringLiteral("Cut"));
    ASSERT_NE(paste, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    cut->trigger();  // even when triggered regardless
  });
  EXPECT_EQ(Edit->text(), "1256");
}

// The committed string is filtered character by character: 2 goes in, the kana is refused with a
// beep, 3 and 4 fill the field, and 5 is dropped silently by the limit.
TEST_F(SpEditTest, InputMethodTextPassesTheFilterAndTheLimit) {
  AsCountryField();
  Edit->setText(QStringLiteral("1"));
  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf8("2\u3042" "34" "5"));  // a kana among digits
  QApplication::sendEvent(Edit, &ime);
  EXPECT_EQ(Edit->text(), "1234");
  EXPECT_EQ(Beeps, 1);
}

// The parsed value decides, not the look of the text. An empty text and "8.1" both read as 0,
// which lies in the range, so they stay; "-5" and "10000" are replaced by the nearer bound.
TEST_F(SpEditTest, LeavingTheFieldRewritesAValueOutsideTheRangeOnly) {
  ShowActive();
  AsCountryField();
  const struct {
    const char* text;
    const char* after;
    int value;
  } cases[] = {
      {"-5", "0", 0},     {"10000", "9999", 9999}, {"", "", 0},
      {"8.1", "8.1", 0},  {"$51", "$51", 81},      {"0081", "0081", 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("leaving \"") + c.text + "\"");
    // The field must have the focus first, or moving it to the other field would not count as
    // leaving this one.
    Edit->setFocus();
    ASSERT_TRUE(Edit->hasFocus());
    Edit->setText(QString::fromUtf8(c.text));
    Other->setFocus();
    EXPECT_EQ(Edit->text(), c.after);
    EXPECT_EQ(Edit->Value(), c.value);
  }
}

// Sends the focus events directly, so that the reason can be chosen and no window has to be shown.
// The Tab reason at the end proves that "-5" would have been rewritten.
TEST_F(SpEditTest, WindowDeactivationOrAPopupIsNotLeavingTheField) {
  AsCountryField();
  Edit->setText(QStringLiteral("-5"));
  for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(Edit, &out);
    EXPECT_EQ(Edit->text(), "-5");
  }
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(Edit, &out);
  EXPECT_EQ(Edit->text(), "0");
}

TEST_F(SpEditTest, ChangingAlignmentKeepsTextFocusLimitAndModifiedFlag) {
  ShowActive();
  AsCountryField();
  Edit->setFocus();
  Edit->setText(QStringLiteral("12"));
  // Has to follow setText, which clears the flag. For the same reason, a change of alignment that
  // set the text again would be noticed below.
  Edit->setModified(true);
  const struct {
    TAlignment value;
    Qt::Alignment flag;
  } cases[] = {
      {taCenter, Qt::AlignHCenter}, {taLeftJustify, Qt::AlignLeft},
      {taLeftJustify, Qt::AlignLeft}, {taRightJustify, Qt::AlignRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    Edit->SetAlignment(c.value);
    EXPECT_EQ(Edit->Alignment(), c.value);
    EXPECT_EQ(Edit->alignment() & Qt::AlignHorizontal_Mask, c.flag);
    EXPECT_TRUE(Edit->hasFocus());
    EXPECT_EQ(Edit->text(), "12");
    EXPECT_TRUE(Edit->isModified());
    EXPECT_EQ(Edit->MaxLength(), 4);
  }
}

TEST_F(SpEditTest, TextNeverRunsUnderTheArrows) {
  Edit->SetMaxLength(0);
  // Twenty digits are wider than the field, so the end of the text would reach under the arrows if
  // no room were kept for them.
  Edit->setText(QStringLiteral("12345678901234567890"));
  for (const TAlignment a : {taLeftJustify, taCenter, taRightJustify}) {
    Edit->SetAlignment(a);
    Edit->setCursorPosition(Edit->text().size());
    Edit->grab();  // the field scrolls its text when it paints
    // With the cursor after the last digit, its position marks where the visible text ends.
    EXPECT_LE(Edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), Edit->Button()->x());
  }
  // The arrows sit at the right edge, at most two pixels in from the last column.
  EXPECT_GE(Edit->Button()->geometry().right(), Edit->width() - 3);
}

}  // namespace
}  // namespace tidra
