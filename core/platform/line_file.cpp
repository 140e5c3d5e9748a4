/*
 * Moves a line list to and from disk through the given FileSystem, turning its false results into
 * exceptions with code page 932 messages.
 */
#include "core/platform/line_file.h"

#include "core/text/cp932.h"
#include "core/text/exception.h"

namespace tidra {
namespace {

std::string FileMessage(const char* before, const std::string& path, const char* after) {
  return Utf8ToCp932(before) + Utf8ToCp932(path) + Utf8ToCp932(after);
}

}  // namespace

void LoadFromFile(LineList& lines, FileSystem& fs, const std::string& path) {
  // Read into a local first, so a failed read throws before the list is touched.
  std::string bytes;
  if (!fs.ReadFile(path, &bytes)) throw EFOpenError(FileMessage("ファイル ", path, " は開けません"));
  lines.SetText(bytes);
}

void SaveToFile(const LineList& lines, FileSystem& fs, const std::string& path) {
  if (!fs.WriteFileAtomically(path, lines.Text())) {
    throw EFCreateError(FileMessage("ファイル ", path, " を作成できません"));
  }
}

}  // namespace tidra
