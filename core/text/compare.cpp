#include "core/text/compare.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "core/text/cp932.h"

namespace tidra {
namespace {

// The text case-folded as SameTextIgnoreCase folds it, one element per code point; an invalid
// byte stays the lone surrogate it was escaped to.
std::u32string Folded(std::string_view cp932) {
  const std::u16string text = Cp932ToUtf16Escaped(cp932);
  std::u16string folded(text.size() * 3, u'\0');  // full folding at most triples a text
  UErrorCode err = U_ZERO_ERROR;
  const int32_t length =
      u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                    static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &err);
  std::u32string points;
  if (U_FAILURE(err)) return points;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(folded.data(), i, length, c);
    points.push_back(static_cast<char32_t>(c));
  }
  return points;
}

}  // namespace

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::u16string ua = Cp932ToUtf16Escaped(a);
  const std::u16string ub = Cp932ToUtf16Escaped(b);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                         static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &err);
  return U_SUCCESS(err) && order == 0;
}

std::size_t EditDistanceIgnoreCase(std::string_view a, std::string_view b) {
  const std::u32string x = Folded(a);
  const std::u32string y = Folded(b);
  // Three rows of the table: the distances from x's first i-2, i-1 and i characters to each
  // beginning of y.
  std::vector<std::size_t> two_back(y.size() + 1), one_back(y.size() + 1), row(y.size() + 1);
  std::iota(one_back.begin(), one_back.end(), 0);
  for (std::size_t i = 1; i <= x.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t replace = one_back[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
      row[j] = std::min({one_back[j] + 1, row[j - 1] + 1, replace});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        row[j] = std::min(row[j], two_back[j - 2] + 1);
      }
    }
    std::swap(two_back, one_back);
    std::swap(one_back, row);
  }
  return one_back[y.size()];
}

}  // namespace tidra
