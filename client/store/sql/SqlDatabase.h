// One connection to an SQLCipher database file: open with a key, prepared statements, scripts of several
// statements, transactions, the last inserted row id, and re-keying. Every failure throws SqlError.
//
// The page format is SQLCipher 3's (1024-byte pages, PBKDF2-HMAC-SHA1 with 64000 iterations, HMAC-SHA1 per
// page). It is set explicitly on every keyed connection, so a newer SQLCipher with other defaults still
// reads and writes the files made so far.
#pragma once

#include "sql/SqlStatement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <atomic>
#include <thread>

namespace mirrel {

class SqlDatabase {
  public:
    enum class OpenMode {
        ReadWrite,       // the file must exist
        ReadWriteCreate, // an empty file is made when none exists
        ReadOnly,        // the file must exist; every write fails with SQLITE_READONLY
    };

    SqlDatabase() = default;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;
    ~SqlDatabase();

    // Opens path and, when key is not empty, keys the connection with it before anything is read or
    // written. An empty key opens the file unencrypted. Throws SqlError; on failure nothing stays open. The key
    // is not copied: SQLCipher keeps its own, which it wipes itself.
    void open(const QString& path, OpenMode mode, QByteArrayView key);
    void close() noexcept;
    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    // Whether the open file can only be read: opened ReadOnly, or SQLite found it write-protected.
    bool isReadOnly() const;

    // Whether key is the key this connection was opened or last re-keyed with. The key itself is not kept:
    // only a salted digest of it.
    bool hasKey(QByteArrayView key) const;
    // Re-encrypts every page under newKey on this connection.
    void rekey(QByteArrayView newKey);

    SqlStatement prepare(const QString& sql);
    // One statement, run to completion.
    void execute(const QString& sql, const SqlParams& params = {});
    // Several statements separated by semicolons, run in order; each binds the parameters it declares.
    void executeScript(const QString& script, const SqlParams& params = {});
    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const SqlParams& params = {});

    qint64 lastInsertId() const;
    int changes() const;

    void begin();
    void commit();
    // Runs to its end even while the cancel flag is set: a rollback is what a cancel asks for.
    void rollback();
    bool inTransaction() const;

    // Work beside the window: from claim() to release() only the claiming thread may use the connection; any
    // other thread's call throws std::logic_error instead of racing it. Unclaimed, any one thread at a time may.
    void claim();
    void release();

    // While *flag holds true, every statement of this connection stops at its next step with SQLITE_INTERRUPT
    // (through SQLite's progress handler), so that work on another thread can be cancelled inside a long
    // statement. Kept across open() and close(); nullptr lets statements run to their end. The flag must
    // outlive its use here.
    void setCancelFlag(const std::atomic<bool>* flag);

    sqlite3* handle() const { return db_; }

  private:
    [[noreturn]] void fail(int rc) const;
    void rememberKey(QByteArrayView key);
    void requireUser() const;
    void installProgressHandler();
    static int onProgress(void* self);

    sqlite3* db_ = nullptr;
    QString path_;
    QByteArray keySalt_;
    QByteArray keyDigest_;
    const std::atomic<bool>* cancelFlag_ = nullptr;
    bool rollingBack_ = false;
    std::atomic<std::thread::id> user_{};
};

} // namespace mirrel
