// The large local stores the store and window benchmarks measure, made once
// per program: 10 000 items holding about 20 MB of values, mostly text (with
// Chinese and characters that need escaping) and a few embedded files, as a
// plain and as a protected file in a private folder removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/LedgerwellStand.h"
#include "common/NameValue.h"

namespace bench {

inline constexpr int kItems = 10000;
inline constexpr int kEmbeddedFiles = 5;
inline constexpr size_t kEmbeddedSize = 1000000;  // 2 MB of hexadecimal text each
inline constexpr size_t kTextSize = 1000;
inline constexpr char kPassword[] = "bench pw";

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A file of size bytes that do not compress or escape alike, the same bytes
// on every run.
inline void WriteRandomFile(const std::string& path, size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 rng(1);
  for (char& c : bytes) c = static_cast<char>(rng());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string RandomText(std::mt19937& rng, size_t size) {
  static const std::string pieces[] = {"abc", "XYZ", "0123", " ", "&", "=", "%", "+", "_", "中文", "密码", "/", "."};
  std::string text;
  while (text.size() < size) text += pieces[rng() % std::size(pieces)];
  return text;
}

struct StoreFiles {
  std::string folder, plain, protectedPath, plainText, cipherText;

  // prefix names the private folder under /tmp.
  explicit StoreFiles(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    folder = mkdtemp(pattern.data());
    plain = folder + "/plain.qly";
    protectedPath = folder + "/protected.qly";
    std::mt19937 rng(1);
    CLedgerwellStand store;
    std::string error;
    store.Open(plain, error);
    for (int i = 0; i < kItems - kEmbeddedFiles; ++i)
      store.SetValue("item " + std::to_string(i), RandomText(rng, kTextSize));
    for (int i = 0; i < kEmbeddedFiles; ++i) {
      const std::string source = folder + "/embedded" + std::to_string(i) + ".bin";
      std::string bytes(kEmbeddedSize, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
      std::ofstream(source, std::ios::binary) << bytes;
      store.AddFile("file " + std::to_string(i), source, "2026-12-17 10:00:00");
    }
    std::vector<std::string> names;
    store.GetNameList(names);
    store.Save(plain, error);
    store.SetPassword(kPassword);
    store.Save(protectedPath, error);
    plainText = ReadAll(plain);
    API_ENCODE_DECODE::CNameValue sealed;
    sealed.Parse(ReadAll(protectedPath));
    cipherText = sealed.GetValue(kProtectedDataName, false);
  }
  ~StoreFiles() { std::filesystem::remove_all(folder); }
};

// One load with the password known (none for a plain store).
inline void LoadKnown(CLedgerwellStand& store, const std::string& path, const std::string& password) {
  std::string error;
  if (!password.empty()) {
    store.SetStorePath(path);
    store.SetPassword(password);
  }
  if (store.Open(path, error) != STAND_OK) abort();
}

// The window's way: a first open that asks for the password, then the open
// with it.
inline void OpenAsked(CLedgerwellStand& store, const std::string& path) {
  std::string error;
  const int first = store.Open(path, error);
  if (first == STAND_NEED_PASSWORD)
    LoadKnown(store, path, kPassword);
  else if (first != STAND_OK)
    abort();
}

}  // namespace bench
