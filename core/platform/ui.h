#pragma once
// What the logic needs from the window system: the modal boxes, the error report and the event
// loop. Texts are code page 932; the Qt implementation (ui/qt/qt_ui.h) converts them at the
// edge. Doubles that tests script are in testing/fake_ui.h.

#include <string>

namespace tidra {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal box, centred on the screen: the application title as caption, no icon, the text and
  // one button "OK". Returns when dismissed.
  virtual void ShowMessage(const std::string& text) = 0;
  // Caption "情報", the information icon, the text, one button "OK". Returns when dismissed.
  virtual void ShowInformation(const std::string& text) = 0;
  // Caption "確認", the question icon, the text, the buttons "OK" (the default) and "キャンセル".
  // True only for OK: "キャンセル", Esc and the close box all give false.
  virtual bool Confirm(const std::string& text) = 0;
  // The report of an exception that left an event handler: the application title as caption, the
  // error icon, the message, one button "OK". Returns when dismissed; the program goes on.
  virtual void ReportError(const std::string& message) = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Asks the loop to end. The caller carries on; the loop ends when it next takes an event. A
  // request made before Run still ends the loop as soon as it starts.
  virtual void RequestQuit() = 0;
  // Shows the main window and dispatches events until a quit request; gives the exit code.
  virtual int Run() = 0;
};

}  // namespace tidra
