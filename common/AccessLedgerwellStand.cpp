#include "common/AccessLedgerwellStand.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "common/Codec.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/odbc/Odbc.h"

namespace odbc = platform::odbc;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr char kVerifierRowName[] = "password";

// Every outside text is a parameter. Names compare as bytes whatever
// collation the table declares.
constexpr char kSelectNames[] = "SELECT iName FROM Quillery";
constexpr char kSelectItems[] = "SELECT iName, iValue FROM Quillery";
constexpr char kProbeItems[] = "SELECT iName, iValue FROM Quillery WHERE 1 = 0";
constexpr char kSelectValue[] = "SELECT iValue FROM Quillery WHERE iName = ? COLLATE BINARY";
constexpr char kUpdateValue[] = "UPDATE Quillery SET iValue = ? WHERE iName = ? COLLATE BINARY";
constexpr char kInsertValue[] = "INSERT INTO Quillery (iName, iValue) VALUES (?, ?)";
constexpr char kDeleteValue[] = "DELETE FROM Quillery WHERE iName = ? COLLATE BINARY";
constexpr char kSelectVerifier[] = "SELECT iValue FROM parameter WHERE iName = ? COLLATE BINARY";
constexpr char kDeleteVerifier[] = "DELETE FROM parameter WHERE iName = ? COLLATE BINARY";
constexpr char kInsertVerifier[] = "INSERT INTO parameter (iName, iValue) VALUES (?, ?)";

// The database holds UTF-8. With a UTF-8 system code page the bytes pass
// unchanged, so no value is ever altered on its way in and out.
std::string ToDatabase(const std::string& text) {
  return platform::SystemCodePageIsUtf8() ? text : platform::AnsiToUtf8(text);
}

std::string FromDatabase(const std::string& text) {
  return platform::SystemCodePageIsUtf8() ? text : platform::Utf8ToAnsi(text);
}

// Jet (.mdb) and ACE (.accdb) files name their engine at offset 4 of the
// first page.
bool IsJetDatabase(const std::string& path) {
  int fd = platform::OpenRegularFile(path);
  if (fd < 0) return false;
  char header[19] = {};
  ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header)) return false;
  std::string_view engine(header + 4, 15);
  return engine == "Standard Jet DB" || engine == "Standard ACE DB";
}

// The SQLite3 driver takes a value up to the next ';' as it stands (braces
// included), so the path goes in bare and Open refuses a path holding ';'.
// A relative path gets "./" so that the driver never reads it as a "file:"
// URI. NoCreat: the driver must never make an empty database in place of a
// missing one.
std::string ConnectionString(const std::string& path) {
  const std::string database = path.starts_with('/') ? path : "./" + path;
  return "DRIVER={SQLite3};Database=" + database + ";NoCreat=1";
}

// The driver's diagnostic, for the caller's error text.
std::string DatabaseError(const odbc::Error& error) { return Utf8ToAcp(error.what()); }

}  // namespace

CAccessLedgerwellStand::CAccessLedgerwellStand() = default;

CAccessLedgerwellStand::~CAccessLedgerwellStand() { Disconnect(); }

void CAccessLedgerwellStand::Disconnect() {
  Lock lock(m_lock);
  m_database.reset();
}

// ---------------------------------------------------------------------------
// Connecting and the password

int CAccessLedgerwellStand::Open(const std::string& path, std::string& errorText) {
  Lock lock(m_lock);
  Disconnect();
  m_currentPath = path;
  if (path.find(';') != std::string::npos) {
    errorText = SystemText("数据库文件的路径中不能含有分号(;)");
    return STAND_FAILED;
  }
  if (!platform::FileExists(path)) {
    errorText = SystemText("数据库文件不存在");
    return STAND_FAILED;
  }
  // The driver would wait for ever on a FIFO, or read a device.
  if (!platform::IsRegularFile(path)) {
    errorText = SystemText("数据库文件不是普通文件");
    return STAND_FAILED;
  }
  if (IsJetDatabase(path)) {
    errorText = SystemText("这是Jet/ACE格式的Access数据库文件，本系统在Linux上无法打开此类文件");
    return STAND_FAILED;
  }
  try {
    m_database = std::make_unique<odbc::Connection>(ConnectionString(path));
  } catch (const odbc::Error& error) {
    errorText = DatabaseError(error);
    return STAND_FAILED;
  }
  int result = ProveStore(errorText);
  if (result != STAND_OK) Disconnect();
  return result;
}

// Checks that the file is a store database and that the store password opens it.
int CAccessLedgerwellStand::ProveStore(std::string& errorText) {
  std::optional<std::string> verifier;
  try {
    odbc::Statement probe(*m_database);
    probe.ExecuteDirect(kProbeItems);
    verifier = ReadVerifier();
  } catch (const odbc::Error& error) {
    errorText = DatabaseError(error);
    return STAND_FAILED;
  }
  if (!verifier) {
    m_password.clear();  // an unprotected database keeps no password
    return STAND_OK;
  }
  if (m_password.empty() || *verifier != MakeVerifier(m_password)) return STAND_NEED_PASSWORD;
  return STAND_OK;
}

int CAccessLedgerwellStand::Save(const std::string& /*path*/, std::string& errorText) {
  Lock lock(m_lock);
  const std::string path = m_currentPath;  // Open changes m_currentPath
  return Open(path, errorText);
}

std::optional<std::string> CAccessLedgerwellStand::ReadVerifier() {
  odbc::Statement query(*m_database);
  query.Prepare(kSelectVerifier);
  query.BindText(1, kVerifierRowName);
  query.Execute();
  if (!query.Fetch()) return std::nullopt;
  return FromDatabase(query.GetText(1).value_or(std::string()));
}

std::string CAccessLedgerwellStand::MakeVerifier(const std::string& password) {
  return DesEncryptToHex(kVerifierText, password, m_progress);
}

bool CAccessLedgerwellStand::HasVerifier() {
  Lock lock(m_lock);
  if (!m_database) return false;
  try {
    return ReadVerifier().has_value();
  } catch (const odbc::Error&) {
    return true;  // unreadable: better asked for a password than opened unproven
  }
}

bool CAccessLedgerwellStand::CheckVerifier(const std::string& password) {
  Lock lock(m_lock);
  if (!m_database) return false;
  try {
    return ReadVerifier().value_or(std::string()) == MakeVerifier(password);
  } catch (const odbc::Error&) {
    return false;
  }
}

void CAccessLedgerwellStand::SetPassword(const std::string& password) {
  Lock lock(m_lock);
  if (!m_database) {
    m_password = password;  // the next Open proves it
    return;
  }
  try {
    Reencipher(password);
    m_password = password;
  } catch (const odbc::Error&) {
    // Rolled back: every value and the verifier are still under the old password.
  }
}

// Reads every value under the old password, then writes them all and the new
// verifier in one transaction, so a failure half-way leaves no value under a
// password that the verifier does not prove.
void CAccessLedgerwellStand::Reencipher(const std::string& newPassword) {
  odbc::Transaction transaction(*m_database);
  // Stored name bytes (used as they are to find the rows again) -> plain
  // value; as in GetRawValue, of several rows with one name the last counts.
  std::map<std::string, std::string> items;
  {
    odbc::Statement query(*m_database);
    query.ExecuteDirect(kSelectItems);
    while (query.Fetch()) {
      std::optional<std::string> name = query.GetText(1);
      std::string stored = query.GetText(2).value_or(std::string());
      if (!name) continue;
      items[*name] = m_password.empty() ? FromDatabase(stored) : DesDecryptFromHex(stored, m_password, m_progress);
    }
  }
  odbc::Statement update(*m_database);
  update.Prepare(kUpdateValue);
  for (auto& [name, plain] : items) {
    update.BindText(1, newPassword.empty() ? ToDatabase(plain) : DesEncryptToHex(plain, newPassword, m_progress));
    update.BindText(2, name);
    update.Execute();
  }
  odbc::Statement verifier(*m_database);
  verifier.Prepare(kDeleteVerifier);
  verifier.BindText(1, kVerifierRowName);
  verifier.Execute();
  if (!newPassword.empty()) {
    verifier.Prepare(kInsertVerifier);
    verifier.BindText(1, kVerifierRowName);
    verifier.BindText(2, MakeVerifier(newPassword));
    verifier.Execute();
  }
  transaction.Commit();
}

std::string CAccessLedgerwellStand::GetPassword() {
  Lock lock(m_lock);
  return m_password;
}

// ---------------------------------------------------------------------------
// Items

int CAccessLedgerwellStand::GetNameList(std::vector<std::string>& list) {
  Lock lock(m_lock);
  if (!m_database) return 0;
  std::vector<std::string> names;
  try {
    odbc::Statement query(*m_database);
    query.ExecuteDirect(kSelectNames);
    while (query.Fetch()) names.push_back(FromDatabase(query.GetText(1).value_or(std::string())));
  } catch (const odbc::Error&) {
    return STAND_FAILED;
  }
  list.insert(list.end(), names.begin(), names.end());
  return 0;
}

int CAccessLedgerwellStand::GetValue(const std::string& name, std::string& value, bool moveToFront,
                                     bool /*fetchAlways*/) {
  return GetRawValue(name, value, moveToFront);
}

int CAccessLedgerwellStand::GetRawValue(const std::string& name, std::string& value, bool moveToFront) {
  Lock lock(m_lock);
  if (!m_database) return STAND_FAILED;
  std::string stored;
  try {
    odbc::Statement query(*m_database);
    query.Prepare(kSelectValue);
    query.BindText(1, ToDatabase(name));
    query.Execute();
    while (query.Fetch()) stored = query.GetText(1).value_or(std::string());
  } catch (const odbc::Error&) {
    return STAND_FAILED;
  }
  value = FromDatabase(stored);
  if (value.empty()) return STAND_OK;
  if (moveToFront) {
    std::vector<std::string>& list = CurrentEntry().nameList;
    auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end()) list.erase(found);
    if (name != kNameListName) MoveToFront(name);
  }
  if (!m_password.empty()) value = DesDecryptFromHex(value, m_password, m_progress);
  return STAND_OK;
}

int CAccessLedgerwellStand::SetValue(const std::string& name, const std::string& value) {
  Lock lock(m_lock);
  if (!m_database) return STAND_FAILED;
  // A record decoded from the old value must not answer for the new one.
  RemoveCachedFile(name);
  const std::string stored = m_password.empty() ? ToDatabase(value) : DesEncryptToHex(value, m_password, m_progress);
  try {
    odbc::Statement write(*m_database);
    write.Prepare(kUpdateValue);
    write.BindText(1, stored);
    write.BindText(2, ToDatabase(name));
    write.Execute();
    if (write.RowCount() > 0) return kValueWritten;
    write.Prepare(kInsertValue);
    write.BindText(1, ToDatabase(name));
    write.BindText(2, stored);
    write.Execute();
  } catch (const odbc::Error&) {
    return STAND_FAILED;
  }
  return kValueWritten;
}

int CAccessLedgerwellStand::DeleteValue(const std::string& name) {
  Lock lock(m_lock);
  if (!m_database) return STAND_FAILED;
  RemoveCachedFile(name);
  try {
    odbc::Statement remove(*m_database);
    remove.Prepare(kDeleteValue);
    remove.BindText(1, ToDatabase(name));
    remove.Execute();
  } catch (const odbc::Error&) {
    return STAND_FAILED;
  }
  return STAND_OK;
}

// ---------------------------------------------------------------------------
// Embedded files: recognised and read straight from the row.

namespace {

// A value is a file record only when it parses to one: a text that merely
// mentions the record's names stays a text.
bool ParseFileRecord(const std::string& text, API_ENCODE_DECODE::CNameValue& record) {
  auto holds = [&](const char* part) { return text.find(part) != std::string::npos; };
  if (!(holds("FILE%5FSIGN") && holds("FILE%5FVALUE")) && !(holds(kFileSign) && holds(kFileSignValue))) return false;
  record.Parse(text);
  return record.GetValue(kFileSign, false) == kFileSignValue || record.GetValue("FILE%5FSIGN", false) == kFileSignValue;
}

}  // namespace

bool CAccessLedgerwellStand::IsFile(const std::string& name) {
  Lock lock(m_lock);
  if (FindCachedFile(name)) return true;
  std::string value;
  if (GetRawValue(name, value, false) != STAND_OK) return false;
  Record record;
  return ParseFileRecord(value, record);
}

bool CAccessLedgerwellStand::GetFileField(const std::string& name, const std::string& field, std::string& value) {
  Lock lock(m_lock);
  std::string text;
  if (!IsFile(name) || GetRawValue(name, text, false) != STAND_OK) return false;
  Record record;
  record.SetProgressCallback(m_progress);
  if (!ParseFileRecord(text, record)) return false;
  auto it = record.GetMap().find(field);
  if (it == record.GetMap().end()) return false;
  value = it->second;
  return true;
}
