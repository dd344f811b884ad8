// Databases for the record list tests, made through the store before the window or the program opens them:
// records with their titles, links, tags, favourite flags, record-password marks, server ids and times.
#pragma once

#include "MrGlobal.h"
#include "data/TdmDb.h"

#include <QFileInfo>
#include <QList>
#include <QString>

struct SeedRecord {
    QString title;
    QString url;
    QString tags;
    int favorited = 0;
    // Any non-empty text marks a record with a record password.
    QString passwordChecksum;
    qint64 sid = 0;
    // Unix seconds; the list shows the newest first.
    qint64 createdAt = 0;
};

// Adds records to the database at path (made without a password when missing); the ids given, in order.
inline QList<qint64> seedRecords(const QString& path, const QList<SeedRecord>& records) {
    TdmDb db;
    const MrActionResult opened =
        QFileInfo::exists(path) ? db.OpenDatabase(path, QString()) : db.CreateDatabase(path, QString());
    QList<qint64> ids;
    if (opened != MRR_SUCCESS)
        return ids;
    mirrel::SqlDatabase& sql = db.FDConnectionData();
    for (const SeedRecord& r : records) {
        sql.execute(QStringLiteral("INSERT INTO records (sid, created_at, favorited, tags, title, url, "
                                   "password_checksum, doc) VALUES (:sid, :created, :fav, :tags, :title, :url, "
                                   ":pc, '')"),
                    {{QStringLiteral(":sid"), r.sid},
                     {QStringLiteral(":created"), r.createdAt},
                     {QStringLiteral(":fav"), r.favorited},
                     {QStringLiteral(":tags"), r.tags},
                     {QStringLiteral(":title"), r.title},
                     {QStringLiteral(":url"), r.url},
                     {QStringLiteral(":pc"), r.passwordChecksum}});
        ids.append(sql.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong());
    }
    db.CloseDataSet();
    return ids;
}

// The titles of the records of an open database that meet condition, by id.
inline QStringList storedTitles(mirrel::SqlDatabase& sql, const QString& condition = QStringLiteral("1")) {
    QStringList titles;
    mirrel::SqlStatement q =
        sql.prepare(QStringLiteral("SELECT title FROM records WHERE %1 ORDER BY id").arg(condition));
    while (q.step())
        titles.append(q.text(0));
    return titles;
}

// The same for the database at path, which no other connection may hold open.
inline QStringList storedTitles(const QString& path, const QString& condition = QStringLiteral("1")) {
    TdmDb db;
    if (db.OpenDatabase(path, QString()) != MRR_SUCCESS)
        return {QStringLiteral("(the database did not open)")};
    const QStringList titles = storedTitles(db.FDConnectionData(), condition);
    db.CloseDataSet();
    return titles;
}
