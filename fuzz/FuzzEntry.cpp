// The libFuzzer entry of one target; the build names the target function.
#include "fuzz/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::QUILLERY_FUZZ_TARGET(data, size);
}
