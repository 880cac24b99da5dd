// The string-map file of the network store's cache, damaged or truncated in
// any way: reading stops at the damage without running past the file or
// asking for more memory than the file could hold, and a map read from it is
// written and read back unchanged.
#include "common/StandSys.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

int FuzzStringMap(const uint8_t* data, size_t size) {
  const std::string path = PathIn("cache.che"), copy = PathIn("copy.che");
  WriteFileBytes(path, AsText(data, size));

  stand_sys::StringMap map;
  stand_sys::sf(path, 0).ReadMap(map);
  size_t bytes = 0;
  for (const auto& [key, value] : map) bytes += key.size() + value.size();
  FUZZ_CHECK(bytes <= size);

  stand_sys::sf(copy, 1).WriteMap(map);
  stand_sys::StringMap reread;
  stand_sys::sf(copy, 0).ReadMap(reread);
  FUZZ_CHECK(reread == map);
  return 0;
}

}  // namespace fuzz
