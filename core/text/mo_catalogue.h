#pragma once
// A translator over the bytes of a compiled catalogue (a GNU .mo file, as msgfmt writes it from
// po/LANG.po), for a system whose programs carry their catalogue inside them rather than read it
// through gettext (Windows).
//
// Plural forms: a catalogue whose header says "nplurals=1" (Japanese) has one form for every
// count; any other takes the first form for 1 and the second for every other count, as English
// does. A catalogue that needs more (Polish, Russian) needs a reader of the Plural-Forms formula.

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/text/translate.h"

namespace tidra {

class MoCatalogue : public Translator {
 public:
  // bytes must outlive the catalogue: the translations given are pointers into them. Throws
  // tidra::Exception (kFileFormat) when the bytes are no catalogue.
  explicit MoCatalogue(std::string_view bytes);

  const char* Translate(const char* english) const override;
  const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const override;

  std::size_t Size() const { return texts_.size(); }

 private:
  // Each original (a plural's forms joined by a NUL) and its translation (forms joined so too).
  std::unordered_map<std::string_view, std::string_view> texts_;
  bool one_form_ = false;
};

}  // namespace tidra
