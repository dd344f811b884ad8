// The database file's operations as the data module runs them: creating a file and opening it, opening a file
// under its password, re-keying and closing, each with the data sets it loads; the file, its key and its guard
// are the DatabaseFile part's.
//
// (1) A new file is created owner-only and keyed before its first write, so no plaintext page ever reaches
//     the disk. A create that fails removes the file it created.
// (2) Opening shares one keyed connection between the cipher test and the schema test, so the key is
//     derived once per open. The connection opens read-write and never creates: a hot journal left by a crash
//     is rolled back by the first read instead of reading as a wrong password. A file the user may not write,
//     or whose folder cannot take a journal, opens read-only instead and is never written.
// (3) Re-keying happens on the open connection, whose exclusive lock keeps any second connection out; a
//     fresh open under the new key confirms it, since sqlite3_rekey's result does not. A re-key that cannot
//     write the file leaves it under its old key, open again, and says the file could not be written; only
//     a key that does not read the file is a wrong password.
// (4) A database written out again (DatabaseFile.h (6)) is exported whole into a new owner-only file beside its
//     path, attached without a key of its own so that SQLCipher keys it with the open database's key and format,
//     and renamed over the path only once it is whole: the path holds the old file or the new one, never a part.
#include "data/TdmDb.h"

#include "MrEncrypt.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "text/SecretBytes.h"
#include "text/Utf8.h"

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

using CipherTest = mirrel::DatabaseFile::CipherTest;
using mirrel::DatabaseFile;

void TdmDb::closeConnection() {
    // The last chance for a visit time that waits (4b); a failure loses only that time.
    try {
        writeHeldVisit();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("A record's visit time was not written: ") + QString::fromUtf8(e.what()));
    }
    pendingVisit_.reset();
    FDQueryConfig_.close();
    mirrel::freeRowsApart(FDQueryHeaders_.closeKeepingRows());
    FDQueryHistory_.close();
    file_.close();
}

void TdmDb::SetConnectionPath(const QString& path) {
    closeConnection();
    file_.choosePath(path);
}

TdmDb::FilePlace TdmDb::OpenFilePlace() const {
    return file_.place();
}

MrActionResult TdmDb::SaveDatabaseTo(const QString& target) {
    work_.clearLastCancelled();
    if (!connection_.isOpen() || file_.key().isEmpty())
        return MRR_UNKNOWN_ERROR;
    const QString path = QFileInfo(target).absoluteFilePath();
    std::unique_ptr<QLockFile> guard;
    if (path != QFileInfo(file_.path()).absoluteFilePath()) {
        guard = std::make_unique<QLockFile>(DatabaseFile::guardPath(path));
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
    const bool bufferHere = !bufferDatabase_.isEmpty() && bufferDatabase_ == file_.identity();
    // The key outlives the connection's close below.
    const mirrel::SecretBytes key = file_.key();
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
            DatabaseFile::syncFolderOf(path);
            outcome = Outcome::Moved;
            connection_.close();
            file_.connect(path, key.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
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
    file_.movedTo(path);
    if (guard)
        file_.holdGuard(std::move(guard));
    if (outcome == Outcome::Moved) {
        closeConnection();
        return MRR_UNKNOWN_ERROR;
    }
    if (bufferHere)
        bufferDatabase_ = file_.identity();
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
    work_.clearLastCancelled();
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

    const mirrel::SecretBytes key = DatabaseFile::keyOf(pwd);
    const QString mask = MrEncrypt::CreateClientRecordKeyMask();
    // The new file is written whole on a connection of its own before the current one is left: a creation that
    // fails (a full disk) leaves the current database open and its edits savable.
    bool written = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            // Once begun, the file is written to its end: it takes a fraction of a second.
            control.check();
            DatabaseFile::writeNew(path, key.view(), kSchemaVersion, mask);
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
    file_.takeGuard(path);
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(false);
    bool made = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            file_.connect(path, key.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Skip);
            made = loadDataSetsApart(*snapshot, &control);
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Opening the new database failed: ") + QString::fromUtf8(e.what()));
    }
    if (made) {
        file_.setEncrypted(!pwd.isEmpty());
        if (installDataSets(std::move(snapshot)))
            return MRR_SUCCESS;
    }
    // The file is whole under its password: a lock or the program's end that cancelled its opening leaves it, as
    // a cancelled opening leaves its file, the current one and closed. Removing it would lose the new database.
    if (work_.lastCancelled()) {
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
        return DatabaseFile::opens(path, DatabaseFile::keyOf(pwd).view());
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Error occures when check database password:") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TdmDb::CheckPassword(const QString& pwd) {
    // The open connection holds the file's exclusive lock, so a second connection could not read it.
    if (connection_.isOpen())
        return connection_.hasKey(DatabaseFile::keyOf(pwd).view());
    return CheckDbPassword(file_.path(), pwd);
}

MrActionResult TdmDb::OpenDatabase(const QString& path, const QString& pwd) {
    SetConnectionPath(path);
    lastOpenFoundFileHeld_ = false;
    if (file_.takeGuard(path) == DatabaseFile::GuardResult::HeldElsewhere) {
        lastOpenFoundFileHeld_ = true;
        DebugLog(QStringLiteral("Opendatabase result: ") + QString::number(int(MRR_DB_LOCKED)));
        return MRR_DB_LOCKED;
    }
    const mirrel::SecretBytes key = DatabaseFile::keyOf(pwd);
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(false);
    MrActionResult result = MRR_SUCCESS;
    bool held = false;
    try {
        runWork(mirrel::StoreTask::Open, [&](mirrel::WorkControl& control) {
            try {
                file_.connect(path, key.view(),
                              DatabaseFile::canOnlyRead(path) ? SqlDatabase::OpenMode::ReadOnly
                                                              : SqlDatabase::OpenMode::ReadWrite,
                              CipherTest::Run);
            } catch (const SqlError& e) {
                control.check();
                DebugLog(QStringLiteral("Error occures when check database password:") + e.message());
                // A file held by another connection is locked, not protected by another password.
                held = DatabaseFile::isLockConflict(e);
                result = held ? MRR_DB_LOCKED : MRR_INVALID_PWD;
                return;
            }
            result = file_.checkSchema(kSchemaVersion);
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
        file_.setEncrypted(!pwd.isEmpty());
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
    const mirrel::SecretBytes oldKey = DatabaseFile::keyOf(pwdOld);
    const mirrel::SecretBytes newKey = DatabaseFile::keyOf(pwdNew);
    const QString path = file_.path();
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
                    file_.connect(path, oldKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
                } catch (const SqlError& e) {
                    control.check();
                    DebugLog(e.message());
                    // Only a key that does not read the file is a wrong password; anything else is the file's.
                    outcome = DatabaseFile::isLockConflict(e)    ? Outcome::Held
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
                file_.connect(path, newKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
                outcome = loadDataSetsApart(*snapshot, nullptr) ? Outcome::Rekeyed : Outcome::Unreadable;
                return;
            } catch (const std::exception& e) {
                DebugLog(QString::fromUtf8(e.what()));
            }
            // The re-key did not reach the file, which a full disk or a write error leaves under its old key
            // (the re-key is one transaction): reopen it as it was.
            try {
                file_.connect(path, oldKey.view(), SqlDatabase::OpenMode::ReadWrite, CipherTest::Run);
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
        file_.renewSession();
    }
    switch (outcome) {
    case Outcome::WrongPassword:
        return MRR_INVALID_PWD;
    case Outcome::Held:
        return MRR_DB_LOCKED;
    case Outcome::NotWritten:
        DatabaseFile::removeEmptyJournal(file_.path());
        if (!reopened)
            return fileNotWritten(msg);
        if (!installDataSets(std::move(snapshot))) {
            closeConnection();
            return MRR_DB_LOCKED;
        }
        return fileNotWritten(msg);
    case Outcome::Rekeyed:
        file_.setEncrypted(!pwdNew.isEmpty());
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
    if (file_.path().isEmpty())
        return QString();
    return QFileInfo(file_.path()).completeBaseName();
}

void TdmDb::CloseDataSet() {
    try {
        closeConnection();
    } catch (const std::exception& e) {
        DebugLog(QString::fromUtf8(e.what()));
    }
}
