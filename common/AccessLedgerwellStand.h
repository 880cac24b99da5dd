// The database store: a store kept in a database reached over ODBC.
//
// Each item is one row of the item table Quillery (iName, iValue); the store
// password is proven by the row "password" of the table parameter, whose value
// is the password's verifier. With a password every iValue is the DES cipher
// text (lower-case hexadecimal) of the value. The store works on an existing
// database: it creates neither the file nor the tables.
//
// On Linux the database is an SQLite file opened through unixODBC and the
// SQLite3 ODBC driver; a Jet/ACE file (a real Access database) is refused.
// Texts are byte strings in the system code page; the database holds UTF-8.
// Item names compare as bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/LedgerwellStand.h"

namespace platform::odbc {
class Connection;
}

// The one-character text whose cipher under a password is that password's
// verifier. The network store and its server compare verifiers made from the
// same text, so it never changes.
inline constexpr char kVerifierText[] = "Q";

class CAccessLedgerwellStand : public CLedgerwellStand {
 public:
  // What SetValue answers once the row is written.
  static constexpr int kValueWritten = 1;

  CAccessLedgerwellStand();
  ~CAccessLedgerwellStand() override;

  // Appends the item table's names in the driver's order; 0, or -1 (list
  // untouched) when the database cannot be read.
  int GetNameList(std::vector<std::string>& list) override;
  // GetRawValue; fetchAlways is ignored.
  int GetValue(const std::string& name, std::string& value, bool moveToFront, bool fetchAlways) override;
  // kValueWritten once the row holds the value; -1 when it could not be written.
  int SetValue(const std::string& name, const std::string& value) override;
  // 0 (also when there was no such row); -1 when the rows could not be deleted.
  int DeleteValue(const std::string& name) override;
  // Connects to the database at path and proves the store password: 0, -2
  // when the database has a verifier that the password does not match (the
  // connection is then closed), -1 with errorText when the file is missing, is
  // a Jet/ACE database or cannot be opened or read as a store.
  int Open(const std::string& path, std::string& errorText) override;
  // Every write has already reached the database: reconnects to the current
  // path and proves the password again (path is not used).
  int Save(const std::string& path, std::string& errorText) override;
  // Re-enciphers every value and replaces the verifier in one transaction; on
  // any failure the database and the store password stay as they were. With
  // no connection the password is only remembered for the next Open.
  void SetPassword(const std::string& password) override;
  std::string GetPassword() override;
  bool IsFile(const std::string& name) override;
  bool GetFileField(const std::string& name, const std::string& field, std::string& value) override;

  // A database store's values live in its rows: through SetValue and
  // GetFileField, which a derived store may take elsewhere again.
  int SetValueTaking(const std::string& name, std::string&& value) override { return SetValue(name, value); }
  const std::string* FindFileField(const std::string& name, const std::string& field, std::string& spare) override {
    return GetFileField(name, field, spare) ? &spare : nullptr;
  }

  // value = the item's value (deciphered), empty when there is no such row:
  // 0; -1 when the database is closed or cannot be read.
  virtual int GetRawValue(const std::string& name, std::string& value, bool moveToFront);

  // DES cipher text of kVerifierText under password: 16 hexadecimal digits.
  std::string MakeVerifier(const std::string& password);
  // True when the database has a verifier row, or when that cannot be told
  // because the query failed (the database then counts as protected).
  bool HasVerifier();
  // True when the database's verifier is password's.
  bool CheckVerifier(const std::string& password);

 private:
  void Disconnect();
  // The first verifier row's value; nullopt when there is none. Throws
  // platform::odbc::Error.
  std::optional<std::string> ReadVerifier();
  int ProveStore(std::string& errorText);
  void Reencipher(const std::string& newPassword);

  std::unique_ptr<platform::odbc::Connection> m_database;
  std::string m_password;  // keys the values; system code page
};
