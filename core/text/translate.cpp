/*
 * Routes texts through one translator pointer shared by the whole program: SetTranslator sets it,
 * Tr and TrN read it at each call, and while it is null they hand back the English. Fill is
 * independent of it and builds a string from a pattern in one pass, so a percent sign inside a
 * part is not expanded again.
 */
#include "core/text/translate.h"

#include <cstddef>
#include <vector>

namespace tidra {
namespace {

const Translator* installed = nullptr;

}  // namespace

void SetTranslator(const Translator* translator) { installed = translator; }

const char* Tr(const char* english) { return installed ? installed->Translate(english) : english; }

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  if (installed) return installed->TranslatePlural(singular, plural, n);
  return n == 1 ? singular : plural;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> parts(args);
  std::string text;
  std::size_t next = 0;  // the part a plain %s takes
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      text += c;
      ++i;
      continue;
    }
    if (pattern[i + 1] == '%') {
      text += '%';
      i += 2;
      continue;
    }
    if (pattern[i + 1] == 's') {
      if (next < parts.size()) {
        text += parts[next++];
      } else {
        text += "%s";
      }
      i += 2;
      continue;
    }
    // %N$s
    std::size_t at = i + 1;
    std::size_t number = 0;
    // Reading stops once number exceeds the count of parts, so a long run of digits cannot
    // overflow it. With two parts, %3$s fails the check below and is copied out unchanged.
    while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && number < parts.size() + 1) {
      number = number * 10 + static_cast<std::size_t>(pattern[at] - '0');
      ++at;
    }
    if (at > i + 1 && pattern.substr(at, 2) == "$s" && number >= 1 && number <= parts.size()) {
      text += parts[number - 1];
      i = at + 2;
      continue;
    }
    text += c;
    ++i;
  }
  return text;
}

}  // namespace tidra
