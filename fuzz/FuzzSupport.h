// What every fuzz target shares: the check that turns a broken rule into a
// crash the fuzzer keeps, and a private folder for the files a target reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A rule of the code under test that the input broke. The fuzzer only
// notices crashes, so a broken rule aborts with its text.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) fuzz::Fail(__FILE__, __LINE__, #condition);                  \
  } while (0)

namespace fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* condition);

// A folder of this process (removed at exit), made on the first call. It is
// also HOME and every per-user XDG folder, so no target touches the user's
// own settings, logs or registry file.
const std::string& Folder();
std::string PathIn(const std::string& name);

void WriteFileBytes(const std::string& path, std::string_view bytes);
void RemoveTree(const std::string& path);

// The input as text, and split into pieces at every NUL byte (the pieces
// never hold one, so they stand for texts that end at their first NUL).
std::string_view AsText(const uint8_t* data, size_t size);
std::vector<std::string> SplitAtNul(std::string_view text);

}  // namespace fuzz
