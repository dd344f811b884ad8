// The database file and its key: the connection's settings and schema, opening it keyed, the guard beside it
// and the identity that tells whether its path still names it.
#include "data/DatabaseFile.h"

#include "StoreBuildSettings.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirrel {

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
CREATE INDEX records_idx_unsynced ON records(sid) WHERE synced=0;
COMMIT TRANSACTION;
PRAGMA foreign_keys = on;
)sql");

// Reads the schema page, which fails unless the key opens the file. An empty file reads as an empty
// database under any key, so it is refused here: it is no encrypted database.
void runCipherTest(SqlDatabase& db) {
    db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
    if (db.scalar(QStringLiteral("PRAGMA page_count;")).toLongLong() <= 0)
        throw SqlError(SQLITE_NOTADB, QStringLiteral("file is empty"));
}

} // namespace

void DatabaseFile::removeEmptyJournal(const QString& path) {
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (journal.isFile() && journal.size() == 0)
        QFile::remove(journal.filePath());
}

// A file this user may not write, or whose folder cannot take its journal, is opened for reading only: opened
// for writing, its first write (a record's visit time) would fail, and so would every read after a hot journal.
bool DatabaseFile::canOnlyRead(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    // SQLite follows a link to the file: the journal goes beside the file it names.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(target.isEmpty() ? path : target).absolutePath());
    return ::access(file.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0;
}

// Makes a rename in path's folder last through a power loss; a folder that cannot be synced is left as it is.
void DatabaseFile::syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool DatabaseFile::isLockConflict(const SqlError& e) {
    return e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED;
}

QString DatabaseFile::guardPath(const QString& path) {
    return path + QStringLiteral(".lock");
}

QString DatabaseFile::effectivePassword(const QString& pwd) {
    if (!pwd.isEmpty())
        return pwd;
    return QString::fromUtf8(buildsettings::kDefaultDatabasePassword);
}

SecretBytes DatabaseFile::keyOf(const QString& pwd) {
    return SecretBytes::utf8(effectivePassword(pwd));
}

bool DatabaseFile::opens(const QString& path, QByteArrayView key) {
    SqlDatabase probe;
    probe.open(path, SqlDatabase::OpenMode::ReadWrite, key);
    runCipherTest(probe);
    return true;
}

void DatabaseFile::writeNew(const QString& path, QByteArrayView key, int schemaVersion, const QString& mask) {
    SqlDatabase fresh;
    fresh.open(path, SqlDatabase::OpenMode::ReadWrite, key);
    fresh.executeScript(kConnectionSettings);
    fresh.executeScript(QStringLiteral("PRAGMA journal_mode = DELETE;"));
    fresh.executeScript(kSchemaScript,
                        {{QStringLiteral(":db_ver"), schemaVersion}, {QStringLiteral(":mrsession"), mask}});
    fresh.close();
}

void DatabaseFile::connect(const QString& path, QByteArrayView key, SqlDatabase::OpenMode mode, CipherTest test) {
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
        identity_ = FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
    else
        identity_.reset();
    key_ = SecretBytes(key);
}

void DatabaseFile::close() {
    const bool wasOpen = connection_.isOpen();
    connection_.close();
    key_.clear();
    // In exclusive locking mode a journal stays between transactions; one whose first write a full disk refused
    // stays empty, and SQLite leaves it when the connection closes. Empty, it is no hot journal: nothing needs it.
    if (wasOpen)
        removeEmptyJournal(path_);
    guard_.reset();
    ++session_;
}

void DatabaseFile::choosePath(const QString& path) {
    // Kept for the same path: an unlock that fails must not forget which file was open there.
    if (path != path_)
        identity_.reset();
    path_ = path;
}

DatabaseFile::GuardResult DatabaseFile::takeGuard(const QString& path) {
    guard_.reset();
    auto guard = std::make_unique<QLockFile>(guardPath(path));
    // Held for as long as the file is open: only a holder that no longer runs makes it stale.
    guard->setStaleLockTime(0);
    if (guard->tryLock(0)) {
        guard_ = std::move(guard);
        return GuardResult::Taken;
    }
    if (guard->error() == QLockFile::LockFailedError) {
        DebugLog(QStringLiteral("Another program has the database open"));
        return GuardResult::HeldElsewhere;
    }
    DebugLog(QStringLiteral("The database's folder cannot hold its guard; it opens unguarded"));
    return GuardResult::Unavailable;
}

MrActionResult DatabaseFile::checkSchema(int schemaVersion) {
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
        return version.isValid() && version.toLongLong() == schemaVersion ? MRR_SUCCESS : MRR_INVALID_DB_VERSION;
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
        return MRR_DB_LOCKED;
    }
}

QString DatabaseFile::identity() const {
    if (!connection_.isOpen())
        return QString();
    // The same file reached through another spelling of its path is the same database.
    const QString canonical = QFileInfo(path_).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path_).absoluteFilePath() : canonical;
}

DatabaseFile::Place DatabaseFile::place() const {
    if (!identity_ || path_.isEmpty())
        return Place::InPlace;
    struct stat info;
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0)
        // A folder that cannot be looked into says nothing about the file.
        return errno == ENOENT || errno == ENOTDIR ? Place::Gone : Place::InPlace;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)} == *identity_ ? Place::InPlace : Place::Replaced;
}

} // namespace mirrel
