// Records kept aside by an exit whose save failed (the file held by another program, a full disk): the file of
// unsaved records beside the database, and bringing them back into it at a later opening.
//
// (1) The file is an SQLCipher database of its own, attached to the open connection without a key of its own,
//     so SQLCipher keys it with the open database's key: the text never reaches the disk in the clear, and only
//     the database's password brings it back. Its rows hold what a save would have written (a record under a
//     record password stays encoded under it, with its mask).
// (2) It is made owner-only before SQLCipher opens it, and only a regular file is ever attached: a FIFO or a
//     device at its path would block or feed the attach.
// (3) Bringing the rows back is one transaction in the main database; the file is removed only after the commit,
//     so a failure leaves the rows where they were, to be offered again.
#include "data/TdmDb.h"

#include "StoreError.h"
#include "sql/SqlError.h"
#include "sql/SqlTransaction.h"
#include "text/UserText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAlias = QStringLiteral("unsaved");

const QString kUnsavedTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS unsaved.records ("
    "rid INTEGER NOT NULL DEFAULT 0, kept_at INTEGER NOT NULL DEFAULT 0, favorited TINYINT NOT NULL DEFAULT 0, "
    "tags VARCHAR(600) NOT NULL DEFAULT '', title VARCHAR(300) NOT NULL DEFAULT '', "
    "url VARCHAR(600) NOT NULL DEFAULT '', password_checksum VARCHAR(22) NOT NULL DEFAULT '', "
    "password_tip VARCHAR(150) NOT NULL DEFAULT '', url_account VARCHAR(150) NOT NULL DEFAULT '', "
    "url_password VARCHAR(150) NOT NULL DEFAULT '', doc TEXT);");

enum class FileKind { Missing, Regular, Other };

FileKind kindOf(const QString& path) {
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
}

// Detaches the file again whatever happens between.
class Attached {
  public:
    Attached(mirrel::SqlDatabase& db, const QString& path) : db_(db) {
        db_.execute(QStringLiteral("ATTACH DATABASE :path AS ") + kAlias, {{QStringLiteral(":path"), path}});
    }
    ~Attached() {
        try {
            db_.execute(QStringLiteral("DETACH DATABASE ") + kAlias);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Detaching the unsaved records failed: ") + QString::fromUtf8(e.what()));
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

  private:
    mirrel::SqlDatabase& db_;
};

} // namespace

QString TdmDb::UnsavedRecordsPath(const QString& path) {
    return path + QStringLiteral("-unsaved");
}

bool TdmDb::KeepUnsavedRecord() {
    completeRecordDoc();
    const mirrel::MemTable& buffer = ClientDataSetRecord_;
    const QString database = openDatabaseIdentity();
    // A buffer of no record, of another database, or with no text holds nothing a save would write.
    if (database.isEmpty() || database != bufferDatabase_ || buffer.text(u"doc").isEmpty())
        return false;
    const qint64 id = buffer.integer(u"id");
    RecordRow row = storedFormOf(buffer, bufferUrl(buffer, id < 1));
    const QString path = UnsavedRecordsPath(connectionPath());
    switch (kindOf(path)) {
    case FileKind::Missing: {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw mirrel::StoreError(
                mirrel::userText("cannot create %1: %2", {path.toStdString(), std::strerror(errno)}));
        ::close(fd);
        break;
    }
    case FileKind::Regular:
        break;
    case FileKind::Other:
        throw mirrel::StoreError(mirrel::userText("Cannot read \"%1\": it is not a file.", {path.toStdString()}));
    }
    const Attached attached(connection_, path);
    connection_.execute(kUnsavedTable);
    connection_.execute(
        QStringLiteral("INSERT INTO unsaved.records (rid,kept_at,favorited,tags,title,url,password_checksum,"
                       "password_tip,url_account,url_password,doc) VALUES (:rid,:now,:favorited,:tags,:title,:url,"
                       ":password_checksum,:password_tip,:url_account,:url_password,:doc);"),
        {{QStringLiteral(":rid"), id},
         {QStringLiteral(":now"), now()},
         {QStringLiteral(":favorited"), row.favorited},
         {QStringLiteral(":tags"), row.tags},
         {QStringLiteral(":title"), row.title},
         {QStringLiteral(":url"), row.url},
         {QStringLiteral(":password_checksum"), row.password_checksum},
         {QStringLiteral(":password_tip"), row.password_tip},
         {QStringLiteral(":url_account"), row.url_account},
         {QStringLiteral(":url_password"), row.url_password},
         {QStringLiteral(":doc"), row.doc}});
    return true;
}

int TdmDb::UnsavedRecordCount() {
    if (!connection_.isOpen() || work_.busy() || kindOf(UnsavedRecordsPath(connectionPath())) != FileKind::Regular)
        return 0;
    try {
        const Attached attached(connection_, UnsavedRecordsPath(connectionPath()));
        return int(connection_.scalar(QStringLiteral("SELECT count(*) FROM unsaved.records;")).toLongLong());
    } catch (const std::exception& e) {
        // Kept under another key (the database's password changed since), or no file of ours: left alone.
        DebugLog(QStringLiteral("The unsaved records cannot be read: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

int TdmDb::RestoreUnsavedRecords() {
    const QString path = UnsavedRecordsPath(connectionPath());
    if (!connection_.isOpen() || work_.busy() || kindOf(path) != FileKind::Regular)
        return 0;
    int restored = 0;
    {
        const Attached attached(connection_, path);
        mirrel::SqlTransaction transaction(connection_);
        connection_.execute(
            QStringLiteral("INSERT INTO main.records (created_at,visited_at,synced,sid,favorited,tags,title,url,"
                           "password_checksum,password_tip,url_account,url_password,doc) SELECT kept_at,kept_at,0,0,"
                           "favorited,tags,title,url,password_checksum,password_tip,url_account,url_password,doc "
                           "FROM unsaved.records ORDER BY rowid;"));
        restored = connection_.changes();
        transaction.commit();
    }
    if (!QFile::remove(path))
        DebugLog(QStringLiteral("The unsaved records were restored but their file stays: ") + path);
    QFile::remove(path + QStringLiteral("-journal"));
    if (restored > 0) {
        reloadDataSets(mirrel::StoreTask::Reload);
        ShowSyncFlag(true);
    }
    return restored;
}
