/*
 * Checks a log class against real files in a temporary folder: the exact bytes of its records,
 * serial counting, payload files, the size limit, lookup and deletion of commands, choice of path,
 * and writes from several threads. The fixture points the log's environment variables into that
 * folder and fixes the clock, so expected text such as 2024-3-5T7:8:9 can be spelled out in full.
 * Environment, time source and file size limit belong to the whole process, so tests rely on them
 * being put back before the next one runs.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestFiles.h"
#include "common/Log.h"
#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::WriteBytes;

// Tests build their LLog in the test body, after SetUp has set the environment its default paths
// come from. An LLog member here would be constructed before SetUp runs.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    // With an empty path, dir_ + "/state" would become a folder at the file system root, so the
    // test stops here.
    ASSERT_FALSE(dir_.empty());
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    unsetenv("log_file");
    // 5 March 2024, 07:08:09 local time.
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so 124 and 2 mean March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    // A negative value lets mktime decide whether daylight saving applies, which keeps the local
    // hour at 7.
    t.tm_isdst = -1;
    now_ = std::mktime(&t);
    platform::SetTimeSource([this] { return now_; });
  }
  void TearDown() override {
    // The installed lambda holds this fixture's pointer, so it must be dropped before the fixture
    // is destroyed.
    platform::SetTimeSource(nullptr);
    unsetenv("log_file");
    unsetenv("XDG_STATE_HOME");
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Gives only the permission bits. A file that cannot be examined yields 0, so a missing file
  // fails a comparison with 0600 or 0700.
  static unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }

  test_support::TempDir temp_{"logtest"};
  std::string dir_;
  time_t now_ = 0;
};

TEST_F(LogTest, DefaultsLieInTheStateFolderAndNothingIsWrittenUntilTheFirstRecord) {
  LLog log;
  const std::string folder = dir_ + "/state/Kilnworks";
  EXPECT_EQ(log.GetFilePath(), folder + "/log.log");
  EXPECT_EQ(log.BinaryFolder(), folder + "/");
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_FALSE(fs::exists(log.GetFilePath()));
  EXPECT_TRUE(log.WriteLine("first\n"));
  EXPECT_EQ(ReadBytes(log.GetFilePath()), "[0]first\n");
  EXPECT_EQ(ModeOf(log.GetFilePath()), 0600u);
}

TEST_F(LogTest, RecordFormats) {
  LLog log;
  ASSERT_EQ(log.SetFile(Path("a.log")), 1);
  EXPECT_EQ(log.BinaryFolder(), dir_ + "/");
  std::string next;
  // The last argument receives the serial of the record to come: this record took 0, so it reads
  // "1".
  EXPECT_EQ(log.Write(LLog::kPlain, "one\n", nullptr, 0, false, &next), 1);
  EXPECT_EQ(next, "1");
  // No line break is added to the text, so the stamp follows "two" directly and the next COMMAND
  // starts on the same line of the file.
  EXPECT_TRUE(log.WriteLine("two", 0, true));
  // This runs one ahead of the value Write hands back: serials 0 and 1 are used and the next
  // record carries 2, yet the text is "3".
  EXPECT_EQ(log.NextSerialText(), "3");
  EXPECT_EQ(log.NextSerialText(), "3");  // asking does not count

  const std::string t = std::to_string(now_);
  // The payload holds a zero byte, so its length is passed explicitly and the file is compared
  // through a string of length 3.
  EXPECT_EQ(log.Write(LLog::kCommand, "put", "\x01\x00\x02", 3, false, &next), 1);
  EXPECT_EQ(log.Write(LLog::kCommand, "again", "xy", 2, false, nullptr), 1);
  EXPECT_EQ(log.Write(LLog::kCommand, "bare", nullptr, 0, false, nullptr), 1);
  // Still the answer for "put", which took serial 2; the two later calls passed no string to fill.
  EXPECT_EQ(next, "3");
  EXPECT_EQ(log.Write(7, "ignored", nullptr, 0, false, &next), 1);  // unknown kinds only count
  EXPECT_EQ(next, "6");

  const std::string p0 = dir_ + "/" + t + "0.TMP";
  const std::string p1 = dir_ + "/" + t + "1.TMP";
  EXPECT_EQ(ReadBytes(log.GetFilePath()),
            "[0]one\n"
            "[1]two[2024-3-5T7:8:9]"
            "COMMAND[Serial:2][Message:put][Time:2024-3-5T7:8:9][BinaryFile:" + p0 + "]\n"
            "COMMAND[Serial:3][Message:again][Time:2024-3-5T7:8:9][BinaryFile:" + p1 + "]\n"
            "COMMAND[Serial:4][Message:bare][Time:2024-3-5T7:8:9][BinaryFile:]\n");
  EXPECT_EQ(ReadBytes(p0), std::string("\x01\x00\x02", 3));
  EXPECT_EQ(ReadBytes(p1), "xy");
  EXPECT_EQ(ModeOf(p0), 0600u);
}

TEST_F(LogTest, LogIsEmptiedOnceItReachesTheLimit) {
  // The size is tested before the record is added: 10239 bytes plus the four of "[0]r" pass 10240,
  // yet the old content stays. At exactly 10240 it is dropped first.
  for (size_t size : {10239u, 10240u, 20000u}) {
    SCOPED_TRACE(size);
    const std::string file = Path("limit.log");
    WriteBytes(file, std::string(size, 'x'));
    LLog log;
    ASSERT_EQ(log.SetFile(file), 1);
    EXPECT_TRUE(log.WriteLine("r"));
    EXPECT_EQ(ReadBytes(file), size < 10240 ? std::string(size, 'x') + "[0]r" : "[0]r");
  }
}

// A log that cannot be emptied is not written, and the writer does not spin.
class StuckLog : public LLog {
 public:
  // Leaves the file full, so Write finds it still at the limit after asking once and gives up with
  // 0.
  void Truncate() override { ++truncations; }
  int truncations = 0;
};

TEST_F(LogTest, FailuresAnswerZeroAndKeepTheSerial) {
  StuckLog stuck;
  ASSERT_EQ(stuck.SetFile(Path("full.log")), 1);
  WriteBytes(Path("full.log"), std::string(10240, 'x'));
  EXPECT_EQ(stuck.Write(LLog::kPlain, "r", nullptr, 0, false, nullptr), 0);
  EXPECT_EQ(stuck.truncations, 1);
  EXPECT_EQ(stuck.NextSerialText(), "1");

  LLog log;
  ASSERT_EQ(log.SetFile(Path("ok.log")), 1);
  // The payload cannot be stored in a folder that does not exist, so no record naming it may reach
  // the log and no serial is used up.
  log.SetBinaryFolder(Path("missing-folder"));
  EXPECT_EQ(log.Write(LLog::kCommand, "lost", "abc", 3, false, nullptr), 0);
  EXPECT_EQ(ReadBytes(Path("ok.log")), "");
  EXPECT_EQ(log.NextSerialText(), "1");
}

TEST_F(LogTest, PayloadNamesSkipTakenFilesAndTidyTheFolder) {
  LLog log;
  log.SetBinaryFolder(dir_ + "  \t");
  const std::string t = std::to_string(now_);
  WriteBytes(dir_ + "/" + t + "0.TMP", "taken");
  // Name 0 exists already, so the search moves on to 1. The second call gives 2 although the test
  // itself stored nothing under 1.
  EXPECT_EQ(log.NewBinaryFileName(), dir_ + "/" + t + "1.TMP");
  EXPECT_EQ(log.NewBinaryFileName(), dir_ + "/" + t + "2.TMP");
  EXPECT_EQ(log.BinaryFolder(), dir_ + "/");
  EXPECT_EQ(ReadBytes(dir_ + "/" + t + "0.TMP"), "taken");
}

TEST_F(LogTest, ExtractField) {
  LLog log;
  // The result separates an empty field, found with 1, from an absent one. In the last case the
  // only closing bracket stands before the key, so the value has no end and the answer is 0.
  const std::string record = "COMMAND[Serial:12][Message:m][Time:t][BinaryFile:]";
  const struct {
    std::string line, key;
    int result;
    std::string text;
  } cases[] = {
      {record, "Serial:", 1, "12"},
      {record, "BinaryFile:", 1, ""},
      {record, "Missing:", 0, ""},
      {"a]Serial:12", "Serial:", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.key);
    std::string text;
    EXPECT_EQ(log.ExtractField(c.line, c.key, text), c.result);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(LogTest, ParseCommand) {
  LLog log;
  WriteBytes(Path("p.TMP"), "payload");
  const std::string withPayload =
      "  COMMAND[Serial:4][Message:hi][Time:2024-3-5T7:8:9][BinaryFile:" + Path("p.TMP") + "]\r\n";
  char buffer[4] = {};
  CommandRecord r;
  r.buffer = buffer;
  // length goes in as the buffer's capacity and comes back as the bytes copied. The seven bytes of
  // "payload" are cut to four, with no terminator, hence the string built with an explicit length
  // below.
  r.length = sizeof buffer;
  ASSERT_EQ(log.ParseCommand(withPayload, r), 1);
  EXPECT_EQ(r.serial, "4");
  EXPECT_EQ(r.message, "hi");
  EXPECT_EQ(r.time, "2024-3-5T7:8:9");
  EXPECT_EQ(r.payloadPath, Path("p.TMP"));
  EXPECT_EQ(r.length, 4u);
  EXPECT_EQ(std::string(buffer, 4), "payl");

  CommandRecord gone;
  gone.buffer = buffer;
  gone.length = sizeof buffer;
  // An unreadable payload does not spoil the record: parsing still succeeds and length drops to 0.
  EXPECT_EQ(log.ParseCommand("COMMAND[Serial:5][Message:][Time:x][BinaryFile:/no/such]", gone), 1);
  EXPECT_EQ(gone.length, 0u);

  for (const char* bad : {"[0]COMMAND[Serial:1][Message:][Time:x][BinaryFile:]",
                          "COMMAND[Serial:1][Message:][Time:x]"}) {
    CommandRecord none;
    EXPECT_EQ(log.ParseCommand(bad, none), 0) << bad;
  }
}

TEST_F(LogTest, FindAndDeleteCommands) {
  LLog log;
  ASSERT_EQ(log.SetFile(Path("c.log")), 1);
  log.WriteLine("plain\n");
  std::vector<std::string> payloads;
  for (const char* name : {"a", "b", "c"}) {
    // Plain lines use serials too, so a, b and c get 1, 3 and 5, while their payload files are
    // numbered 0, 1 and 2.
    ASSERT_EQ(log.Write(LLog::kCommand, name, name, 1, false, nullptr), 1);
    log.WriteLine("between\n");
  }
  const std::string t = std::to_string(now_);
  for (int n = 0; n < 3; ++n) payloads.push_back(dir_ + "/" + t + std::to_string(n) + ".TMP");
  const std::string rec1 =
      "COMMAND[Serial:1][Message:a][Time:2024-3-5T7:8:9][BinaryFile:" + payloads[0] + "]";
  const std::string rec5 =
      "COMMAND[Serial:5][Message:c][Time:2024-3-5T7:8:9][BinaryFile:" + payloads[2] + "]";

  EXPECT_EQ(log.FindCommand(" 1 "), rec1);
  EXPECT_EQ(log.FindCommand("0"), "");  // a plain record, not a COMMAND

  // Deleting rewrites the log with the remaining COMMAND records alone, so the plain lines vanish
  // along with serial 3 and its payload.
  EXPECT_EQ(log.DeleteCommand("3"), 1);
  EXPECT_EQ(ReadBytes(log.GetFilePath()), rec1 + "\n" + rec5 + "\n");
  EXPECT_FALSE(fs::exists(payloads[1]));
  EXPECT_TRUE(fs::exists(payloads[0]));
  EXPECT_EQ(log.FindCommand("3"), "");
  for (const auto& entry : fs::directory_iterator(dir_))  // no temporary file left
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

  // A log written with CR LF line ends reads the same.
  WriteBytes(log.GetFilePath(), rec1 + "\r\n[9]x\r\n" + rec5 + "\r\n");
  EXPECT_EQ(log.FindCommand("5"), rec5);
  EXPECT_EQ(log.DeleteCommand("1"), 1);
  EXPECT_EQ(ReadBytes(log.GetFilePath()), rec5 + "\n");
}

// A log line is outside text: the clean-up removes only payload files that
// the log made in its own folder, whatever path a record names.
TEST_F(LogTest, DeleteCommandRemovesOnlyItsOwnPayloadFiles) {
  fs::create_directories(Path("logs"));
  LLog log;
  ASSERT_EQ(log.SetFile(Path("logs/e.log")), 1);
  // This log object never wrote the file; it counts as its own by lying directly in the payload
  // folder under a name of digits and .TMP.
  const std::string own = Path("logs/") + std::to_string(now_) + "7.TMP";
  const std::string others[] = {
      Path("victim.txt"),                       // outside the folder
      Path("logs/notes.qly"),                   // inside, another name
      Path("logs/../victim.TMP"),               // climbs out
      Path("logs/sub/123.TMP"),                 // a folder below
      Path("logs/.TMP"),                        // no digits
      Path("logs/12a3.TMP"),
  };
  WriteBytes(own, "p");
  std::string lines;
  int serial = 0;
  for (const std::string& path : others) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, "keep");
    lines += "COMMAND[Serial:" + std::to_string(serial++) + "][Message:m][Time:t][BinaryFile:" + path + "]\n";
  }
  lines += "COMMAND[Serial:" + std::to_string(serial) + "][Message:m][Time:t][BinaryFile:" + own + "]\n";
  WriteBytes(log.GetFilePath(), lines);

  // Deleting a record answers 1 even when the file it names is left alone.
  for (int i = 0; i <= serial; ++i) EXPECT_EQ(log.DeleteCommand(std::to_string(i)), 1);
  EXPECT_EQ(ReadBytes(log.GetFilePath()), "");
  EXPECT_FALSE(fs::exists(own));
  for (const std::string& path : others) EXPECT_EQ(ReadBytes(path), "keep") << path;
}

TEST_F(LogTest, DeleteCommandLeavesTheLogWholeWhenTheRewriteFails) {
  LLog log;
  ASSERT_EQ(log.SetFile(Path("d.log")), 1);
  for (int i = 0; i < 20; ++i) log.Write(LLog::kCommand, "keep me", "p", 1, false, nullptr);
  const std::string before = ReadBytes(log.GetFilePath());

  // Writing past the size limit raises SIGXFSZ, which would end the process by default. Ignored,
  // it lets the write fail with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again. The 19 records left after the
  // deletion need far more than 100 bytes.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = log.DeleteCommand("0");
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(log.GetFilePath()), before);
  // The payload may go only once the new log is in place; otherwise the surviving record would
  // name a lost file.
  EXPECT_TRUE(fs::exists(dir_ + "/" + std::to_string(now_) + "0.TMP"));

  // No temporary file can be named beside a log whose name is this long.
  LLog longName;
  ASSERT_EQ(longName.SetFile(Path(std::string(250, 'n'))), 1);
  // SetFile also answers 1 when it falls back to the default file, so the path itself has to be
  // checked.
  ASSERT_EQ(longName.GetFilePath(), Path(std::string(250, 'n')));
  longName.Write(LLog::kCommand, "keep me too", "p", 1, false, nullptr);
  const std::string kept = ReadBytes(longName.GetFilePath());
  ASSERT_NE(kept.find("keep me too"), std::string::npos);
  EXPECT_EQ(longName.DeleteCommand("0"), 0);
  EXPECT_EQ(ReadBytes(longName.GetFilePath()), kept);

  LLog missing;
  ASSERT_EQ(missing.SetFile(Path("m.log")), 1);
  fs::remove(Path("m.log"));
  EXPECT_EQ(missing.DeleteCommand("0"), 0);
  EXPECT_FALSE(fs::exists(Path("m.log")));
}

TEST_F(LogTest, ChoosingTheFile) {
  LLog log;
  const std::string state = dir_ + "/state/Kilnworks";
  // Unusable or empty paths fall back to the default file.
  for (const std::string& bad : {Path("no/such/folder/x.log"), dir_, std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(log.SetFile(bad), 1);
    // The fallback file is LOG.LOG with a BinaryFile folder for payloads, while a newly built log
    // uses log.log and keeps payloads beside it.
    EXPECT_EQ(log.GetFilePath(), state + "/LOG.LOG");
    EXPECT_EQ(log.BinaryFolder(), state + "/BinaryFile/");
    EXPECT_EQ(ModeOf(state + "/BinaryFile"), 0700u);
  }

  setenv("log_file", Path("named.log").c_str(), 1);
  EXPECT_EQ(log.ChooseDefaultFile(), 1);
  EXPECT_EQ(log.GetFilePath(), Path("named.log"));
  EXPECT_EQ(log.BinaryFolder(), dir_ + "/");
  EXPECT_EQ(ModeOf(Path("named.log")), 0600u);
  EXPECT_EQ(log.SetFile(std::string(5000, 'a')), 1);  // too long: the named file again
  EXPECT_EQ(log.GetFilePath(), Path("named.log"));

  // No state folder: nothing changes. No payload folder: the path has changed.
  unsetenv("log_file");
  WriteBytes(Path("not-a-folder"), "");
  // A regular file stands where the state folder should be, so no folder can be made inside it.
  setenv("XDG_STATE_HOME", Path("not-a-folder").c_str(), 1);
  EXPECT_EQ(log.ChooseDefaultFile(), 0);
  EXPECT_EQ(log.GetFilePath(), Path("named.log"));
  fs::create_directories(Path("s2/Kilnworks"));
  WriteBytes(Path("s2/Kilnworks/BinaryFile"), "");
  setenv("XDG_STATE_HOME", Path("s2").c_str(), 1);
  EXPECT_EQ(log.ChooseDefaultFile(), 0);
  EXPECT_EQ(log.GetFilePath(), Path("s2/Kilnworks/LOG.LOG"));
}

TEST_F(LogTest, EightThreadsWriteWholeRecordsWithUniqueSerials) {
  platform::SetTimeSource(nullptr);
  LLog log;
  ASSERT_EQ(log.SetFile(Path("t.log")), 1);
  // kEach must stay even. The last record written is some thread's final one, j = 299, which is
  // unstamped; a stamped one would leave a lone time on the last line, which the pattern below
  // rejects.
  constexpr int kThreads = 8, kEach = 300;
  std::vector<std::vector<std::string>> serials(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < kEach; ++j) {
        std::string next;
        const std::string text = "thread " + std::to_string(i) + " line " + std::to_string(j) + "\n";
        // Each thread appends to its own vector, created beforehand, so no lock is needed. A
        // failed write shows up later as a missing serial.
        if (log.Write(LLog::kPlain, text, nullptr, 0, j % 2 == 0, &next) == 1)
          serials[i].push_back(next);
      }
    });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> unique;
  for (const auto& s : serials) unique.insert(s.begin(), s.end());
  EXPECT_EQ(unique.size(), size_t{kThreads * kEach});
  EXPECT_EQ(log.NextSerialText(), std::to_string(kThreads * kEach + 1));

  // The log was emptied several times; what is left is whole records in
  // serial order, each stamped line carrying its time after the text.
  const std::regex record(R"((\[\d+-\d+-\d+T\d+:\d+:\d+\])?\[(\d+)\]thread \d line \d+)");
  std::ifstream in(log.GetFilePath());
  std::string line;
  long last = -1;
  int lines = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, record)) << line;
    const long serial = std::stol(m[2]);
    // Earlier records may have been emptied away, so the first line sets the starting serial and
    // each later one must be exactly one higher.
    EXPECT_EQ(last < 0 ? serial : last + 1, serial);
    last = serial;
    ++lines;
  }
  EXPECT_GT(lines, 50);
  EXPECT_EQ(last, kThreads * kEach - 1);
}

}  // namespace
