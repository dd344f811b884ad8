// A note database in a temporary folder with the data module open on it and a settable clock, plus ways to
// put records straight into the file and to read back what the file holds.
#pragma once

#include "FakeClock.h"
#include "data/TdmDb.h"
#include "table/RecordRow.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

struct RowValues {
    QString doc = QStringLiteral("text");
    QString title{};
    QString url{};
    QString tags{};
    qint64 favorited = 0;
    qint64 sid = 0;
    qint64 synced = 0;
    qint64 created_at = 0;
    qint64 visited_at = 0;
    QString password_checksum{};
};

class StoreTest : public ::testing::Test {
  protected:
    static inline const QString kNoTags = QStringLiteral("Items without tag");

    void SetUp() override;

    // Writes a record into the file as another program would; reopen() shows it to the data sets.
    qint64 insert(const RowValues& row);
    // Opens the file again, as the window does after locking: every data set is read anew.
    void reopen();
    // A new record saved through the edit buffer, as the detail page saves one; its id.
    qint64 saveNew(const QString& doc, const QString& tags = QString());
    // Makes the record current in the list and loads it into the edit buffer.
    MrActionResult openRecord(qint64 id, const QString& password = QString());
    // Marks every record and the settings row as in step with the server.
    void markAllSynced();

    RecordRow stored(qint64 id);
    qint64 snapshots(qint64 id);
    qint64 scalar(const QString& sql);
    qint64 configSynced() { return scalar(QStringLiteral("SELECT synced FROM configs")); }
    std::vector<qint64> listedIds();
    mirrel::SqlDatabase& sql() { return db.FDConnectionData(); }
    mirrel::MemTable& buffer() { return db.ClientDataSetRecord(); }

    QTemporaryDir dir;
    QString path;
    FakeClock clock;
    TdmDb db;
};
