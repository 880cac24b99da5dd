// One (store file, item name) pair: a history entry, and a pinned or recent
// entry of the quick list.
#pragma once

#include <string>

struct struOperation {
  std::u16string file;
  std::u16string item;

  bool operator==(const struOperation&) const = default;
};
