// Hexadecimal text and DES cipher text as they come from store files and
// servers: decoding never reads or writes past its buffers, and what decodes
// encodes back to the same text.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/Codec.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

constexpr char kPassword[] = "fuzz-pw";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void CheckHex(std::string_view text) {
  // A buffer exactly as large as the text allows, so a write past it shows.
  std::vector<unsigned char> bytes(text.size() / 2);
  const int64_t decoded = HexDecode(text, bytes.data(), bytes.size());
  if (decoded >= 0) {
    FUZZ_CHECK(static_cast<size_t>(decoded) == bytes.size() && text.size() % 2 == 0);
    FUZZ_CHECK(HexEncode(bytes.data(), bytes.size()) == Lower(std::string(text)));
  }
  // A buffer one byte short must be refused, not overrun.
  if (!bytes.empty()) FUZZ_CHECK(HexDecode(text, bytes.data(), bytes.size() - 1) == -1);

  API_ENCODE_DECODE::CNameValue record;
  const int64_t upper = record.HexDecodeUpper(text, bytes.data(), bytes.size());
  FUZZ_CHECK((upper >= 0) == (IsUpperHexText(text) && text.size() % 2 == 0));
  if (upper >= 0) FUZZ_CHECK(record.HexEncodeUpper(bytes.data(), bytes.size()) == text);
}

void CheckDes(std::string_view text) {
  // Any cipher text deciphers to some plain text; both forms give the same.
  std::string inPlace(text);
  DesDecryptHexInPlace(inPlace, kPassword);
  FUZZ_CHECK(inPlace == DesDecryptFromHex(text, kPassword));

  // Plain text comes back from its own cipher text, up to its first NUL.
  const std::string_view plain = text.substr(0, text.find('\0'));
  const std::string cipher = DesEncryptToHex(text, kPassword);
  FUZZ_CHECK(cipher.size() % 16 == 0);
  FUZZ_CHECK(DesDecryptFromHex(cipher, kPassword) == plain);

  // The block cipher itself, keyed by the input's first bytes.
  unsigned char key[8] = {};
  std::memcpy(key, text.data(), std::min<size_t>(8, text.size()));
  std::string blocks(text.substr(0, text.size() / 8 * 8));
  const std::string original = blocks;
  CDES des;
  FUZZ_CHECK(des.Encrypt(blocks.data(), blocks.size(), key));
  FUZZ_CHECK(des.Decrypt(blocks.data(), blocks.size(), key));
  FUZZ_CHECK(blocks == original);
  if (text.size() % 8) {
    std::string partial(text);
    FUZZ_CHECK(!des.Decrypt(partial.data(), partial.size(), key) && partial == text);
  }
}

}  // namespace

int FuzzCodec(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  CheckHex(text);
  CheckDes(text);
  return 0;
}

}  // namespace fuzz
