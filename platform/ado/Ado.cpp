/*
 * Runs SQL through an odbc::Connection and gives the rows back as an in-memory recordset that can
 * be walked both ways. Load copies the whole result into rows_ while a recordset is being built,
 * so moving and reading work on that copy, with position_ as the cursor. Adding and deleting go
 * back to the database through connection_, aimed at the table and key fields that UpdateTarget
 * works out once and keeps in target_. Deleted rows stay in rows_ with a mark, so positions do not
 * shift; a new record waits under pendingNew_ until Update or a move inserts it.
 */
#include "platform/ado/Ado.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace platform::ado {

using automation::Variant;
using enum automation::VarType;
using automation::DateFromText;

namespace {

// SQL text, run at once (an asynchronous request has simply completed when
// the call returns). Table, stored-procedure and file commands would change
// what the text means and are refused.
constexpr int32_t kAcceptedOptions = adCmdText | adCmdUnknown | adAsyncExecute | adAsyncFetch |
                                     adAsyncFetchNonBlocking | adExecuteNoRecords;

// Empty values add nothing, and a semicolon goes in only where one is missing: "DSN=shop" with
// user "ann" becomes "DSN=shop;UID={ann}", and "DSN=shop;" gives the same.
std::string WithCredentials(const std::string& connectionString, const std::string& user,
                            const std::string& password) {
    std::string full = connectionString;
    auto add = [&](const char* keyword, const std::string& value) {
        if (value.empty()) return;
        if (!full.empty() && full.back() != ';') full += ';';
        full += keyword + odbc::QuoteConnectionValue(value);
    };
    add("UID=", user);
    add("PWD=", password);
    return full;
}

// Only A to Z are folded, so bytes of non-ASCII letters must match exactly. The sizes are compared
// first because std::equal would otherwise read past the end of a shorter b.
bool SameName(std::string_view a, std::string_view b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// Binds a key value by the type Read gave it, which can differ from the column's type. Dates and
// bytes have no case, so a primary key of such values ends in the throw before the DELETE runs.
void BindKey(odbc::Statement& statement, SQLUSMALLINT index, const Variant& value) {
    switch (value.Type()) {
        case VT_I4: return statement.BindInteger(index, value.AsI4());
        case VT_I8: return statement.BindInteger(index, value.AsI8());
        case VT_BOOL: return statement.BindInteger(index, value.AsBool() ? 1 : 0);
        case VT_R8: return statement.BindDouble(index, value.AsR8());
        case VT_BSTR: return statement.BindText(index, Utf16ToUtf8(value.AsBstr()));
        default: throw Error("a key field of this type cannot find its row");
    }
}

}  // namespace

// --- Connection ------------------------------------------------------------

Connection::Connection(const std::string& connectionString, const std::string& user, const std::string& password)
    : odbc_(std::make_unique<odbc::Connection>(WithCredentials(connectionString, user, password))) {}

std::shared_ptr<Recordset> Connection::Execute(const std::string& sql, int32_t* recordsAffected, int32_t options) {
    // -1 has all bits set, so it must be told apart before the mask tests: it would fail the
    // option check, and it would also look like adExecuteNoRecords.
    bool unspecified = options == adOptionUnspecified;
    if (!unspecified && (options & ~kAcceptedOptions) != 0) throw Error("only SQL text commands are supported");
    odbc::Statement statement(Odbc());
    statement.ExecuteDirect(sql);
    bool wantRows = unspecified || (options & adExecuteNoRecords) == 0;
    // Taken before the recordset is built, because Load fetches to the end and closes the cursor.
    int32_t affected = statement.ColumnCount() > 0 ? -1 : static_cast<int32_t>(statement.RowCount());
    // The constructor is private, so make_shared cannot reach it; Connection is a friend. The
    // recordset shares ownership of this connection for later inserts and deletes.
    std::shared_ptr<Recordset> recordset(new Recordset(shared_from_this(), statement, wantRows));
    if (recordsAffected) *recordsAffected = affected;
    return recordset;
}

// Recordsets that still hold this object keep their loaded rows readable, but the next INSERT or
// DELETE they send throws in Odbc(). A second call does nothing.
void Connection::Close() {
    if (odbc_) odbc_->Close();
    odbc_.reset();
}

bool Connection::IsOpen() const { return odbc_ != nullptr; }

odbc::Connection& Connection::Odbc() {
    if (!odbc_) throw Error("the connection is closed");
    return *odbc_;
}

// --- Recordset -------------------------------------------------------------

Recordset::Recordset(std::shared_ptr<Connection> connection, odbc::Statement& statement, bool wantRows)
    : connection_(std::move(connection)) {
    // When Load is skipped open_ stays false, so reading or moving throws "the recordset is
    // closed".
    if (wantRows && statement.ColumnCount() > 0) Load(statement);
}

std::shared_ptr<Recordset> Recordset::Open(const std::string& source, std::shared_ptr<Connection> connection) {
    odbc::Statement statement(connection->Odbc());
    statement.ExecuteDirect(source);
    return std::shared_ptr<Recordset>(new Recordset(std::move(connection), statement, true));
}

// The new connection is owned by the recordset alone, so closing the recordset lets go of it too.
std::shared_ptr<Recordset> Recordset::Open(const std::string& source, const std::string& connectionString) {
    return Open(source, std::make_shared<Connection>(connectionString, std::string(), std::string()));
}

// Every row is read at once, so the recordset can walk back and the
// connection is free for the statements of AddNew, Update and Delete.
void Recordset::Load(odbc::Statement& statement) {
    SQLSMALLINT count = statement.ColumnCount();
    // ODBC numbers columns from 1 while the vectors start at 0, hence the column - 1 when kinds_
    // is read below.
    for (SQLUSMALLINT column = 1; column <= count; ++column) {
        columns_.push_back(statement.Describe(column));
        kinds_.push_back(Classify(columns_.back().sqlType));
    }
    while (statement.Fetch()) {
        Row row;
        for (SQLUSMALLINT column = 1; column <= count; ++column) {
            row.values.push_back(Read(statement, column, kinds_[column - 1]));
        }
        rows_.push_back(std::move(row));
    }
    statement.CloseCursor();
    // With no rows, position 0 already equals rows_.size(), so an empty result is open and at its
    // end at once.
    position_ = 0;
    open_ = true;
}

// The date and timestamp types are listed under both their ODBC 2 and ODBC 3 codes. Types not
// named here, such as times, are read as text.
Recordset::ReadAs Recordset::Classify(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_BIT: return ReadAs::Boolean;
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER: return ReadAs::Int32;
        case SQL_BIGINT: return ReadAs::Int64;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: return ReadAs::Real;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP: return ReadAs::Date;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: return ReadAs::Bytes;
        // Decimals stay text: a double would lose their digits.
        default: return ReadAs::Text;
    }
}

// Numbers, flags and dates are read as text and converted here: a loosely
// typed database (SQLite) may keep any text in such a column, and a driver
// would hand that out as NULL or a cut number. A text that is not of the
// column's type is given as text, so no value is shown as another one.
Variant Recordset::Read(odbc::Statement& statement, SQLUSMALLINT column, ReadAs how) {
    if (how == ReadAs::Real) {
        // Text would cost a double its last digits.
        std::optional<double> v = statement.GetDouble(column);
        return v ? Variant::R8(*v) : Variant::Null();
    }
    if (how == ReadAs::Bytes) {
        std::optional<std::vector<unsigned char>> v = statement.GetBytes(column);
        return v ? Variant::Bytes(std::move(*v)) : Variant::Null();
    }
    std::optional<std::string> text = statement.GetText(column);
    if (!text) return Variant::Null();
    if (how == ReadAs::Int32 || how == ReadAs::Int64 || how == ReadAs::Boolean) {
        int64_t v = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), v);
        // The whole text must be one number: "12abc" stops early and a number beyond 64 bits
        // reports an error, so both fall through to the text answer at the end.
        if (error == std::errc() && end == text->data() + text->size() && !text->empty()) {
            if (how == ReadAs::Boolean) return Variant::Bool(v != 0);
            // An integer column can still give a 64-bit value: "3000000000" exceeds 2147483647 and
            // becomes I8, while "42" becomes I4. A BIGINT column gives I8 even for "42".
            bool fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
            return how == ReadAs::Int32 && fits ? Variant::I4(static_cast<int32_t>(v)) : Variant::I8(v);
        }
    }
    if (how == ReadAs::Date) {
        if (std::optional<double> date = DateFromText(*text)) return Variant::Date(*date);
    }
    return Variant::Bstr(Utf8ToUtf16(*text));
}

// An unsaved new record is dropped without an INSERT. target_ goes as well, since its key holds
// indexes into columns_.
void Recordset::Close() {
    open_ = false;
    pendingNew_ = false;
    rows_.clear();
    columns_.clear();
    kinds_.clear();
    target_.reset();
    connection_.reset();
}

void Recordset::CheckOpen() const {
    if (!open_) throw Error("the recordset is closed");
}

// Being before the first row (position -1) does not count as the end. Throws on a closed
// recordset.
bool Recordset::IsEof() const {
    CheckOpen();
    return position_ >= static_cast<std::ptrdiff_t>(rows_.size());
}

// False before the first row, at the end, and on a row just deleted. The bounds are tested before
// rows_ is indexed.
bool Recordset::HasCurrent() const {
    return open_ && position_ >= 0 && position_ < static_cast<std::ptrdiff_t>(rows_.size()) &&
           !rows_[position_].deleted;
}

const Recordset::Row& Recordset::Current() const {
    CheckOpen();
    if (!HasCurrent()) throw Error("there is no current record");
    return rows_[position_];
}

// A pending record is saved first; if that throws, the position has not moved. With rows 0, 1, 2
// and row 1 deleted, calls from 0 lead to 2, then to 3 (the end), and the next one throws.
void Recordset::MoveNext() {
    if (pendingNew_) Update();
    if (IsEof()) throw Error("the recordset is at its end");
    do ++position_;
    while (position_ < static_cast<std::ptrdiff_t>(rows_.size()) && rows_[position_].deleted);
}

// Mirror of MoveNext: from the end it lands on the last row not deleted, and from the first such
// row it goes to -1, where another call throws.
void Recordset::MovePrevious() {
    if (pendingNew_) Update();
    CheckOpen();
    if (position_ < 0) throw Error("the recordset is at its start");
    do --position_;
    while (position_ >= 0 && rows_[position_].deleted);
}

int Recordset::FieldCount() const {
    CheckOpen();
    return static_cast<int>(columns_.size());
}

const std::string& Recordset::FieldName(int index) const {
    if (index < 0 || index >= FieldCount()) throw Error("no such field");
    return columns_[index].name;
}

// When two columns share a name, as in a join, the first one is found. This compares the names of
// the result, not the table's own column names.
int Recordset::FieldIndex(std::string_view name) const {
    CheckOpen();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (SameName(columns_[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

const Variant& Recordset::Value(int index) const {
    const Row& row = Current();
    if (index < 0 || index >= static_cast<int>(row.values.size())) throw Error("no such field");
    return row.values[index];
}

// The table every field comes from, and the fields that find one of its
// rows: the primary key when all of it was selected, otherwise every field
// whose value compares exactly (the row count of each change checks that one
// row matched).
const Recordset::Target& Recordset::UpdateTarget() {
    CheckOpen();
    if (target_) return *target_;
    if (columns_.empty()) throw Error("the recordset is not updatable");
    const odbc::ColumnInfo& first = columns_.front();
    for (const odbc::ColumnInfo& column : columns_) {
        if (column.baseTable.empty() || column.baseTable != first.baseTable || column.schema != first.schema) {
            throw Error("the recordset is not updatable: its fields do not come from one table");
        }
    }
    odbc::Connection& odbc = connection_->Odbc();
    // Built aside and stored only when complete, so a throw from here on leaves target_ empty and
    // the next call starts over.
    auto target = std::make_unique<Target>();
    if (!first.schema.empty()) target->table = odbc.QuoteIdentifier(first.schema) + ".";
    target->table += odbc.QuoteIdentifier(first.baseTable);
    target->key = KeyFields(odbc, first);
    if (target->key.empty()) throw Error("the recordset is not updatable: no field can find its rows");
    target_ = std::move(target);
    return *target_;
}

std::vector<int> Recordset::KeyFields(odbc::Connection& odbc, const odbc::ColumnInfo& first) {
    std::vector<int> key;
    for (const std::string& name : odbc.PrimaryKeyColumns(first.schema, first.baseTable)) {
        // Matched on the table's column name, so a key selected under an alias is still found.
        auto found = std::find_if(columns_.begin(), columns_.end(),
                                  [&](const odbc::ColumnInfo& c) { return SameName(c.baseColumn, name); });
        if (found == columns_.end()) {
            // Part of a composite key could match several rows: with key (a, b) and only a
            // selected, the key is dropped and the fallback below takes over.
            key.clear();
            break;
        }
        key.push_back(static_cast<int>(found - columns_.begin()));
    }
    if (!key.empty()) return key;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        ReadAs kind = kinds_[i];
        // Real, date and byte fields stay out: equality on a double is fragile, and BindKey has no
        // case for dates or bytes.
        if (kind == ReadAs::Int32 || kind == ReadAs::Int64 || kind == ReadAs::Boolean || kind == ReadAs::Text) {
            key.push_back(static_cast<int>(i));
        }
    }
    return key;
}

void Recordset::AddNew() {
    if (pendingNew_) Update();
    // Called before the row is added, so a recordset that cannot be updated throws here and gains
    // no row.
    UpdateTarget();
    // The fields read as Null even after saving, because the table's defaults are not read back.
    rows_.push_back(Row{std::vector<Variant>(columns_.size(), Variant::Null())});
    position_ = static_cast<std::ptrdiff_t>(rows_.size()) - 1;
    pendingNew_ = true;
}

// No field of a record is set here, so a new record takes the table's
// defaults and an existing one has nothing to save.
void Recordset::Update() {
    // Called for its checks: throws when the recordset is closed or has no current record.
    Current();
    if (pendingNew_) SaveNew();
}

void Recordset::SaveNew() {
    odbc::Statement statement(connection_->Odbc());
    statement.ExecuteDirect("INSERT INTO " + UpdateTarget().table + " DEFAULT VALUES");
    rows_[position_].added = true;
    // Cleared after the INSERT has succeeded; when it throws, the record stays pending and the
    // next Update or move tries again.
    pendingNew_ = false;
}

void Recordset::Delete() {
    const Row& row = Current();
    // A record not yet saved has no row in the table, so marking it is enough and no SQL is sent.
    if (pendingNew_) {
        rows_[position_].deleted = true;
        pendingNew_ = false;
        return;
    }
    // Its values here are still Null, so the WHERE clause would look for a Null key instead of the
    // inserted row.
    if (row.added) throw Error("a record added here can be deleted after the recordset is opened again");
    const Target& target = UpdateTarget();
    std::string sql = "DELETE FROM " + target.table + " WHERE ";
    odbc::Connection& odbc = connection_->Odbc();
    std::vector<const Variant*> bound;
    for (size_t i = 0; i < target.key.size(); ++i) {
        const Variant& value = row.values[target.key[i]];
        if (i) sql += " AND ";
        sql += odbc.QuoteIdentifier(columns_[target.key[i]].baseColumn);
        // In SQL "= NULL" matches nothing, so Nulls are written out and take no parameter: id 7
        // with a Null note gives "id = ? AND note IS NULL" with one bound value.
        sql += value.IsNull() ? " IS NULL" : " = ?";
        if (!value.IsNull()) bound.push_back(&value);
    }
    odbc::Transaction transaction(odbc);
    odbc::Statement statement(odbc);
    statement.Prepare(sql);
    for (size_t i = 0; i < bound.size(); ++i) BindKey(statement, static_cast<SQLUSMALLINT>(i + 1), *bound[i]);
    statement.Execute();
    // Zero means the row was changed or removed meanwhile; two or more means rows alike in the
    // fallback fields. The throw leaves before Commit.
    if (statement.RowCount() != 1) throw Error("the current record does not match exactly one row");
    transaction.Commit();
    rows_[position_].deleted = true;
}

}  // namespace platform::ado
