// The database store against real SQLite files, opened through the real
// unixODBC driver manager and SQLite3 ODBC driver.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestFiles.h"
#include "common/AccessLedgerwellStand.h"
#include "common/Codec.h"
#include "platform/CodePage.h"

namespace {

// Tests the store by working on one SQLite database from two sides: through the store's own calls,
// and directly through the sqlite3 C API. The fixture gives each test its own folder and database
// path, Exec prepares or alters the file behind the store's back, and Rows reads it back, so what
// the store reports can be compared with what is on disk. The tables have to be made before the
// store opens the file, because Open refuses a database without them. Results are codes: 0 for
// success, -1 for a refusal or failure, -2 for a wrong password.
constexpr char kTables[] =
    "CREATE TABLE Quillery (iName VARCHAR(255), iValue LONGVARCHAR);"
    "CREATE TABLE parameter (iName VARCHAR(255), iValue LONGVARCHAR);";

// GoogleTest builds a new fixture object for each test, so no database or error text carries over
// from one test to the next. The folder goes away with m_temp when the fixture is destroyed.
class AccessStoreTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so nothing is written to a path that
  // lacks its folder. The database file itself is not made yet.
  void SetUp() override {
    m_folder = m_temp.Path();
    ASSERT_FALSE(m_folder.empty());
    m_path = m_folder + "/store.mdb";
  }

  // Runs SQL on the database file with the sqlite3 C API (made when missing).
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before it is freed, and the handle is closed before the ASSERT below,
    // which returns from this function on failure and would otherwise leave the file open.
    std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }

  // Every row of a table as name -> value, straight from the file.
  std::multimap<std::string, std::string> Rows(const std::string& table) {
    // A multimap keeps rows that share a name apart, so a comparison also fails when a write added
    // a second row instead of replacing the first.
    std::multimap<std::string, std::string> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so that looking at the file can neither create nor change it.
    sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "SELECT iName, iValue FROM " + table;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    // If the statement could not be prepared, stmt is null and sqlite3_step returns an error code,
    // so the loop ends at once and the caller gets no rows beside the reported failure.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int column) {
        // The text is fetched before its byte count, the order SQLite asks for, since fetching may
        // convert the value. A NULL column gives a null pointer and becomes the empty string.
        const char* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(value ? value : "", sqlite3_column_bytes(stmt, column));
      };
      rows.emplace(text(0), text(1));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  void WriteFile(const std::string& bytes) {
    std::ofstream(m_path, std::ios::binary) << bytes;
  }

  // Clears the error text first, so whatever m_error holds afterwards comes from this call and not
  // from an earlier one.
  int Open(CAccessLedgerwellStand& store) {
    m_error.clear();
    return store.Open(m_path, m_error);
  }

  std::string Value(CAccessLedgerwellStand& store, const std::string& name) {
    // The starting text shows up in the comparison if GetValue returns 0 without setting the
    // value. A name that does not exist is expected to give 0 and an empty string.
    std::string value = "untouched";
    EXPECT_EQ(store.GetValue(name, value, false, false), 0) << name;
    return value;
  }

  test_support::TempDir m_temp{"quillery-access"};
  std::string m_folder, m_path, m_error;
};

// One 8-byte cipher block is 16 lower-case hex digits, so "12345678" has to be stored as 16
// characters. Empty text returns false, which is why callers treat empty values separately.
bool IsCipherText(const std::string& text) {
  if (text.empty() || text.size() % 16 != 0) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(AccessStoreTest, UnprotectedDatabaseReadsAndWritesPlainRows) {
  Exec(kTables);
  Exec("INSERT INTO Quillery VALUES ('greeting', 'hello');");
  CAccessLedgerwellStand store;
  store.SetPassword("left over");  // no connection yet: only remembered
  ASSERT_EQ(Open(store), 0) << m_error;
  // Opening a database that has no verifier drops the remembered password; keeping it would claim
  // protection the file does not have.
  EXPECT_EQ(store.GetPassword(), "");

  EXPECT_EQ(store.SetValue("greeting", "hi"), CAccessLedgerwellStand::kValueWritten);
  EXPECT_EQ(store.SetValue("new", "value"), CAccessLedgerwellStand::kValueWritten);
  std::multimap<std::string, std::string> expected{{"greeting", "hi"}, {"new", "value"}};
  // Equality with the whole map shows that "greeting" was updated in place and "new" inserted
  // once.
  EXPECT_EQ(Rows("Quillery"), expected);

  std::vector<std::string> names;
  EXPECT_EQ(store.GetNameList(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"greeting", "new"}));
  EXPECT_EQ(Value(store, "missing"), "");

  std::string value;
  EXPECT_EQ(store.GetValue("new", value, true, false), 0);
  // The result for a name that exists is 0, not true, so it must not be used as a bool.
  EXPECT_EQ(store.HasName("new"), 0);

  EXPECT_EQ(store.DeleteValue("greeting"), 0);
  // Deleting a name that is already gone counts as success.
  EXPECT_EQ(store.DeleteValue("greeting"), 0);
  EXPECT_EQ(Rows("Quillery").count("greeting"), 0u);

  EXPECT_EQ(store.Save(m_path, m_error), 0);
  EXPECT_EQ(Value(store, "new"), "value");
}

// The store is never opened here: a verifier depends on the password alone and comes out as 16 hex
// digits, even for the empty password.
TEST_F(AccessStoreTest, VerifierIsTheCipherOfTheSharedText) {
  // Fixed values: the network server computes the same verifiers.
  CAccessLedgerwellStand store;
  EXPECT_EQ(store.MakeVerifier(""), "27b50553fc02466b");
  EXPECT_EQ(store.MakeVerifier("secret"), "270c6f69d3ca9c24");
  EXPECT_EQ(store.MakeVerifier("abcdefghij"), "13a4f80349a7eb6f");
}

TEST_F(AccessStoreTest, ProtectedDatabaseNeedsItsPassword) {
  Exec(kTables);
  CAccessLedgerwellStand maker;
  ASSERT_EQ(Open(maker), 0);
  maker.SetValue("item", "plain");
  maker.SetPassword("secret");

  for (const char* wrong : {"", "wrong"}) {
    CAccessLedgerwellStand store;
    store.SetPassword(wrong);
    // A wrong password has its own code, -2, which lets a caller ask again instead of reporting a
    // broken file.
    EXPECT_EQ(Open(store), -2) << wrong;
    std::string value;
    EXPECT_EQ(store.GetRawValue("item", value, false), -1) << "connection must be closed";
    EXPECT_EQ(store.SetValue("item", "x"), -1);
    std::vector<std::string> names;
    // Unlike the reads and writes above, listing names on a closed store returns 0 and leaves the
    // list empty.
    EXPECT_EQ(store.GetNameList(names), 0);
    EXPECT_TRUE(names.empty());

    // The same object is used again, which shows that a refused Open leaves nothing behind that
    // blocks the next try.
    store.SetPassword("secret");
    ASSERT_EQ(store.Open(m_path, m_error), 0);
    EXPECT_TRUE(store.HasVerifier());
    EXPECT_TRUE(store.CheckVerifier("secret"));
    EXPECT_FALSE(store.CheckVerifier(wrong));
    EXPECT_EQ(Value(store, "item"), "plain");
  }
}

TEST_F(AccessStoreTest, SetPasswordEnciphersEveryRowAndBack) {
  Exec(kTables);
  Exec("INSERT INTO parameter VALUES ('other', 'kept');");
  // The values cover less than a block, exactly one block, no block at all, and 1000 bytes, which
  // make 125 blocks or 2000 hex digits.
  const std::map<std::string, std::string> items{
      {"a", "x"}, {"eight by", "12345678"}, {"empty", ""}, {"long", std::string(1000, 'z')}};
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  for (const auto& [name, value] : items) store.SetValue(name, value);

  store.SetPassword("secret");
  EXPECT_EQ(store.GetPassword(), "secret");
  for (const auto& [name, stored] : Rows("Quillery")) {
    // An empty value has no blocks to encipher, so it stays empty in the file even under a
    // password.
    if (items.at(name).empty()) {
      EXPECT_EQ(stored, "") << name;
    } else {
      EXPECT_TRUE(IsCipherText(stored)) << name << ": " << stored;
    }
  }
  auto parameters = Rows("parameter");
  EXPECT_EQ(parameters.count("password"), 1u);
  EXPECT_EQ(parameters.find("password")->second, store.MakeVerifier("secret"));
  EXPECT_EQ(parameters.count("other"), 1u);
  for (const auto& [name, value] : items) EXPECT_EQ(Value(store, name), value) << name;
  EXPECT_EQ(store.Save(m_path, m_error), 0);

  // An empty password turns protection off: the rows are deciphered and the verifier row is
  // removed, so the reader below can open the file without a password.
  store.SetPassword("");
  std::multimap<std::string, std::string> plain(items.begin(), items.end());
  EXPECT_EQ(Rows("Quillery"), plain);
  EXPECT_EQ(Rows("parameter").count("password"), 0u);
  CAccessLedgerwellStand reader;
  EXPECT_EQ(Open(reader), 0);
  EXPECT_EQ(Value(reader, "long"), items.at("long"));
}

TEST_F(AccessStoreTest, FailedPasswordChangeLeavesEverythingAsBefore) {
  Exec(kTables);
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  for (const char* name : {"a", "b", "c"}) store.SetValue(name, std::string("value of ") + name);
  store.SetPassword("old");
  // These snapshots hold cipher text under "old". Comparing them later catches a row left
  // enciphered under "new" as well as a changed verifier.
  const auto rows = Rows("Quillery");
  const auto parameters = Rows("parameter");

  // The second rewrite fails after the first has been written.
  Exec("CREATE TRIGGER stop BEFORE UPDATE ON Quillery WHEN old.iName = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'stopped'); END;");
  store.SetPassword("new");
  EXPECT_EQ(Rows("Quillery"), rows);
  EXPECT_EQ(Rows("parameter"), parameters);
  // The password in memory has to fall back together with the rows, or the next read would
  // decipher old rows with the new key.
  EXPECT_EQ(store.GetPassword(), "old");
  EXPECT_EQ(Value(store, "a"), "value of a");

  // Writing goes on afterwards as usual (autocommit is back).
  EXPECT_EQ(store.SetValue("d", "later"), CAccessLedgerwellStand::kValueWritten);
  // A second connection sees only committed data, so finding "d" here proves the write was not
  // left in an open transaction.
  CAccessLedgerwellStand reader;
  reader.SetPassword("old");
  ASSERT_EQ(Open(reader), 0);
  EXPECT_EQ(Value(reader, "d"), "later");
}

TEST_F(AccessStoreTest, NamesAreParametersAndCompareAsBytes) {
  // A case-blind column must not make two names one.
  Exec("CREATE TABLE Quillery (iName TEXT COLLATE NOCASE, iValue TEXT);"
       "CREATE TABLE parameter (iName TEXT, iValue TEXT);");
  const std::vector<std::string> names{"it's", "say \"hi\"", "x'; DROP TABLE Quillery; --", "中文名字",
                                       "Name", "name", "%_*"};
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  for (const std::string& name : names) store.SetValue(name, "v:" + name);
  // With a plain SQL comparison in this column, writing "name" would overwrite "Name" and leave
  // one row fewer. The query also fails if the DROP TABLE text was run instead of stored.
  EXPECT_EQ(Rows("Quillery").size(), names.size());
  for (const std::string& name : names) EXPECT_EQ(Value(store, name), "v:" + name) << name;
  EXPECT_EQ(Value(store, "NAME"), "");
  // "%" would match names if it were taken as a LIKE pattern; as plain bytes it matches none of
  // them.
  EXPECT_EQ(Value(store, "%"), "");

  for (const std::string& name : names) EXPECT_EQ(store.DeleteValue(name), 0) << name;
  EXPECT_TRUE(Rows("Quillery").empty());
}

TEST_F(AccessStoreTest, TextCrossesAsUtf8UnderAnotherCodePage) {
  Exec(kTables);
  struct Pin {
    Pin() { platform::PinSystemCodePage("GB18030"); }
    ~Pin() { platform::PinSystemCodePage(""); }
  };
  // Held by pointer so the pin can be released before the end of the test, while an early return
  // from an ASSERT still restores the code page.
  auto pin = std::make_unique<Pin>();
  const std::string name = platform::Utf8ToAnsi("名字");
  const std::string value = platform::Utf8ToAnsi("值：中文");
  {
    CAccessLedgerwellStand store;
    ASSERT_EQ(Open(store), 0);
    store.SetValue(name, value);
    EXPECT_EQ(Value(store, name), value);
    std::vector<std::string> list;
    store.GetNameList(list);
    EXPECT_EQ(list, std::vector<std::string>{name});
  }
  // The store is already destroyed at this point, so it did all its work under the pinned code
  // page. Rows reads raw bytes, and "名字" takes 6 bytes in UTF-8 but 4 in GB18030, so a row stored
  // unconverted would not match.
  pin.reset();
  EXPECT_EQ(Rows("Quillery"), (std::multimap<std::string, std::string>{{"名字", "值：中文"}}));
}

TEST_F(AccessStoreTest, ValuesOfSeveralMegabytes) {
  Exec(kTables);
  std::string big(6 * 1024 * 1024, '\0');
  // A repeating alphabet makes a lost or misplaced piece visible unless the shift is a multiple of
  // 26.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  big[big.size() / 2] = '\n';
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  ASSERT_EQ(store.SetValue("big", big), CAccessLedgerwellStand::kValueWritten);
  EXPECT_EQ(Rows("Quillery").find("big")->second.size(), big.size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(Value(store, "big") == big);

  store.SetPassword("secret");
  // 6 MiB is a whole number of 8-byte blocks, so no fill is added and the hex text is exactly
  // twice as long: 6291456 bytes become 12582912 digits.
  EXPECT_EQ(Rows("Quillery").find("big")->second.size(), 2 * big.size());
  EXPECT_TRUE(Value(store, "big") == big);
}

TEST_F(AccessStoreTest, EmbeddedFilesAreReadFromTheRow) {
  Exec(kTables);
  const std::string source = m_folder + "/doc.txt";
  // The length is given because the content has a zero byte in it: 4 + 1 + 5 = 10 bytes. The
  // temporary stream closes at the end of the statement, so the file is complete before AddFile
  // reads it.
  std::ofstream(source, std::ios::binary) << std::string("file\0bytes", 10);
  {
    CAccessLedgerwellStand store;
    ASSERT_EQ(Open(store), 0);
    store.SetPassword("secret");
    ASSERT_TRUE(store.AddFile("doc", source, "2024-01-02 03:04:05"));
    store.SetValue("note", "mentions FILE_SIGN but no FILE_VALUE");
  }
  // A new store object has to find out from the stored rows which items are files, since it took
  // no part in adding them.
  CAccessLedgerwellStand store;
  store.SetPassword("secret");
  ASSERT_EQ(Open(store), 0);
  EXPECT_TRUE(store.IsFile("doc"));
  EXPECT_FALSE(store.IsFile("note"));
  EXPECT_FALSE(store.IsFile("missing"));
  EXPECT_EQ(store.GetFileFieldText("doc", kFileExtension), ".txt");
  EXPECT_EQ(store.GetFileFieldText("doc", kFileSize), "10");

  const std::string target = m_folder + "/out.bin";
  std::string error;
  ASSERT_TRUE(store.ExtractFile(target, "doc", error)) << error;
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("file\0bytes", 10));
}

TEST_F(AccessStoreTest, ReplacedFileItemIsNoLongerAFile) {
  Exec(kTables);
  const std::string source = m_folder + "/doc.txt";
  std::ofstream(source) << "content";
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  ASSERT_TRUE(store.AddFile("doc", source, "t"));
  ASSERT_TRUE(store.IsFile("doc"));
  store.SetValue("doc", "plain text");
  EXPECT_FALSE(store.IsFile("doc"));
  // Added again so that the delete below starts from a file item, independent of the overwrite
  // tested above.
  ASSERT_TRUE(store.AddFile("doc", source, "t"));
  store.DeleteValue("doc");
  EXPECT_FALSE(store.IsFile("doc"));
}

TEST_F(AccessStoreTest, FilesThatAreNoStoreAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    const char* message;  // expected in the error text, or null for the driver's text
  };
  // The explicit length keeps the zero bytes: 4 + 15 + 1 = 20, padded to 2048 in all.
  const std::string jet = std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(2028, '\0');
  const std::string ace = std::string("\x00\x01\x00\x00Standard ACE DB\x00", 20) + std::string(2028, '\0');
  const Case cases[] = {
      {"missing file", "", "数据库文件不存在"},
      {"Jet database", jet, "Jet/ACE"},
      {"ACE database", ace, "Jet/ACE"},
      {"text file", std::string(4096, 'x'), nullptr},
  };
  for (const Case& c : cases) {
    unlink(m_path.c_str());
    if (!c.content.empty()) WriteFile(c.content);
    CAccessLedgerwellStand store;
    EXPECT_EQ(Open(store), -1) << c.what;
    if (c.message) {
      EXPECT_NE(m_error.find(c.message), std::string::npos) << c.what << ": " << m_error;
    } else {
      EXPECT_FALSE(m_error.empty()) << c.what;
    }
    std::string value;
    EXPECT_EQ(store.GetRawValue("x", value, false), -1) << c.what;
    // Open must neither create a database where there was none nor remove a file it refuses.
    EXPECT_EQ(access(m_path.c_str(), F_OK) == 0, !c.content.empty()) << c.what << ": file made or lost";
  }

  // The driver would cut the path at ';' and open another database.
  unlink(m_path.c_str());
  Exec(kTables);
  // A usable database is left under the name the cut path would reach, so opening the wrong file
  // would succeed and be noticed.
  ASSERT_EQ(rename(m_path.c_str(), (m_folder + "/a").c_str()), 0);
  m_path = m_folder + "/a;b.mdb";
  // The file has to exist, or Open could refuse it for being absent and not for the semicolon.
  WriteFile("");
  CAccessLedgerwellStand store;
  EXPECT_EQ(Open(store), -1);
  EXPECT_NE(m_error.find("(;)"), std::string::npos) << m_error;
}

TEST_F(AccessStoreTest, DatabaseWithoutTheTablesIsRefused) {
  Exec("CREATE TABLE other (a TEXT);");
  CAccessLedgerwellStand store;
  EXPECT_EQ(Open(store), -1);
  EXPECT_NE(m_error.find("Quillery"), std::string::npos) << m_error;
}

TEST_F(AccessStoreTest, WriteFailuresAreReported) {
  Exec(kTables);
  Exec("CREATE TRIGGER no_insert BEFORE INSERT ON Quillery BEGIN SELECT RAISE(ABORT, 'no'); END;"
       "CREATE TRIGGER no_delete BEFORE DELETE ON Quillery BEGIN SELECT RAISE(ABORT, 'no'); END;");
  CAccessLedgerwellStand store;
  ASSERT_EQ(Open(store), 0);
  EXPECT_EQ(store.SetValue("x", "y"), -1);
  EXPECT_FALSE(store.AddFile("x", "/proc/self/cmdline", "t"));
  // Only the insert trigger goes, so the row can now be written while deleting it still fails. The
  // value must then still be there.
  Exec("DROP TRIGGER no_insert;");
  EXPECT_EQ(store.SetValue("x", "y"), CAccessLedgerwellStand::kValueWritten);
  EXPECT_EQ(store.DeleteValue("x"), -1);
  EXPECT_EQ(Value(store, "x"), "y");
}

}  // namespace
