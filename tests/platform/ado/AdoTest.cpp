// The ADO-like connection and recordset over a real SQLite database.
#include "platform/ado/Ado.h"

#include "tests/platform/odbc/TestDatabase.h"

#include <gtest/gtest.h>

using namespace platform::ado;
using namespace platform::automation;

namespace {

std::shared_ptr<Connection> Connect(const TestDatabase& db) {
    return std::make_shared<Connection>(db.ConnectionString(), "", "");
}

}  // namespace

TEST(AdoVariantTest, DatesCountDaysFromTheEndOf1899) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1899-12-30", 0.0},
        {"1900-01-01", 2.0},
        {"2000-01-01 12:00:00", 36526.5},
        {"2000-01-01T12:00:00", 36526.5},
        {"2000-01-01 00:00:00.5", 36526 + 0.5 / 86400},
        {"1899-12-29 06:00:00", -1.25},  // whole days count down, the time of day up
        {"2024-02-29 18:00:00", 45351.75},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-01-01 24:00:00", std::nullopt},
        {"2024-01-01 10:00", std::nullopt},
        {"2024-01-01 10:00:00.", std::nullopt},
        {"2024-01-01 10:00:00.5e3", std::nullopt},
        {"24-01-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> date = DateFromText(c.text);
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(*date, *c.expected) << c.text;
        }
    }
}

TEST(AdoRecordsetTest, FieldValuesCarryTheTypeOfTheirColumn) {
    TestDatabase db(
        "CREATE TABLE t(n INTEGER, b BIGINT, r REAL, s TEXT, d TIMESTAMP, bl BLOB, f BIT, z INTEGER);"
        "INSERT INTO t VALUES(-7, 5000000000, 2.5, '名字', '2000-01-01 12:00:00', x'00ff', 1, NULL);"
        "INSERT INTO t VALUES(4294967296, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO t VALUES('abc', 'x', 0.1, '', '2024-13-45', x'', 'yes', 12.5);");
    auto recordset = Recordset::Open("SELECT * FROM t", Connect(db));
    ASSERT_EQ(recordset->FieldCount(), 8);
    std::vector<Variant> expected = {Variant::I4(-7),           Variant::I8(5000000000),  Variant::R8(2.5),
                                     Variant::Bstr(u"名字"),    Variant::Date(36526.5),   Variant::Bytes({0x00, 0xff}),
                                     Variant::Bool(true),       Variant::Null()};
    for (int field = 0; field < 8; ++field) EXPECT_EQ(recordset->Value(field), expected[field]) << field;

    recordset->MoveNext();
    // A wide number in an INTEGER column is given whole, not cut to 32 bits.
    EXPECT_EQ(recordset->Value(0), Variant::I8(4294967296));
    for (int field = 1; field < 8; ++field) EXPECT_TRUE(recordset->Value(field).IsNull()) << field;

    // A loosely typed database keeps other texts in typed columns; they are
    // given as the text, never as NULL or a cut number.
    recordset->MoveNext();
    expected = {Variant::Bstr(u"abc"),        Variant::Bstr(u"x"),  Variant::R8(0.1),         Variant::Bstr(u""),
                Variant::Bstr(u"2024-13-45"), Variant::Bytes({}),   Variant::Bstr(u"yes"),    Variant::Bstr(u"12.5")};
    for (int field = 0; field < 8; ++field) EXPECT_EQ(recordset->Value(field), expected[field]) << field;
}

TEST(AdoRecordsetTest, WalksForwardAndBackBetweenTheEnds) {
    TestDatabase db("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);");
    auto recordset = Recordset::Open("SELECT n FROM t ORDER BY n", Connect(db));
    EXPECT_EQ(recordset->Value(0), Variant::I4(1));
    recordset->MoveNext();
    recordset->MoveNext();
    EXPECT_TRUE(recordset->IsEof());
    EXPECT_THROW(recordset->Value(0), Error);
    EXPECT_THROW(recordset->MoveNext(), Error);
    recordset->MovePrevious();
    EXPECT_EQ(recordset->Value(0), Variant::I4(2));
    recordset->MovePrevious();
    recordset->MovePrevious();  // before the first record
    EXPECT_FALSE(recordset->IsEof());
    EXPECT_THROW(recordset->Value(0), Error);
    EXPECT_THROW(recordset->MovePrevious(), Error);
    recordset->MoveNext();
    EXPECT_EQ(recordset->Value(0), Variant::I4(1));
}

TEST(AdoRecordsetTest, DeleteRemovesExactlyTheCurrentRow) {
    TestDatabase db(
        "CREATE TABLE keyed(id INTEGER PRIMARY KEY, s TEXT);"
        "INSERT INTO keyed VALUES(1, 'same'); INSERT INTO keyed VALUES(2, 'same'); INSERT INTO keyed VALUES(3, 'x');"
        "CREATE TABLE loose(s TEXT, n INTEGER);"
        "INSERT INTO loose VALUES('same', 1); INSERT INTO loose VALUES('same', 1); INSERT INTO loose VALUES(NULL, 2);"
        "CREATE TABLE mixed(s TEXT, n INTEGER);"
        "INSERT INTO mixed VALUES('t', 'abc'); INSERT INTO mixed VALUES('t', NULL);");
    auto connection = Connect(db);

    // With the primary key selected, equal other fields do not matter.
    auto keyed = Recordset::Open("SELECT s, id FROM keyed ORDER BY id", connection);
    keyed->MoveNext();
    keyed->Delete();
    EXPECT_EQ(db.Scalar("SELECT group_concat(id) FROM keyed"), "1,3");
    // The deleted record stays current until the next move, which skips it.
    EXPECT_THROW(keyed->Value(0), Error);
    keyed->MovePrevious();
    EXPECT_EQ(keyed->Value(1), Variant::I4(1));
    keyed->MoveNext();
    EXPECT_EQ(keyed->Value(1), Variant::I4(3));

    // Without a key, two identical rows cannot be told apart: nothing goes.
    auto loose = Recordset::Open("SELECT s, n FROM loose ORDER BY n", connection);
    EXPECT_THROW(loose->Delete(), Error);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM loose"), "3");
    loose->MoveNext();
    loose->MoveNext();
    loose->Delete();  // the row with a NULL field is found with IS NULL
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM loose WHERE n = 2"), "0");
    // A text kept in the INTEGER column is its own key, not taken for NULL.
    auto mixed = Recordset::Open("SELECT s, n FROM mixed ORDER BY n DESC", connection);
    EXPECT_EQ(mixed->Value(1), Variant::Bstr(u"abc"));
    mixed->Delete();
    EXPECT_EQ(db.Scalar("SELECT count(*) || ifnull(n, 'null') FROM mixed"), "1null");

    // A row changed by someone else since the read is not found: nothing goes.
    auto stale = Recordset::Open("SELECT id, s FROM keyed ORDER BY id", connection);
    Recordset::Open("DELETE FROM keyed WHERE id = 1", connection);
    EXPECT_THROW(stale->Delete(), Error);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM keyed"), "1");
}

TEST(AdoRecordsetTest, AddNewSavesARowOfDefaults) {
    TestDatabase db("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT DEFAULT 'def');");
    auto connection = Connect(db);
    auto recordset = Recordset::Open("SELECT id, s FROM t", connection);
    EXPECT_TRUE(recordset->IsEof());
    recordset->AddNew();
    EXPECT_FALSE(recordset->IsEof());
    recordset->Update();
    EXPECT_EQ(db.Scalar("SELECT count(*) || s FROM t"), "1def");
    // Moving away from a new record saves it too.
    recordset->AddNew();
    recordset->MovePrevious();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), "2");
    // A record added here has no known key yet, so it is not deleted blindly.
    EXPECT_THROW(recordset->Delete(), Error);
    // A new record deleted before it was saved never reaches the table.
    recordset->AddNew();
    recordset->Delete();
    EXPECT_THROW(recordset->Update(), Error);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), "2");
}

TEST(AdoRecordsetTest, ChangesNeedOneTableBehindEveryField) {
    TestDatabase db("CREATE TABLE t(id INTEGER PRIMARY KEY); CREATE TABLE u(a INTEGER);"
                    "INSERT INTO t VALUES(1); INSERT INTO u VALUES(1);");
    auto connection = Connect(db);
    for (const char* sql : {"SELECT t.id, u.a FROM t, u", "SELECT id, id + 1 AS e FROM t"}) {
        auto recordset = Recordset::Open(sql, connection);
        EXPECT_THROW(recordset->Delete(), Error) << sql;
        EXPECT_THROW(recordset->AddNew(), Error) << sql;
    }
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), "1");
}

TEST(AdoConnectionTest, ExecuteGivesRowsOrTheAffectedCount) {
    TestDatabase db("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);");
    auto connection = Connect(db);
    int32_t affected = 0;
    auto rows = connection->Execute("SELECT n FROM t", &affected);
    EXPECT_TRUE(rows->IsOpen());
    EXPECT_EQ(affected, -1);
    auto none = connection->Execute("UPDATE t SET n = n + 1", &affected, adCmdText);
    EXPECT_FALSE(none->IsOpen());
    EXPECT_EQ(affected, 2);
    EXPECT_FALSE(connection->Execute("SELECT n FROM t", &affected, adCmdText | adExecuteNoRecords)->IsOpen());
    // A table name or stored procedure would change what the text means.
    EXPECT_THROW(connection->Execute("t", &affected, 2), Error);
    EXPECT_THROW(connection->Execute("t", &affected, 4), Error);
}

TEST(AdoConnectionTest, UserAndPasswordLeaveTheConnectionStringWorking) {
    TestDatabase db("CREATE TABLE t(n INTEGER);");
    // The SQLite3 driver ignores UID and PWD; the database named first must
    // still be the one opened.
    auto connection = std::make_shared<Connection>(db.ConnectionString(), "me;Database=/nonexistent", "p}w;");
    int32_t affected = 0;
    EXPECT_NO_THROW(connection->Execute("SELECT n FROM t", &affected));
}
