/*
 * Checks that an edit prepared by TSingleLine::Apply cuts incoming text at its first line break,
 * whether the text is pasted, set or inserted. One edit serves all rows of a test, so each row
 * sets its own text and cursor.
 */
#include "tests/ui/qt/qt_application.h"
#include "ui/qt/single_line.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <string>

namespace tidra {
namespace {

// Text with line breaks that comes into a single-line edit keeps what stands before the first
// break; the text around the place it went in stays.
TEST(SingleLineTest, TextThatComesInKeepsWhatStandsBeforeItsFirstLineBreak) {
  // A break is "\n", "\r\n" or a lone "\r". With "Tokyo" and "oky" selected, pasting "\n" removes
  // the selection and inserts nothing, leaving "To" with the cursor at 1.
  const struct {
    const char* before;
    int sel_start, sel_length;  // sel_length 0: the cursor at sel_start
    const char* clip;
    const char* after;
    int cursor;
  } cases[] = {
      {"", 0, 0, "Tokyo\nStandard", "Tokyo", 5},
      {"", 0, 0, "Tokyo\r\nStandard\r\n", "Tokyo", 5},
      {"", 0, 0, "Tokyo\rStandard", "Tokyo", 5},
      {"", 0, 0, "\nTokyo", "", 0},
      {"AB", 1, 0, "x\ny", "AxB", 2},
      {"Tokyo", 0, 5, "Osaka\n", "Osaka", 5},
      {"Tokyo", 1, 3, "\n", "To", 1},
      {"AB", 2, 0, "plain", "ABplain", 7},
  };
  QLineEdit edit;
  TSingleLine::Apply(edit);
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("pasting \"") + c.clip + "\" into \"" + c.before + "\"");
    edit.setText(QString::fromUtf8(c.before));
    edit.setCursorPosition(c.sel_start);
    // Only for a real selection, since setSelection moves the cursor as well.
    if (c.sel_length > 0) edit.setSelection(c.sel_start, c.sel_length);
    clipboard->setText(QString::fromUtf8(c.clip));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text().toStdString(), c.after);
    EXPECT_EQ(edit.cursorPosition(), c.cursor);
  }
}

TEST(SingleLineTest, TextSetKeepsWhatStandsBeforeItsFirstLineBreak) {
  QLineEdit edit;
  TSingleLine::Apply(edit);
  edit.setText(QStringLiteral("Tokyo\r\nStandard Time"));
  EXPECT_EQ(edit.text(), "Tokyo");
  edit.setText(QStringLiteral("Tokyo Standard Time"));
  EXPECT_EQ(edit.text(), "Tokyo Standard Time");
  edit.setCursorPosition(5);
  // Goes in at position 5, so only "!" lands between "Tokyo" and " Standard Time".
  edit.insert(QStringLiteral("!\nx"));
  EXPECT_EQ(edit.text(), "Tokyo! Standard Time");
}

}  // namespace
}  // namespace tidra
