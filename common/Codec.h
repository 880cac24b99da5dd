// Hexadecimal text, DES (single DES, ECB) keyed by a password, and MD5.
//
// These are the codecs of the stored formats and of the network signature, so
// their exact rules (key from a password, zero fill to whole blocks, letter
// case of the hexadecimal text) are part of what stored files depend on.
//
// A protected store is one cipher text of tens of megabytes, so the
// hexadecimal and DES routines spread a large input over every core this
// process may use (ECB blocks and hexadecimal pairs are independent); the
// bytes are those of one thread. Progress callbacks are called only on the
// calling thread, with the same calls in the same order as on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/NameValue.h"

// Inputs of at least these many bytes (of binary data: the bytes hexadecimal
// text is made from or decoded into, the bytes DES transforms) are spread over
// the cores; smaller ones stay on the calling thread, where starting workers
// would cost more than it saves (DES runs at about 180 MB/s on one core,
// hexadecimal at well over 1 GB/s).
inline constexpr size_t kParallelDesFrom = 256 * 1024;
inline constexpr size_t kParallelHexFrom = 1024 * 1024;
// Workers take the input in chunks of kCodecChunk bytes (common/Chunked.h).
// DesEncryptToHexPieces enciphers this many plain bytes (a multiple of the
// chunk) per piece it writes, into one of kCipherBuffers buffers that take
// turns, so the workers go on while a piece is written. Pieces of 2 MB in
// four buffers started the disk earlier but cost a protected save of a large
// store a tenth more: each piece is a write of its own and a wait on it.
inline constexpr size_t kCipherWindow = 8 << 20;
inline constexpr size_t kCipherBuffers = 2;

// Lower-case hexadecimal of length bytes; callback("16进制编码:", i, length,
// null) before every byte i that is a multiple of 65536.
std::string HexEncode(const void* data, size_t length, ProgressCallback callback = nullptr);
// Upper-case hexadecimal of length bytes at out (room for 2 * length
// characters), without progress reports: for a caller that reports its own.
void UpperHexInto(const void* data, size_t length, char* out);
// Hexadecimal text of either case into buffer. -1 for an odd length, a
// character that is no hexadecimal digit, or a buffer smaller than half the
// text; otherwise the number of bytes written. Progress as HexEncode, per pair.
int64_t HexDecode(std::string_view text, void* buffer, size_t bufferSize,
                  ProgressCallback callback = nullptr);
// True when every byte is "0".."9" or "A".."F" (also for the empty text).
bool IsUpperHexText(std::string_view text);

// DES (FIPS 46-3) in electronic-codebook mode: every 8-byte block on its own.
class CDES {
 public:
  // Transform buffer in place under the 8-byte key; false (buffer unchanged)
  // when length is not a multiple of 8.
  bool Encrypt(void* buffer, size_t length, const unsigned char key[8]);
  bool Decrypt(void* buffer, size_t length, const unsigned char key[8]);

 private:
  void SetKey(const unsigned char key[8]);
  template <bool kDecrypt>
  bool Crypt(void* buffer, size_t length, const unsigned char key[8]);
  template <bool kDecrypt>
  void CryptBlocks(unsigned char* data, size_t length) const;

  // Per round, the eight 6-bit subkey groups laid out as CryptBlocks reads
  // them: groups 0,2,4,6 in the first word, 1,3,5,7 in the second.
  uint32_t m_subkeys[16][2] = {};
};

// Cipher text of a password-protected value: DES-ECB of the text (up to its
// first NUL) filled with zero bytes to a multiple of 8, as lower-case
// hexadecimal. The key is the password's first 8 bytes, filled with spaces.
std::string DesEncryptToHex(std::string_view text, std::string_view password,
                            ProgressCallback callback = nullptr);
// Reads the plain bytes [begin, end) of a text to out; called on several
// threads at once.
using PlainReader = std::function<void(size_t begin, size_t end, char* out)>;

// DesEncryptToHex of the length bytes that read gives, taken whole (never cut
// at a zero byte), handing the cipher text to write piece by piece, in order,
// instead of building it whole (a store's cipher text is twice its plain
// text): each piece is written while the next is enciphered. Stops, answering
// false, as soon as write answers false. The progress calls are those of
// DesEncryptToHex.
bool DesEncryptToHexPieces(size_t length, const PlainReader& read, std::string_view password,
                           ProgressCallback callback, const std::function<bool(std::string_view)>& write);
// The plain text up to its first zero byte; the empty text when cipherText is
// not hexadecimal or its length is not a multiple of 16. A wrong password gives
// meaningless bytes, never an error.
std::string DesDecryptFromHex(std::string_view cipherText, std::string_view password,
                              ProgressCallback callback = nullptr);

// DesDecryptFromHex in the caller's buffer: cipherText becomes the plain
// text (the empty text when malformed), so a large store needs no second buffer.
void DesDecryptHexInPlace(std::string& cipherText, std::string_view password, ProgressCallback callback = nullptr);

// Reads count characters of cipher text, from character offset on, into out;
// false when they cannot be had. Called on several threads at once.
using CipherReader = std::function<bool(size_t offset, char* out, size_t count)>;
inline constexpr int64_t kCipherMalformed = -1;
inline constexpr int64_t kCipherUnread = -2;

// DesDecryptFromHex of cipherLength characters that are not in memory but
// read piece by piece: each piece is read, decoded and deciphered while it is
// in the cache, on every core, so a store file is never held whole. plain
// receives cipherLength / 2 bytes. The answer is the plain length up to its
// first zero byte; kCipherMalformed when a character is no hexadecimal digit
// or the length is no multiple of 16; kCipherUnread when read failed.
// reached(n) tells, on the calling thread and in ascending order, that the
// first n plain bytes are done (n = cipherLength / 2 last); the progress calls
// of DesDecryptFromHex follow the whole pass.
int64_t DesDecryptHexRead(size_t cipherLength, const CipherReader& read, std::string_view password, char* plain,
                          ProgressCallback callback = nullptr, const std::function<void(size_t)>& reached = nullptr);

// MD5 (RFC 1321).
class CMD5 {
 public:
  CMD5() { Init(); }
  void Init();
  void Update(const void* data, size_t length);
  // Writes the 16-byte digest and clears the context.
  void Final(unsigned char digest[16]);

  // 32 lower-case hexadecimal characters of the digest of text (up to its NUL).
  static std::u16string HexDigest(std::string_view text);

 private:
  void Transform(const unsigned char block[64]);

  uint32_t m_state[4];
  uint64_t m_bitCount;
  unsigned char m_buffer[64];
};
