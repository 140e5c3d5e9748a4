#pragma once
// Texts a person reads, other than the window's own Japanese ones and the output that programs
// read, go through Tr: the English text is its own key, and a program installs its system's
// translator when it starts (GNU gettext on Linux, the catalogue built into the program on
// Windows). With none installed, Tr gives the English text, as tests that compare it expect.
//
// Keys and translations are UTF-8. A text with parts filled in names them %s, in order, or %1$s,
// %2$s... by number, so that a translation may put them in another order (Fill).
//
// The catalogue (po/tidra.pot, scripts/update-po.sh) is gathered by xgettext from the calls of Tr
// and TrN, and from TrLater, which marks a text where it is defined for a Tr where it is used.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tidra {

class Translator {
 public:
  virtual ~Translator() = default;
  // The translation of english, else english itself (the same pointer).
  virtual const char* Translate(const char* english) const = 0;
  // The form for n of the text whose English forms are singular and plural.
  virtual const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const = 0;
};

// Installs translator for every later Tr, or English again for nullptr. The translator must
// outlive its use; a program installs one at its start, before any other thread runs.
void SetTranslator(const Translator* translator);

const char* Tr(const char* english);
const char* TrN(const char* singular, const char* plural, unsigned long n);

// Marks a text for the catalogue; Tr translates it where it is shown.
constexpr const char* TrLater(const char* english) { return english; }

// pattern with its %s filled from args in order, %N$s with the Nth, and %% as %. A part that
// args lacks stays as it is written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tidra
