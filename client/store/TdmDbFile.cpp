// The database file: creating it with its schema, opening it under its password, the cipher test,
// re-keying and closing.
//
// (1) Every key that reaches SQLCipher is the UTF-8 of the effective password: the user's password, or the
//     built-in default password when the user gave none. Neither ever reaches DebugLog.
// (2) A new file is created owner-only and keyed before its first write, so no plaintext page ever reaches
//     the disk. A create that fails removes the file it created.
// (3) Opening shares one keyed connection between the cipher test and the schema test, so the key is
//     derived once per open. The connection opens read-write and never creates: a hot journal left by a crash
//     is rolled back by the first read instead of reading as a wrong password.
// (4) Re-keying happens on the open connection, whose exclusive lock keeps any second connection out; a
//     fresh open under the new key confirms it, since sqlite3_rekey's result does not. A re-key that cannot
//     write the file leaves it under its old key, open again, and says the file could not be written; only
//     a key that does not read the file is a wrong password.
#include "TdmDb.h"

#include "MrEncrypt.h"
#include "SqlCipher.h"
#include "SqlError.h"
#include "StoreBuildSettings.h"
#include "Utf8.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using mirrel::SqlDatabase;
using mirrel::SqlError;

namespace {

// synchronous=FULL: with writes unsynced, a power loss (even in the middle of a re-key) can corrupt the file.
// The other values are what the file has always been used with.
const QString kConnectionSettings = QStringLiteral("PRAGMA locking_mode = EXCLUSIVE;"
                                                   "PRAGMA synchronous = FULL;"
                                                   "PRAGMA foreign_keys = ON;"
                                                   "PRAGMA cache_size = 10000;");

const QString kSchemaScript = QStringLiteral(R"sql(
PRAGMA foreign_keys = off;
BEGIN TRANSACTION;
CREATE TABLE [configs] (
    created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
    synced_at INTEGER NOT NULL DEFAULT 0,
    db_ver INTEGER NOT NULL DEFAULT 20,
    synced TINYINT NOT NULL DEFAULT 0,
    view_index INTEGER NOT NULL DEFAULT 0,
    user_id INTEGER NOT NULL DEFAULT 0,
    notebook_id INTEGER NOT NULL DEFAULT 0,
    notebook_uuid CHAR(22) NOT NULL DEFAULT '',
    mrsession VARCHAR(255) NOT NULL DEFAULT '',
    mrtoken VARCHAR(255) NOT NULL DEFAULT '',
    notebook_title VARCHAR(255) NOT NULL DEFAULT '',
    nickname VARCHAR(255) NOT NULL DEFAULT ''
);
INSERT INTO configs (db_ver,mrsession) VALUES (:db_ver,:mrsession);
CREATE TABLE [deletes] (
    sid INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE [records] (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sid INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
    visited_at INTEGER NOT NULL DEFAULT 0,
    synced TINYINT NOT NULL DEFAULT 0,
    favorited TINYINT NOT NULL DEFAULT 0,
    tags VARCHAR(600) NOT NULL DEFAULT '',
    title VARCHAR(300) NOT NULL DEFAULT '',
    url VARCHAR(600) NOT NULL DEFAULT '',
    password_checksum VARCHAR(22) NOT NULL DEFAULT '',
    password_tip VARCHAR(150) NOT NULL DEFAULT '',
    url_account VARCHAR(150) NOT NULL DEFAULT '',
    url_password VARCHAR(150) NOT NULL DEFAULT '',
    doc TEXT
);
CREATE TABLE [record_backups] (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rid INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
    password_checksum VARCHAR(22) NOT NULL DEFAULT '',
    title VARCHAR(300) NOT NULL DEFAULT '',
    url VARCHAR(600) NOT NULL DEFAULT '',
    password_tip VARCHAR(150) NOT NULL DEFAULT '',
    url_account VARCHAR(150) NOT NULL DEFAULT '',
    url_password VARCHAR(150) NOT NULL DEFAULT '',
    doc TEXT
);
CREATE INDEX backups_idx_id ON record_backups(id);
CREATE INDEX records_idx_sid ON records(sid);
CREATE INDEX backups_idx_rid ON record_backups(rid);
COMMIT TRANSACTION;
PRAGMA foreign_keys = on;
)sql");

bool isLockConflict(const SqlError& e) {
    return e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED;
}

// Reads the schema page, which fails unless the key opens the file. An empty file reads as an empty
// database under any key, so it is refused here: it is no encrypted database.
void runCipherTest(SqlDatabase& db) {
    db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
    if (db.scalar(QStringLiteral("PRAGMA page_count;")).toLongLong() <= 0)
        throw SqlError(SQLITE_NOTADB, QStringLiteral("file is empty"));
}

} // namespace

QString TdmDb::EffectivePassword(const QString& pwd) {
    if (!pwd.isEmpty())
        return pwd;
    return QString::fromUtf8(mirrel::buildsettings::kDefaultDatabasePassword);
}

QByteArray TdmDb::databaseKey(const QString& pwd) {
    return mirrel::toUtf8(EffectivePassword(pwd));
}

void TdmDb::connectKeyed(const QString& path, const QByteArray& key, SqlDatabase::OpenMode mode, CipherTest test) {
    try {
        connection_.open(path, mode, key);
        connection_.executeScript(kConnectionSettings);
        if (test == CipherTest::Run)
            runCipherTest(connection_);
        // Reads the file header, so it comes after the cipher test: a wrong key fails there, not here.
        connection_.executeScript(QStringLiteral("PRAGMA journal_mode = DELETE;"));
    } catch (...) {
        connection_.close();
        throw;
    }
}

void TdmDb::closeConnection() {
    FDQueryConfig_.close();
    FDQueryHeaders_.close();
    FDQueryHistory_.close();
    connection_.close();
    ++databaseSession_;
}

QString TdmDb::openDatabaseIdentity() const {
    if (!connection_.isOpen())
        return QString();
    // The same file reached through another spelling of its path is the same database.
    const QString canonical = QFileInfo(connectionPath_).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(connectionPath_).absoluteFilePath() : canonical;
}

void TdmDb::SetConnectionPath(const QString& path) {
    closeConnection();
    connectionPath_ = path;
}

bool TdmDb::ActivateDataSets() {
    // A record's history is read, trimmed and deleted by rid at every save and deletion: without this index
    // each of them reads every snapshot of the file. Files made before it get it here, once; a file that
    // cannot take it (read-only) is still opened, only slower.
    try {
        connection_.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS backups_idx_rid ON record_backups(rid);"));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Indexing the history failed: ") + QString::fromUtf8(e.what()));
    }
    try {
        reloadConfig();
        // A search or tag filter belongs to the database it was set on.
        FDQueryHeaders_.setView(FDQueryHeaders_.sort(), nullptr, QString(), false);
        EndBulkUpdate();
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Activating the data sets failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

MrActionResult TdmDb::CreateDatabase(const QString& path, const QString& pwd) {
    // O_EXCL makes the existence test and the creation one step, and a dangling link counts as existing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return MRR_FILE_EXITED;
        DebugLog(QStringLiteral("Creating the database failed: ") + QString::fromLocal8Bit(strerror(errno)));
        SetConnectionPath(path);
        return MRR_UNKNOWN_ERROR;
    }
    ::close(fd);

    SetConnectionPath(path);
    try {
        connectKeyed(path, databaseKey(pwd), SqlDatabase::OpenMode::ReadWrite, CipherTest::Skip);
        connection_.executeScript(kSchemaScript,
                                  {{QStringLiteral(":db_ver"), kSchemaVersion},
                                   {QStringLiteral(":mrsession"), MrEncrypt::CreateClientRecordKeyMask()}});
        m_DatabaseIsEncrypted = !pwd.isEmpty();
        if (ActivateDataSets())
            return MRR_SUCCESS;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Creating the database failed: ") + QString::fromUtf8(e.what()));
    }
    // A partial file would ask for a password at every later start: remove what this call made.
    closeConnection();
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path);
    return MRR_UNKNOWN_ERROR;
}

bool TdmDb::CheckDbPassword(const QString& path, const QString& pwd) {
    try {
        SqlDatabase probe;
        probe.open(path, SqlDatabase::OpenMode::ReadWrite, databaseKey(pwd));
        runCipherTest(probe);
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Error occures when check database password:") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TdmDb::CheckPassword(const QString& pwd) {
    // The open connection holds the file's exclusive lock, so a second connection could not read it.
    if (connection_.isOpen())
        return connection_.hasKey(databaseKey(pwd));
    return CheckDbPassword(connectionPath_, pwd);
}

MrActionResult TdmDb::CheckDatabaseSchema() {
    try {
        const qint64 hasVersionColumn =
            connection_
                .scalar(QStringLiteral("SELECT EXISTS( SELECT 1 FROM sqlite_master WHERE name = 'configs' "
                                       "AND sql LIKE '%db_ver%') AS column_exists;"))
                .toLongLong();
        const qint64 recordTables = connection_
                                        .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                               "type = 'table' AND name = 'records' COLLATE NOCASE"))
                                        .toLongLong();
        if (recordTables != 1)
            return MRR_DB_LOCKED;
        if (hasVersionColumn != 1)
            return MRR_INVALID_DB_VERSION;
        const QVariant version = connection_.scalar(QStringLiteral("SELECT db_ver FROM configs LIMIT 1;"));
        return version.isValid() && version.toLongLong() == kSchemaVersion ? MRR_SUCCESS : MRR_INVALID_DB_VERSION;
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
        return MRR_DB_LOCKED;
    }
}

MrActionResult TdmDb::OpenDatabase(const QString& path, const QString& pwd) {
    SetConnectionPath(path);
    MrActionResult result = MRR_SUCCESS;
    lastOpenFoundFileHeld_ = false;
    try {
        connectKeyed(path, databaseKey(pwd), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
    } catch (const SqlError& e) {
        DebugLog(QStringLiteral("Error occures when check database password:") + e.message());
        // A file held by another connection is locked, not protected by another password.
        lastOpenFoundFileHeld_ = isLockConflict(e);
        result = lastOpenFoundFileHeld_ ? MRR_DB_LOCKED : MRR_INVALID_PWD;
    }
    if (result == MRR_SUCCESS)
        result = CheckDatabaseSchema();
    if (result == MRR_SUCCESS) {
        m_DatabaseIsEncrypted = !pwd.isEmpty();
        if (!ActivateDataSets())
            result = MRR_DB_LOCKED;
    }
    if (result != MRR_SUCCESS)
        closeConnection();
    DebugLog(QStringLiteral("Opendatabase result: ") + QString::number(int(result)));
    return result;
}

MrActionResult TdmDb::UpdateDatabasePassword(const QString& pwdOld, const QString& pwdNew) {
    QString msg;
    return UpdateDatabasePassword(pwdOld, pwdNew, msg);
}

MrActionResult TdmDb::UpdateDatabasePassword(const QString& pwdOld, const QString& pwdNew, QString& msg) {
    msg.clear();
    const QByteArray oldKey = databaseKey(pwdOld);
    const QByteArray newKey = databaseKey(pwdNew);
    const QString path = connectionPath_;
    const auto fileNotWritten = [&msg] {
        msg = QString::fromLatin1(kFileNotWrittenText);
        return MRR_SHOW_ERROR;
    };
    try {
        if (!connection_.isOpen())
            connectKeyed(path, oldKey, SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
        else if (!connection_.hasKey(oldKey))
            return MRR_INVALID_PWD;
    } catch (const SqlError& e) {
        DebugLog(e.message());
        if (isLockConflict(e))
            return MRR_DB_LOCKED;
        // Only a key that does not read the file is a wrong password; anything else is the file's fault.
        if (e.primaryCode() == SQLITE_NOTADB)
            return MRR_INVALID_PWD;
        return fileNotWritten();
    }

    try {
        connection_.rekey(newKey);
    } catch (const std::exception& e) {
        // The fresh open below tells whether the file changed.
        DebugLog(QString::fromUtf8(e.what()));
    }
    closeConnection();

    try {
        connectKeyed(path, newKey, SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
        // The re-key did not reach the file, which a full disk or a write error leaves under its old key
        // (the re-key is one transaction): reopen it as it was.
        try {
            connectKeyed(path, oldKey, SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
        } catch (const std::exception& again) {
            DebugLog(QString::fromUtf8(again.what()));
            return MRR_DB_LOCKED;
        }
        if (!ActivateDataSets()) {
            closeConnection();
            return MRR_DB_LOCKED;
        }
        return fileNotWritten();
    }
    m_DatabaseIsEncrypted = !pwdNew.isEmpty();
    if (!ActivateDataSets()) {
        closeConnection();
        return MRR_DB_LOCKED;
    }
    return MRR_SUCCESS;
}

QString TdmDb::GetCurrentDatabaseName() const {
    if (connectionPath_.isEmpty())
        return QString();
    return QFileInfo(connectionPath_).completeBaseName();
}

void TdmDb::CloseDataSet() {
    try {
        closeConnection();
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
    }
}
