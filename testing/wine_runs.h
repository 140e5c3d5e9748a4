#pragma once
// Reads a registry file's text as the Wine prefix store does: a run of whole sections at a time,
// through a window that starts at `window` bytes and doubles while it holds no place where a run
// may end. Gives what ParseFile gives for the whole text, and throws as it does.

#include <cstddef>
#include <string>
#include <string_view>

#include "backends/wine/wine_format.h"

namespace tidra::wine::testing {

inline FileInfo ParseByRuns(std::string_view text, std::size_t window, const std::string& file_name,
                            SectionSink& sink, Values values) {
  FileInfo info;
  std::size_t start = 0;
  int line = 1;
  for (;;) {
    const std::string_view view = text.substr(start, window);
    const bool last = start + view.size() == text.size();
    const std::size_t end = last ? view.size() : RunEnd(view);
    if (end == std::string_view::npos) {
      window *= 2;
      continue;
    }
    int trailer_line = 0;
    const FileInfo run = ParseRun(view.substr(0, end), line, file_name, sink, values, &trailer_line);
    if (start == 0) {
      info.preamble = run.preamble;
      info.branch = run.branch;
    }
    if (last) {
      info.trailer = run.trailer;
      return info;
    }
    start += static_cast<std::size_t>(run.trailer.data() - view.data());
    line = trailer_line;
  }
}

}  // namespace tidra::wine::testing
