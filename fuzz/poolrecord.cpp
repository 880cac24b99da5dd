// The request pool's records and its status records, of any text: a request
// record made as the network store makes one is read back as the same
// command, item and value; any record reads the same after it is written
// again; a status record the pool makes is recognised with its state and
// percent, and any text taken for a status record is one written again the
// same way.
#include <string>

#include "common/Downloader.h"
#include "common/InternetLedgerwellStand.h"
#include "common/NameValue.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {

constexpr char kGroup[] = "http://fuzz.invalid/interface.asp?db_name=fuzz";

using Record = API_ENCODE_DECODE::CNameValue;

// The request record as the network store queues a request.
std::string RequestRecord(const std::string& cmd, const std::string& item, const std::string& value) {
  Record record;
  record.SetValue("cmd", cmd, true, false, kCodePageUtf8);
  record.SetValue("item", item, true, false, kCodePageUtf8);
  record.SetValue("value", value, true, false, kCodePageUtf8);
  return record.Serialize();
}

void CheckRequestRoundTrip(const std::string& cmd, const std::string& item, const std::string& value) {
  const PoolRequest request = PoolRequest::Parse(kGroup, RequestRecord(cmd, item, value));
  FUZZ_CHECK(request.group == kGroup);
  FUZZ_CHECK(request.cmd == cmd);
  FUZZ_CHECK(request.item == item);
  FUZZ_CHECK(request.value == value);
  FUZZ_CHECK(request.upload == (cmd == kCmdUpdateInsert));
}

// Any record: what it is read as is read the same once written again.
void CheckAnyRecord(const std::string& key) {
  const PoolRequest request = PoolRequest::Parse(kGroup, key);
  const PoolRequest again = PoolRequest::Parse(kGroup, RequestRecord(request.cmd, request.item, request.value));
  FUZZ_CHECK(again.cmd == request.cmd && again.item == request.item && again.value == request.value);
  FUZZ_CHECK(again.upload == request.upload);
}

std::string WithoutLeadingZeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

void CheckStatusRecord(const std::string& text) {
  std::string status, percent;
  if (!ParseStatusRecord(text, &status, &percent)) return;
  FUZZ_CHECK(status == kLoadStatusWaiting || status == kLoadStatusLoading);
  FUZZ_CHECK(!percent.empty() && percent.find_first_not_of("0123456789") == std::string::npos);
  FUZZ_CHECK(CInternetLedgerwellStand::StatusDisplayText(text).find(percent) != std::string::npos);
  const std::string number = WithoutLeadingZeros(percent);
  if (number.size() > 9) return;  // no percent the pool reports
  std::string status2, percent2;
  FUZZ_CHECK(ParseStatusRecord(CDownloader::StatusRecord(status, std::stoi(number)), &status2, &percent2));
  FUZZ_CHECK(status2 == status && percent2 == number);
}

void CheckPoolStatus(const std::string& status, int percent) {
  std::string read, digits;
  FUZZ_CHECK(ParseStatusRecord(CDownloader::StatusRecord(status, percent), &read, &digits));
  FUZZ_CHECK(read == status && digits == std::to_string(percent));
}

}  // namespace

// Input: pieces separated by NULs: command, item and value of a request; every
// piece is also tried as a request record and as a status record.
int FuzzPoolRecord(const uint8_t* data, size_t size) {
  const std::vector<std::string> pieces = SplitAtNul(AsText(data, size));
  const auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : std::string(); };
  CheckRequestRoundTrip(piece(0), piece(1), piece(2));
  for (const char* cmd : {kCmdGetItem, kCmdUpdateInsert}) CheckRequestRoundTrip(cmd, piece(0), piece(1));
  for (const std::string& text : pieces) {
    CheckAnyRecord(text);
    CheckStatusRecord(text);
  }
  // The percents the pool reports: done * 100 / total of any progress.
  const int percent = size >= 4 ? (data[0] | data[1] << 8 | data[2] << 16 | (data[3] & 0x7f) << 24) : 0;
  for (const char* status : {kLoadStatusWaiting, kLoadStatusLoading}) CheckPoolStatus(status, percent);
  return 0;
}

}  // namespace fuzz
