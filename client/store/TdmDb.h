// The store's data module: the one connection to the open database file and the data sets that the window
// binds. Its operations are spread over several source files by subject; TdmDbFile.cpp holds the database
// file itself (create, open, test the cipher, re-key, close).
//
// Connection states:
//   Closed --CreateDatabase/OpenDatabase MRR_SUCCESS--> Open --CloseDataSet--> Closed
//   Open --OpenDatabase/CreateDatabase (any result)--> the previous file is closed first
//   Open --UpdateDatabasePassword MRR_SUCCESS--> Open under the new key
// (1) In Open, the connection is keyed, FDQueryConfig is loaded, and m_DatabaseIsEncrypted tells whether
//     the user gave a password. Every other result leaves the connection closed.
// (2) connectionPath() names the file last opened, created or tried, whatever the result; it survives
//     CloseDataSet, so the current database keeps its name while locked.
// (3) The connection holds an exclusive lock on its file until it closes: no second connection, in this
//     process or another, can read the file meanwhile.
#pragma once

#include "MemTable.h"
#include "MrGlobal.h"
#include "SqlDatabase.h"

#include <QByteArray>
#include <QString>

class TdmDb {
  public:
    // The schema version of every database file this program makes and opens; there is no upgrade.
    static constexpr int kSchemaVersion = 21;

    TdmDb();
    ~TdmDb();
    TdmDb(const TdmDb&) = delete;
    TdmDb& operator=(const TdmDb&) = delete;

    // --- Database file ---
    MrActionResult CreateDatabase(const QString& path, const QString& pwd);
    MrActionResult OpenDatabase(const QString& path, const QString& pwd);
    MrActionResult UpdateDatabasePassword(const QString& pwdOld, const QString& pwdNew);
    // Whether pwd opens the current database file.
    bool CheckPassword(const QString& pwd);
    // Whether the file at path is an encrypted database that pwd opens. The file is never created or
    // changed, but a hot journal left by a crash is rolled back.
    bool CheckDbPassword(const QString& path, const QString& pwd);
    // The current file's name without folder and last extension; empty when there is none.
    QString GetCurrentDatabaseName() const;
    bool DatabaseIsEncrypted() const { return m_DatabaseIsEncrypted; }
    void CloseDataSet();

    const QString& connectionPath() const { return connectionPath_; }
    mirrel::SqlDatabase& FDConnectionData() { return connection_; }
    // The settings row: the single row of the table "configs".
    mirrel::MemTable& FDQueryConfig() { return FDQueryConfig_; }

  private:
    enum class CipherTest { Skip, Run };

    static QString EffectivePassword(const QString& pwd);
    static QByteArray databaseKey(const QString& pwd);
    MrActionResult CheckDatabaseSchema();
    void SetConnectionPath(const QString& path);
    // Loads the data sets of the open connection; false, after a DebugLog line, when any of them fails.
    bool ActivateDataSets();
    // Opens connection_ on path under key with the store's connection settings; throws SqlError.
    void connectKeyed(const QString& path, const QByteArray& key, mirrel::SqlDatabase::OpenMode mode, CipherTest test);
    void closeConnection();

    mirrel::SqlDatabase connection_;
    QString connectionPath_;
    mirrel::MemTable FDQueryConfig_{QStringLiteral("FDQueryConfig")};
    bool m_DatabaseIsEncrypted = false;
};
