// The name=value text form: whatever a file or a server hands over, the
// record read from it must survive its own text form unchanged.
#include "common/NameValue.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

int FuzzNameValue(const uint8_t* data, size_t size) {
  using API_ENCODE_DECODE::CNameValue;
  const std::string_view text = AsText(data, size);

  CNameValue first;
  first.Parse(text);
  CNameValue again;
  FUZZ_CHECK(again.Parse(first.Serialize()) == 0);  // a written record never repeats a name
  FUZZ_CHECK(again.GetMap() == first.GetMap());

  // Taking over the buffer is only a saving; the record must be the same.
  CNameValue taken;
  FUZZ_CHECK(taken.ParseTaking(std::string(text)) == first.Parse(text));
  FUZZ_CHECK(taken.GetMap() == first.GetMap());

  // Values escaped once more (embedded-file records) come back through GetValue.
  for (const auto& [name, value] : first.GetMap()) {
    CNameValue escaped;
    escaped.SetValue(name, value, true, true);
    FUZZ_CHECK(escaped.GetValue(name, true) == value);
  }
  return 0;
}

}  // namespace fuzz
