/*
 * Cuts a byte text into lines and joins them again with CR LF after each, so a text with other
 * line ends, or without a final one, comes back changed.
 */
#include "core/text/line_list.h"

#include <string>

#include "core/text/compare.h"
#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
void LineList::SetText(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  // Filled aside and moved in last, so lines_ stays whole if an allocation throws, and bytes may
  // even view one of its lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const char c = bytes[pos];
    if (c != '\r' && c != '\n') {
      ++pos;
      continue;
    }
    // Between two ends in a row start equals pos, which adds an empty line.
    lines.emplace_back(bytes.substr(start, pos - start));
    // CR LF is one end; LF CR is two.
    pos += (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
    start = pos;
  }
  // Adds only a rest that has no end: "a\r\nb" gives two lines, "a\r\n" one.
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  lines_ = std::move(lines);
}

std::string LineList::Text() const {
  std::size_t size = 0;
  for (const std::string& line : lines_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

int LineList::Find(std::string_view text) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (SameTextIgnoreCase(lines_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

void LineList::Delete(std::size_t index) {
  if (index >= lines_.size()) {
    throw EListError(Utf8ToCp932("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")"));
  }
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void LineList::Append(std::string line) { lines_.push_back(std::move(line)); }

}  // namespace tidra
