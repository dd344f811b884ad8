// The database file and its key: the one keyed connection to the file, the path it was chosen at, the
// guard that keeps a second program out, and the file's identity that tells whether the path still names it.
// The data module's other parts use the connection it holds; none of them opens or closes it.
//
// (1) Every key that reaches SQLCipher is the UTF-8 of the effective password: the user's password, or the
//     built-in default password when the user gave none. Neither ever reaches DebugLog.
// (2) path() names the file last opened, created or tried, whatever the result; it survives close(), so the
//     current database keeps its name while locked.
// (3) The connection holds an exclusive lock on its file until it closes: no second connection, in this
//     process or another, can read the file meanwhile.
// (4) session() changes whenever the connection closes, so every opening has an identity of its own.
// (5) While the connection is open, the file's guard is held: a lock file beside it that a second program
//     (another session of the user, a container) meets and refuses to open the file for. The guard is taken
//     before the file's first byte is read and released after the connection has closed. A guard whose
//     program no longer runs is stale and is taken over. A folder that cannot hold the guard opens the file
//     unguarded, which unguarded() tells.
// (6) The file's identity (device and inode) is taken each time the connection opens it and kept until another
//     path is chosen. place() compares it with what the path names now: a file deleted or replaced while open
//     is Gone or Replaced. While the connection is open the key is kept, wiped at the close, since the
//     connection is opened again on a file written anew.
#pragma once

#include "MrGlobal.h"
#include "sql/SqlDatabase.h"
#include "text/SecretBytes.h"

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace mirrel {

class SqlError;

class DatabaseFile {
  public:
    enum class CipherTest { Skip, Run };
    enum class GuardResult { Taken, HeldElsewhere, Unavailable };
    // Whether path() still names the file last opened there (6).
    enum class Place { InPlace, Gone, Replaced };

    DatabaseFile() = default;
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    SqlDatabase& connection() { return connection_; }
    const SqlDatabase& connection() const { return connection_; }
    const QString& path() const { return path_; }
    quint64 session() const { return session_; }
    // Whether the user gave the open file a password.
    bool encrypted() const { return encrypted_; }
    void setEncrypted(bool encrypted) { encrypted_ = encrypted; }
    // Whether the open file could not be guarded (5); a read-only file needs no guard.
    bool unguarded() const { return connection_.isOpen() && !guard_ && !connection_.isReadOnly(); }
    // The key the open connection was opened under; empty when it is closed.
    const SecretBytes& key() const { return key_; }

    // The lock file that guards the database at path.
    static QString guardPath(const QString& path);
    static QString effectivePassword(const QString& pwd);
    // The key of pwd (1), wiped when it goes.
    static SecretBytes keyOf(const QString& pwd);
    // A file this user may not write, or whose folder cannot take its journal, is opened for reading only.
    static bool canOnlyRead(const QString& path);
    // Whether e says that another connection holds the file.
    static bool isLockConflict(const SqlError& e);
    // A write refused at its first byte (a full disk) leaves an empty journal beside the file; it goes.
    static void removeEmptyJournal(const QString& path);
    // Makes a rename in path's folder last through a power loss.
    static void syncFolderOf(const QString& path);
    // Whether the file at path is an encrypted database that key opens; the file is never created or changed,
    // but a hot journal left by a crash is rolled back.
    static bool opens(const QString& path, QByteArrayView key);
    // Writes a new database at path, which exists and is empty, on a connection of its own: the schema of
    // version schemaVersion, the settings row with the record key's mask. Throws SqlError.
    static void writeNew(const QString& path, QByteArrayView key, int schemaVersion, const QString& mask);

    // Makes path the current file, the connection being closed; an identity taken at another path is dropped.
    void choosePath(const QString& path);
    // The path now names the file the connection holds, which was moved there.
    void movedTo(const QString& path) { path_ = path; }
    // Opens the connection on path under key with the store's connection settings, and takes the file's identity
    // and a copy of key (6); throws SqlError, leaving the connection closed.
    void connect(const QString& path, QByteArrayView key, SqlDatabase::OpenMode mode, CipherTest test);
    // Closes the connection, wipes the key, drops the guard and begins another session.
    void close();
    // Another connection replaced the one before on the same file: a new session, the guard kept.
    void renewSession() { ++session_; }
    // Takes the guard of path (5); it goes with close().
    GuardResult takeGuard(const QString& path);
    // Holds guard, taken for the file the path now names.
    void holdGuard(std::unique_ptr<QLockFile> guard) { guard_ = std::move(guard); }
    // MRR_SUCCESS when the open file has the schema of version schemaVersion; MRR_INVALID_DB_VERSION for
    // another version; MRR_DB_LOCKED when it is no note database or cannot be read.
    MrActionResult checkSchema(int schemaVersion);
    // The open file as the record edit buffer remembers it; empty when none is open.
    QString identity() const;
    Place place() const;

  private:
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    SqlDatabase connection_;
    QString path_;
    quint64 session_ = 0;
    bool encrypted_ = false;
    std::unique_ptr<QLockFile> guard_;
    std::optional<FileIdentity> identity_;
    SecretBytes key_;
};

} // namespace mirrel
