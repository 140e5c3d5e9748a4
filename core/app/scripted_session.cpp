/*
 * Stands in for the dialogs when a test script drives the program. The constructor sorts the
 * script's lines into answers and window commands; Confirm uses up the answers in turn, the
 * commands wait for the front-end, and what happens is appended to the log.
 */
#include "core/app/scripted_session.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {

std::unique_ptr<ScriptedSession> ScriptedSession::FromEnvironment() {
  const char* script = std::getenv("TIDRA_TEST_SCRIPT");
  // Set but empty counts as not set.
  if (!script || !*script) return nullptr;
  std::ifstream in(script, std::ios::binary);
  if (!in) throw EFOpenError(Utf8ToCp932(std::string("ファイル ") + script + " は開けません"));
  std::stringstream text;
  text << in.rdbuf();
  const char* log = std::getenv("TIDRA_TEST_LOG");
  return std::make_unique<ScriptedSession>(text.str(),
                                           log && *log ? log : std::string(script) + ".log");
}

ScriptedSession::ScriptedSession(const std::string& script_text, std::string log_path)
    : log_path_(std::move(log_path)) {
  std::istringstream lines(script_text);
  std::string line;
  // Answers and commands go into separate queues, so where an answer stands among the commands
  // does not matter, only its place among the answers.
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line == "answer ok") {
      answers_.push_back(true);
    } else if (line == "answer cancel") {
      answers_.push_back(false);
    } else {
      commands_.push_back(line);
    }
  }
}

bool ScriptedSession::Confirm(const std::string& text) {
  // Cancel is the answer once the script's own have run out.
  bool answer = false;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  Log(answer ? "confirm-ok" : "confirm-cancel", text);
  return answer;
}

void ScriptedSession::Log(const char* kind, const std::string& cp932_text) {
  std::string text;
  for (char c : Cp932ToUtf8(cp932_text)) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  // Opened and closed for each entry, so what is logged is handed over even if the program ends
  // abruptly later.
  std::ofstream(log_path_, std::ios::app | std::ios::binary) << kind << '\t' << text << '\n';
}

void ScriptedSession::LogCommand(const char* outcome, const std::string& command) {
  // Binary, as Log writes: Windows' text mode would end these lines in CR LF.
  std::ofstream(log_path_, std::ios::app | std::ios::binary) << outcome << '\t' << command << '\n';
}

}  // namespace tidra
