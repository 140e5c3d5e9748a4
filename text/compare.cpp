/*
 * Compares two cp932 texts by converting both to UTF-16 and folding case in ICU; identical bytes
 * return early without conversion, and an ICU error counts as not equal.
 */
#include "text/compare.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "text/cp932.h"

namespace tidra {

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::u16string ua = Cp932ToUtf16Escaped(a);
  const std::u16string ub = Cp932ToUtf16Escaped(b);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                         static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &err);
  return U_SUCCESS(err) && order == 0;
}

}  // namespace tidra
