#pragma once
// The boxes and the event loop on Qt Widgets. Texts arrive in code page 932 and are converted
// here, at the edge.

#include <memory>
#include <string>
#include <string_view>

#include "core/platform/ui.h"

class QApplication;
class QIcon;
class QWidget;

namespace tidra {

// The program's icon, made from data/tidra.svg, at every size the resource holds (16 to 256
// pixels).
QIcon TidraIcon();

// The QApplication of the program, made with the program's name alone: the command line is the
// program's own, so the toolkit neither removes nor acts on options of its own (-style, -reverse,
// -platform, ...). It gives every window the program's icon and names the desktop entry,
// tidra.desktop, so that the window manager and the task bar show the two as one program.
//
// Where no window system can be opened (a DISPLAY that names no X server, a platform that cannot
// start), Qt would print its own lines and abort; instead the constructor writes
// no_display_message as one line to standard error and ends the process with status 1. The
// messages Qt writes while it starts are held back until it has started, and then written.
class QtApplication {
 public:
  // program: argv[0] (null: "tidra").
  QtApplication(const char* program, std::string_view no_display_message);
  ~QtApplication();
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

  // The running program's host path (UTF-8).
  std::string ExecutablePath() const;

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> application_;
};

class QtDialogs : public Dialogs {
 public:
  // title: the application title, code page 932.
  explicit QtDialogs(std::string title);

  void ShowMessage(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ReportError(const std::string& message) override;

 private:
  std::string title_;
};

// The QApplication's loop. The program ends when a quit request is taken, never merely because
// its last window was closed. A request made before Run ends the loop as soon as it starts,
// whatever modal boxes ran their own loops in between.
class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  void SetMainWindow(QWidget* window) { main_window_ = window; }
  void RequestQuit() override;
  int Run() override;
  bool QuitRequested() const { return quit_requested_; }

 private:
  void PostExit();

  QWidget* main_window_ = nullptr;
  bool quit_requested_ = false;
  bool running_ = false;
};

}  // namespace tidra
