#pragma once
// An ordered list of byte lines loaded from and saved to a text file (AUTOEXEC.BAT).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidra {

class FileSystem;

class LineList {
 public:
  // Replaces the contents with the lines of the file (path: a host path in UTF-8). Line ends: CR LF, lone CR, lone LF (LF CR
  // is two ends); a NUL ends the text; a final end adds no empty line. No charset conversion.
  // Throws EFOpenError "ファイル %s は開けません" when the file cannot be read; the list is then unchanged.
  void LoadFromFile(FileSystem& fs, const std::string& path);
  // Writes every line followed by CR LF, atomically. Throws EFCreateError
  // "ファイル %s を作成できません"; the file is then as it was.
  void SaveToFile(FileSystem& fs, const std::string& path) const;

  void SetText(std::string_view bytes);  // the parsing of LoadFromFile
  std::string Text() const;              // the bytes SaveToFile writes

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
