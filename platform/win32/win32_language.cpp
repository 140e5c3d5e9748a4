/*
 * Gives SetTranslator the address of a function-local static catalogue, built on the first
 * Japanese call, so the pointer outlives the call.
 */
#include "platform/win32/win32_language.h"

#include <string_view>

#include "core/text/mo_catalogue.h"

#include <windows.h>

namespace tidra::win32 {

void InstallUserLanguage() {
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_JAPANESE) return;
  static const MoCatalogue catalogue(
      std::string_view(reinterpret_cast<const char*>(kJapaneseCatalogue), kJapaneseCatalogueSize));
  SetTranslator(&catalogue);
}

}  // namespace tidra::win32
