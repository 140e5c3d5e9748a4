#pragma once
// What a long run of tidra-cli is doing, on a terminal's last line: a stage that has lasted about
// half a second shows on standard error (what, and in a run over many prefixes which one), is
// replaced by the next and erased before anything else is written. Nothing shows where standard
// error is no terminal or with --quiet, so scripts and logs never see it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace tidra {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDelay{500};

  // err: where it shows; on: whether it shows at all. A thread of its own shows a stage once it
  // has lasted kDelay; with threaded false nothing shows but through Tick (for tests, with now).
  Progress(std::ostream& err, bool on, bool threaded = true,
           std::function<Clock::time_point()> now = [] { return Clock::now(); });
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Which of several registries the stages are about ("3/30 /home/ann/.wine"); "" for none.
  void SetContext(std::string context);
  // A new stage ("writing the registry files"), timed from now.
  void Stage(std::string what);
  // Erases what shows and shows nothing until the next stage: call before writing anything.
  void Pause();
  // Shows the stage if it has lasted kDelay, replacing what showed.
  void Tick();

 private:
  void EraseLocked();
  void Run();

  std::ostream& err_;
  const bool on_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string context_;
  std::string stage_;
  Clock::time_point since_;
  bool shown_ = false;
  unsigned generation_ = 0;  // counts the stages and pauses, so the thread sees each
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tidra
