#include "core/app/progress.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

namespace tidra {
namespace {

using std::chrono::milliseconds;

// A progress line driven by hand, on a clock the test moves.
struct Line {
  explicit Line(bool on = true) : progress(err, on, false, [this] { return now; }) {}
  void After(milliseconds time) {
    now += time;
    progress.Tick();
  }
  std::ostringstream err;
  Progress::Clock::time_point now{};
  Progress progress;
};

TEST(ProgressTest, AStageShowsOnceItHasLastedHalfASecond) {
  Line line;
  line.progress.Stage("reading the registry");
  line.After(milliseconds(499));
  EXPECT_EQ(line.err.str(), "");
  line.After(milliseconds(1));
  EXPECT_EQ(line.err.str(), "\rreading the registry...\x1b[K");
}

TEST(ProgressTest, TheNextStageReplacesItAndAPauseErasesIt) {
  Line line;
  line.progress.SetContext("2/30 /home/ann/.wine");
  line.progress.Stage("reading the registry");
  line.After(milliseconds(600));
  line.progress.Stage("writing the registry files");
  line.After(milliseconds(100));  // not yet: the old text stays
  line.After(milliseconds(400));
  line.progress.Pause();
  line.After(milliseconds(1000));  // paused: nothing
  EXPECT_EQ(line.err.str(),
            "\r2/30 /home/ann/.wine: reading the registry...\x1b[K"
            "\r2/30 /home/ann/.wine: writing the registry files...\x1b[K"
            "\r\x1b[K");
}

TEST(ProgressTest, AShortStageLeavesNothingAndOffShowsNothing) {
  {
    Line line;
    line.progress.Stage("reading the registry");
    line.After(milliseconds(10));
    line.progress.Pause();
    EXPECT_EQ(line.err.str(), "");
  }
  Line off(false);
  off.progress.Stage("reading the registry");
  off.After(milliseconds(5000));
  EXPECT_EQ(off.err.str(), "");
}

// What the progress thread writes, read safely from the test's.
class LockedText : public std::streambuf {
 public:
  std::string Text() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) xsputn(reinterpret_cast<const char*>(&c), 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// With its own thread, a long stage shows by itself, and the end erases it.
TEST(ProgressTest, ItsThreadShowsALongStageAndTheEndErasesIt) {
  LockedText text;
  std::ostream err(&text);
  {
    Progress progress(err, true);
    progress.Stage("cleaning up");
    // Wait for the thread (no timing asserted: only that it comes).
    for (int i = 0; i < 400 && text.Text().empty(); ++i) std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(text.Text(), "\rcleaning up...\x1b[K\r\x1b[K");
}

}  // namespace
}  // namespace tidra
