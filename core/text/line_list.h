#pragma once
// An ordered list of byte lines, the text of a file such as AUTOEXEC.BAT (read and written through
// the file system by core/platform/line_file.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class LineList {
 public:
  // Replaces the contents with the lines of the text. Line ends: CR LF, lone CR, lone LF (LF CR
  // is two ends); a NUL ends the text; a final end adds no empty line. No charset conversion.
  void SetText(std::string_view bytes);
  // Every line followed by CR LF.
  std::string Text() const;

  // Index of the first line equal to text under SameTextIgnoreCase; -1 when none.
  int Find(std::string_view text) const;
  // Throws EListError when index is not below Count().
  void Delete(std::size_t index);
  void Append(std::string line);
  std::size_t Count() const { return lines_.size(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace tidra
