#include "common/Codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Chunked.h"
#include "platform/File.h"

namespace {

using chunked::ForEachChunk;
using chunked::kMaxWorkers;
using chunked::UsableCores;

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

constexpr std::array<signed char, 256> MakeHexValues(bool upperOnly) {
  std::array<signed char, 256> values{};
  for (auto& v : values) v = -1;
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) {
    values['A' + c] = static_cast<signed char>(10 + c);
    if (!upperOnly) values['a' + c] = static_cast<signed char>(10 + c);
  }
  return values;
}
constexpr std::array<signed char, 256> kHexValues = MakeHexValues(false);
constexpr std::array<signed char, 256> kUpperHexValues = MakeHexValues(true);

void Report(ProgressCallback callback, const std::string& caption, size_t done, size_t total) {
  callback(caption.c_str(), static_cast<int64_t>(done), static_cast<int64_t>(total), nullptr);
}

// Two digits per byte worked out rather than looked up in digits, so the
// compiler writes many bytes per instruction: eight times the speed of the
// look-up on the tens of megabytes of an embedded file.
void WriteHex(const unsigned char* bytes, size_t length, const char* digits, char* out) {
  const unsigned char letters = static_cast<unsigned char>(digits[10] - '0' - 10);  // "9" + 1 to "A" or "a"
  for (size_t i = 0; i < length; ++i) {
    const unsigned char high = bytes[i] >> 4, low = bytes[i] & 15;
    out[2 * i] = static_cast<char>(high + '0' + (high > 9 ? letters : 0));
    out[2 * i + 1] = static_cast<char>(low + '0' + (low > 9 ? letters : 0));
  }
}

// False at the first character that is no digit of values.
bool ReadHex(const char* text, size_t pairs, const std::array<signed char, 256>& values, unsigned char* out) {
  for (size_t i = 0; i < pairs; ++i) {
    const int high = values[static_cast<unsigned char>(text[2 * i])];
    const int low = values[static_cast<unsigned char>(text[2 * i + 1])];
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

// Writes two digits per byte at out, reporting before every 65536th byte.
void EncodeHexInto(const void* data, size_t length, const char* digits, ProgressCallback callback, char* out) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::string caption = callback ? SystemText("16进制编码:") : std::string();
  ForEachChunk(
      length, kParallelHexFrom,
      [&](size_t begin, size_t end) { WriteHex(bytes + begin, end - begin, digits, out + 2 * begin); },
      [&](size_t begin) {
        if (callback) Report(callback, caption, begin, length);
      });
}

// EncodeHexInto a result sized once.
std::string EncodeHex(const void* data, size_t length, const char* digits, ProgressCallback callback) {
  std::string out;
  platform::ResizeLargeText(out, length * 2);
  EncodeHexInto(data, length, digits, callback, out.data());
  return out;
}

int64_t DecodeHex(std::string_view text, void* buffer, size_t bufferSize,
                  const std::array<signed char, 256>& values, ProgressCallback callback) {
  if (text.size() % 2 != 0 || bufferSize < text.size() / 2) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  const size_t pairs = text.size() / 2;
  const std::string caption = callback ? SystemText("16进制编码:") : std::string();
  std::atomic<bool> malformed{false};
  ForEachChunk(
      pairs, kParallelHexFrom,
      [&](size_t begin, size_t end) {
        if (!malformed.load(std::memory_order_relaxed) &&
            !ReadHex(text.data() + 2 * begin, end - begin, values, out + begin))
          malformed.store(true, std::memory_order_relaxed);
      },
      [&](size_t begin) {
        if (callback) Report(callback, caption, begin, text.size());
      });
  return malformed.load() ? -1 : static_cast<int64_t>(pairs);
}

}  // namespace

std::string HexEncode(const void* data, size_t length, ProgressCallback callback) {
  return EncodeHex(data, length, kLowerDigits, callback);
}

void UpperHexInto(const void* data, size_t length, char* out) {
  EncodeHexInto(data, length, kUpperDigits, nullptr, out);
}

int64_t HexDecode(std::string_view text, void* buffer, size_t bufferSize, ProgressCallback callback) {
  return DecodeHex(text, buffer, bufferSize, kHexValues, callback);
}

bool IsUpperHexText(std::string_view text) {
  for (unsigned char c : text)
    if (kUpperHexValues[c] < 0) return false;
  return true;
}

namespace API_ENCODE_DECODE {

std::string CNameValue::HexEncodeUpper(const void* data, size_t length) const {
  return EncodeHex(data, length, kUpperDigits, m_progress);
}

int64_t CNameValue::HexDecodeUpper(std::string_view text, void* buffer, size_t bufferSize) const {
  if (!IsUpperHexText(text)) return -1;
  return DecodeHex(text, buffer, bufferSize, kUpperHexValues, nullptr);
}

}  // namespace API_ENCODE_DECODE

// ---------------------------------------------------------------------------
// DES. The tables are the standard's, with bit 1 the most significant bit;
// the combined S-box and P tables are derived from them once.

namespace {

constexpr unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr unsigned char kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8, 13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3, 0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3, 11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0, 9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4, 3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6, 1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7, 1,  15, 13, 8, 10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2, 0,  6, 10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5, 6,  11}};

struct SpTables {
  uint32_t sp[8][64];
  SpTables() {
    for (int box = 0; box < 8; ++box) {
      for (int v = 0; v < 64; ++v) {
        int row = ((v >> 4) & 2) | (v & 1);
        int column = (v >> 1) & 15;
        uint32_t s = static_cast<uint32_t>(kSBox[box][row * 16 + column]) << (28 - 4 * box);
        uint32_t permuted = 0;
        for (int i = 0; i < 32; ++i)
          if (s & (1u << (32 - kP[i]))) permuted |= 1u << (31 - i);
        sp[box][v] = permuted;
      }
    }
  }
};
const SpTables kSp;

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBig(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void StoreBig(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Exchanges the bits of b selected by mask with the bits of a that lie n
// places higher.
inline void SwapBits(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

// The initial permutation as five bit-group exchanges.
inline void InitialPermutation(uint32_t& left, uint32_t& right) {
  SwapBits(left, right, 4, 0x0f0f0f0fu);
  SwapBits(left, right, 16, 0x0000ffffu);
  SwapBits(right, left, 2, 0x33333333u);
  SwapBits(right, left, 8, 0x00ff00ffu);
  SwapBits(left, right, 1, 0x55555555u);
}

inline void FinalPermutation(uint32_t& left, uint32_t& right) {
  SwapBits(left, right, 1, 0x55555555u);
  SwapBits(right, left, 8, 0x00ff00ffu);
  SwapBits(right, left, 2, 0x33333333u);
  SwapBits(left, right, 16, 0x0000ffffu);
  SwapBits(left, right, 4, 0x0f0f0f0fu);
}

// f(R, K): the expansion's eight 6-bit groups are windows of R rotated left by
// 5 (groups 0, 2, 4, 6 at bits 0, 24, 16, 8) and by 9 (groups 1, 3, 5, 7).
inline uint32_t Feistel(uint32_t right, const uint32_t key[2]) {
  uint32_t even = Rotl(right, 5) ^ key[0];
  uint32_t odd = Rotl(right, 9) ^ key[1];
  return kSp.sp[0][even & 0x3f] | kSp.sp[2][(even >> 24) & 0x3f] | kSp.sp[4][(even >> 16) & 0x3f] |
         kSp.sp[6][(even >> 8) & 0x3f] | kSp.sp[1][odd & 0x3f] | kSp.sp[3][(odd >> 24) & 0x3f] |
         kSp.sp[5][(odd >> 16) & 0x3f] | kSp.sp[7][(odd >> 8) & 0x3f];
}

}  // namespace

void CDES::SetKey(const unsigned char key[8]) {
  auto keyBit = [&](int bit) { return (key[(bit - 1) / 8] >> (7 - (bit - 1) % 8)) & 1; };
  uint32_t c = 0, d = 0;  // 28 bits each
  for (int i = 0; i < 28; ++i) {
    c = (c << 1) | keyBit(kPC1[i]);
    d = (d << 1) | keyBit(kPC1[28 + i]);
  }
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0fffffffu;
      d = ((d << 1) | (d >> 27)) & 0x0fffffffu;
    }
    uint64_t cd = (uint64_t{c} << 28) | d;
    uint32_t groups[8] = {};
    for (int i = 0; i < 48; ++i) {
      uint32_t bit = (cd >> (56 - kPC2[i])) & 1;
      groups[i / 6] |= bit << (5 - i % 6);
    }
    m_subkeys[round][0] = groups[0] | groups[2] << 24 | groups[4] << 16 | groups[6] << 8;
    m_subkeys[round][1] = groups[1] | groups[3] << 24 | groups[5] << 16 | groups[7] << 8;
  }
}

// Several blocks at a time: each round of one block waits for the one
// before, so interleaving independent blocks keeps the core busy.
template <bool kDecrypt, int kBlocks>
inline void CryptInterleaved(const uint32_t (&subkeys)[16][2], unsigned char* data) {
  uint32_t left[kBlocks], right[kBlocks];
  for (int b = 0; b < kBlocks; ++b) {
    left[b] = LoadBig(data + 8 * b);
    right[b] = LoadBig(data + 8 * b + 4);
    InitialPermutation(left[b], right[b]);
  }
  for (int round = 0; round < 16; round += 2) {
    const uint32_t* first = subkeys[kDecrypt ? 15 - round : round];
    const uint32_t* second = subkeys[kDecrypt ? 14 - round : round + 1];
    for (int b = 0; b < kBlocks; ++b) left[b] ^= Feistel(right[b], first);
    for (int b = 0; b < kBlocks; ++b) right[b] ^= Feistel(left[b], second);
  }
  for (int b = 0; b < kBlocks; ++b) {
    FinalPermutation(right[b], left[b]);
    StoreBig(data + 8 * b, right[b]);
    StoreBig(data + 8 * b + 4, left[b]);
  }
}

template <bool kDecrypt>
void CDES::CryptBlocks(unsigned char* data, size_t length) const {
  constexpr int kTogether = 4;  // measured best on x86-64: more blocks spill registers
  size_t at = 0;
  for (; at + 8 * kTogether <= length; at += 8 * kTogether) CryptInterleaved<kDecrypt, kTogether>(m_subkeys, data + at);
  for (; at < length; at += 8) CryptInterleaved<kDecrypt, 1>(m_subkeys, data + at);
}

template <bool kDecrypt>
bool CDES::Crypt(void* buffer, size_t length, const unsigned char key[8]) {
  if (length % 8 != 0) return false;
  SetKey(key);
  auto* data = static_cast<unsigned char*>(buffer);
  // Every block stands on its own (ECB), so slices of the buffer share the
  // one key schedule and need no order.
  ForEachChunk(
      length, kParallelDesFrom, [&](size_t begin, size_t end) { CryptBlocks<kDecrypt>(data + begin, end - begin); },
      [](size_t) {});
  return true;
}

bool CDES::Encrypt(void* buffer, size_t length, const unsigned char key[8]) { return Crypt<false>(buffer, length, key); }

bool CDES::Decrypt(void* buffer, size_t length, const unsigned char key[8]) { return Crypt<true>(buffer, length, key); }

namespace {

// The key of a password: its first 8 bytes, filled up with spaces.
std::array<unsigned char, 8> KeyFromPassword(std::string_view password) {
  std::array<unsigned char, 8> key;
  key.fill(' ');
  if (!password.empty()) std::memcpy(key.data(), password.data(), std::min<size_t>(8, password.size()));
  return key;
}

}  // namespace

namespace {

// Fills the plain bytes [begin, end) of a text of textLength bytes that
// read gives (zero bytes past its end: the zero fill of the last block),
// enciphers them and writes them as hexadecimal at out, in one go while they
// are in the cache.
template <typename Read>
void EncipherChunk(size_t textLength, const Read& read, size_t begin, size_t end, const unsigned char key[8],
                   char* out) {
  unsigned char block[kCodecChunk];
  const size_t size = end - begin;
  const size_t taken = begin < textLength ? std::min(end, textLength) - begin : 0;
  read(begin, begin + taken, reinterpret_cast<char*>(block));
  std::memset(block + taken, 0, size - taken);
  CDES des;
  des.Encrypt(block, size, key);
  WriteHex(block, size, kLowerDigits, out);
}

}  // namespace

// On all cores for a large text; the progress calls are those of HexEncode on
// the enciphered bytes.
std::string DesEncryptToHex(std::string_view text, std::string_view password, ProgressCallback callback) {
  text = text.substr(0, text.find('\0'));
  const size_t length = (text.size() + 7) / 8 * 8;
  const auto key = KeyFromPassword(password);
  std::string out;
  platform::ResizeLargeText(out, length * 2);
  const std::string caption = callback ? SystemText("16进制编码:") : std::string();
  auto read = [&text](size_t begin, size_t end, char* plain) { std::memcpy(plain, text.data() + begin, end - begin); };
  ForEachChunk(
      length, kParallelDesFrom,
      [&](size_t begin, size_t end) { EncipherChunk(text.size(), read, begin, end, key.data(), out.data() + 2 * begin); },
      [&](size_t begin) {
        if (callback) Report(callback, caption, begin, length);
      });
  return out;
}

// One pass over the whole text on every core, without a pause between
// windows: each window is enciphered into one of kCipherBuffers buffers that
// take turns and is written here, on the calling thread, as soon as it is
// whole, while the workers go on with the next ones. A worker waits for its
// buffer only while the window that last used it is still being written.
// Chunks are taken in order, so the earliest one not done always has its
// buffer free.
bool DesEncryptToHexPieces(size_t textLength, const PlainReader& read, std::string_view password,
                           ProgressCallback callback, const std::function<bool(std::string_view)>& write) {
  const size_t length = (textLength + 7) / 8 * 8;
  const auto key = KeyFromPassword(password);
  const std::string caption = callback ? SystemText("16进制编码:") : std::string();
  const size_t chunks = (length + kCodecChunk - 1) / kCodecChunk;
  std::string buffers[kCipherBuffers];
  for (size_t window = 0; window < kCipherBuffers && window * kCipherWindow < length; ++window)
    platform::ResizeLargeText(buffers[window], 2 * std::min(kCipherWindow, length));

  std::vector<std::atomic<bool>> done(chunks);
  std::atomic<size_t> next{0}, writtenWindows{0};
  std::atomic<bool> stopped{false};
  auto encipher = [&](size_t chunk) {
    const size_t begin = chunk * kCodecChunk, window = begin / kCipherWindow;
    for (size_t seen = writtenWindows.load(std::memory_order_acquire);
         window >= kCipherBuffers && seen <= window - kCipherBuffers;
         seen = writtenWindows.load(std::memory_order_acquire))
      writtenWindows.wait(seen, std::memory_order_acquire);
    if (!stopped.load(std::memory_order_relaxed))
      EncipherChunk(textLength, read, begin, std::min(length, begin + kCodecChunk), key.data(),
                    buffers[window % kCipherBuffers].data() + 2 * (begin - window * kCipherWindow));
    done[chunk].store(true, std::memory_order_release);
    done[chunk].notify_one();
  };

  std::vector<std::jthread> workers;  // joined first, before what they use goes
  const size_t threads = length < kParallelDesFrom ? 0 : std::min<size_t>({UsableCores(), kMaxWorkers, chunks});
  try {
    while (workers.size() < threads)
      workers.emplace_back([&] {
        for (size_t chunk; (chunk = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) encipher(chunk);
      });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started do it all, or this one alone.
  }
  bool written = true;
  for (size_t chunk = 0; chunk < chunks && written; ++chunk) {
    // Every chunk before this one is done.
    if (callback) Report(callback, caption, chunk * kCodecChunk, length);
    if (workers.empty()) encipher(chunk);
    while (!done[chunk].load(std::memory_order_acquire)) done[chunk].wait(false, std::memory_order_acquire);
    const size_t end = std::min(length, (chunk + 1) * kCodecChunk);
    if (end % kCipherWindow != 0 && end != length) continue;
    const size_t window = chunk * kCodecChunk / kCipherWindow;
    written = write(std::string_view(buffers[window % kCipherBuffers].data(), 2 * (end - window * kCipherWindow)));
    writtenWindows.store(window + 1, std::memory_order_release);
    writtenWindows.notify_all();
  }
  if (!written) {
    // The workers still waiting for a buffer are let go, and encipher no more.
    stopped.store(true, std::memory_order_relaxed);
    writtenWindows.store(SIZE_MAX, std::memory_order_release);
    writtenWindows.notify_all();
  }
  return written;
}

namespace {

// Deciphers cipherText into plain (cipherText.size() / 2 bytes, which may be
// cipherText's own buffer) and answers the plain length up to the first zero
// byte, or -1 when malformed. The progress calls are those of HexDecode on the
// cipher text.
//
// Each chunk is decoded and deciphered in a block of its own while it is in
// the cache. In place, the bytes of chunk k go over the characters of chunk
// k / 2 (and of no other), so they are written only once that chunk has read
// its characters; chunks are taken in ascending order, so the one waited for
// is always already under way and never waits itself.
int64_t DecipherInto(std::string_view cipherText, char* plain, std::string_view password, ProgressCallback callback) {
  if (cipherText.size() % 16 != 0) return -1;
  const size_t length = cipherText.size() / 2;
  const auto key = KeyFromPassword(password);
  const std::string caption = callback ? SystemText("16进制编码:") : std::string();
  std::vector<std::atomic<bool>> charactersRead((length + kCodecChunk - 1) / kCodecChunk);
  std::atomic<bool> malformed{false};
  ForEachChunk(
      length, kParallelDesFrom,
      [&](size_t begin, size_t end) {
        const size_t chunk = begin / kCodecChunk, size = end - begin;
        unsigned char block[kCodecChunk];
        const bool decoded = !malformed.load(std::memory_order_relaxed) &&
                             ReadHex(cipherText.data() + 2 * begin, size, kHexValues, block);
        charactersRead[chunk].store(true, std::memory_order_release);
        charactersRead[chunk].notify_all();
        if (!decoded) {
          malformed.store(true, std::memory_order_relaxed);
          return;
        }
        CDES des;
        des.Decrypt(block, size, key.data());
        std::atomic<bool>& overwritten = charactersRead[chunk / 2];
        while (!overwritten.load(std::memory_order_acquire)) overwritten.wait(false, std::memory_order_acquire);
        std::memcpy(plain + begin, block, size);
      },
      [&](size_t begin) {
        if (callback) Report(callback, caption, begin, cipherText.size());
      });
  if (malformed.load()) return -1;
  return static_cast<int64_t>(strnlen(plain, length));  // drops the zero fill
}

// Characters per read of DesDecryptHexRead: the cipher text of one chunk.
constexpr size_t kCipherReadPiece = 2 * kCodecChunk;

}  // namespace

int64_t DesDecryptHexRead(size_t cipherLength, const CipherReader& read, std::string_view password, char* plain,
                          ProgressCallback callback, const std::function<void(size_t)>& reached) {
  if (cipherLength % 16 != 0) return kCipherMalformed;
  const size_t length = cipherLength / 2;
  const auto key = KeyFromPassword(password);
  std::atomic<int> failure{0};
  ForEachChunk(
      length, kParallelDesFrom,
      [&](size_t begin, size_t end) {
        if (failure.load(std::memory_order_relaxed) != 0) return;
        const size_t size = end - begin;
        char characters[kCipherReadPiece];
        unsigned char block[kCodecChunk];
        if (!read(2 * begin, characters, 2 * size)) {
          failure.store(kCipherUnread, std::memory_order_relaxed);
          return;
        }
        if (!ReadHex(characters, size, kHexValues, block)) {
          failure.store(kCipherMalformed, std::memory_order_relaxed);
          return;
        }
        CDES des;
        des.Decrypt(block, size, key.data());
        std::memcpy(plain + begin, block, size);
      },
      [&](size_t begin) {
        if (reached) reached(begin);
      });
  if (failure.load() != 0) return failure.load();
  if (reached) reached(length);
  // Reading and deciphering were one pass; the decoding's own progress calls
  // follow it, so a progress display sees the calls of an in-memory decipher.
  if (callback) {
    const std::string caption = SystemText("16进制编码:");
    for (size_t begin = 0; begin < length; begin += kCodecChunk) Report(callback, caption, begin, cipherLength);
  }
  return static_cast<int64_t>(strnlen(plain, length));  // drops the zero fill
}

std::string DesDecryptFromHex(std::string_view cipherText, std::string_view password, ProgressCallback callback) {
  std::string plain;
  platform::ResizeLargeText(plain, cipherText.size() / 2);
  int64_t length = DecipherInto(cipherText, plain.data(), password, callback);
  plain.resize(length < 0 ? 0 : static_cast<size_t>(length));
  return plain;
}

void DesDecryptHexInPlace(std::string& cipherText, std::string_view password, ProgressCallback callback) {
  int64_t length = DecipherInto(cipherText, cipherText.data(), password, callback);
  cipherText.resize(length < 0 ? 0 : static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------
// MD5 (RFC 1321).

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void CMD5::Init() {
  m_state[0] = 0x67452301;
  m_state[1] = 0xefcdab89;
  m_state[2] = 0x98badcfe;
  m_state[3] = 0x10325476;
  m_bitCount = 0;
  std::memset(m_buffer, 0, sizeof m_buffer);
}

void CMD5::Transform(const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
           uint32_t{block[4 * i + 3]} << 24;
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int i = 0; i < 64; ++i) {
    const int roundNo = i / 16;
    uint32_t f;
    int word;
    switch (roundNo) {
      case 0: f = (b & c) | (~b & d); word = i; break;
      case 1: f = (d & b) | (~d & c); word = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; word = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); word = (7 * i) % 16; break;
    }
    uint32_t next = b + Rotl(a + f + kMd5Sines[i] + x[word], kMd5Shifts[roundNo][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void CMD5::Update(const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t used = static_cast<size_t>((m_bitCount / 8) % 64);
  m_bitCount += uint64_t{length} * 8;
  if (used > 0) {
    size_t take = std::min(length, 64 - used);
    std::memcpy(m_buffer + used, bytes, take);
    bytes += take;
    length -= take;
    if (used + take < 64) return;
    Transform(m_buffer);
  }
  for (; length >= 64; bytes += 64, length -= 64) Transform(bytes);
  std::memcpy(m_buffer, bytes, length);
}

void CMD5::Final(unsigned char digest[16]) {
  unsigned char lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(m_bitCount >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  size_t used = static_cast<size_t>((m_bitCount / 8) % 64);
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(lengthBytes, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(m_state[i / 4] >> (8 * (i % 4)));
  Init();
}

std::u16string CMD5::HexDigest(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  CMD5 md5;
  md5.Update(text.data(), text.size());
  unsigned char digest[16];
  md5.Final(digest);
  std::u16string hex;
  for (unsigned char byte : digest) {
    hex.push_back(static_cast<char16_t>(kLowerDigits[byte >> 4]));
    hex.push_back(static_cast<char16_t>(kLowerDigits[byte & 15]));
  }
  return hex;
}
