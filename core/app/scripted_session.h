#pragma once
// A hook for end-to-end tests and screenshots, off unless the environment variable
// TIDRA_TEST_SCRIPT names a script file. Then no box is shown: each is appended to the log file
// (TIDRA_TEST_LOG, else the script's path with ".log" added) as "KIND<TAB>TEXT" (KIND message,
// information, confirm, error; TEXT in UTF-8 with CR and LF written as \r and \n), and the
// confirmations are answered in turn by the script's "answer ok" / "answer cancel" lines (cancel
// once they run out). The other lines act on the window once its event loop runs, in order:
//   tick NAME | untick NAME     set a check box
//   text NAME TEXT              set an edit's text (the rest of the line, UTF-8)
//   click NAME                  click a button
//   close                       close the window with its close box
//   grab PATH                   save a picture of the window (PNG)
// Empty lines and lines starting with "#" are skipped. Once the program has asked to quit, the
// commands left are skipped, as a person could no longer give them. The front-end plays the
// commands on its window (ui/qt/script_player.h) and notes each in the log.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/ui.h"

namespace tidra {

class ScriptedSession : public Dialogs {
 public:
  // Null unless TIDRA_TEST_SCRIPT is set. Throws Exception when the script cannot be read.
  static std::unique_ptr<ScriptedSession> FromEnvironment();

  ScriptedSession(const std::string& script_text, std::string log_path);

  void ShowMessage(const std::string& text) override { Log("message", text); }
  void ShowInformation(const std::string& text) override { Log("information", text); }
  bool Confirm(const std::string& text) override;
  void ReportError(const std::string& message) override { Log("error", message); }

  // The window commands, in order.
  const std::vector<std::string>& Commands() const { return commands_; }
  // Notes a command as done ("did"), failed ("failed") or skipped ("skipped").
  void LogCommand(const char* outcome, const std::string& command);

 private:
  void Log(const char* kind, const std::string& cp932_text);

  std::deque<bool> answers_;
  std::vector<std::string> commands_;
  std::string log_path_;
};

}  // namespace tidra
