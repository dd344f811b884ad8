// The shared fixture of the record, list, tag and settings tests.
#include "StoreFixture.h"

// The clock and the no-tag label are set before CreateDatabase, so they are in place while the
// file is created.
void StoreTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("notes.mrdbx"));
    db.setClock(clock.function());
    db.SetUiText(kNoTags, QStringLiteral("Conflicted item"));
    ASSERT_EQ(db.CreateDatabase(path, QString()), MRR_SUCCESS);
}

// Writes through the connection, past the data module; its data sets do not show the row until
// reopen().
qint64 StoreTest::insert(const RowValues& row) {
    sql().execute(QStringLiteral("INSERT INTO records (sid,created_at,visited_at,synced,favorited,tags,title,url,"
                                 "password_checksum,doc) VALUES (:sid,:created_at,:visited_at,:synced,:favorited,"
                                 ":tags,:title,:url,:password_checksum,:doc);"),
                  {{QStringLiteral(":sid"), row.sid},
                   {QStringLiteral(":created_at"), row.created_at},
                   {QStringLiteral(":visited_at"), row.visited_at},
                   {QStringLiteral(":synced"), row.synced},
                   {QStringLiteral(":favorited"), row.favorited},
                   {QStringLiteral(":tags"), row.tags},
                   {QStringLiteral(":title"), row.title},
                   {QStringLiteral(":url"), row.url},
                   {QStringLiteral(":password_checksum"), row.password_checksum},
                   {QStringLiteral(":doc"), row.doc}});
    // The rowid of the insert above, which is the record's id.
    return sql().lastInsertId();
}

void StoreTest::reopen() {
    db.CloseDataSet();
    // A failing ASSERT here ends only this helper, not the calling test.
    ASSERT_EQ(db.OpenDatabase(path, QString()), MRR_SUCCESS);
}

qint64 StoreTest::saveNew(const QString& doc, const QString& tags) {
    db.AddRecord();
    buffer().setValue(u"doc", doc);
    // Tags are set only when given, so an empty argument leaves the buffer's own value.
    if (!tags.isEmpty())
        buffer().setValue(u"tags", tags);
    db.SaveRecord(false);
    // Read from the buffer after SaveRecord, which holds the id of the saved record.
    return buffer().integer(u"id");
}

MrActionResult StoreTest::openRecord(qint64 id, const QString& password) {
    // An id missing from the list returns MRR_INVALID_INPUT without calling GetRecord.
    if (!db.FDQueryHeaders().locate(u"id", id))
        return MRR_INVALID_INPUT;
    return db.GetRecord(password);
}

void StoreTest::markAllSynced() {
    sql().execute(QStringLiteral("UPDATE records SET synced=1;"));
    sql().execute(QStringLiteral("UPDATE configs SET synced=1;"));
    // The UPDATEs went past the data module, so reopening makes its data sets read the new flags.
    reopen();
}

RecordRow StoreTest::stored(qint64 id) {
    mirrel::SqlStatement q = sql().prepare(QStringLiteral("SELECT ") + kRecordRowColumns +
                                           QStringLiteral(" FROM records WHERE id=:id;"));
    q.bind(QStringLiteral(":id"), id);
    // A record that is not in the file gives a default RecordRow.
    return q.step() ? ReadRecordRow(q) : RecordRow{};
}

qint64 StoreTest::snapshots(qint64 id) {
    return sql()
        .scalar(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=:id;"), {{QStringLiteral(":id"), id}})
        .toLongLong();
}

qint64 StoreTest::scalar(const QString& text) {
    return sql().scalar(text).toLongLong();
}

std::vector<qint64> StoreTest::listedIds() {
    std::vector<qint64> ids;
    const mirrel::MemTable& list = db.FDQueryHeaders();
    // Ids come in the list's own row order.
    for (int i = 0; i < list.recordCount(); ++i)
        ids.push_back(list.row(i).integer(u"id"));
    return ids;
}
