#include "ui/qt/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/text/cp932.h"
#include "ui/qt/qt_text.h"

namespace tidra {

namespace {

// A message box centred on the primary screen; OK is the default. With cancel, "キャンセル",
// Esc and the close box answer false.
bool RunBox(QMessageBox::Icon icon, std::string_view caption, std::string_view text,
            bool with_cancel) {
  QMessageBox box;
  box.setIcon(icon);
  box.setWindowTitle(ToQString(caption));
  box.setText(ToQString(text));
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (with_cancel) {
    cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);
  box.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
  }
  box.exec();
  return box.clickedButton() == ok;
}

}  // namespace

QIcon TidraIcon() {
  // Every size the build made (ui/qt/CMakeLists.txt); QIcon reads each one's size from the file.
  QIcon icon;
  for (const QFileInfo& file : QDir(QStringLiteral(":/tidra/icon")).entryInfoList(QDir::Files)) {
    icon.addFile(file.filePath());
  }
  return icon;
}

namespace {

// A message Qt wrote while QApplication was being made.
struct HeldMessage {
  QtMsgType type;
  // Where Qt's code wrote it: these point into Qt's code and stay valid.
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};
// What the message handler knows while QApplication is being made: Qt calls it with no context
// of ours, so it reads these.
struct StartingMessages {
  std::string no_display_line;
  std::vector<HeldMessage> held;
};
StartingMessages* starting = nullptr;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt gives up on every platform it could open and would abort (status 134) after this call:
    // the program ends here with its own line instead.
    std::fputs(starting->no_display_line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  starting->held.push_back(
      {type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

QtApplication::QtApplication(const char* program, std::string_view no_display_message)
    : name_(program != nullptr ? program : "tidra") {
  argv_[0] = name_.data();
  StartingMessages messages{std::string(no_display_message) + "\n", {}};
  starting = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(HoldWhileStarting);
  application_ = std::make_unique<QApplication>(argc_, argv_);
  qInstallMessageHandler(previous);
  starting = nullptr;
  for (const HeldMessage& held : messages.held) {
    const QMessageLogContext context(held.file, held.line, held.function, held.category);
    qt_message_output(held.type, context, held.text);
  }
  QApplication::setWindowIcon(TidraIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("tidra"));
}

QtApplication::~QtApplication() = default;

std::string QtApplication::ExecutablePath() const {
  return QCoreApplication::applicationFilePath().toStdString();
}

QtDialogs::QtDialogs(std::string title) : title_(std::move(title)) {}

void QtDialogs::ShowMessage(const std::string& text) {
  RunBox(QMessageBox::NoIcon, title_, text, false);
}

void QtDialogs::ShowInformation(const std::string& text) {
  RunBox(QMessageBox::Information, Utf8ToCp932("情報"), text, false);
}

bool QtDialogs::Confirm(const std::string& text) {
  return RunBox(QMessageBox::Question, Utf8ToCp932("確認"), text, true);
}

void QtDialogs::ReportError(const std::string& message) {
  RunBox(QMessageBox::Critical, title_, message, false);
}

QtEventLoop::QtEventLoop() { QApplication::setQuitOnLastWindowClosed(false); }

void QtEventLoop::RequestQuit() {
  quit_requested_ = true;
  // Before the loop runs, the request waits for Run: queued now, it would be taken by the first
  // modal box's own loop and be lost.
  if (running_) PostExit();
}

void QtEventLoop::PostExit() {
  // Queued, so that the loop ends when it next takes an event. exit(), not quit(): Qt's quit()
  // first closes every window, which would run the close handler.
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

int QtEventLoop::Run() {
  if (main_window_) main_window_->show();
  running_ = true;
  if (quit_requested_) PostExit();
  const int status = QApplication::exec();
  running_ = false;
  return status;
}

}  // namespace tidra
