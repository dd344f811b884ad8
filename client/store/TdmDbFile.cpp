// The database file: creating it with its schema, opening it under its password, the cipher test,
// re-keying and closing.
//
// (1) Every key that reaches SQLCipher is the UTF-8 of the effective password: the user's password, or the
//     built-in default password when the user gave none. Neither ever reaches DebugLog.
// (2) A new file is created owner-only and keyed before its first write, so no plaintext page ever reaches
//     the disk. A create that fails removes the file it created.
// (3) Opening shares one keyed connection between the cipher test and the schema test, so the key is
//     derived once per open. The connection opens read-write and never creates: a hot journal left by a crash
//     is rolled back by the first read instead of reading as a wrong password. A file the user may not write,
//     or whose folder cannot take a journal, opens read-only instead and is never written.
// (4) Re-keying happens on the open connection, whose exclusive lock keeps any second connection out; a
//     fresh open under the new key confirms it, since sqlite3_rekey's result does not. A re-key that cannot
//     write the file leaves it under its old key, open again, and says the file could not be written; only
//     a key that does not read the file is a wrong password.
// (5) The guard of a file (TdmDb.h (4a)) is taken before its first byte is read and released after the
//     connection has closed: a second program never reads a file that this one writes.
// (6) A database written out again (TdmDb.h (4b)) is exported whole into a new owner-only file beside its path,
//     attached without a key of its own so that SQLCipher keys it with the open database's key and format, and
//     renamed over the path only once it is whole: the path holds the old file or the new one, never a part.
#include "TdmDb.h"

#include "MrEncrypt.h"
#include "SecretBytes.h"
#include "SqlCipher.h"
#include "SqlError.h"
#include "StoreBuildSettings.h"
#include "Utf8.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using mirrel::SqlDatabase;
using mirrel::SqlError;

namespace {

// A write refused at its first byte (a full disk) leaves an empty journal beside the file, which no later
// opening needs.
void removeEmptyJournal(const QString& path) {
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (journal.isFile() && journal.size() == 0)
        QFile::remove(journal.filePath());
}

// A file this user may not write, or whose folder cannot take its journal, is opened for reading only: opened
// for writing, its first write (a record's visit time) would fail, and so would every read after a hot journal.
bool canOnlyRead(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // SQLite follows a link to the file: the journal goes beside the file it names.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(target.isEmpty() ? path : target).absolutePath());
    return ::access(file.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0;
}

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
CREATE INDEX records_idx_unsynced ON records(sid) WHERE synced=0;
COMMIT TRANSACTION;
PRAGMA foreign_keys = on;
)sql");

// Makes a rename in path's folder last through a power loss; a folder that cannot be synced is left as it is.
void syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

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

mirrel::SecretBytes TdmDb::databaseKey(const QString& pwd) {
    return mirrel::SecretBytes::utf8(EffectivePassword(pwd));
}

void TdmDb::connectKeyed(const QString& path, QByteArrayView key, SqlDatabase::OpenMode mode, CipherTest test) {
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
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        fileIdentity_ = FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
    else
        fileIdentity_.reset();
    connectionKey_ = mirrel::SecretBytes(key);
}

void TdmDb::closeConnection() {
    // The last chance for a visit time that waits (5b); a failure loses only that time.
    try {
        writeHeldVisit();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("A record's visit time was not written: ") + QString::fromUtf8(e.what()));
    }
    pendingVisit_.reset();
    FDQueryConfig_.close();
    mirrel::freeRowsApart(FDQueryHeaders_.closeKeepingRows());
    FDQueryHistory_.close();
    const bool wasOpen = connection_.isOpen();
    connection_.close();
    connectionKey_.clear();
    // In exclusive locking mode a journal stays between transactions; one whose first write a full disk refused
    // stays empty, and SQLite leaves it when the connection closes. Empty, it is no hot journal: nothing needs it.
    if (wasOpen)
        removeEmptyJournal(connectionPath_);
    fileGuard_.reset();
    ++databaseSession_;
}

QString TdmDb::FileGuardPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

TdmDb::GuardResult TdmDb::takeFileGuard(const QString& path) {
    fileGuard_.reset();
    auto guard = std::make_unique<QLockFile>(FileGuardPath(path));
    // Held for as long as the file is open: only a holder that no longer runs makes it stale.
    guard->setStaleLockTime(0);
    if (guard->tryLock(0)) {
        fileGuard_ = std::move(guard);
        return GuardResult::Taken;
    }
    if (guard->error() == QLockFile::LockFailedError) {
        DebugLog(QStringLiteral("Another program has the database open"));
        return GuardResult::HeldElsewhere;
    }
    DebugLog(QStringLiteral("The database's folder cannot hold its guard; it opens unguarded"));
    return GuardResult::Unavailable;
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
    // Kept for the same path: an unlock that fails must not forget which file was open there.
    if (path != connectionPath_)
        fileIdentity_.reset();
    connectionPath_ = path;
}

TdmDb::FilePlace TdmDb::OpenFilePlace() const {
    if (!fileIdentity_ || connectionPath_.isEmpty())
        return FilePlace::InPlace;
    struct stat info;
    if (::stat(QFile::encodeName(connectionPath_).constData(), &info) != 0)
        // A folder that cannot be looked into says nothing about the file.
        return errno == ENOENT || errno == ENOTDIR ? FilePlace::Gone : FilePlace::InPlace;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)} == *fileIdentity_ ? FilePlace::InPlace
                                                                                      : FilePlace::Replaced;
}

MrActionResult TdmDb::SaveDatabaseTo(const QString& target) {
    lastWorkCancelled_ = false;
    if (!connection_.isOpen() || connectionKey_.isEmpty())
        return MRR_UNKNOWN_ERROR;
    const QString path = QFileInfo(target).absoluteFilePath();
    std::unique_ptr<QLockFile> guard;
    if (path != QFileInfo(connectionPath_).absoluteFilePath()) {
        guard = std::make_unique<QLockFile>(FileGuardPath(path));
        guard->setStaleLockTime(0);
        if (!guard->tryLock(0)) {
            if (guard->error() == QLockFile::LockFailedError)
                return MRR_DB_LOCKED;
            guard.reset();
        }
    }
    QByteArray pattern = QFile::encodeName(path + QStringLiteral(".saving-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        DebugLog(QStringLiteral("Saving the database failed: ") + QString::fromLocal8Bit(strerror(errno)));
        return MRR_UNKNOWN_ERROR;
    }
    ::close(fd);
    const QString temp = QFile::decodeName(pattern);
    const bool bufferHere = !bufferDatabase_.isEmpty() && bufferDatabase_ == openDatabaseIdentity();
    // The key outlives the connection's close below.
    const mirrel::SecretBytes key = connectionKey_;
    enum class Outcome { NotWritten, Moved, Reopened };
    Outcome outcome = Outcome::NotWritten;
    try {
        runWork(mirrel::StoreTask::Save, [&](mirrel::WorkControl& control) {
            control.check();
            connection_.execute(QStringLiteral("ATTACH DATABASE :path AS saving"), {{QStringLiteral(":path"), temp}});
            try {
                connection_.scalar(QStringLiteral("SELECT sqlcipher_export('saving');"));
            } catch (...) {
                try {
                    connection_.execute(QStringLiteral("DETACH DATABASE saving"));
                } catch (const std::exception& e) {
                    DebugLog(QStringLiteral("Detaching the copy failed: ") + QString::fromUtf8(e.what()));
                }
                throw;
            }
            connection_.execute(QStringLiteral("DETACH DATABASE saving"));
            control.check();
            // From here the work runs to its end: the copy is whole and only moves into place.
            connection_.setCancelFlag(nullptr);
            if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
                throw std::runtime_error(strerror(errno));
            syncFolderOf(path);
            outcome = Outcome::Moved;
            connection_.close();
            connectKeyed(path, key.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
            outcome = Outcome::Reopened;
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Saving the database stopped: ") + QString::fromUtf8(e.what()));
    }
    if (outcome == Outcome::NotWritten) {
        QFile::remove(temp + QStringLiteral("-journal"));
        QFile::remove(temp);
        return MRR_UNKNOWN_ERROR;
    }
    connectionPath_ = path;
    if (guard)
        fileGuard_ = std::move(guard);
    if (outcome == Outcome::Moved) {
        closeConnection();
        return MRR_UNKNOWN_ERROR;
    }
    if (bufferHere)
        bufferDatabase_ = openDatabaseIdentity();
    return MRR_SUCCESS;
}

bool TdmDb::loadDataSetsApart(ListSnapshot& snapshot, mirrel::WorkControl* control) {
    // A record's history is read, trimmed and deleted by rid at every save and deletion: without this index
    // each of them reads every snapshot of the file. Files made before it get it here, once; a file that
    // cannot take it (read-only) is still opened, only slower.
    if (connection_.isReadOnly())
        return loadListApart(snapshot, control);
    try {
        connection_.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS backups_idx_rid ON record_backups(rid);"));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Indexing the history failed: ") + QString::fromUtf8(e.what()));
    }
    // The sync request reads the records out of step only: without this index it reads every record.
    try {
        connection_.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS records_idx_unsynced ON records(sid) WHERE synced=0;"));
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Indexing the records out of step failed: ") + QString::fromUtf8(e.what()));
    }
    return loadListApart(snapshot, control);
}

bool TdmDb::loadListApart(ListSnapshot& snapshot, mirrel::WorkControl* control) {
    try {
        loadListSnapshot(snapshot, control);
        return true;
    } catch (const std::exception& e) {
        if (control)
            control->check();
        DebugLog(QStringLiteral("Activating the data sets failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TdmDb::installDataSets(std::unique_ptr<ListSnapshot> snapshot) {
    try {
        installListSnapshot(std::move(snapshot));
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Activating the data sets failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

MrActionResult TdmDb::CreateDatabase(const QString& path, const QString& pwd) {
    // Whether this call's work was cancelled, not an earlier one's: the refusals below run no work.
    lastWorkCancelled_ = false;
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

    const mirrel::SecretBytes key = databaseKey(pwd);
    const QString mask = MrEncrypt::CreateClientRecordKeyMask();
    // The new file is written whole on a connection of its own before the current one is left: a creation that
    // fails (a full disk) leaves the current database open and its edits savable.
    bool written = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            // Once begun, the file is written to its end: it takes a fraction of a second.
            control.check();
            SqlDatabase fresh;
            fresh.open(path, SqlDatabase::OpenMode::ReadWrite, key.view());
            fresh.executeScript(kConnectionSettings);
            fresh.executeScript(QStringLiteral("PRAGMA journal_mode = DELETE;"));
            fresh.executeScript(kSchemaScript,
                                {{QStringLiteral(":db_ver"), kSchemaVersion}, {QStringLiteral(":mrsession"), mask}});
            fresh.close();
            written = true;
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Creating the database failed: ") + QString::fromUtf8(e.what()));
    }
    if (!written) {
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
        return MRR_UNKNOWN_ERROR;
    }

    SetConnectionPath(path);
    // A file this call made with O_EXCL is no other program's: only a folder without room for the guard fails.
    takeFileGuard(path);
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(false);
    bool made = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            connectKeyed(path, key.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Skip);
            made = loadDataSetsApart(*snapshot, &control);
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Opening the new database failed: ") + QString::fromUtf8(e.what()));
    }
    if (made) {
        m_DatabaseIsEncrypted = !pwd.isEmpty();
        if (installDataSets(std::move(snapshot)))
            return MRR_SUCCESS;
    }
    // The file is whole under its password: a lock or the program's end that cancelled its opening leaves it, as
    // a cancelled opening leaves its file, the current one and closed. Removing it would lose the new database.
    if (lastWorkCancelled_) {
        closeConnection();
        return MRR_UNKNOWN_ERROR;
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
        probe.open(path, SqlDatabase::OpenMode::ReadWrite, databaseKey(pwd).view());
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
        return connection_.hasKey(databaseKey(pwd).view());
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
    lastOpenFoundFileHeld_ = false;
    if (takeFileGuard(path) == GuardResult::HeldElsewhere) {
        lastOpenFoundFileHeld_ = true;
        DebugLog(QStringLiteral("Opendatabase result: ") + QString::number(int(MRR_DB_LOCKED)));
        return MRR_DB_LOCKED;
    }
    const mirrel::SecretBytes key = databaseKey(pwd);
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(false);
    MrActionResult result = MRR_SUCCESS;
    bool held = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            try {
                connectKeyed(path, key.view(),
                             canOnlyRead(path) ? SqlDatabase::OpenMode::ReadOnly : SqlDatabase::OpenMode::ReadWrite,
                             CipherTest::Run);
            } catch (const SqlError& e) {
                control.check();
                DebugLog(QStringLiteral("Error occures when check database password:") + e.message());
                // A file held by another connection is locked, not protected by another password.
                held = isLockConflict(e);
                result = held ? MRR_DB_LOCKED : MRR_INVALID_PWD;
                return;
            }
            result = CheckDatabaseSchema();
            control.check();
            if (result == MRR_SUCCESS && !loadDataSetsApart(*snapshot, &control))
                result = MRR_DB_LOCKED;
        });
    } catch (const std::exception& e) {
        // Cancelled (LastWorkCancelled()), or refused while other work runs.
        DebugLog(QStringLiteral("Opening the database stopped: ") + QString::fromUtf8(e.what()));
        result = MRR_UNKNOWN_ERROR;
    }
    lastOpenFoundFileHeld_ = held;
    if (result == MRR_SUCCESS) {
        m_DatabaseIsEncrypted = !pwd.isEmpty();
        if (!installDataSets(std::move(snapshot)))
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
    // Both keys live until the work has ended, and are wiped then.
    const mirrel::SecretBytes oldKey = databaseKey(pwdOld);
    const mirrel::SecretBytes newKey = databaseKey(pwdNew);
    const QString path = connectionPath_;
    if (connection_.isOpen() && !connection_.hasKey(oldKey.view()))
        return MRR_INVALID_PWD;
    // The re-keyed file is opened again at its path, which no longer names it.
    if (connection_.isOpen() && OpenFilePlace() != FilePlace::InPlace) {
        msg = QString::fromStdString(mirrel::userText(kFileGoneText, {path.toStdString()}));
        return MRR_SHOW_ERROR;
    }
    if (connection_.isReadOnly()) {
        msg = QString::fromLatin1(SqlError::kReadOnlyText);
        return MRR_SHOW_ERROR;
    }

    enum class Outcome { Rekeyed, WrongPassword, Held, NotWritten, Unreadable };
    Outcome outcome = Outcome::Unreadable;
    bool reopened = false;
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(false);
    try {
        runWork(mirrel::StoreTask::Rekey, [&](mirrel::WorkControl& control) {
            if (!connection_.isOpen()) {
                try {
                    connectKeyed(path, oldKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
                } catch (const SqlError& e) {
                    control.check();
                    DebugLog(e.message());
                    // Only a key that does not read the file is a wrong password; anything else is the file's.
                    outcome = isLockConflict(e)                  ? Outcome::Held
                              : e.primaryCode() == SQLITE_NOTADB ? Outcome::WrongPassword
                                                                 : Outcome::NotWritten;
                    return;
                }
            }
            control.check();
            // From here the work runs to its end: SQLCipher rewrites the pages in one step, and what follows
            // only finds out which key the file has now.
            connection_.setCancelFlag(nullptr);
            try {
                connection_.rekey(newKey.view());
            } catch (const std::exception& e) {
                // The fresh open below tells whether the file changed.
                DebugLog(QString::fromUtf8(e.what()));
            }
            connection_.close();
            reopened = true;
            try {
                connectKeyed(path, newKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
                outcome = loadDataSetsApart(*snapshot, nullptr) ? Outcome::Rekeyed : Outcome::Unreadable;
                return;
            } catch (const std::exception& e) {
                DebugLog(QString::fromUtf8(e.what()));
            }
            // The re-key did not reach the file, which a full disk or a write error leaves under its old key
            // (the re-key is one transaction): reopen it as it was.
            try {
                connectKeyed(path, oldKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
            } catch (const std::exception& again) {
                DebugLog(QString::fromUtf8(again.what()));
                return;
            }
            outcome = loadDataSetsApart(*snapshot, nullptr) ? Outcome::NotWritten : Outcome::Unreadable;
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Changing the password stopped: ") + QString::fromUtf8(e.what()));
        if (!reopened)
            return MRR_UNKNOWN_ERROR;
    }
    if (reopened) {
        // Another connection now: a late answer about the one before must not reach it.
        FDQueryHistory_.close();
        ++databaseSession_;
    }
    switch (outcome) {
    case Outcome::WrongPassword:
        return MRR_INVALID_PWD;
    case Outcome::Held:
        return MRR_DB_LOCKED;
    case Outcome::NotWritten:
        removeEmptyJournal(connectionPath_);
        if (!reopened)
            return fileNotWritten(msg);
        if (!installDataSets(std::move(snapshot))) {
            closeConnection();
            return MRR_DB_LOCKED;
        }
        return fileNotWritten(msg);
    case Outcome::Rekeyed:
        m_DatabaseIsEncrypted = !pwdNew.isEmpty();
        if (installDataSets(std::move(snapshot)))
            return MRR_SUCCESS;
        break;
    case Outcome::Unreadable:
        break;
    }
    closeConnection();
    return MRR_DB_LOCKED;
}

MrActionResult TdmDb::fileNotWritten(QString& msg) {
    msg = QString::fromLatin1(kFileNotWrittenText);
    return MRR_SHOW_ERROR;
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
