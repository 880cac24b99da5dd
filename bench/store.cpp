// Costs of the store core that users feel: loading and saving a large local
// store (plain and protected), the name=value codec, and DES and MD5 beside
// libcrypto in the same run.
//
// The store: 10 000 items holding about 20 MB of values, mostly text (with
// Chinese and characters that need escaping) and a few embedded files.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>

#include "bench/BenchStores.h"
#include "common/Codec.h"
#include "common/LedgerwellStand.h"

namespace {

using bench::kPassword;
using bench::StoreFiles;

const StoreFiles& Files() {
  static StoreFiles files("bench-store");
  return files;
}

void BM_StoreLoadPlain(benchmark::State& state) {
  const auto& files = Files();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, files.plain, "");
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

// One load with the password known, comparable with the plain load.
void BM_StoreLoadProtected(benchmark::State& state) {
  const auto& files = Files();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, files.protectedPath, kPassword);
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

void BM_StoreOpenProtectedAsked(benchmark::State& state) {
  const auto& files = Files();
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::OpenAsked(store, files.protectedPath);
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

// The DES share of a protected load: deciphering the store's cipher text.
void BM_StoreDecipher(benchmark::State& state) {
  const auto& files = Files();
  for (auto _ : state) benchmark::DoNotOptimize(DesDecryptFromHex(files.cipherText, kPassword));
  state.SetBytesProcessed(state.iterations() * files.cipherText.size() / 2);
}

void SaveLoop(benchmark::State& state, bool isProtected) {
  const auto& files = Files();
  const std::string path = isProtected ? files.protectedPath : files.plain;
  const std::string target = Files().folder + "/saved.qly";
  CLedgerwellStand store;
  bench::OpenAsked(store, path);
  std::string error;
  int round = 0;
  for (auto _ : state) {
    store.SetValue("touched", std::to_string(++round));  // a save writes only a modified store
    if (store.Save(target, error) != STAND_OK) abort();
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

void BM_StoreSavePlain(benchmark::State& state) { SaveLoop(state, false); }
void BM_StoreSaveProtected(benchmark::State& state) { SaveLoop(state, true); }

void BM_NameValueParse(benchmark::State& state) {
  const auto& files = Files();
  API_ENCODE_DECODE::CNameValue record;
  for (auto _ : state) record.Parse(files.plainText);
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

void BM_NameValueSerialize(benchmark::State& state) {
  const auto& files = Files();
  API_ENCODE_DECODE::CNameValue record;
  record.Parse(files.plainText);
  for (auto _ : state) benchmark::DoNotOptimize(record.Serialize());
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

constexpr size_t kCipherBytes = 1 << 20;
const unsigned char kKey[8] = {'b', 'e', 'n', 'c', 'h', ' ', 'p', 'w'};

void BM_DesOurs(benchmark::State& state) {
  std::string data(kCipherBytes, 'd');
  CDES des;
  const bool decrypt = state.range(0) != 0;
  for (auto _ : state) {
    if (decrypt)
      des.Decrypt(data.data(), data.size(), kKey);
    else
      des.Encrypt(data.data(), data.size(), kKey);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

void BM_DesLibcrypto(benchmark::State& state) {
  // Loading one provider by hand stops the default one from loading by itself.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || base == nullptr) {
    state.SkipWithError("libcrypto's legacy provider is missing");
    return;
  }
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", "provider=legacy");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string data(kCipherBytes, 'd'), out(kCipherBytes + 8, '\0');
  for (auto _ : state) {
    // Key set-up per call, as CDES does.
    EVP_CipherInit_ex(ctx, cipher, nullptr, kKey, nullptr, state.range(0) != 0 ? 0 : 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int length = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(length);
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

void BM_Md5Ours(benchmark::State& state) {
  std::string data(kCipherBytes, 'm');
  unsigned char digest[16];
  for (auto _ : state) {
    CMD5 md5;
    md5.Update(data.data(), data.size());
    md5.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

void BM_Md5Libcrypto(benchmark::State& state) {
  std::string data(kCipherBytes, 'm');
  unsigned char digest[16];
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

}  // namespace

BENCHMARK(BM_StoreLoadPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreLoadProtected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreOpenProtectedAsked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreDecipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreSavePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreSaveProtected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameValueParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameValueSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesOurs)->ArgName("decrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesLibcrypto)->ArgName("decrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Libcrypto)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A program loads a store once, into memory fresh from the system. Without
  // a fixed threshold glibc would hand the buffers of one iteration to the
  // next below 32 MB only, flattering the plain store (about 31 MB) against
  // the protected one (about 62 MB) in a repeated loop.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
