#include "core/controls/single_line.h"

namespace tidra {

void KeepSingleLine(std::u16string& text, int& pos) {
  std::size_t cut = 0;
  while (cut < text.size() && text[cut] != u'\r' && text[cut] != u'\n') ++cut;
  if (cut == text.size()) return;
  // What follows the cursor was there before the change; without a cursor past the break, the
  // break cannot be told from what came in, and everything from it goes.
  const std::size_t kept_from =
      pos > static_cast<int>(cut) ? static_cast<std::size_t>(pos) : text.size();
  text.erase(cut, kept_from - cut);
  pos = static_cast<int>(cut);
}

}  // namespace tidra
