/*
 * Turns the wide writes into calls of the narrow ones for stores that do not override them: names
 * and string data go through ExactCp932, and nothing is passed on unless each converts without
 * loss; links are refused outright.
 */
#include "core/registry/store.h"

#include <optional>

#include "core/text/cp932.h"
#include "core/text/utf.h"

namespace tidra {
namespace {

bool IsStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

// The cp932 text of a UTF-16 text when cp932 holds it exactly.
std::optional<std::string> ExactCp932(std::u16string_view text) {
  std::string narrow = Utf16ToCp932(text);
  // The way back shows a loss: a character that cp932 had to replace does not return as itself, so
  // the texts differ.
  if (Cp932ToUtf16(narrow) != text) return std::nullopt;
  return narrow;
}

}  // namespace

RegStatus RegistryStore::CreateKeyW(KeyHandle base, std::u16string_view subkey,
                                    std::uint32_t access, KeyHandle* result) {
  const std::optional<std::string> narrow = ExactCp932(subkey);
  if (!narrow) return reg::kInvalidParameter;
  return CreateKey(base, *narrow, access, result);
}

RegStatus RegistryStore::SetValueW(KeyHandle key, std::u16string_view name, std::uint32_t type,
                                   std::string_view data) {
  const std::optional<std::string> narrow_name = ExactCp932(name);
  if (!narrow_name) return reg::kInvalidParameter;
  if (!IsStringType(type)) return SetValue(key, *narrow_name, type, data);
  // UTF-16 units take two bytes each, so 5 bytes would leave half a unit; data of other types has
  // already gone on unchanged.
  if (data.size() % 2 != 0) return reg::kInvalidParameter;
  const std::optional<std::string> narrow_data = ExactCp932(LeBytesToUtf16(data));
  if (!narrow_data) return reg::kInvalidParameter;
  return SetValue(key, *narrow_name, type, *narrow_data);
}

RegStatus RegistryStore::DeleteValueW(KeyHandle key, std::u16string_view name) {
  const std::optional<std::string> narrow = ExactCp932(name);
  if (!narrow) return reg::kInvalidParameter;
  return DeleteValue(key, *narrow);
}

RegStatus RegistryStore::CreateLinkW(KeyHandle, std::u16string_view, std::u16string_view) {
  return reg::kAccessDenied;
}

}  // namespace tidra
