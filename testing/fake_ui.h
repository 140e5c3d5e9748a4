#pragma once
// Doubles of the boxes and the event loop: every box is recorded instead of shown, confirmations
// are answered from a script, and quit requests are counted.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/ui.h"

namespace tidra {

class FakeDialogs : public Dialogs {
 public:
  enum class Kind { kMessage, kInformation, kConfirm, kError };
  struct Shown {
    Kind kind;
    std::string text;
  };

  void ShowMessage(const std::string& text) override { Record(Kind::kMessage, text); }
  void ShowInformation(const std::string& text) override { Record(Kind::kInformation, text); }
  bool Confirm(const std::string& text) override {
    Record(Kind::kConfirm, text);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ReportError(const std::string& message) override { Record(Kind::kError, message); }

  std::vector<std::string> Texts(Kind kind) const {
    std::vector<std::string> texts;
    for (const Shown& s : shown) {
      if (s.kind == kind) texts.push_back(s.text);
    }
    return texts;
  }

  std::deque<bool> answers;  // for Confirm, first to last; cancel once they run out
  std::vector<Shown> shown;
  std::function<void(const Shown&)> on_show;  // runs as each box is shown

 private:
  void Record(Kind kind, const std::string& text) {
    shown.push_back({kind, text});
    if (on_show) on_show(shown.back());
  }
};

class FakeEventLoop : public EventLoop {
 public:
  void RequestQuit() override { ++quit_requests; }
  int Run() override {
    ++runs;
    return 0;
  }
  int quit_requests = 0;
  int runs = 0;
};

}  // namespace tidra
