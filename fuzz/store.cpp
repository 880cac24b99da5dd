// A whole local store read from a file of any bytes, plain or protected: it
// opens or is refused, every embedded file it holds is extracted whole or not
// at all, and what was read is saved and read back unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "common/Codec.h"
#include "common/LedgerwellStand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

constexpr char kPassword[] = "fuzz-pw";

// How the first input byte makes the store file from the rest.
enum Form {
  kRawPlain,      // the bytes are the file, opened without a password
  kRawProtected,  // the bytes are the file, opened with the password
  kSealed,        // the bytes are the plain text inside a protected file
  kFormCount
};

std::string SealedFile(std::string_view plain) {
  API_ENCODE_DECODE::CNameValue sealed;
  sealed.SetValue(kPasswordSetName, "p", true, false);
  sealed.GetMap()[kProtectedDataName] = DesEncryptToHex(plain, kPassword);
  return sealed.Serialize();
}

// Open as the window does: without a password first, then with it.
int OpenStore(CLedgerwellStand& store, const std::string& path, bool withPassword) {
  std::string error;
  int result = store.Open(path, error);
  if (result == STAND_NEED_PASSWORD && withPassword) {
    store.SetStorePath(path);
    store.SetPassword(kPassword);
    result = store.Open(path, error);
  }
  return result;
}

bool IsReserved(const std::string& name) {
  return name == kNameListName || name == kPasswordSetName || name == kProtectedDataName;
}

std::map<std::string, std::string> Items(CLedgerwellStand& store, const std::vector<std::string>& names) {
  std::map<std::string, std::string> items;
  for (const std::string& name : names) {
    std::string value;
    if (!IsReserved(name) && store.GetValue(name, value, false, false) == STAND_OK) items[name] = value;
  }
  return items;
}

void ExtractEach(CLedgerwellStand& store, const std::vector<std::string>& names) {
  const std::string target = PathIn("extracted");
  for (const std::string& name : names) {
    if (!store.IsFile(name)) continue;
    unlink(target.c_str());
    std::string error;
    const std::string hex = store.GetFileFieldText(name, kFileValue);
    if (store.ExtractFile(target, name, error)) {
      struct stat info {};
      FUZZ_CHECK(stat(target.c_str(), &info) == 0);
      FUZZ_CHECK(static_cast<size_t>(info.st_size) == hex.size() / 2);
    } else {
      // A record that does not decode leaves no file behind.
      FUZZ_CHECK(access(target.c_str(), F_OK) != 0);
      FUZZ_CHECK(!error.empty());
    }
  }
}

}  // namespace

int FuzzStore(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Form form = static_cast<Form>(data[0] % kFormCount);
  const std::string_view rest = AsText(data + 1, size - 1);
  const std::string path = PathIn("store.qly");
  WriteFileBytes(path, form == kSealed ? SealedFile(rest) : std::string(rest));

  CLedgerwellStand store;
  if (OpenStore(store, path, form != kRawPlain) != STAND_OK) return 0;
  std::vector<std::string> names;
  store.GetNameList(names);
  const std::map<std::string, std::string> items = Items(store, names);
  ExtractEach(store, names);

  // Save under the same password and read back: the same names, in the same
  // order, with the same values.
  const std::string copy = PathIn("copy.qly");
  unlink(copy.c_str());
  store.SetValue("fuzz item", "fuzz value");
  std::string error;
  FUZZ_CHECK(store.Save(copy, error) == STAND_OK);
  CLedgerwellStand reread;
  FUZZ_CHECK(OpenStore(reread, copy, !store.GetPassword().empty()) == STAND_OK);
  std::vector<std::string> names2;
  reread.GetNameList(names2);
  std::vector<std::string> expected = names;
  if (std::find(names.begin(), names.end(), "fuzz item") == names.end()) expected.push_back("fuzz item");
  FUZZ_CHECK(names2 == expected);
  std::map<std::string, std::string> items2 = Items(reread, names2);
  items2.erase("fuzz item");
  std::map<std::string, std::string> before = items;
  before.erase("fuzz item");
  FUZZ_CHECK(items2 == before);
  return 0;
}

}  // namespace fuzz
