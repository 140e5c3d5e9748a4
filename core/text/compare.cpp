#include "core/text/compare.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tidra {

std::size_t EditDistanceIgnoreCase(std::string_view a, std::string_view b) {
  const std::u32string x = FoldedCharacters(a);
  const std::u32string y = FoldedCharacters(b);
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
