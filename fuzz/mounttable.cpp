// The mount table: mount points of any bytes, written as the kernel writes
// /proc/self/mounts (space, tab, line end and backslash as three octal
// digits), are read back as the same points, each once, in table order; and
// any table gives points that are not empty, each once.
#include <algorithm>
#include <cstdio>

#include "common/SystemInformation.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

std::string Mangled(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '#') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Input: NUL-separated mount points (empty ones skipped, as the kernel names
// none); the whole input is also read as a table.
int FuzzMountTable(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  const std::vector<std::string> points = LSystemInformation::ParseMountPoints(std::string(text));
  for (size_t i = 0; i < points.size(); ++i) {
    FUZZ_CHECK(!points[i].empty());
    FUZZ_CHECK(std::find(points.begin() + i + 1, points.end(), points[i]) == points.end());
  }

  std::string table;
  std::vector<std::string> expected;
  for (const std::string& point : SplitAtNul(text)) {
    if (point.empty()) continue;
    table += "dev" + std::to_string(expected.size()) + " " + Mangled(point) + " ext4 rw,relatime 0 0\n";
    if (std::find(expected.begin(), expected.end(), point) == expected.end()) expected.push_back(point);
  }
  FUZZ_CHECK(LSystemInformation::ParseMountPoints(table) == expected);
  return 0;
}

}  // namespace fuzz
