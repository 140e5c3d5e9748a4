// Arbitrary bytes as a registry file: the reader either accepts them or throws FormatError, and
// every section it accepts, written by the writer, reads back as the same key. Reading with the
// values only checked accepts and refuses exactly the same files, and each section's text read on
// its own gives the values that reading the whole file decoded. Read a run of whole sections at a
// time through a small window, as the prefix store reads a file, it gives the same sections and
// the same error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backends/wine/wine_format.h"
#include "testing/wine_runs.h"

namespace {

using namespace tidra::wine;

void Check(bool ok) {
  if (!ok) std::abort();
}

class RoundTrip : public SectionSink {
 public:
  void OnSection(Section& s) override {
    Section alone;
    ParseSection(s.text, "alone", alone);  // must not throw
    Check(alone.values.size() == s.values.size());
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      Check(alone.values[i].name == s.values[i].name && alone.values[i].type == s.values[i].type &&
            alone.values[i].data == s.values[i].data);
    }
    texts.emplace_back(s.text);
    std::vector<std::u16string_view> path(s.path.begin(), s.path.end());
    std::string text(kHeaderLine);
    text += "\n";
    AppendSectionHead(text, {&path, s.modified, s.has_class ? &s.class_name : nullptr, s.is_link});
    for (const Value& v : s.values) AppendValue(text, v);
    const std::vector<Section> again = ParseSections(text, "again");  // must not throw
    Check(again.size() == 1);
    const Section& a = again[0];
    Check(a.path == s.path);
    Check(a.modified == s.modified);
    Check(a.has_class == s.has_class && a.class_name == s.class_name);
    Check(a.is_link == s.is_link);
    Check(a.values.size() == s.values.size());
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      Check(a.values[i].name == s.values[i].name);
      Check(a.values[i].type == s.values[i].type);
      Check(a.values[i].data == s.values[i].data);
    }
  }
  std::vector<std::string> texts;
};

class Texts : public SectionSink {
 public:
  void OnSection(Section& s) override {
    Check(s.values.empty());
    texts.emplace_back(s.text);
  }
  std::vector<std::string> texts;
};

// The texts of the sections read a run at a time through a window of `window` bytes, or the
// error's message.
std::vector<std::string> ByRuns(std::string_view text, std::size_t window, std::string* error) {
  Texts sink;
  try {
    tidra::wine::testing::ParseByRuns(text, window, "fuzz.reg", sink, Values::kChecked);
  } catch (const FormatError& e) {
    *error = e.what();
  }
  return sink.texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RoundTrip sink;
  bool decoded = false;
  try {
    FileInfo info = ParseFile(text, "fuzz.reg", sink);
    Check(info.preamble.size() <= size);
    decoded = true;
  } catch (const FormatError&) {
  }
  Texts checked;
  bool accepted = false;
  std::string error;
  try {
    ParseFile(text, "fuzz.reg", checked, Values::kChecked);
    accepted = true;
  } catch (const FormatError& e) {
    error = e.what();
  }
  Check(accepted == decoded);
  if (accepted) Check(checked.texts == sink.texts);
  std::string run_error;
  const std::vector<std::string> runs = ByRuns(text, size > 0 ? 1 + data[0] % 64 : 1, &run_error);
  Check(run_error == error);
  if (accepted) Check(runs == checked.texts);
  return 0;
}
