#include "ui/qt/qt_ui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include "core/text/cp932.h"

namespace tidra {

namespace {

QString Q(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

// A message box centred on the primary screen; OK is the default. With cancel, "キャンセル",
// Esc and the close box answer false.
bool RunBox(QMessageBox::Icon icon, std::string_view caption, std::string_view text,
            bool with_cancel) {
  QMessageBox box;
  box.setIcon(icon);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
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

std::string ApplicationTitle(std::string_view executable_path) {
  std::size_t slash = FindLastByte(executable_path, '\\');
  if (std::size_t s = FindLastByte(executable_path, '/');
      s != std::string_view::npos && (slash == std::string_view::npos || s > slash)) {
    slash = s;
  }
  std::string_view name =
      slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // Lower-case every letter after the first character, leaving double-byte characters whole.
  std::size_t i = 0;
  if (!title.empty()) i = IsLeadByte(static_cast<unsigned char>(title[0])) ? 2 : 1;
  for (; i < title.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    if (IsLeadByte(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      title[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return title;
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

ArgvArguments::ArgvArguments(int argc, char** argv) {
  if (argc > 1 && argv[1]) first_ = Utf8ToCp932(argv[1]);
}

}  // namespace tidra
