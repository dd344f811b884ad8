// Builders and readers of the note databases of the sync and CSV tests.
#include "ExchangeFixture.h"

#include "MrEncrypt.h"

// The clock and the UI texts go in before CreateDatabase, so the file is created with them already
// in place. EXPECT rather than ASSERT lets construction finish even when creation fails, and the
// failure is still reported. The empty QString is the password.
NoteFile::NoteFile(const QString& path_, const FakeClock& clock) : path(path_) {
    db.setClock(clock.function());
    db.SetUiText(QStringLiteral("Items without tag"), QStringLiteral("Conflicted item"));
    EXPECT_EQ(db.CreateDatabase(path, QString()), MRR_SUCCESS);
}

// Closing and opening the same path again makes the data module read the file afresh. A failed
// ASSERT returns only from this method, and the calling test goes on.
void NoteFile::reopen() {
    db.CloseDataSet();
    ASSERT_EQ(db.OpenDatabase(path, QString()), MRR_SUCCESS);
}

// Rows go in through plain SQL, past the data module, so its data sets cannot show them until the
// reopen below. The :mask parameter carries password_checksum.
std::vector<qint64> NoteFile::put(const std::vector<RecordValues>& all) {
    std::vector<qint64> ids;
    for (const RecordValues& s : all) {
        sql().execute(QStringLiteral("INSERT INTO records (sid,created_at,visited_at,synced,favorited,tags,title,url,"
                                     "password_checksum,password_tip,url_account,url_password,doc) VALUES (:sid,"
                                     ":created_at,:visited_at,:synced,:favorited,:tags,:title,:url,:mask,:tip,"
                                     ":account,:password,:doc);"),
                      {{QStringLiteral(":sid"), s.sid},
                       {QStringLiteral(":created_at"), s.created_at},
                       {QStringLiteral(":visited_at"), s.visited_at},
                       {QStringLiteral(":synced"), s.synced},
                       {QStringLiteral(":favorited"), s.favorited},
                       {QStringLiteral(":tags"), s.tags},
                       {QStringLiteral(":title"), s.title},
                       {QStringLiteral(":url"), s.url},
                       {QStringLiteral(":mask"), s.password_checksum},
                       {QStringLiteral(":tip"), s.password_tip},
                       {QStringLiteral(":account"), s.url_account},
                       {QStringLiteral(":password"), s.url_password},
                       {QStringLiteral(":doc"), s.doc}});
        // Read straight after each insert, before the next execute, so that each id belongs to its
        // own row.
        ids.push_back(sql().lastInsertId());
    }
    // One reopen for the whole batch, not one per row.
    reopen();
    return ids;
}

qint64 NoteFile::put(const RecordValues& values) {
    // One-element batch: front() is that record's id.
    return put(std::vector<RecordValues>{values}).front();
}

// As with put(), the data module sees the script's changes only after the reopen.
void NoteFile::change(const QString& script) {
    sql().executeScript(script);
    reopen();
}

// Builds every query from kRecordRowColumns, so the column order is the one ReadRecordRow reads.
static QString selectRecords(const QString& rest) {
    return QStringLiteral("SELECT ") + kRecordRowColumns + QStringLiteral(" FROM records ") + rest;
}

std::vector<RecordRow> NoteFile::records() {
    mirrel::SqlStatement q = sql().prepare(selectRecords(QStringLiteral("ORDER BY id;")));
    std::vector<RecordRow> rows;
    while (q.step())
        rows.push_back(ReadRecordRow(q));
    return rows;
}

// The query's only parameter is bound by position 1. An id with no row gives a default-constructed
// RecordRow.
RecordRow NoteFile::record(qint64 id) {
    mirrel::SqlStatement q = sql().prepare(selectRecords(QStringLiteral("WHERE id=:id;")));
    q.bind(1, id);
    return q.step() ? ReadRecordRow(q) : RecordRow{};
}

qint64 NoteFile::scalar(const QString& text) {
    return sql().scalar(text).toLongLong();
}

// ORDER BY 1 sorts each table by its first column, so the text does not depend on the order in
// which rows are stored. NULL is written out so that it differs from an empty string.
// sqlite_temp_master brings in the connection's temporary objects as well.
QString NoteFile::dump() {
    QString text;
    for (const char* table : {"configs", "records", "record_backups", "deletes", "sqlite_temp_master"}) {
        mirrel::SqlStatement q =
            sql().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1;").arg(QLatin1String(table)));
        text += QLatin1String(table) + QLatin1Char('\n');
        while (q.step()) {
            for (int c = 0; c < q.columnCount(); ++c)
                text += (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString()) + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// Reads mrsession from configs, the first row if several exist, and unwraps it through MrEncrypt.
QString NoteFile::recordKey() {
    return MrEncrypt::GetClientRecordKeyFromMask(
        sql().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString());
}

// Goes through AddRecord, the edit buffer and SaveRecord, as the UI does. url is set only when it
// is non-empty. A password goes through ResetRecordPassword with the fixed tip "hint". The id is
// read from the buffer after saving.
qint64 NoteFile::save(const QString& doc, const QString& password, const QString& url) {
    db.AddRecord();
    mirrel::MemTable& buffer = db.ClientDataSetRecord();
    buffer.setValue(u"doc", doc);
    if (!url.isEmpty())
        buffer.setValue(u"url", url);
    if (!password.isEmpty())
        db.ResetRecordPassword(password, QStringLiteral("hint"));
    db.SaveRecord(false);
    return buffer.integer(u"id");
}

// Stops the test when the temporary folder could not be made; every file of the test lives in it.
void ExchangeTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    notes = newNotes(QStringLiteral("notes.mrdbx"));
}

std::unique_ptr<NoteFile> ExchangeTest::newNotes(const QString& name) {
    return std::make_unique<NoteFile>(file(name), clock);
}
