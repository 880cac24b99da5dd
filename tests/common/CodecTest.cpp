// Hexadecimal text, DES keyed by a password, and MD5, checked against the
// published vectors and against libcrypto.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/Chunked.h"
#include "common/Codec.h"

using API_ENCODE_DECODE::CNameValue;

namespace {

// Checks the codecs against fixed vectors and against libcrypto, and checks large inputs by
// running the same call on one core and on all allowed cores and comparing the results. The
// progress callbacks are plain functions that record into the globals g_reported and g_calls, so a
// test has to clear the list before each run it wants to look at. Sizes are built from the codec's
// own chunk, window and threshold constants, so the tests follow when those change.
std::vector<int64_t> g_reported;
void RecordDone(const char* caption, int64_t done, int64_t, void* owner) {
  EXPECT_STREQ(caption, "16进制编码:");
  EXPECT_EQ(owner, nullptr);
  g_reported.push_back(done);
}

// Half the digit count is the expected size, so odd or malformed hex in a test vector is reported
// here as a failure.
std::string FromHex(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  EXPECT_EQ(HexDecode(hex, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// libcrypto's single DES in ECB mode, no padding.
std::string OracleDes(const std::string& data, const unsigned char key[8], bool encrypt) {
  // Single DES lives in OpenSSL's legacy provider. Loading any provider explicitly stops the
  // default one from being loaded by itself, so both are loaded. The statics make this happen once
  // per process.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  EXPECT_NE(legacy, nullptr);
  EXPECT_NE(base, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", "provider=legacy");
  std::string out(data.size() + 8, '\0');
  int length = 0, tail = 0;
  EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0);
  // Without this, libcrypto would add a padding block and the output would be longer than the
  // input. Padding can only be set after the cipher is initialised, and the data must then be a
  // multiple of 8 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &tail);
  EVP_CIPHER_free(cipher);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(length + tail);
  return out;
}

std::string Lower(std::string text) {
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps this thread, and the threads it starts, on the first n of its cores
// while it lives, so a codec can be run on one core beside all of them.
class OnCores {
 public:
  explicit OnCores(int n) {
    // The old mask is kept for two uses: choosing cores the process may really run on, and
    // restoring it in the destructor. With cores 2, 3 and 5 allowed and n = 1, only core 2 is
    // taken.
    sched_getaffinity(0, sizeof old_, &old_);
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
      if (CPU_ISSET(cpu, &old_)) {
        CPU_SET(cpu, &few);
        ++taken;
      }
    sched_setaffinity(0, sizeof few, &few);
  }
  ~OnCores() { sched_setaffinity(0, sizeof old_, &old_); }

 private:
  cpu_set_t old_;
};

// The guard lives until run has returned, so threads started inside it inherit the one-core mask.
// The full mask is back before the caller goes on.
template <typename Result>
Result OnOneCore(const std::function<Result()>& run) {
  OnCores one(1);
  return run();
}

std::string RandomBytes(std::mt19937& rng, size_t size, bool withNul = true) {
  std::string bytes(size, '\0');
  // Without NUL the values run from 1 to 255. Tests that expect the whole text back need this,
  // because deciphering ends the text at its first zero byte.
  for (char& c : bytes) c = static_cast<char>(withNul ? rng() : 1 + rng() % 255);
  return bytes;
}

// Sizes on both sides of a chunk, of each threshold and of a slice boundary
// above them.
std::vector<size_t> StraddlingSizes() {
  std::vector<size_t> sizes;
  // Steps of 8 move by whole DES blocks, so a size stays valid for CDES, which refuses partial
  // blocks, as long as its edge is a multiple of 8.
  for (size_t edge : {kCodecChunk, kParallelDesFrom, kParallelDesFrom + 3 * kCodecChunk, kParallelHexFrom})
    for (size_t size : {edge - 8, edge, edge + 8}) sizes.push_back(size);
  return sizes;
}

struct ProgressCall {
  int64_t done, total;
  std::thread::id thread;
  // The thread is left out of the comparison, so two runs are equal when they report the same
  // numbers; the thread is checked on its own.
  bool operator==(const ProgressCall& other) const { return done == other.done && total == other.total; }
};
std::vector<ProgressCall> g_calls;
void RecordCall(const char* caption, int64_t done, int64_t total, void* owner) {
  EXPECT_STREQ(caption, "16进制编码:");
  EXPECT_EQ(owner, nullptr);
  // Appends without a lock, which relies on the codecs calling back from one thread only.
  g_calls.push_back({done, total, std::this_thread::get_id()});
}

}  // namespace

TEST(HexCodec, DecodesEitherCaseAndRefusesMalformedText) {
  const struct {
    std::string text;
    int64_t result;
    std::string bytes;
  } cases[] = {
      {"0a0B", 2, "\x0a\x0b"}, {"", 0, ""}, {"abc", -1, ""}, {"zz", -1, ""}, {"0g", -1, ""}, {"FF00", 2, std::string("\xff\0", 2)},
  };
  for (const auto& c : cases) {
    char buffer[8] = {};
    EXPECT_EQ(HexDecode(c.text, buffer, sizeof buffer), c.result) << c.text;
    // A result of -1 must not be used as a length, so the bytes are compared only after a
    // successful decode.
    if (c.result >= 0) {
      EXPECT_EQ(std::string(buffer, c.result), c.bytes);
    }
  }
  char small[1];
  // Two bytes do not fit in a buffer of one, and the call fails instead of returning a shortened
  // result.
  EXPECT_EQ(HexDecode("0102", small, sizeof small), -1);

  CNameValue record;
  char buffer[4];
  EXPECT_EQ(record.HexDecodeUpper("0A", buffer, sizeof buffer), 1);
  // This decoder takes upper-case digits only, unlike HexDecode, which accepts both.
  EXPECT_EQ(record.HexDecodeUpper("0a", buffer, sizeof buffer), -1);
  EXPECT_EQ(record.HexDecodeUpper("", buffer, sizeof buffer), 0);
  EXPECT_EQ(record.HexDecodeUpper("ABC", buffer, sizeof buffer), -1);
  EXPECT_TRUE(IsUpperHexText(""));
  EXPECT_FALSE(IsUpperHexText("0a"));
}

TEST(HexCodec, EncodesBothCasesAndReportsEvery65536Bytes) {
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  g_reported.clear();
  std::string lower = HexEncode(data.data(), data.size(), RecordDone);
  EXPECT_EQ(lower.size(), 200000u);
  // Progress is reported at the start of each 65536-byte step: 100000 bytes give 0 and 65536, and
  // no closing call at 100000.
  EXPECT_EQ(g_reported, (std::vector<int64_t>{0, 65536}));
  // The bytes are 0, 7, 14 and 21, hence 00, 07, 0e and 15.
  EXPECT_EQ(lower.substr(0, 8), "00070e15");

  CNameValue record;
  record.SetProgressCallback(RecordDone);
  g_reported.clear();
  std::string upper = record.HexEncodeUpper(data.data(), data.size());
  EXPECT_EQ(g_reported, (std::vector<int64_t>{0, 65536}));
  EXPECT_EQ(Lower(upper), lower);
  EXPECT_TRUE(IsUpperHexText(upper));
  EXPECT_EQ(FromHex(lower), data);
}

TEST(DesCodec, MatchesKnownAnswersAndLibcrypto) {
  const struct {
    std::string key, plain, cipher;
  } vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
  };
  for (const auto& v : vectors) {
    std::string key = FromHex(v.key), block = FromHex(v.plain);
    // The block is enciphered and deciphered in place, so the second check also shows that one
    // object can do both in turn.
    CDES des;
    ASSERT_TRUE(des.Encrypt(block.data(), 8, reinterpret_cast<const unsigned char*>(key.data())));
    EXPECT_EQ(HexEncode(block.data(), 8), Lower(v.cipher));
    ASSERT_TRUE(des.Decrypt(block.data(), 8, reinterpret_cast<const unsigned char*>(key.data())));
    EXPECT_EQ(HexEncode(block.data(), 8), Lower(v.plain));
  }

  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    unsigned char key[8];
    for (auto& k : key) k = static_cast<unsigned char>(rng());
    // Whole blocks only, from 8 to 320 bytes.
    std::string data(8 * (1 + rng() % 40), '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string ours = data;
    CDES des;
    des.Encrypt(ours.data(), ours.size(), key);
    ASSERT_EQ(ours, OracleDes(data, key, true));
    des.Decrypt(ours.data(), ours.size(), key);
    ASSERT_EQ(ours, data);
  }

  std::string partial = "1234567";
  CDES des;
  EXPECT_FALSE(des.Encrypt(partial.data(), partial.size(), reinterpret_cast<const unsigned char*>("key45678")));
  // A length of 7 is refused before anything is written, so the caller's data is unchanged.
  EXPECT_EQ(partial, "1234567");
}

TEST(DesCodec, CipherTextFollowsThePasswordKeyAndZeroFill) {
  EXPECT_EQ(DesEncryptToHex("", "pw"), "");
  EXPECT_EQ(DesEncryptToHex("12345678", "pw").size(), 16u);
  // 9 bytes need two blocks, so 16 bytes are enciphered and 32 digits come out.
  EXPECT_EQ(DesEncryptToHex("123456789", "pw").size(), 32u);

  // The key is the password's first 8 bytes filled with spaces; the text is
  // filled with zero bytes to whole blocks.
  const unsigned char spaceKey[8] = {'p', 'w', ' ', ' ', ' ', ' ', ' ', ' '};
  // The length is spelled out because the fill consists of zero bytes: 9 of text and 7 of fill.
  std::string filled("123456789\0\0\0\0\0\0\0", 16);
  std::string cipher = DesEncryptToHex("123456789", "pw");
  EXPECT_EQ(cipher, HexEncode(OracleDes(filled, spaceKey, true).data(), 16));
  EXPECT_EQ(cipher, Lower(cipher));
  // An empty password is filled up like any other and becomes a key of eight spaces.
  EXPECT_EQ(DesEncryptToHex("x", ""), DesEncryptToHex("x", "        "));
  EXPECT_EQ(DesEncryptToHex("x", "12345678ABC"), DesEncryptToHex("x", "12345678XYZ"));
  // DES ignores the lowest bit of each key byte. The last bytes here are a space (0x20) and '8'
  // (0x38), which differ in other bits too, so the keys really are different.
  EXPECT_NE(DesEncryptToHex("x", "1234567"), DesEncryptToHex("x", "12345678"));

  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    // Passwords of 0 to 11 bytes fall on both sides of the 8 that count.
    std::string text(rng() % 70, '\0'), password(rng() % 12, '\0');
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    for (char& c : password) c = static_cast<char>(rng());
    std::string cipher = DesEncryptToHex(text, password);
    EXPECT_EQ(DesDecryptFromHex(cipher, password), text);
    DesDecryptHexInPlace(cipher, password);
    EXPECT_EQ(cipher, text);
  }
}

TEST(DesCodec, MalformedCipherTextGivesTheEmptyText) {
  const std::string good = DesEncryptToHex("secret text", "pw");
  // The cases are an odd length, a cut block, one digit too many, bad digits at the end of a block
  // of the right length, and a block with no valid digit. The good text has 11 bytes, so its
  // cipher text is 32 digits long.
  for (const std::string& bad : {std::string("abc"), good.substr(0, 15), good + "0", good.substr(0, 14) + "zz",
                                 std::string(16, 'g')})
  {
    EXPECT_EQ(DesDecryptFromHex(bad, "pw"), "") << bad;
    std::string inPlace = bad;
    DesDecryptHexInPlace(inPlace, "pw");
    EXPECT_EQ(inPlace, "") << bad;
  }
  // Enciphering writes lower-case digits, but deciphering has to accept both cases.
  EXPECT_EQ(DesDecryptFromHex(Lower(good), "pw"), "secret text");
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(DesDecryptFromHex(upper, "pw"), "secret text");
}

TEST(Md5, MatchesRfc1321SuiteAndLibcrypto) {
  const std::pair<std::string, std::u16string> suite[] = {
      {"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", u"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) EXPECT_TRUE(CMD5::HexDigest(text) == digest) << text;

  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    std::string data(rng() % 1000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    CMD5 md5;
    // Pieces of 0 to 129 bytes fall below, on and above MD5's 64-byte block, which exercises the
    // partial block kept between updates. A piece of 0 makes no progress, and the loop simply
    // draws again.
    for (size_t at = 0; at < data.size();) {  // updates of random sizes
      size_t take = std::min<size_t>(data.size() - at, rng() % 130);
      md5.Update(data.data() + at, take);
      at += take;
    }
    unsigned char ours[16], theirs[16];
    md5.Final(ours);
    EVP_Digest(data.data(), data.size(), theirs, nullptr, EVP_md5(), nullptr);
    ASSERT_EQ(0, std::memcmp(ours, theirs, 16)) << data.size();
  }
}

// Reads cipher held in memory the way a file is read; fails from failAt on.
CipherReader ReaderOf(std::string_view cipher, size_t failAt = SIZE_MAX) {
  // The reader holds a view, not a copy, so the cipher text must outlive it.
  return [cipher, failAt](size_t offset, char* out, size_t count) {
    // A read that crosses failAt fails as a whole, even when its first bytes lie before that
    // point, and writes nothing to out.
    if (offset + count > failAt) return false;
    std::memcpy(out, cipher.data() + offset, count);
    return true;
  };
}

// DesDecryptHexRead of cipher held in memory; reached collects its calls when given.
int64_t DecipherByReading(std::string_view cipher, std::string_view password, std::string& plain,
                          size_t failAt = SIZE_MAX, std::vector<size_t>* reached = nullptr) {
  // Half the digit count is room for the text and its zero fill. The returned length then cuts the
  // fill off, and a negative code leaves plain empty.
  plain.assign(cipher.size() / 2, '\0');
  const int64_t length =
      DesDecryptHexRead(cipher.size(), ReaderOf(cipher, failAt), password, plain.data(), nullptr, [&](size_t done) {
        if (reached) reached->push_back(done);
      });
  plain.resize(length < 0 ? 0 : static_cast<size_t>(length));
  return length;
}

TEST(ParallelCodecs, GiveTheBytesOfOneCoreAndOfLibcrypto) {
  std::mt19937 rng(17);
  // Equal to the first 8 bytes of the password below, the part of a password that becomes the key.
  const unsigned char key[8] = {'s', 'l', 'i', 'c', 'e', 'k', 'e', 'y'};
  const std::string password = "slicekey and more";
  for (size_t size : StraddlingSizes()) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(rng, size);

    std::string enciphered = data;
    ASSERT_TRUE(CDES().Encrypt(enciphered.data(), size, key));
    // The same input on a single core gives the reference result; a slice that started at a wrong
    // offset would make the two differ.
    const std::string oneCore = OnOneCore<std::string>([&] {
      std::string copy = data;
      CDES().Encrypt(copy.data(), size, key);
      return copy;
    });
    ASSERT_EQ(enciphered, oneCore);
    ASSERT_EQ(enciphered, OracleDes(data, key, true));
    // Deciphers the buffer just enciphered, so the slices are checked in both directions.
    ASSERT_TRUE(CDES().Decrypt(enciphered.data(), size, key));
    ASSERT_EQ(enciphered, data);

    const std::string hex = HexEncode(data.data(), size);
    ASSERT_EQ(hex, OnOneCore<std::string>([&] { return HexEncode(data.data(), size); }));
    std::string decoded(size, '\0');
    ASSERT_EQ(HexDecode(hex, decoded.data(), size), static_cast<int64_t>(size));
    ASSERT_EQ(decoded, data);
    CNameValue record;
    const std::string upper = record.HexEncodeUpper(data.data(), size);
    ASSERT_EQ(Lower(upper), hex);
    ASSERT_EQ(record.HexDecodeUpper(upper, decoded.data(), size), static_cast<int64_t>(size));
    ASSERT_EQ(decoded, data);

    // Text without NUL, so the whole of it is enciphered; the last block is
    // filled with zero bytes.
    const std::string text = RandomBytes(rng, size - 3, false);
    const std::string cipher = DesEncryptToHex(text, password);
    ASSERT_EQ(cipher, OnOneCore<std::string>([&] { return DesEncryptToHex(text, password); }));
    std::string filled = text;
    // Rounds up to whole blocks: 13 bytes become (13 + 7) / 8 * 8 = 16.
    filled.resize((text.size() + 7) / 8 * 8, '\0');
    // The password can be passed as the key directly because libcrypto reads only 8 bytes for DES
    // and this password is longer.
    const std::string oracle = OracleDes(filled, reinterpret_cast<const unsigned char*>(password.data()), true);
    ASSERT_EQ(cipher, HexEncode(oracle.data(), oracle.size()));
    ASSERT_EQ(DesDecryptFromHex(cipher, password), text);
    std::string inPlace = cipher;
    DesDecryptHexInPlace(inPlace, password);
    ASSERT_EQ(inPlace, text);
    std::string read;
    std::vector<size_t> reached;
    ASSERT_EQ(DecipherByReading(cipher, password, read, SIZE_MAX, &reached), static_cast<int64_t>(text.size()));
    ASSERT_EQ(read, text);
    // Progress is counted in bytes of deciphered data, must not go back, and ends at the full size
    // with the zero fill included.
    ASSERT_TRUE(std::is_sorted(reached.begin(), reached.end()));
    ASSERT_EQ(reached.back(), cipher.size() / 2);
  }
}

TEST(ParallelCodecs, PiecesMakeTheCipherTextOfOneBufferFromTheTextAsItIsRead) {
  std::mt19937 rng(31);
  // One window, one block over a window, and three windows: the two buffers
  // take turns, so the third reuses the first once it is written.
  for (size_t size : {size_t{100}, kCipherWindow + 3, 2 * kCipherWindow + 11}) {
    SCOPED_TRACE(size);
    const std::string text = RandomBytes(rng, size, false);
    g_calls.clear();
    const std::string whole = DesEncryptToHex(text, "pw", RecordCall);
    const std::vector<ProgressCall> wholeCalls = g_calls;

    g_calls.clear();
    std::string pieces;
    size_t pieceCount = 0;
    // Atomic because the read callback may be called from more than one thread. The string and
    // counter filled by the write callback are plain, so pieces have to be handed over one at a
    // time.
    std::atomic<bool> outside{false};
    ASSERT_TRUE(DesEncryptToHexPieces(
        size,
        [&](size_t begin, size_t end, char* out) {
          // A range outside the text would read past its end, so it is noted here and checked once
          // the work is over.
          if (begin > end || end > size) outside = true;
          std::memcpy(out, text.data() + begin, end - begin);
        },
        "pw", RecordCall,
        [&](std::string_view piece) {
          pieces += piece;
          ++pieceCount;
          return true;
        }));
    EXPECT_FALSE(outside);
    // Pieces are joined as they arrive, so this also fails if they come out of order.
    EXPECT_EQ(pieces, whole);
    // Rounded up: the three sizes give 1, 2 and 3 pieces.
    EXPECT_EQ(pieceCount, (size + kCipherWindow - 1) / kCipherWindow);
    EXPECT_EQ(g_calls, wholeCalls);
  }

  const std::string text = RandomBytes(rng, 2 * kCipherWindow + 11, false);
  auto read = [&text](size_t begin, size_t end, char* out) { std::memcpy(out, text.data() + begin, end - begin); };
  // A zero byte is text like any other: it is not the end.
  const std::string withZero = std::string("a\0b", 3);
  std::string cipher;
  ASSERT_TRUE(DesEncryptToHexPieces(
      withZero.size(), [&](size_t begin, size_t end, char* out) { std::memcpy(out, withZero.data() + begin, end - begin); },
      "pw", nullptr, [&](std::string_view piece) {
        cipher += piece;
        return true;
      }));
  // Deciphering ends at the first zero byte, so only "a" comes back.
  EXPECT_EQ(DesDecryptFromHex(cipher, "pw"), "a");
  // Both cipher texts are one block long, but this one contains the 'b' after the zero byte, which
  // shows that enciphering did not stop there.
  EXPECT_NE(cipher, DesEncryptToHex("a", "pw"));

  // A write that fails ends the work: nothing more is handed over.
  size_t writes = 0;
  EXPECT_FALSE(DesEncryptToHexPieces(text.size(), read, "pw", nullptr, [&](std::string_view) {
    ++writes;
    return false;
  }));
  // The text fills three windows, so a single write shows that the remaining pieces were dropped.
  EXPECT_EQ(writes, 1u);
}

TEST(ParallelCodecs, MalformedLargeTextsAreRefusedWhole) {
  std::mt19937 rng(23);
  const std::string text = RandomBytes(rng, 4 * kParallelDesFrom + 100, false);
  const std::string cipher = DesEncryptToHex(text, "pw");
  // A bad character in the middle of a slice, and one in the last chunk.
  for (size_t at : {cipher.size() / 2 + 5, cipher.size() - 1}) {
    // One bad digit has to empty the whole result, although the other blocks could still be
    // deciphered.
    std::string bad = cipher;
    bad[at] = 'x';
    EXPECT_EQ(DesDecryptFromHex(bad, "pw"), "") << at;
    std::string read;
    EXPECT_EQ(DecipherByReading(bad, "pw", read), kCipherMalformed) << at;
    DesDecryptHexInPlace(bad, "pw");
    EXPECT_EQ(bad, "") << at;
  }
  std::string read;
  // Two digits fewer still decode as hex but no longer make whole blocks of 16, which counts as
  // malformed.
  EXPECT_EQ(DecipherByReading(cipher.substr(0, cipher.size() - 2), "pw", read), kCipherMalformed);
  // The cipher text is good and only the reading fails halfway, so the code differs from the one
  // for malformed text.
  EXPECT_EQ(DecipherByReading(cipher, "pw", read, cipher.size() / 2), kCipherUnread);
  std::string hex = HexEncode(text.data(), text.size());
  hex[hex.size() / 3] = 'g';
  std::string buffer(text.size(), '\0');
  EXPECT_EQ(HexDecode(hex, buffer.data(), buffer.size()), -1);
}

TEST(ParallelCodecs, ReportProgressOnTheCallingThreadAsOneCoreDoes) {
  std::mt19937 rng(29);
  const std::string data = RandomBytes(rng, 2 * kParallelHexFrom + 12345, false);
  const std::string hex = HexEncode(data.data(), data.size());
  const std::string cipher = DesEncryptToHex(data, "pw");
  std::string buffer(data.size(), '\0');
  const std::pair<const char*, std::function<void()>> runs[] = {
      {"HexEncode", [&] { HexEncode(data.data(), data.size(), RecordCall); }},
      {"HexDecode", [&] { HexDecode(hex, buffer.data(), buffer.size(), RecordCall); }},
      {"DesEncryptToHex", [&] { DesEncryptToHex(data, "pw", RecordCall); }},
      {"DesDecryptFromHex", [&] { DesDecryptFromHex(cipher, "pw", RecordCall); }},
      {"DesDecryptHexInPlace", [&] {
         // Works on a copy, because the call replaces its argument and the shared cipher text is
         // needed again for the next run.
         std::string copy = cipher;
         DesDecryptHexInPlace(copy, "pw", RecordCall);
       }},
      {"DesDecryptHexRead", [&] {
         std::string plain(cipher.size() / 2, '\0');
         DesDecryptHexRead(cipher.size(), ReaderOf(cipher), "pw", plain.data(), RecordCall);
       }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    g_calls.clear();
    OnOneCore<int>([&] {
      run();
      return 0;
    });
    // Copied before the list is cleared, to be compared with the calls of the run on all cores.
    const std::vector<ProgressCall> oneCore = g_calls;
    g_calls.clear();
    run();
    ASSERT_EQ(g_calls, oneCore);
    // Two empty lists would be equal too, and the loop below would then check nothing.
    ASSERT_FALSE(g_calls.empty());
    for (size_t i = 0; i < g_calls.size(); ++i) {
      // Call i reports the start of chunk i, so the numbers run 0, one chunk, two chunks and so
      // on. They stay below the total, as no call announces the end.
      EXPECT_EQ(g_calls[i].done, static_cast<int64_t>(i * kCodecChunk));
      EXPECT_LT(g_calls[i].done, g_calls[i].total);
      // A callback may touch state owned by its caller without locking only if it runs on the
      // caller's thread, even when worker threads do the work.
      EXPECT_EQ(g_calls[i].thread, std::this_thread::get_id());
    }
  }
}
