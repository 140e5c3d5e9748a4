/*
 * Cuts a path down to its file name's stem, then lower-cases A to Z in place after the first
 * character.
 */
#include "core/app/application_title.h"

#include "core/text/cp932.h"

namespace tidra {

std::string ApplicationTitle(std::string_view executable_path) {
  std::size_t slash = FindLastByte(executable_path, '\\');
  // npos is the largest size_t, so s > slash alone would miss a path whose only separators are
  // "/".
  if (std::size_t s = FindLastByte(executable_path, '/');
      s != std::string_view::npos && (slash == std::string_view::npos || s > slash)) {
    slash = s;
  }
  std::string_view name =
      slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // Lower-case every letter after the first character, leaving double-byte characters whole.
  std::size_t i = 0;
  if (!title.empty()) i = IsLeadByte(static_cast<unsigned char>(title[0])) ? 2 : 1;
  for (; i < title.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    if (IsLeadByte(c)) {
      // Steps over the trail byte, which can lie in 0x41-0x5A and would pass for a capital.
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      title[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return title;
}

}  // namespace tidra
