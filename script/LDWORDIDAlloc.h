// Hands out 32-bit ids: 2, 3, 4, ... and 0 when none is left. Ids name
// objects that scripts hold (a script number cannot carry a 64-bit address)
// and extra instances in the automation cache.
#pragma once

#include <cstdint>
#include <unordered_map>

class LDWORDIDAlloc {
 public:
  explicit LDWORDIDAlloc(uint32_t highest = 0xFFFFFFFF);
  virtual ~LDWORDIDAlloc() = default;

  // The next id, or 0 when the next id has reached the highest or is still
  // in use.
  uint32_t Alloc();
  // Gives an id back; it is not handed out again (ids only grow), but it no
  // longer counts as in use.
  void Free(uint32_t id);
  bool InUse(uint32_t id) const { return used_.count(id) != 0; }

 private:
  uint32_t base_ = 1;
  uint32_t next_ = base_;
  uint32_t highest_;
  std::unordered_map<uint32_t, uint32_t> used_;
};
