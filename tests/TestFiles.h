// Temporary folders and whole-file helpers shared by the test programs.
// Header only, and free of the project's libraries, so every test program
// (the tool tests included) can use it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// A fresh folder below $TMPDIR (or /tmp), made with mode 0700 and removed with
// everything in it. Path() is empty when the folder could not be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "quillery-test") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bytes of a file ("" when it cannot be read).
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the content of a file (made when missing).
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A shell command line that starts the program named by $0 with exactly these
// argument bytes (a file name in another code page included), for starters
// that would change them on the way: sh -c <this> <program>. Each byte goes
// through printf as an octal escape, so no argument is read as shell text.
inline std::string ExecWithBytes(const std::vector<std::string>& arguments) {
  std::string script = "exec \"$0\"";
  for (const std::string& argument : arguments) {
    script += " \"$(printf '";
    for (unsigned char c : argument) {
      const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                            static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)), 0};
      script += octal;
    }
    script += "')\"";
  }
  return script;
}

}  // namespace test_support
