#pragma once
// The translator of Tr on Linux: GNU gettext (glibc's), with the catalogue tidra.mo of the user's
// language as LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose it.

#include <string>

#include "core/text/translate.h"

namespace tidra::posix {

class GettextTranslator : public Translator {
 public:
  // Binds the domain "tidra" to locale_dir (holding ja/LC_MESSAGES/tidra.mo), its texts given in
  // UTF-8 whatever the locale's character set.
  explicit GettextTranslator(const std::string& locale_dir);

  const char* Translate(const char* english) const override;
  const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const override;
};

// Where the catalogues of the running program are: locale/ beside it in the build folder, else
// ../share/locale from its bin folder, as an install puts them.
std::string LocaleDirOfProgram();

// Takes the user's language for messages (and the character set, so that the system's own error
// texts come whole), nothing else of the locale: numbers and the C++ streams stay as they are.
// Then installs a GettextTranslator over LocaleDirOfProgram() for the life of the process.
void InstallUserLanguage();

}  // namespace tidra::posix
