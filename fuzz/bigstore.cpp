// Protected stores larger than one read piece: a store is made from a small
// input (its items, and one item that repeats a seed text to a size the input
// chooses, so the file ends before, at or well after the first piece of
// 1 048 575 bytes), saved protected and read back as the window opens it. What
// is read back is the store that was saved; a file replaced between the
// password prompt and the password is read anew.
#include <cstdio>
#include <map>

#include "common/LedgerwellStand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

constexpr char kPassword[] = "fuzz-pw";
constexpr char kBigItem[] = "big item";
// The plain text runs from a little under half a piece (whose cipher text,
// twice as long, still fits in the first piece) to half again as much as the
// first piece: each input costs a few seconds of enciphering at most.
constexpr size_t kSmallestPlain = 500 * 1024;
constexpr size_t kPlainPerCount = 4;

enum Mode {
  kPrompted,  // opened without a password, then with it, as the window does
  kReplaced,  // the file is replaced by another store between the two
  kDirect,    // the password is known before the open
  kModeCount
};

using Items = std::map<std::string, std::string>;

// The items of the input: name and value pieces after the seed, a name never
// reserved or empty, and the big item of the chosen size.
Items MakeItems(const std::vector<std::string>& pieces, size_t plainSize) {
  Items items;
  for (size_t i = 1; i + 1 < pieces.size(); i += 2)
    if (!pieces[i].empty() && pieces[i] != kNameListName && pieces[i] != kPasswordSetName &&
        pieces[i] != kProtectedDataName && pieces[i] != kBigItem)
      items[pieces[i]] = pieces[i + 1];
  const std::string seed = pieces[0].empty() ? std::string("x") : pieces[0];
  std::string big;
  big.reserve(plainSize + seed.size());
  while (big.size() < plainSize) big += seed;
  big.resize(plainSize);
  items[kBigItem] = std::move(big);
  return items;
}

void SaveProtected(const Items& items, const std::string& path) {
  std::remove(path.c_str());
  CLedgerwellStand store;
  std::string error;
  FUZZ_CHECK(store.Open(path, error) == STAND_OK);
  store.SetPassword(kPassword);
  for (const auto& [name, value] : items) FUZZ_CHECK(store.SetValue(name, value) == STAND_OK);
  FUZZ_CHECK(store.Save(path, error) == STAND_OK);
}

Items ReadItems(CLedgerwellStand& store) {
  std::vector<std::string> names;
  store.GetNameList(names);
  Items items;
  for (const std::string& name : names) {
    std::string value;
    FUZZ_CHECK(store.GetValue(name, value, false, false) == STAND_OK);
    FUZZ_CHECK(items.emplace(name, value).second);
  }
  return items;
}

}  // namespace

// Input: a mode byte, two bytes of size count, then the seed text and name,
// value pairs, separated by NULs.
int FuzzBigStore(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const Mode mode = static_cast<Mode>(data[0] % kModeCount);
  const size_t count = data[1] | data[2] << 8;
  const std::vector<std::string> pieces = SplitAtNul(AsText(data + 3, size - 3));
  const Items items = MakeItems(pieces, kSmallestPlain + count * kPlainPerCount);
  const std::string path = PathIn("big.qly");
  SaveProtected(items, path);

  CLedgerwellStand store;
  std::string error;
  Items expected = items;
  if (mode == kDirect) {
    store.SetStorePath(path);
    store.SetPassword(kPassword);
  } else {
    FUZZ_CHECK(store.Open(path, error) == STAND_NEED_PASSWORD);
  }
  if (mode == kReplaced) {
    // Another store of the same size, saved beside it and renamed over it,
    // as a save by another program would.
    std::string& big = expected[kBigItem];
    big.front() = big.front() == 'A' ? 'B' : 'A';
    const std::string other = PathIn("other.qly");
    SaveProtected(expected, other);
    FUZZ_CHECK(std::rename(other.c_str(), path.c_str()) == 0);
  }
  if (mode != kDirect) {
    store.SetStorePath(path);
    store.SetPassword(kPassword);
  }
  FUZZ_CHECK(store.Open(path, error) == STAND_OK);
  FUZZ_CHECK(ReadItems(store) == expected);
  return 0;
}

}  // namespace fuzz
