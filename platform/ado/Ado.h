// ADO-like connection and recordset objects over platform/odbc.
//
// A connection is opened from an ODBC connection string (provider strings of
// OLE DB mean nothing here). A recordset reads the rows of its command when it
// opens and walks them forward and backward; adding, saving and deleting a
// record go to the one table the rows come from, and a delete changes exactly
// the current row or nothing. Texts are UTF-8; field values are Variants.
#pragma once

#include "platform/automation/Variant.h"
#include "platform/odbc/Odbc.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ado {

// A failed operation; what() says why. ODBC failures arrive as odbc::Error.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options of Connection::Execute, numbered as ADO numbers them.
enum CommandOption : int32_t {
    adOptionUnspecified = -1,
    adCmdText = 0x1,
    adCmdUnknown = 0x8,
    adAsyncExecute = 0x10,
    adAsyncFetch = 0x20,
    adAsyncFetchNonBlocking = 0x40,
    adExecuteNoRecords = 0x80,
};

class Recordset;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // User name and password, when not empty, are added to the connection
    // string brace-quoted.
    Connection(const std::string& connectionString, const std::string& user, const std::string& password);

    // Runs a command (the connection must be held by a shared_ptr); a command
    // that gives rows answers an open recordset on
    // them (affected count -1), any other a closed one with the number of rows
    // it changed. Commands are SQL text, run at once: table, stored-procedure
    // and file commands are refused.
    std::shared_ptr<Recordset> Execute(const std::string& sql, int32_t* recordsAffected,
                                       int32_t options = adOptionUnspecified);
    void Close();
    bool IsOpen() const;
    // The ODBC connection; throws when closed.
    odbc::Connection& Odbc();

private:
    std::unique_ptr<odbc::Connection> odbc_;
};

class Recordset {
public:
    // Opens the rows of an SQL command on a connection, or on a connection of
    // its own made from a connection string. A command without rows gives a
    // closed recordset.
    static std::shared_ptr<Recordset> Open(const std::string& source, std::shared_ptr<Connection> connection);
    static std::shared_ptr<Recordset> Open(const std::string& source, const std::string& connectionString);

    bool IsOpen() const { return open_; }
    // Drops the rows and an unsaved new record.
    void Close();

    bool IsEof() const;
    void MoveNext();
    void MovePrevious();

    int FieldCount() const;
    const std::string& FieldName(int index) const;
    // -1 when there is no such field; ASCII letters match in either case.
    int FieldIndex(std::string_view name) const;
    // The current record's value of a field.
    const automation::Variant& Value(int index) const;

    // Starts a new record at the end; it becomes current and is saved by
    // Update or by moving away from it.
    void AddNew();
    void Update();
    // Deletes the current row of the table; fails unless exactly that row
    // changed. The deleted record stays current until the next move.
    void Delete();

private:
    enum class ReadAs { Int32, Int64, Boolean, Real, Date, Text, Bytes };
    struct Row {
        std::vector<automation::Variant> values;
        bool deleted = false;
        bool added = false;  // saved here; its key is known only after a new open
    };
    struct Target {
        std::string table;       // quoted, schema-qualified
        std::vector<int> key;    // fields that find one row
    };

    friend class Connection;
    // The recordset of an executed statement: open with its rows when it has
    // result columns and rows are wanted, closed otherwise.
    Recordset(std::shared_ptr<Connection> connection, odbc::Statement& statement, bool wantRows);
    void Load(odbc::Statement& statement);
    static ReadAs Classify(SQLSMALLINT sqlType);
    static automation::Variant Read(odbc::Statement& statement, SQLUSMALLINT column, ReadAs how);
    void CheckOpen() const;
    bool HasCurrent() const;
    const Row& Current() const;
    const Target& UpdateTarget();
    std::vector<int> KeyFields(odbc::Connection& odbc, const odbc::ColumnInfo& first);
    void SaveNew();

    std::shared_ptr<Connection> connection_;
    std::vector<odbc::ColumnInfo> columns_;
    std::vector<ReadAs> kinds_;
    std::vector<Row> rows_;
    std::ptrdiff_t position_ = 0;  // -1 before the first row, rows_.size() at the end
    bool open_ = false;
    bool pendingNew_ = false;
    std::unique_ptr<Target> target_;
};

}  // namespace platform::ado
