#pragma once
// The language of a program's texts for people on Windows: Japanese when the user's interface
// language is Japanese, from the catalogue built into the program (po/ja.po compiled by msgfmt,
// its bytes in a source the build makes); English otherwise. There is no gettext to ask.

#include <cstddef>

namespace tidra::win32 {

// The compiled Japanese catalogue (a .mo file's bytes), defined by the build.
extern const unsigned char kJapaneseCatalogue[];
extern const std::size_t kJapaneseCatalogueSize;

// Installs the catalogue's translator for Tr when the user's interface language is Japanese
// (GetUserDefaultUILanguage), for the life of the process.
void InstallUserLanguage();

}  // namespace tidra::win32
