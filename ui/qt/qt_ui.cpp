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

QtApplication::QtApplication(const char* program) : name_(program != nullptr ? program : "tidra") {
  argv_[0] = name_.data();
  application_ = std::make_unique<QApplication>(argc_, argv_);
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
