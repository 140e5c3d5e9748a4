#include "core/app/progress.h"

#include <utility>

namespace tidra {

Progress::Progress(std::ostream& err, bool on, bool threaded, std::function<Clock::time_point()> now)
    : err_(err), on_(on), now_(std::move(now)) {
  if (on_ && threaded) thread_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    EraseLocked();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Progress::SetContext(std::string context) {
  const std::lock_guard<std::mutex> lock(mutex_);
  context_ = std::move(context);
}

void Progress::Stage(std::string what) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stage_ = std::move(what);
    since_ = now_();
    ++generation_;
  }
  wake_.notify_all();
}

void Progress::Pause() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stage_.clear();
    ++generation_;
    EraseLocked();
  }
  wake_.notify_all();
}

void Progress::Tick() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!on_ || stage_.empty() || now_() - since_ < kDelay) return;
  // The line is written whole and the rest of the old one cleared: "\r", the text, "erase to the
  // end of the line".
  err_ << '\r' << (context_.empty() ? "" : context_ + ": ") << stage_ << "...\x1b[K" << std::flush;
  shown_ = true;
}

void Progress::EraseLocked() {
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

void Progress::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    if (stage_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point due = since_ + kDelay;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    const unsigned shown = generation_;
    lock.unlock();
    Tick();
    lock.lock();
    // Shown: wait for the next stage, a pause or the end; the text stays until then.
    wake_.wait(lock, [&] { return ending_ || generation_ != shown; });
  }
}

}  // namespace tidra
