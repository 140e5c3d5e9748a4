#pragma once
// The boxes and the event loop on Qt Widgets. Texts arrive in code page 932 and are converted
// here, at the edge.

#include <string>
#include <string_view>

#include "core/platform/ui.h"

class QWidget;

namespace tidra {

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
