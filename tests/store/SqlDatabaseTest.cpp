// The SQL layer: values travel only as bound parameters, scripts, transactions, errors with their SQLite
// code, keys, and query results read into in-memory tables.
#include "sql/SqlDatabase.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "sql/SqlTransaction.h"
#include "table/MemTableLoader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using mirrel::SqlDatabase;
using mirrel::SqlError;

namespace {

// Each test gets a fresh in-memory database holding table t; v has no declared type, so SQLite
// keeps every bound value in its own storage class, and n's NOT NULL and CHECK (n >= 0) give the
// constraint errors the error cases expect.
class Sql : public ::testing::Test {
  protected:
    void SetUp() override {
        db.open(QStringLiteral(":memory:"), SqlDatabase::OpenMode::ReadWriteCreate, {});
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v, "
                                  "n INTEGER NOT NULL DEFAULT 0 CHECK (n >= 0));"));
    }

    SqlDatabase db;
};

// in is the value bound and out the value expected back; they differ where the round trip
// converts: a null QString comes back as empty text and not NULL, true as qint64 1, an int as
// qint64, and a lone surrogate as U+FFFD.
struct ValueCase {
    const char* name;
    QVariant in;
    QVariant out;
};

// Found by argument-dependent lookup, so failure output names the case instead of dumping its
// QVariants.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundValues : public Sql, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(BoundValues, AreStoredAsTheyAre) {
    const auto c = GetParam();
    // The value goes in only as the bound :v, so the injection case passes only if its text is
    // stored verbatim.
    db.execute(QStringLiteral("INSERT INTO t (v) VALUES (:v);"), {{QStringLiteral(":v"), c.in}});
    const QVariant back =
        db.scalar(QStringLiteral("SELECT v FROM t WHERE id = :id;"), {{QStringLiteral(":id"), db.lastInsertId()}});
    // Checked on its own so a NULL read back where a value was expected, or the reverse, fails by
    // itself.
    EXPECT_EQ(back.isValid(), c.out.isValid());
    EXPECT_EQ(back, c.out);
    // Exactly one row shows that no bound text ran as SQL, for example the DROP TABLE of the
    // injection case.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t;")).toLongLong(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, BoundValues, ::testing::Values(
    ValueCase{"injection", QStringLiteral("x'); DROP TABLE t; --"), QStringLiteral("x'); DROP TABLE t; --")},
    ValueCase{"quotes", QStringLiteral("O'Brien said \"hi\""), QStringLiteral("O'Brien said \"hi\"")},
    ValueCase{"empty_text_is_not_null", QString(), QString(QLatin1String(""))},
    ValueCase{"non_ascii", QStringLiteral("Grüße 你好 😀"), QStringLiteral("Grüße 你好 😀")},
    ValueCase{"lone_surrogate", QString(QChar(0xdc00)), QStringLiteral("\uFFFD")},
    ValueCase{"null", QVariant(), QVariant()},
    ValueCase{"int64_max", QVariant(std::numeric_limits<qint64>::max()), QVariant(std::numeric_limits<qint64>::max())},
    ValueCase{"negative_int", QVariant(-7), QVariant(qint64(-7))},
    ValueCase{"bool_true", QVariant(true), QVariant(qint64(1))},
    ValueCase{"double", QVariant(2.5), QVariant(2.5)},
    ValueCase{"blob_with_nul", QVariant(QByteArray("a\0b", 3)), QVariant(QByteArray("a\0b", 3))}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Sql, ScriptRunsEveryStatementAndBindsWhereDeclared) {
    // The script must not split at the semicolon inside 'lit;eral', must run past both comments,
    // and must bind :a only to the first statement and :b only to the second, which each declare
    // them.
    db.executeScript(QStringLiteral("-- two inserts and a comment\n"
                                    "INSERT INTO t (v) VALUES (:a);\n"
                                    "INSERT INTO t (v, n) VALUES ('lit;eral', :b);\n"
                                    "/* trailing comment */ "),
                     {{QStringLiteral(":a"), QStringLiteral("first")}, {QStringLiteral(":b"), 5}});
    // Both rows are present and the literal is whole, so the split happened only between
    // statements.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(v, '|') FROM t;")).toString(),
              QStringLiteral("first|lit;eral"));
    // The id of the second insert: the counter starts at 1 in the fresh table, so the script's
    // last row has id 2.
    EXPECT_EQ(db.lastInsertId(), 2);
}

TEST_F(Sql, MissingParameterIsAnError) {
    try {
        // The statement declares :v but only :other is given; the error carries SQLITE_RANGE.
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (:v);"), {{QStringLiteral(":other"), 1}});
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), SQLITE_RANGE);
    }
    // The failed statement wrote nothing, not even a row with v left NULL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t;")).toLongLong(), 0);
}

// primaryCode is the low byte of code: SQLITE_CONSTRAINT_NOTNULL has primary SQLITE_CONSTRAINT,
// while plain errors have the same value in both.
struct ErrorCase {
    const char* sql;
    int primaryCode;
    int code;
    const char* messagePart;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.sql;
}

class SqlErrors : public Sql, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SqlErrors, CarryTheSqliteCodeAndMessage) {
    const auto c = GetParam();
    try {
        db.execute(QString::fromLatin1(c.sql));
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.primaryCode(), c.primaryCode);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart))) << e.message().toStdString();
        // what() is the UTF-8 form of message(), so a handler that catches std::exception sees the
        // same text.
        EXPECT_STREQ(e.what(), e.message().toUtf8().constData());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Errors, SqlErrors, ::testing::Values(
    ErrorCase{"SELEC 1;", SQLITE_ERROR, SQLITE_ERROR, "syntax error"},
    ErrorCase{"SELECT * FROM nowhere;", SQLITE_ERROR, SQLITE_ERROR, "no such table"},
    ErrorCase{"INSERT INTO t (n) VALUES (NULL);", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL, "NOT NULL"},
    ErrorCase{"INSERT INTO t (n) VALUES (-1);", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK, "CHECK"}));
// clang-format on

TEST_F(Sql, TransactionRollsBackUnlessCommitted) {
    // The second insert breaks the CHECK and throws before commit(); the transaction leaves scope
    // during unwinding, and the test expects the first insert to be rolled back with it.
    try {
        mirrel::SqlTransaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (1);"));
        db.execute(QStringLiteral("INSERT INTO t (n) VALUES (-1);"));
        transaction.commit();
    } catch (const SqlError&) {
    }
    // No transaction may stay open after the rollback, or later statements would run inside it.
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t;")).toLongLong(), 0);

    {
        // Committed before leaving scope, so the row stays.
        mirrel::SqlTransaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (1);"));
        transaction.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t;")).toLongLong(), 1);
}

// Uses a file on disk, since the key is checked again by opening the file anew after close.
TEST(SqlKey, ConnectionKnowsItsKeyAcrossARekey) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.db"));
    SqlDatabase db;
    db.open(path, SqlDatabase::OpenMode::ReadWriteCreate, "first");
    db.execute(QStringLiteral("CREATE TABLE x (a);"));
    EXPECT_TRUE(db.hasKey("first"));
    // The key is matched exactly, letter case included.
    EXPECT_FALSE(db.hasKey("First"));
    EXPECT_FALSE(db.hasKey(""));

    db.rekey("second");
    EXPECT_TRUE(db.hasKey("second"));
    // After rekey only the new key matches.
    EXPECT_FALSE(db.hasKey("first"));
    db.close();
    // A closed connection matches no key.
    EXPECT_FALSE(db.hasKey("second"));

    db.open(path, SqlDatabase::OpenMode::ReadWrite, "second");
    // Reading table x under the new key shows rekey changed the key of the file itself.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM x;")).toLongLong(), 0);
}

// ReadWrite must refuse a missing file: it throws, the connection stays closed, and no empty file
// is left behind.
TEST(SqlOpen, ReadWriteNeverCreatesAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.db"));
    SqlDatabase db;
    EXPECT_THROW(db.open(path, SqlDatabase::OpenMode::ReadWrite, "k"), SqlError);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

struct TrimLoadCase {
    mirrel::TextTrim trim;
    const char* expected;
};

void PrintTo(const TrimLoadCase& c, std::ostream* os) {
    *os << (c.trim == mirrel::TextTrim::Keep ? "keep" : "trailing blanks");
}

class LoadIntoTable : public Sql, public ::testing::WithParamInterface<TrimLoadCase> {};

// Field types come from the declared column types: INTEGER and TINYINT both give Integer, CHAR(22)
// and VARCHAR(255) give Text sized 22 and 255, and TEXT has size 0.
TEST_P(LoadIntoTable, DefinesFieldsFromDeclaredTypesAndTrimsOnRequest) {
    db.executeScript(
        QStringLiteral("CREATE TABLE c (n INTEGER, flag TINYINT, code CHAR(22), name VARCHAR(255), doc TEXT);"
                       "INSERT INTO c VALUES (7, 1, 'ab', ' name \t\r\n', 'doc ');"));
    mirrel::MemTable table;
    mirrel::SqlStatement query = db.prepare(QStringLiteral("SELECT * FROM c;"));
    // The table has no fields yet, so loadTable defines them from the statement's columns.
    mirrel::loadTable(table, query, GetParam().trim);

    ASSERT_EQ(table.fieldCount(), 5);
    EXPECT_EQ(table.field(0).type, mirrel::FieldType::Integer);
    EXPECT_EQ(table.field(1).type, mirrel::FieldType::Integer);
    EXPECT_EQ(table.field(2).type, mirrel::FieldType::Text);
    EXPECT_EQ(table.field(2).size, 22);
    EXPECT_EQ(table.field(3).size, 255);
    EXPECT_EQ(table.field(4).size, 0);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.integer(u"n"), 7);
    // TrailingBlanks removes only trailing white space: ' name \t\r\n' becomes ' name', with its
    // leading space kept.
    EXPECT_EQ(table.text(u"name"), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Trim, LoadIntoTable,
                         ::testing::Values(TrimLoadCase{mirrel::TextTrim::Keep, " name \t\r\n"},
                                           TrimLoadCase{mirrel::TextTrim::TrailingBlanks, " name"}));

// Fields defined before the load decide what is read: columns are matched to them by name, and
// columns with no field are not added.
TEST_F(Sql, LoadMatchesColumnsToDefinedFieldsByName) {
    db.execute(QStringLiteral("INSERT INTO t (v, n) VALUES ('x', 3);"));
    mirrel::MemTable table;
    // Declared as "N" but read below as u"n", so the name match ignores letter case.
    table.addField(QStringLiteral("N"), mirrel::FieldType::Integer);
    table.addField(QStringLiteral("missing"), mirrel::FieldType::Text);
    table.addCalculatedField(QStringLiteral("twice"), mirrel::FieldType::Integer,
                             [](const mirrel::MemRow& row) { return QVariant(row.integer(u"n") * 2); });
    mirrel::SqlStatement query = db.prepare(QStringLiteral("SELECT * FROM t;"));
    mirrel::loadTable(table, query, mirrel::TextTrim::Keep);

    // Three fields: N, missing and twice; id and v of t got no field.
    EXPECT_EQ(table.fieldCount(), 3);
    EXPECT_EQ(table.integer(u"n"), 3);
    // A field with no matching column stays null.
    EXPECT_TRUE(table.isNull(u"missing"));
    // Computed from the loaded row: n is 3, so twice is 6.
    EXPECT_EQ(table.integer(u"twice"), 6);
}

} // namespace
