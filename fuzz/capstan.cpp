// The include-guard text of any file content: the block has its fixed
// layout, and its macro keeps no dot, blank or lone line feed, nor an ASCII
// lower-case letter that stands as a character of its own.
#include <clocale>

#include "Capstan/IncludeGuard.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

int FuzzCapstan(const uint8_t* data, size_t size) {
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  FUZZ_CHECK(utf8);
  const std::string bytes(AsText(data, size));
  const std::string block = capstan::IncludeGuardBlock(bytes);

  const std::string head = "#ifndef ", tail = " \r\n#endif     \r\n";
  FUZZ_CHECK(block.compare(0, head.size(), head) == 0);
  FUZZ_CHECK(block.size() >= head.size() + tail.size() && block.compare(block.size() - tail.size(), tail.size(), tail) == 0);
  const size_t end = block.find(' ', head.size());
  const std::string macro = block.substr(head.size(), end - head.size());
  FUZZ_CHECK(block == head + macro + " \r\n#define  " + macro + tail);
  FUZZ_CHECK(macro.find('.') == std::string::npos && macro.find('\0') == std::string::npos);
  for (size_t i = 0; i < macro.size(); ++i) {
    if (macro[i] == '\n') FUZZ_CHECK(i > 0 && macro[i - 1] == '\r');
  }
  bool ascii = true;
  for (unsigned char c : macro) ascii = ascii && c < 0x80;
  if (ascii) {
    for (char c : macro) FUZZ_CHECK(c < 'a' || c > 'z');
  }
  return 0;
}

}  // namespace fuzz
