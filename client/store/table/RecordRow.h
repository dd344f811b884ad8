// One row of the table "records" as stored: in a record with a record password, doc, url_account and
// url_password hold their encoded forms and password_checksum the password's mask.
#pragma once

#include <QString>
#include <QtGlobal>

namespace mirrel {
class SqlStatement;
}

struct RecordRow {
    qint64 id = 0;
    qint64 sid = 0;
    qint64 created_at = 0;
    qint64 visited_at = 0;
    qint64 synced = 0;
    qint64 favorited = 0;
    QString tags;
    QString title;
    QString url;
    QString password_checksum;
    QString password_tip;
    QString url_account;
    QString url_password;
    QString doc; // NULL reads as the empty text
};

// The columns of a RecordRow, in its order: "SELECT " + kRecordRowColumns + " FROM records ...".
extern const QString kRecordRowColumns;

// The current row of a statement that selects kRecordRowColumns.
RecordRow ReadRecordRow(mirrel::SqlStatement& query);

// Whether a and b hold the same record: text, title, link, login, link password, tags, mask, hint and
// favourite flag, whatever their ids, times and sync flags.
bool SameRecordContent(const RecordRow& a, const RecordRow& b);
