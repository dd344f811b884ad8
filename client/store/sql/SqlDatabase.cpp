// The SQLCipher connection: opening, keying, statements, scripts, transactions and re-keying.
#include "sql/SqlDatabase.h"

#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "text/Utf8.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <stdexcept>

namespace mirrel {
namespace {

// SQLCipher 3's defaults, named so that a library with other defaults keeps to them. cipher_compatibility is
// unknown to SQLCipher 3 (unknown pragmas do nothing there) and selects SHA1 for the HMAC and the key
// derivation in SQLCipher 4; the page size and iteration count are understood by both.
const char* const kCipherFormat = "PRAGMA cipher_compatibility = 3;"
                                  "PRAGMA cipher_page_size = 1024;"
                                  "PRAGMA kdf_iter = 64000;";

// Hashes the salt followed by the key, so the connection keeps only a salt and a SHA-256 digest,
// never the key bytes themselves.
QByteArray digestOf(const QByteArray& salt, QByteArrayView key) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(key);
    return hash.result();
}

// Unequal sizes return at once; otherwise every byte pair is compared and the differences ORed, so
// the loop's length does not depend on where the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

SqlDatabase::~SqlDatabase() {
    close();
}

// Always throws. With a connection it uses that connection's message and extended code; without
// one, the generic text for rc.
void SqlDatabase::fail(int rc) const {
    const QString message =
        db_ != nullptr ? fromUtf8(QByteArray(sqlite3_errmsg(db_))) : fromUtf8(QByteArray(sqlite3_errstr(rc)));
    throw SqlError(db_ != nullptr ? sqlite3_extended_errcode(db_) : rc, message);
}

void SqlDatabase::open(const QString& path, OpenMode mode, QByteArrayView key) {
    requireUser();
    // Closing first drops any earlier connection together with its remembered salt and digest.
    close();
    int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    if (mode == OpenMode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(toUtf8(path).constData(), &db, flags, nullptr);
    // sqlite3_open_v2 usually returns a handle even when it fails; it is kept here so that close
    // in the catch frees it.
    db_ = db;
    path_ = path;
    try {
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(db_, 1);
        installProgressHandler();
        if (!key.isEmpty()) {
            const int keyRc = sqlite3_key(db_, key.data(), int(key.size()));
            if (keyRc != SQLITE_OK)
                fail(keyRc);
            executeScript(QString::fromLatin1(kCipherFormat));
        }
    } catch (...) {
        close();
        throw;
    }
    // Reached only after a successful open; an empty key is remembered too, as the digest of no
    // bytes.
    rememberKey(key);
}

// sqlite3_close_v2 defers the real close until any statements still open are finalized.
void SqlDatabase::close() noexcept {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    keySalt_.clear();
    keyDigest_.clear();
}

bool SqlDatabase::isReadOnly() const {
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

// A fresh 16-byte salt, filled as four 32-bit words, each time a key is remembered.
void SqlDatabase::rememberKey(QByteArrayView key) {
    keySalt_.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(keySalt_.data()), 4);
    keyDigest_ = digestOf(keySalt_, key);
}

bool SqlDatabase::hasKey(QByteArrayView key) const {
    return isOpen() && sameBytes(keyDigest_, digestOf(keySalt_, key));
}

// The remembered digest changes only after SQLCipher accepts the new key.
void SqlDatabase::rekey(QByteArrayView newKey) {
    requireUser();
    const int rc = sqlite3_rekey(db_, newKey.data(), int(newKey.size()));
    if (rc != SQLITE_OK)
        fail(rc);
    rememberKey(newKey);
}

SqlStatement SqlDatabase::prepare(const QString& sql) {
    requireUser();
    const QByteArray text = toUtf8(sql);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    // Text holding only blanks or comments prepares with no error but no statement.
    if (stmt == nullptr)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("no statement in: ") + sql);
    return SqlStatement(db_, stmt);
}

void SqlDatabase::execute(const QString& sql, const SqlParams& params) {
    SqlStatement statement = prepare(sql);
    statement.bindAll(params);
    statement.execute();
}

void SqlDatabase::executeScript(const QString& script, const SqlParams& params) {
    requireUser();
    const QByteArray text = toUtf8(script);
    const char* next = text.constData();
    const char* const end = next + text.size();
    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // tail points just past the statement prepared, so each pass takes the next statement of
        // the script; the same params are handed to every one.
        const int rc = sqlite3_prepare_v2(db_, next, int(end - next), &stmt, &tail);
        if (rc != SQLITE_OK)
            fail(rc);
        // Blanks and comments after the last statement prepare to nothing.
        if (stmt == nullptr)
            break;
        SqlStatement statement(db_, stmt);
        statement.bindAll(params);
        statement.execute();
        next = tail;
    }
}

QVariant SqlDatabase::scalar(const QString& sql, const SqlParams& params) {
    SqlStatement statement = prepare(sql);
    statement.bindAll(params);
    // The first column of the first row, or a null QVariant when the query returns no row.
    return statement.step() ? statement.value(0) : QVariant();
}

qint64 SqlDatabase::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

// The rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
int SqlDatabase::changes() const {
    return sqlite3_changes(db_);
}

void SqlDatabase::begin() {
    execute(QStringLiteral("BEGIN TRANSACTION;"));
}

void SqlDatabase::commit() {
    execute(QStringLiteral("COMMIT TRANSACTION;"));
}

void SqlDatabase::rollback() {
    // While set, onProgress never interrupts, so a cancelled piece can still undo its transaction;
    // cleared on both paths.
    rollingBack_ = true;
    try {
        execute(QStringLiteral("ROLLBACK TRANSACTION;"));
    } catch (...) {
        rollingBack_ = false;
        throw;
    }
    rollingBack_ = false;
}

void SqlDatabase::claim() {
    // Until release, requireUser throws on every other thread; the default id means any thread may
    // call.
    user_.store(std::this_thread::get_id());
}

void SqlDatabase::release() {
    user_.store(std::thread::id());
}

void SqlDatabase::requireUser() const {
    const std::thread::id user = user_.load();
    if (user != std::thread::id() && user != std::this_thread::get_id())
        throw std::logic_error("the database is busy with other work");
}

void SqlDatabase::setCancelFlag(const std::atomic<bool>* flag) {
    cancelFlag_ = flag;
    // Reinstalled at once so the flag takes effect on the open connection; open installs it again
    // for a new one.
    installProgressHandler();
}

void SqlDatabase::installProgressHandler() {
    if (db_ == nullptr)
        return;
    // Every thousand virtual-machine steps: a few microseconds apart, far below what a user notices.
    constexpr int kStepsBetweenChecks = 1000;
    if (cancelFlag_ != nullptr)
        sqlite3_progress_handler(db_, kStepsBetweenChecks, &SqlDatabase::onProgress, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SqlDatabase::onProgress(void* self) {
    const auto* db = static_cast<const SqlDatabase*>(self);
    // A nonzero return makes SQLite interrupt the running statement.
    return db->cancelFlag_ != nullptr && !db->rollingBack_ && db->cancelFlag_->load(std::memory_order_relaxed) ? 1 : 0;
}

bool SqlDatabase::inTransaction() const {
    // Autocommit is off only between a BEGIN and its COMMIT or ROLLBACK.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

} // namespace mirrel
