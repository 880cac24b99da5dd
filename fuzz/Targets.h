// The fuzz targets: each takes the fuzzer's bytes, runs the project's own
// parser on them and checks the rules that must hold for any input. The
// fuzzers and the corpus replay call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

int FuzzNameValue(const uint8_t* data, size_t size);
int FuzzStore(const uint8_t* data, size_t size);
int FuzzCodec(const uint8_t* data, size_t size);
int FuzzIni(const uint8_t* data, size_t size);
int FuzzRegistry(const uint8_t* data, size_t size);
int FuzzStringMap(const uint8_t* data, size_t size);
int FuzzLogCommand(const uint8_t* data, size_t size);
int FuzzNetReply(const uint8_t* data, size_t size);
int FuzzFtpPath(const uint8_t* data, size_t size);
int FuzzCodePage(const uint8_t* data, size_t size);
int FuzzCapstan(const uint8_t* data, size_t size);
int FuzzProfileBuffer(const uint8_t* data, size_t size);
int FuzzBigStore(const uint8_t* data, size_t size);
int FuzzDateTime(const uint8_t* data, size_t size);
int FuzzFileFilter(const uint8_t* data, size_t size);
int FuzzPoolRecord(const uint8_t* data, size_t size);
int FuzzPoolRequest(const uint8_t* data, size_t size);
int FuzzMountTable(const uint8_t* data, size_t size);
int FuzzShellWords(const uint8_t* data, size_t size);
int FuzzFtpList(const uint8_t* data, size_t size);
int FuzzSettingsLists(const uint8_t* data, size_t size);

}  // namespace fuzz
