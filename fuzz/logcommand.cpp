// Log files with any lines: COMMAND records are recognised field by field,
// the record found for a serial is one that carries that serial, and the
// clean-up of a serial keeps exactly the other COMMAND records and removes
// only the payload files the log itself named in its own data folder.
#include <filesystem>
#include <optional>
#include <set>

#include "common/Log.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/File.h"

namespace fuzz {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// The log's lines as it reads them: a CR before the line end is not part of a line.
std::vector<std::string> LogLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A payload file name the log makes: decimal digits, then ".TMP".
bool IsPayloadName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".TMP") == 0 &&
         name.find_first_not_of("0123456789") == name.size() - 4;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(entry.path().string());
  return files;
}

// The clean-up of the first COMMAND record's serial, in a log folder that
// also holds a file the log did not make, run from a folder beside it that
// holds one more: relative payload names land there. "{data}" in the input
// stands for the log's data folder, so inputs can name files in it.
void CheckCleanUp(std::string text) {
  const std::string root = PathIn("cleanup");
  RemoveTree(root);
  const std::string data = root + "/log/", outside = root + "/outside/";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(outside);
  for (size_t at = 0; (at = text.find("{data}", at)) != std::string::npos; at += data.size())
    text.replace(at, 6, data);
  const std::string path = data + "fuzz.log";
  WriteFileBytes(path, text);
  WriteFileBytes(data + "keep", "not the log's");
  WriteFileBytes(outside + "keep", "not the log's");

  LLog log;
  FUZZ_CHECK(log.SetFile(path) == 1);
  std::optional<std::string> serial;  // a serial may be empty
  std::vector<std::string> kept;
  std::set<std::string> payloads;
  for (const std::string& line : LogLines(text)) {
    CommandRecord record;
    if (!log.ParseCommand(line, record)) continue;
    if (!serial) serial = Trimmed(record.serial);
    if (Trimmed(record.serial) != *serial) {
      kept.push_back(line);
      continue;
    }
    const std::string& named = record.payloadPath;
    // A path that leaves this process's folder is never handed to the
    // clean-up: were the rule broken, the fuzzer would remove the user's files.
    if (named.find("..") != std::string::npos || (named.rfind('/', 0) == 0 && named.rfind(root + "/", 0) != 0)) return;
    if (named.rfind(data, 0) == 0 && IsPayloadName(named.substr(data.size()))) {
      WriteFileBytes(named, "payload");
      payloads.insert(named);
    }
  }
  if (!serial) return;
  const std::set<std::string> before = FilesIn(root);
  // Only the clean-up runs in the other folder: a broken rule aborts in the
  // fuzzer's own folder, where it writes its findings.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(outside);
  const int deleted = log.DeleteCommand(*serial);
  std::filesystem::current_path(home);
  FUZZ_CHECK(deleted == 1);

  std::string expected;
  for (const std::string& line : kept) expected += line + "\n";
  std::string written;
  FUZZ_CHECK(platform::ReadWholeFile(path, written) && written == expected);
  FUZZ_CHECK(log.FindCommand(*serial).empty());
  std::set<std::string> after = FilesIn(root);
  for (const std::string& file : before) FUZZ_CHECK(after.count(file) == !payloads.count(file));
}

}  // namespace

int FuzzLogCommand(const uint8_t* data, size_t size) {
  const std::string_view text = AsText(data, size);
  const std::string path = PathIn("fuzz.log");
  WriteFileBytes(path, text);
  LLog log;
  FUZZ_CHECK(log.SetFile(path) == 1);

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    // No payload buffer: a line may name any path, and only the fields matter here.
    CommandRecord record;
    if (!log.ParseCommand(line, record)) continue;
    FUZZ_CHECK(record.serial.find(']') == std::string::npos);
    FUZZ_CHECK(record.length == 0);
    CommandRecord found;
    FUZZ_CHECK(log.ParseCommand(log.FindCommand(record.serial), found) == 1);
    FUZZ_CHECK(Trimmed(found.serial) == Trimmed(record.serial));
  }
  CheckCleanUp(std::string(text));
  return 0;
}

}  // namespace fuzz
