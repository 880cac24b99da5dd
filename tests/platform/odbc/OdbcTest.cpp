// The ODBC layer against a real SQLite database through the SQLite3 driver.
#include "platform/odbc/Odbc.h"

#include "tests/platform/odbc/TestDatabase.h"

#include <gtest/gtest.h>

using namespace platform::odbc;

namespace {

// Gives the first column of the first row, with nullopt for a NULL so that callers can tell it
// from an empty text. A query without rows fails the test at Fetch, but EXPECT does not stop the
// function, so GetText still runs.
std::optional<std::string> ReadText(Connection& connection, const std::string& sql) {
    Statement statement(connection);
    statement.ExecuteDirect(sql);
    EXPECT_TRUE(statement.Fetch());
    return statement.GetText(1);
}

}  // namespace

TEST(OdbcTest, LongTextParameterAndChunkedReadKeepEveryByte) {
    TestDatabase db("CREATE TABLE items(name TEXT, value TEXT);");
    Connection connection(db.ConnectionString());
    // Several MB, with three-byte characters straddling every read chunk.
    std::string value;
    while (value.size() < 5 * 1024 * 1024) value += "0123456789abcdef名字";
    Statement insert(connection);
    insert.Prepare("INSERT INTO items(name, value) VALUES (?, ?)");
    insert.BindText(1, "big");
    insert.BindText(2, value);
    insert.Execute();
    // The prepared statement is run again with new bindings. Each round binds both parameters, and
    // the NULL and the empty text go in as separate rows because the reads below must tell them
    // apart.
    insert.BindText(1, "none");
    insert.BindNull(2);
    insert.Execute();
    insert.BindText(1, "empty");
    insert.BindText(2, "");
    insert.Execute();

    EXPECT_EQ(ReadText(connection, "SELECT value FROM items WHERE name = 'big'"), value);
    EXPECT_EQ(ReadText(connection, "SELECT value FROM items WHERE name = 'none'"), std::nullopt);
    EXPECT_EQ(ReadText(connection, "SELECT value FROM items WHERE name = 'empty'"), "");
    // SQLite's length() counts characters, not bytes. Each appended piece is 22 bytes but 18
    // characters: 16 ASCII ones and two of three bytes. The loop adds whole pieces, so the
    // division is exact: 238313 pieces make 5242886 bytes and 4289634 characters.
    EXPECT_EQ(db.Scalar("SELECT length(value) FROM items WHERE name = 'big'"),
              std::to_string(value.size() / 22 * 18));
}

TEST(OdbcTest, ParametersAreValuesNeverSql) {
    TestDatabase db("CREATE TABLE items(name TEXT);");
    Connection connection(db.ConnectionString());
    Statement insert(connection);
    insert.Prepare("INSERT INTO items(name) VALUES (?)");
    // Pasted into the SQL, this text would end the literal and drop the table. Finding one row by
    // the same text below shows that the table still stands and that the value was stored
    // unchanged.
    insert.BindText(1, "a'); DROP TABLE items; --");
    insert.Execute();
    Statement select(connection);
    select.Prepare("SELECT count(*) FROM items WHERE name = ?");
    select.BindText(1, "a'); DROP TABLE items; --");
    select.Execute();
    ASSERT_TRUE(select.Fetch());
    EXPECT_EQ(select.GetInteger(1), 1);
}

TEST(OdbcTest, TransactionRollsBackUnlessCommitted) {
    TestDatabase db("CREATE TABLE items(n INTEGER);");
    Connection connection(db.ConnectionString());
    {
        // This transaction leaves its scope without Commit, so its destructor has to undo the
        // insert of 1. Only the 2 of the next block may remain.
        Transaction transaction(connection);
        Statement(connection).ExecuteDirect("INSERT INTO items VALUES (1)");
    }
    {
        Transaction transaction(connection);
        Statement(connection).ExecuteDirect("INSERT INTO items VALUES (2)");
        transaction.Commit();
    }
    // The end of a transaction must hand the connection back in autocommit mode, or later
    // statements would stay in an open transaction.
    EXPECT_TRUE(connection.AutoCommit());
    EXPECT_EQ(db.Scalar("SELECT group_concat(n) FROM items"), "2");
}

TEST(OdbcTest, FailuresCarryTheDriverDiagnostics) {
    TestDatabase db("CREATE TABLE items(n INTEGER);");
    try {
        Connection connection("DRIVER={No Such Driver};Database=x");
        FAIL() << "connected without a driver";
    } catch (const Error& e) {
        EXPECT_EQ(e.State(), "01000");
        EXPECT_NE(std::string(e.what()).find("No Such Driver"), std::string::npos) << e.what();
    }
    // NoCreat keeps the driver from making a database that is not there.
    EXPECT_THROW(Connection("DRIVER={SQLite3};Database=" + db.Path() + ".missing;NoCreat=1"), Error);
    // A refused connection must not leave an empty database file behind; access() gives nonzero
    // when the path does not exist.
    EXPECT_NE(access((db.Path() + ".missing").c_str(), F_OK), 0);

    Connection connection(db.ConnectionString());
    Statement statement(connection);
    try {
        statement.ExecuteDirect("SELECT * FROM no_such_table");
        FAIL() << "ran a query on a missing table";
    } catch (const Error& e) {
        // The missing table's name can only come from the driver's own message, so this shows that
        // what() passes that text on.
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
    }
}

TEST(OdbcTest, ConnectionValuesAndIdentifiersAreQuoted) {
    EXPECT_EQ(QuoteConnectionValue("plain"), "{plain}");
    // Inside braces a semicolon no longer ends the value, so PWD=x stays part of it. A closing
    // brace is doubled, or it would end the value early.
    EXPECT_EQ(QuoteConnectionValue("a;PWD=x}b"), "{a;PWD=x}}b}");
    EXPECT_EQ(QuoteConnectionValue(""), "{}");

    // Without the C++ escapes the table is called odd"name; within a quoted SQL identifier the
    // inner quote is written twice.
    TestDatabase db("CREATE TABLE \"odd\"\"name\"(id INTEGER PRIMARY KEY, \"key\" TEXT);");
    Connection connection(db.ConnectionString());
    EXPECT_EQ(connection.QuoteIdentifier("odd\"name"), "\"odd\"\"name\"");
    Statement(connection).ExecuteDirect("INSERT INTO " + connection.QuoteIdentifier("odd\"name") + " DEFAULT VALUES");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"odd\"\"name\""), "1");
    // The catalog lookup takes the raw name, not the quoted form that goes into SQL text.
    EXPECT_EQ(connection.PrimaryKeyColumns("", "odd\"name"), std::vector<std::string>{"id"});
}

TEST(OdbcTest, DescribeNamesTheBaseTableOfEachColumn) {
    TestDatabase db("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT); CREATE TABLE u(a TEXT);");
    Connection connection(db.ConnectionString());
    Statement statement(connection);
    // Both tables are empty and no row is fetched: the descriptions are read from the executed
    // statement alone. The three columns cover a renamed column, a plain one and an expression.
    statement.ExecuteDirect("SELECT t.s AS alias, u.a, 1 + 1 AS e FROM t LEFT JOIN u ON 0");
    ASSERT_EQ(statement.ColumnCount(), 3);
    ColumnInfo alias = statement.Describe(1);
    EXPECT_EQ(alias.name, "alias");
    EXPECT_EQ(alias.baseTable, "t");
    EXPECT_EQ(statement.Describe(2).baseTable, "u");
    // A computed column comes from no table, so its base table is empty rather than that of a
    // neighbouring column.
    EXPECT_EQ(statement.Describe(3).baseTable, "");
}
