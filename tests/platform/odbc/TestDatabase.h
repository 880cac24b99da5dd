// Throw-away SQLite databases for the tests, made with the sqlite3 C API and
// opened through the SQLite3 ODBC driver.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "tests/TestFiles.h"

class TestDatabase {
public:
    // Runs the SQL script on a new database file.
    explicit TestDatabase(const std::string& script) : path_(folder_.File("test.db")) {
        if (folder_.Path().empty()) throw std::runtime_error("mkdtemp");
        sqlite3* db = nullptr;
        if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        char* error = nullptr;
        int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
        std::string text = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error("fixture script: " + text);
    }

    const std::string& Path() const { return path_; }
    std::string ConnectionString() const { return "DRIVER={SQLite3};Database=" + path_ + ";NoCreat=1"; }

    // The first column of the first row of a query, as text ("" for none).
    std::string Scalar(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }

private:
    test_support::TempDir folder_{"grommet-test"};
    std::string path_;
};
