// Reads what the process probe recorded (see ProcessProbe.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../../TestFiles.h"

namespace probe {

// Parses the whole file once in the constructor; the lookups then work on the copy in memory and
// do not see later writes to the file.
class Record {
 public:
  explicit Record(const std::string& path) {
    const std::string bytes = test_support::ReadBytes(path);
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      const std::string field = bytes.substr(start, end - start);
      const size_t equals = field.find('=');
      // Splits at the first equals sign only, so "arg=a=b" is stored as key arg with value a=b.
      fields_.emplace(field.substr(0, equals), field.substr(equals + 1));
    }
  }

  bool Empty() const { return fields_.empty(); }

  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> values;
    auto [first, last] = fields_.equal_range(key);
    for (auto it = first; it != last; ++it) values.push_back(it->second);
    return values;
  }

  // Meant for keys recorded once: a missing key and an empty value both give "", and among
  // repeated keys find() may return any.
  std::string One(const std::string& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? "" : it->second;
  }

 private:
  std::multimap<std::string, std::string> fields_;  // keeps each key's order
};

}  // namespace probe
