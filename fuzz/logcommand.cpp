// Log files with any lines: COMMAND records are recognised field by field,
// and the record found for a serial is one that carries that serial.
#include "common/Log.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

int FuzzLogCommand(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  const std::string path = PathIn("fuzz.log");
  WriteFileBytes(path, text);
  LLog log;
  FUZZ_CHECK(log.SetFile(path) == 1);

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    // No payload buffer: a line may name any path, and only the fields matter here.
    CommandRecord record;
    if (!log.ParseCommand(line, record)) continue;
    FUZZ_CHECK(record.serial.find(']') == std::string::npos);
    FUZZ_CHECK(record.length == 0);
    CommandRecord found;
    FUZZ_CHECK(log.ParseCommand(log.FindCommand(record.serial), found) == 1);
    FUZZ_CHECK(Trimmed(found.serial) == Trimmed(record.serial));
  }
  return 0;
}

}  // namespace fuzz
