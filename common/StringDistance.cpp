// Edit distance used to order item names by how close they are to a typed
// text. It runs for every item on every key stroke, so it keeps one row of
// the distance matrix (over the shorter text) and, for usual lengths, keeps
// that row on the stack.
#include "common/StringDistance.h"

#include <algorithm>
#include <memory>

int StringDistance(std::string_view a, std::string_view b) {
  std::string_view longer = a.size() >= b.size() ? a : b;
  std::string_view shorter = a.size() >= b.size() ? b : a;
  const size_t width = shorter.size();
  if (width == 0) return static_cast<int>(longer.size());

  constexpr size_t kStackRow = 256;
  int stackRow[kStackRow];
  std::unique_ptr<int[]> heapRow;
  int* row = stackRow;
  if (width + 1 > kStackRow) {
    heapRow = std::make_unique<int[]>(width + 1);
    row = heapRow.get();
  }
  // row[j] is the distance between the longer text's prefix read so far and
  // the shorter text's first j bytes.
  for (size_t j = 0; j <= width; ++j) row[j] = static_cast<int>(j);
  for (size_t i = 0; i < longer.size(); ++i) {
    const char c = longer[i];
    int diagonal = row[0];
    row[0] = static_cast<int>(i + 1);
    for (size_t j = 1; j <= width; ++j) {
      const int above = row[j];
      row[j] = c == shorter[j - 1] ? diagonal : 1 + std::min({diagonal, above, row[j - 1]});
      diagonal = above;
    }
  }
  return row[width];
}
