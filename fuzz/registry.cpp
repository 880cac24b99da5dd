// The per-user registry file as found on disk, hand-edited or damaged: every
// value reads as a string or a number, and a value written into the file
// reads back while the values beside it keep theirs.
#include <map>

#include "fuzz/FuzzSupport.h"
#include "common/SettingsTable.h"
#include "fuzz/Targets.h"
#include "platform/File.h"
#include "platform/Registry.h"

namespace fuzz {

namespace {

constexpr const char* kSection = settings::kSystemConfig;
constexpr char kTextName[] = "FuzzText";
constexpr char kNumberName[] = "FuzzNumber";
const std::string kText = "a \"quoted\" 100% value\r\nwith a line break";

bool IsFuzzName(const std::string& name) {
  auto same = [&](std::string_view other) {
    return name.size() == other.size() &&
           std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); });
  };
  return same(kTextName) || same(kNumberName);
}

struct Value {
  std::string text;
  int number;
  bool operator==(const Value&) const = default;
};

std::map<std::string, Value> ValuesOf(const platform::Registry& registry) {
  std::map<std::string, Value> values;
  for (const std::string& name : registry.Names(kSection)) {
    if (IsFuzzName(name) || values.count(name)) continue;
    values[name] = {registry.GetString(kSection, name, "-"), registry.GetInt(kSection, name, -1)};
  }
  return values;
}

}  // namespace

int FuzzRegistry(const uint8_t* data, size_t size) {
  Folder();
  const std::string path = platform::Registry::FilePath();
  platform::MakeFolders(path.substr(0, path.rfind('/')), 0700);
  WriteFileBytes(path, AsText(data, size));

  platform::Registry registry("Quillery");
  const std::map<std::string, Value> before = ValuesOf(registry);
  FUZZ_CHECK(registry.SetString(kSection, kTextName, kText));
  FUZZ_CHECK(registry.SetInt(kSection, kNumberName, -42));
  FUZZ_CHECK(registry.GetString(kSection, kTextName) == kText);
  FUZZ_CHECK(registry.GetInt(kSection, kTextName, 7) == 7);  // a string is no number
  FUZZ_CHECK(registry.GetInt(kSection, kNumberName) == -42);
  FUZZ_CHECK(registry.GetString(kSection, kNumberName, "none") == "none");
  FUZZ_CHECK(ValuesOf(registry) == before);
  return 0;
}

}  // namespace fuzz
