// Lines of an FTP folder listing as any server may send them, in the Unix
// and the DOS form of LIST, up to a megabyte long: each line is parsed or
// refused (the fuzzer's time-out catches a cost that is not linear), and a
// name written into either form, or into an MLSD line, reads back unchanged.
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/Ftp.h"

namespace fuzz {

namespace {

using platform::FtpClient;
using platform::FtpEntry;

bool HoldsLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void CheckParsed(std::string_view line) {
  FtpEntry entry;
  if (!FtpClient::ParseListLine(line, entry)) return;
  FUZZ_CHECK(!entry.name.empty());
  FUZZ_CHECK(!HoldsLineEnd(line));
  // The name is the end of the line, and another name in its place reads
  // back as that name: nothing after the columns changes how they parse.
  FUZZ_CHECK(line.size() > entry.name.size());
  FUZZ_CHECK(line.substr(line.size() - entry.name.size()) == entry.name);
  FtpEntry other;
  const std::string columns(line.substr(0, line.size() - entry.name.size()));
  FUZZ_CHECK(FtpClient::ParseListLine(columns + "x", other));
  FUZZ_CHECK(other.name == "x" && other.folder == entry.folder);
}

void CheckRoundTrip(const std::string& name) {
  if (name.empty() || HoldsLineEnd(name)) return;
  FtpEntry entry;
  FUZZ_CHECK(FtpClient::ParseListLine("drwxr-xr-x   2 owner group 4096 Jan  1  2020 " + name, entry));
  FUZZ_CHECK(entry.name == name && entry.folder);
  FUZZ_CHECK(FtpClient::ParseListLine("-rw-r--r-- 1 owner 12 Dec 31 23:59 " + name, entry));
  FUZZ_CHECK(entry.name == name && !entry.folder);
  // The DOS form's blanks before the name belong to the columns.
  if (name.front() != ' ' && name.front() != '\t' && name.front() != '\v' && name.front() != '\f') {
    FUZZ_CHECK(FtpClient::ParseListLine("01-02-20  10:15AM       <DIR>          " + name, entry));
    FUZZ_CHECK(entry.name == name && entry.folder);
    FUZZ_CHECK(FtpClient::ParseListLine("12-31-2021  11:59PM             1024 " + name, entry));
    FUZZ_CHECK(entry.name == name && !entry.folder);
  }
  FUZZ_CHECK(FtpClient::ParseMlsdLine("type=dir;modify=20200101120000; " + name, entry));
  FUZZ_CHECK(entry.name == name && entry.folder);
}

}  // namespace

int FuzzFtpList(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  CheckParsed(text);
  CheckRoundTrip(std::string(text));
  // A whole listing: one line per line end, as the client splits it.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    CheckParsed(line);
    start = end + 1;
  }
  return 0;
}

}  // namespace fuzz
