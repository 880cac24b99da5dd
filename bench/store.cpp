// Costs of the store core that users feel: loading and saving a large local
// store (plain and protected), the name=value codec, and DES and MD5 beside
// libcrypto in the same run.
//
// The store: 10 000 items holding about 20 MB of values, mostly text (with
// Chinese and characters that need escaping) and a few embedded files.
//
// DES and hexadecimal text use every core the process may run on, so the
// figures that depend on them run with the argument "cores": 0 for every
// core, 1 for one (the figure of a single thread), 2 for a small machine. The
// benchmark restricts itself to that many cores while it times.
//
// The saves run repeated, interleaved with the rest, and the ratio of their
// medians on every core is printed (a protected save writes twice the bytes of
// a plain one, as hexadecimal).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sched.h>

#include <string>
#include <vector>

#include "bench/BenchStores.h"
#include "bench/RatioReport.h"
#include "common/Codec.h"
#include "common/LedgerwellStand.h"

namespace {

using bench::kPassword;
using bench::StoreFiles;

const StoreFiles& Files() {
  static StoreFiles files("bench-store");
  return files;
}

// Keeps this thread, and the threads it starts, on the first n of its cores
// (all of them for 0) while it lives.
class OnCores {
 public:
  explicit OnCores(int64_t n) {
    sched_getaffinity(0, sizeof all_, &all_);
    if (n <= 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &few);
        ++taken;
      }
    sched_setaffinity(0, sizeof few, &few);
  }
  ~OnCores() { sched_setaffinity(0, sizeof all_, &all_); }

 private:
  cpu_set_t all_;
};

void BM_StoreLoadPlain(benchmark::State& state) {
  const auto& files = Files();
  OnCores cores(state.range(0));
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, files.plain, "");
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

// One load with the password known, comparable with the plain load.
void BM_StoreLoadProtected(benchmark::State& state) {
  const auto& files = Files();
  OnCores cores(state.range(0));
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::LoadKnown(store, files.protectedPath, kPassword);
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

void BM_StoreOpenProtectedAsked(benchmark::State& state) {
  const auto& files = Files();
  OnCores cores(state.range(0));
  for (auto _ : state) {
    CLedgerwellStand store;
    bench::OpenAsked(store, files.protectedPath);
  }
  state.SetBytesProcessed(state.iterations() * files.plainText.size());
}

// The DES share of a protected load: deciphering the store's cipher text.
void BM_StoreDecipher(benchmark::State& state) {
  const auto& files = Files();
  OnCores cores(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(DesDecryptFromHex(files.cipherText, kPassword));
  state.SetBytesProcessed(state.iterations() * files.cipherText.size() / 2);
}

void SaveLoop(benchmark::State& state, bool isProtected) {
  const auto& files = Files();
  const std::string path = isProtected ? files.protectedPath : files.plain;
  const std::string target = Files().folder + "/saved.qly";
  OnCores cores(state.range(0));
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

// The hexadecimal share of a protected load: decoding the store's cipher text.
void BM_HexDecodeStore(benchmark::State& state) {
  const auto& files = Files();
  OnCores cores(state.range(0));
  std::string bytes(files.cipherText.size() / 2, '\0');
  for (auto _ : state) {
    if (HexDecode(files.cipherText, bytes.data(), bytes.size()) < 0) abort();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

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

constexpr size_t kCipherBytes = 8 << 20;
const unsigned char kKey[8] = {'b', 'e', 'n', 'c', 'h', ' ', 'p', 'w'};

void BM_DesOurs(benchmark::State& state) {
  std::string data(kCipherBytes, 'd');
  CDES des;
  const bool decrypt = state.range(0) != 0;
  OnCores cores(state.range(1));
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

// Every core, then two.
#define ON_CORES ArgName("cores")->Arg(0)->Arg(2)
BENCHMARK(BM_StoreLoadPlain)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreLoadProtected)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreOpenProtectedAsked)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreDecipher)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreSavePlain)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_StoreSaveProtected)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_HexDecodeStore)->ON_CORES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameValueParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameValueSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesOurs)
    ->ArgNames({"decrypt", "cores"})
    ->ArgsProduct({{0, 1}, {1, 0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DesLibcrypto)->ArgName("decrypt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Libcrypto)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A program loads a store once, into memory fresh from the system. Without
  // a fixed threshold glibc would hand the buffers of one iteration to the
  // next below 32 MB only, flattering the plain store (about 31 MB) against
  // the protected one (about 62 MB) in a repeated loop.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::vector<char*> args = InterleavedArguments(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter(
      {{"protected_save_vs_plain", "BM_StoreSaveProtected/cores:0", "BM_StoreSavePlain/cores:0"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
