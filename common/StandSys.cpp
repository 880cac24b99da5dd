/*
 * Stores a string map as a binary file: a 32-bit little-endian count, then each key and value as a
 * 32-bit length followed by its bytes. WriteMap gathers these in a pending string that Emit passes
 * on, to an atomic replacement in create mode, otherwise through the stdio stream of sio. ReadMap
 * takes the entries back through ReadEntries and ReadString, which carry along the number of file
 * bytes left to bound each length.
 */
#include "common/StandSys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/File.h"

namespace stand_sys {

namespace {

const char kOpenError[] = "open file error";
const char kWriteError[] = "write file error";
const char kReadEnd[] = "read file end";
const char kReadError[] = "read file error";

// Pending map bytes are handed to the file in pieces of about this size, so a
// large map needs neither one write per field nor a second copy in memory.
constexpr size_t kWriteChunk = 64 * 1024;

struct ModeForm {
  int flags;
  const char* stdio;
};

// The open flags and the fdopen mode of a row must agree. Any other mode opens an existing file
// for reading and writing and does not create it.
ModeForm FormOf(int mode) {
  switch (mode) {
    case sio::kCreate: return {O_RDWR | O_CREAT | O_TRUNC, "w+b"};
    case sio::kAppend: return {O_RDWR | O_CREAT | O_APPEND, "a+b"};
    case sio::kReadOnly: return {O_RDONLY, "rb"};
    default: return {O_RDWR, "r+b"};
  }
}

void PutWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t WordOf(const unsigned char* b) {
  // Each byte is widened before its shift, as a top byte of 0x80 or more would otherwise reach the
  // sign bit of an int. Bytes 2C 01 00 00 give 300.
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void PutString(std::string& out, const std::string& s) {
  if (s.size() > sf::kMaxLength) throw sfe(kWriteError);  // no reader would take it back
  PutWord(out, static_cast<uint32_t>(s.size()));
  out += s;
}

}  // namespace

// ---- sio ----

sio::sio(const std::string& path, int mode) { Open(path, mode); }

sio::~sio() { Close(); }

bool sio::Open(const std::string& path, int mode) {
  Close();
  const ModeForm form = FormOf(mode);
  const int fd = ::open(path.c_str(), form.flags | O_CLOEXEC, 0600);
  if (fd < 0) throw sfe(kOpenError);
  file_ = ::fdopen(fd, form.stdio);
  // The stream owns fd only once fdopen has succeeded, so a failure must close it here.
  if (!file_) {
    ::close(fd);
    throw sfe(kOpenError);
  }
  path_ = path;
  return true;
}

void sio::Close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

size_t sio::Read(void* buffer, size_t n) { return file_ ? std::fread(buffer, 1, n, file_) : 0; }

size_t sio::Write(const void* buffer, size_t n) {
  return file_ ? std::fwrite(buffer, 1, n, file_) : 0;
}

bool sio::Flush() { return file_ && std::fflush(file_) == 0; }

unsigned long long sio::Size() const {
  struct stat st;
  if (!file_ || ::fstat(::fileno(file_), &st) != 0) return 0;
  return static_cast<unsigned long long>(st.st_size);
}

// ---- sf ----

sf::sf(const std::string& path, int mode) : path_(path) {
  if (mode == sio::kCreate) {
    replace_ = std::make_unique<platform::AtomicFile>();
    if (!replace_->Open(path, 0600)) throw sfe(kOpenError);
    return;
  }
  io_.Open(path, mode == sio::kAppend ? sio::kAppend : sio::kReadOnly);
}

sf::~sf() = default;

void sf::Emit(std::string& pending, bool last) {
  // Less than a chunk stays pending; the last call writes whatever remains and only then commits
  // or flushes.
  if (!last && pending.size() < kWriteChunk) return;
  if (replace_) {
    if (!replace_->Write(pending)) throw sfe(kWriteError);
    if (last && !replace_->Commit()) throw sfe(kWriteError);
  } else {
    if (io_.Write(pending.data(), pending.size()) != pending.size()) throw sfe(kWriteError);
    if (last && !io_.Flush()) throw sfe(kWriteError);
  }
  pending.clear();
}

void sf::WriteMap(const StringMap& map) {
  // Every map starts a fresh temporary file, so neither an earlier map nor
  // the rest of one that failed half-way can end up in the file.
  if (replace_ && !replace_->Open(path_, 0600)) throw sfe(kWriteError);
  std::string pending;
  PutWord(pending, static_cast<uint32_t>(map.size()));
  for (const auto& [key, value] : map) {
    PutString(pending, key);
    PutString(pending, value);
    Emit(pending, false);
  }
  Emit(pending, true);
}

std::string sf::ReadString(unsigned long long& left) {
  unsigned char word[4];
  if (io_.Read(word, 4) != 4) throw sfe(kReadEnd);
  left = left >= 4 ? left - 4 : 0;
  const uint32_t length = WordOf(word);
  // Checked before the allocation, so a damaged length cannot claim more than the file holds: with
  // 10 bytes left, the word takes 4 and a length of 7 is refused.
  if (length > kMaxLength || length > left) throw sfe(kReadError);
  std::string s(length, '\0');
  if (io_.Read(s.data(), length) != length) throw sfe(kReadError);
  left -= length;
  // The text ends at its first NUL, but all length bytes have been consumed, so the next read
  // starts at the next word.
  s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
  return s;
}

void sf::ReadEntries(StringMap& map) {
  unsigned char word[4];
  if (io_.Read(word, 4) != 4) return;
  unsigned long long left = io_.Size();
  left = left >= 4 ? left - 4 : 0;
  for (uint32_t n = WordOf(word); n > 0; --n) {
    std::string key = ReadString(left);
    // The right side is evaluated first, so a value that fails to read leaves no entry for its
    // key. A repeated key keeps its last value.
    map[key] = ReadString(left);
  }
}

void sf::ReadMap(StringMap& map) {
  try {
    ReadEntries(map);
  } catch (const sfe&) {
    // A damaged or truncated file keeps the entries read before the damage.
  }
}

}  // namespace stand_sys
