// The database file: creating it, the results of opening every kind of file met in the field, re-keying,
// closing, and the file format as other SQLCipher 3 tools see it.
#include "DatabaseFixtures.h"
#include "FullDisk.h"
#include "StoreBuildSettings.h"
#include "data/TdmDb.h"
#include "sql/SqlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using mirrel::SqlDatabase;

namespace {

// The key the store falls back on when the user gives no password; the tests pass it to raw
// connections to show that a passwordless file is still encrypted under it.
const QByteArray kDefaultKey(mirrel::buildsettings::kDefaultDatabasePassword);

// Counts the rows of a table through the given connection; the name is pasted into the SQL as it
// stands, so only fixed table names are passed here.
qint64 count(SqlDatabase& db, const char* table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).toLongLong();
}

// Tells whether a plain SqlDatabase, going round TdmDb, can open the file with exactly this key;
// the query on sqlite_master makes the key meet the file's pages, and any SqlError from the open
// or the read counts as false while other exceptions pass on.
bool opensRaw(const QString& path, const QByteArray& key) {
    try {
        SqlDatabase db;
        db.open(path, SqlDatabase::OpenMode::ReadWrite, key);
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
        return true;
    } catch (const mirrel::SqlError&) {
        return false;
    }
}

// Each test gets a fresh temporary folder, and every file made in it goes away with the
// QTemporaryDir when the test ends.
class DatabaseFile : public ::testing::Test {
  protected:
    // Joins a name onto the temporary folder; the name may hold subfolders that do not exist.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

// --- Creating ---

TEST_F(DatabaseFile, NewFileHoldsTheSchemaAndOneSettingsRow) {
    // The dot inside the name shows that only the last suffix is cut for the database name:
    // "notes.2024.mrdbx" gives "notes.2024".
    const QString file = path("notes.2024.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    EXPECT_TRUE(db.DatabaseIsEncrypted());
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("notes.2024"));

    SqlDatabase& c = db.FDConnectionData();
    ASSERT_TRUE(c.isOpen());
    // Creation writes exactly one settings row and leaves the three data tables empty.
    EXPECT_EQ(count(c, "configs"), 1);
    EXPECT_EQ(count(c, "records"), 0);
    EXPECT_EQ(count(c, "record_backups"), 0);
    EXPECT_EQ(count(c, "deletes"), 0);
    // Both named indexes are part of the schema written at creation, so the count must be 2.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                      "('backups_idx_id', 'records_idx_sid');"))
                  .toLongLong(),
              2);

    mirrel::MemTable& config = db.FDQueryConfig();
    ASSERT_EQ(config.recordCount(), 1);
    // Version 21 is the one the open path accepts; the schema_version_20 case below shows that 20
    // is refused.
    EXPECT_EQ(config.integer(u"db_ver"), 21);
    EXPECT_EQ(config.integer(u"synced"), 0);
    EXPECT_EQ(config.integer(u"view_index"), 0);
    EXPECT_EQ(config.integer(u"notebook_id"), 0);
    // The session text is filled at creation with 43 characters, while the token, notebook uuid
    // and nickname stay empty.
    EXPECT_EQ(config.text(u"mrsession").size(), 43);
    EXPECT_EQ(config.text(u"mrtoken"), QString());
    EXPECT_EQ(config.text(u"notebook_uuid"), QString());
    EXPECT_EQ(config.text(u"nickname"), QString());
    // created_at holds seconds since the epoch and is compared within a minute, so a slow run
    // still passes.
    EXPECT_NEAR(double(config.integer(u"created_at")), double(QDateTime::currentSecsSinceEpoch()), 60.0);

    // The connection the file is used through.
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA synchronous;")).toLongLong(), 2);
    // Exclusive locking keeps other connections out once this one has written, which the
    // held_by_another_connection case and the re-key tests rely on.
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA locking_mode;")).toString(), QStringLiteral("exclusive"));
    // In delete mode the rollback journal beside the file is removed at each commit, which is what
    // the later checks for a "-journal" file expect.
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA journal_mode;")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA foreign_keys;")).toLongLong(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA cache_size;")).toLongLong(), 10000);

    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the owner may read or write the new file: the permission bits must be exactly 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DatabaseFile, NoPlaintextReachesTheDisk) {
    const QString file = path("secret.mrdbx");
    fixtures::createNoteDatabase(file, QStringLiteral("pw"));
    const QByteArray bytes = fixtures::fileBytes(file);
    // The file is more than one page long and a whole number of 1024-byte pages, the page size
    // damagePagesFrom also steps by.
    ASSERT_GT(bytes.size(), 1024);
    EXPECT_EQ(bytes.size() % 1024, 0);
    // An unencrypted SQLite file holds each of these texts in clear (its header string, the schema
    // SQL, table names); none may show in the bytes.
    for (const char* plain : {"SQLite format 3", "CREATE TABLE", "configs", "record_backups"})
        EXPECT_FALSE(bytes.contains(plain)) << plain;
    // Once creation has finished, no rollback journal is left beside the file.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
}

TEST_F(DatabaseFile, WithoutPasswordTheDefaultPasswordEncryptsTheFile) {
    const QString file = path("default.mrdbx");
    fixtures::createNoteDatabase(file, QString());
    // An empty password still encrypts: with no key the raw open fails, and with the default key
    // it works.
    EXPECT_FALSE(opensRaw(file, QByteArray()));
    EXPECT_TRUE(opensRaw(file, kDefaultKey));

    TdmDb db;
    // OpenDatabase takes an empty password as the default key, so any other password is answered
    // as wrong.
    EXPECT_EQ(db.OpenDatabase(file, QStringLiteral("other")), MRR_INVALID_PWD);
    EXPECT_EQ(db.OpenDatabase(file, QString()), MRR_SUCCESS);
    // DatabaseIsEncrypted tells whether the user set a password, not whether the bytes are
    // encrypted, so a file under the default key reads as false.
    EXPECT_FALSE(db.DatabaseIsEncrypted());
    // The default password typed out is the same key.
    db.CloseDataSet();
    // Typing the default password by hand opens the same file, because it becomes the same key.
    EXPECT_EQ(db.OpenDatabase(file, QString::fromUtf8(kDefaultKey)), MRR_SUCCESS);
}

TEST_F(DatabaseFile, CreateOverAnExistingFileLeavesItAndTheOpenDatabaseAlone) {
    const QString open = path("open.mrdbx");
    const QString existing = path("existing.mrdbx");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(open, QString()), MRR_SUCCESS);

    // Creating over any existing file, junk or the open database itself, is refused with
    // MRR_FILE_EXITED before anything is touched.
    EXPECT_EQ(db.CreateDatabase(existing, QStringLiteral("pw")), MRR_FILE_EXITED);
    EXPECT_EQ(db.CreateDatabase(open, QStringLiteral("pw")), MRR_FILE_EXITED);
    // The junk file's bytes are unchanged by the refused creation.
    EXPECT_EQ(fixtures::fileBytes(existing), QByteArray("not a database"));
    // The refusal neither closed the current database nor renamed it.
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("open"));
}

TEST_F(DatabaseFile, FailedCreateRemovesTheFileItMadeAndLeavesTheOpenDatabaseOpen) {
    const QString file = path("full.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(path("open.mrdbx"), QString()), MRR_SUCCESS);
    // This row is the proof, checked below, that the failed creation did not replace or roll back
    // the open database.
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('kept', 'x');"));
    {
        // A file-size limit makes the schema's writes fail after the file has been made.
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process; ignored,
        // the write returns an error instead and the store sees a failed write.
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // 2048 bytes lets the file be made but stops the schema before it is whole.
        small.rlim_cur = 2048;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const MrActionResult result = db.CreateDatabase(file, QStringLiteral("pw"));
        // The limit and handler go back right after the one call, so the checks below and later
        // tests write normally.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, MRR_UNKNOWN_ERROR);
    }
    // The half-made file and its journal are both removed.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    // What is typed next still has its database to go to.
    ASSERT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("open"));
    // The row inserted before the failed creation is still there, and the insert below shows the
    // connection still takes writes.
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT count(*) FROM records")).toLongLong(), 1);
    EXPECT_NO_THROW(
        db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('later', 'y');")));

    // Nothing is in the way of the next attempt.
    EXPECT_EQ(db.CreateDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
}

// One way a creation is cancelled midway, with the outcome expected from it.
struct CancelledCreateCase {
    const char* name;
    int cancelledPiece; // the piece of the creation's work that a lock or the program's end cancels
    // Whether the written file stays and becomes the current database name, rather than being
    // removed.
    bool kept;
};

// Gives gtest the case name to print instead of a dump of the struct's bytes.
void PrintTo(const CancelledCreateCase& c, std::ostream* out) {
    *out << c.name;
}

class CancelledCreate : public DatabaseFile, public ::testing::WithParamInterface<CancelledCreateCase> {};

TEST_P(CancelledCreate, KeepsAWrittenFileAsTheCurrentOneAndRemovesOneNotBegun) {
    const CancelledCreateCase& c = GetParam();
    const QString file = path("new.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(path("open.mrdbx"), QString()), MRR_SUCCESS);
    int piece = 0;
    // The runner counts each piece of work the store hands it, starting at 1, cancels the numbered
    // piece through its control and still runs the work, so the store learns of the cancel from
    // the control and not from work left undone.
    db.setWorkRunner([&](mirrel::WorkControl& control, const std::function<void()>& work) {
        if (++piece == c.cancelledPiece)
            control.cancel();
        work();
    });

    // A cancelled creation answers MRR_UNKNOWN_ERROR with LastWorkCancelled set, and in both cases
    // leaves no journal.
    EXPECT_EQ(db.CreateDatabase(file, QStringLiteral("pw")), MRR_UNKNOWN_ERROR);
    EXPECT_TRUE(db.LastWorkCancelled());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    // Clears the runner so the opens below are neither counted nor cancelled.
    db.setWorkRunner(nullptr);
    // Cancelled after the write (piece 2), the new file stays and is current by name though no
    // connection is open, no guard file is left beside it, and it opens only under the creation's
    // password with no records.
    if (c.kept) {
        EXPECT_FALSE(db.FDConnectionData().isOpen());
        EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("new"));
        EXPECT_FALSE(QFile::exists(TdmDb::FileGuardPath(file)));
        EXPECT_EQ(db.OpenDatabase(file, QString()), MRR_INVALID_PWD);
        EXPECT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
        EXPECT_EQ(count(db.FDConnectionData(), "records"), 0);
    } else {
        // Cancelled before the write (piece 1), no file exists and the database that was open
        // stays open and current.
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(db.FDConnectionData().isOpen());
        EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("open"));
    }
}

// Piece 1 is cancelled before the file is written, piece 2 while the written file is being opened.
INSTANTIATE_TEST_SUITE_P(Create, CancelledCreate,
                         ::testing::Values(CancelledCreateCase{"BeforeTheWrite", 1, false},
                                           CancelledCreateCase{"WhileTheWrittenFileOpens", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseFile, CreateInAMissingFolderFails) {
    TdmDb db;
    // A missing parent folder makes creation fail, and none of the missing folders is made.
    EXPECT_EQ(db.CreateDatabase(path("no/such/folder.mrdbx"), QString()), MRR_UNKNOWN_ERROR);
    EXPECT_FALSE(QFileInfo::exists(path("no")));
}

// --- Opening ---

// Holds whatever a case needs to stay alive while the file is opened (a connection that locks it).
using Holder = std::unique_ptr<SqlDatabase>;

// One kind of file met when opening: how to make it at a path, the password typed, and the answer
// expected.
struct OpenCase {
    const char* name;
    // Builds the file and returns whatever must stay alive while it is opened, or nullptr when
    // nothing must.
    std::function<Holder(const QString& path)> make;
    const char16_t* password;
    MrActionResult expected;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a database under the password shared by the cases below, which holds a non-ASCII letter
// and double quotes.
Holder noteDb(const QString& path) {
    fixtures::createNoteDatabase(path, QStringLiteral("pässwort \"1\""));
    return nullptr;
}

// Builds the shared database, then runs the script on it through a raw connection under the same
// password as UTF-8 bytes.
Holder noteDbThen(const QString& path, const char* script) {
    noteDb(path);
    fixtures::runScript(path, QByteArray("pässwort \"1\""), QString::fromUtf8(script));
    return nullptr;
}

// clang-format off
const OpenCase kOpenCases[] = {
    {"right_password", noteDb, u"pässwort \"1\"", MRR_SUCCESS},
    {"wrong_password", noteDb, u"passwort \"1\"", MRR_INVALID_PWD},
    {"empty_password_for_user_password", noteDb, u"", MRR_INVALID_PWD},
    {"missing_file", [](const QString&) { return Holder(); }, u"", MRR_INVALID_PWD},
    {"empty_file", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); return Holder(); },
     u"", MRR_INVALID_PWD},
    {"plain_sqlite_file", [](const QString& p) {
         // With an empty key this is a plain SQLite file with the expected tables; the store opens
         // it under the default key, which cannot read it, so the answer is a wrong password.
         fixtures::runScript(p, QByteArray(), QStringLiteral(
             "CREATE TABLE configs (db_ver INTEGER); INSERT INTO configs VALUES (21); CREATE TABLE records (id);"));
         return Holder();
     }, u"", MRR_INVALID_PWD},
    {"schema_version_20", [](const QString& p) { return noteDbThen(p, "UPDATE configs SET db_ver = 20;"); },
     u"pässwort \"1\"", MRR_INVALID_DB_VERSION},
    {"settings_without_version", [](const QString& p) {
         // Encrypted under the default key but with a configs table lacking db_ver; "Records"
         // matches records because SQLite table names ignore case, so only the version is missing.
         fixtures::runScript(p, kDefaultKey, QStringLiteral("CREATE TABLE configs (x); CREATE TABLE Records (id);"));
         return Holder();
     }, u"", MRR_INVALID_DB_VERSION},
    {"no_records_table", [](const QString& p) { return noteDbThen(p, "DROP TABLE records;"); },
     u"pässwort \"1\"", MRR_DB_LOCKED},
    {"unreadable_settings_row", [](const QString& p) {
         // The nickname spills onto pages of its own at the end of the file; the schema test never reads them.
         noteDb(p);
         // The size before the nickname grows marks where new pages begin, and only those pages
         // are damaged.
         const qint64 size = fixtures::fileBytes(p).size();
         // printf repeats the character 5000 times, more than a 1024-byte page holds, so the row
         // spills onto overflow pages added at the end of the file.
         fixtures::runScript(p, QByteArray("pässwort \"1\""), QStringLiteral("UPDATE configs SET nickname = printf('%.5000c', 'n');"));
         // Damaging only the pages past the old size leaves the schema readable while the settings
         // row cannot be read.
         fixtures::damagePagesFrom(p, size);
         return Holder();
     }, u"pässwort \"1\"", MRR_DB_LOCKED},
    {"held_by_another_connection", [](const QString& p) {
         noteDb(p);
         // A second connection opens the file and keeps it open through the returned holder for
         // the rest of the test.
         auto other = std::make_unique<SqlDatabase>();
         other->open(p, SqlDatabase::OpenMode::ReadWrite, QByteArray("pässwort \"1\""));
         // The unchanged update is still a write; it takes the exclusive lock, and the exclusive
         // locking mode keeps it after the commit, so the store's open meets a locked file.
         other->executeScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; UPDATE configs SET synced = synced;"));
         return other;
     }, u"pässwort \"1\"", MRR_DB_LOCKED},
};
// clang-format on

class OpenResult : public DatabaseFile, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenResult, AnswersAndLeavesTheFileAsItWas) {
    // A copy of the case, so the struct stays valid for the whole test.
    const auto c = GetParam();
    const QString file = path("tried.mrdbx");
    // The holder lives to the end of the test, so a lock taken by make lasts through the open and
    // the byte comparison.
    const Holder holder = c.make(file);
    // The file's state is taken after make, so the checks below show the open, failed or not,
    // neither creates, removes nor changes the file; fileBytes reads a missing file as empty.
    const bool existed = QFile::exists(file);
    const QByteArray before = fixtures::fileBytes(file);

    TdmDb db;
    EXPECT_EQ(db.OpenDatabase(file, QString::fromUtf16(c.password)), c.expected);
    // The current name is taken from the path even when the open fails.
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("tried"));
    if (c.expected == MRR_SUCCESS) {
        EXPECT_TRUE(db.FDConnectionData().isOpen());
        EXPECT_EQ(db.FDQueryConfig().integer(u"db_ver"), 21);
        EXPECT_TRUE(db.DatabaseIsEncrypted());
    } else {
        // On any failure the connection is closed and the settings query is not active.
        EXPECT_FALSE(db.FDConnectionData().isOpen());
        EXPECT_FALSE(db.FDQueryConfig().isActive());
    }
    // The close comes before the comparison, so a write made while open or at close would show in
    // the bytes.
    db.CloseDataSet();
    EXPECT_EQ(QFile::exists(file), existed);
    EXPECT_EQ(fixtures::fileBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenResult, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseFile, OpeningAnotherFileClosesTheCurrentOne) {
    const QString first = path("first.mrdbx");
    fixtures::createNoteDatabase(first, QString());
    TdmDb db;
    ASSERT_EQ(db.OpenDatabase(first, QString()), MRR_SUCCESS);
    // A failed open of another file still closes the current one and takes the new name.
    EXPECT_EQ(db.OpenDatabase(path("absent.mrdbx"), QString()), MRR_INVALID_PWD);
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("absent"));
    // The first file's lock is gone with its connection.
    EXPECT_TRUE(opensRaw(first, kDefaultKey));
}

TEST_F(DatabaseFile, HotJournalOfAKilledWriterIsRolledBackOnOpen) {
    const QString file = path("crashed.mrdbx");
    const QByteArray key("pw");
    fixtures::createNoteDatabase(file, QStringLiteral("pw"));
    fixtures::runScript(file, key, QStringLiteral("INSERT INTO records (title, doc) VALUES ('kept', 'text');"));
    // A killed child leaves a journal holding uncommitted changes whose pages already reached the
    // file.
    fixtures::leaveHotJournal(file, key);
    ASSERT_TRUE(QFile::exists(file + QStringLiteral("-journal")));

    TdmDb db;
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    // Only the committed row remains; the child's 200 uncommitted rows were rolled back.
    EXPECT_EQ(count(db.FDConnectionData(), "records"), 1);
    // The page structure is whole after the rollback.
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("PRAGMA integrity_check;")).toString(), QStringLiteral("ok"));
    db.CloseDataSet();
    // Rolled back for good: the next open finds nothing left to undo.
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    EXPECT_EQ(count(db.FDConnectionData(), "records"), 1);
}

TEST_F(DatabaseFile, CloseIsHarmlessWhenRepeatedAndKeepsTheName) {
    TdmDb db;
    // Closing a TdmDb that never opened anything does nothing, and its name stays empty.
    db.CloseDataSet();
    EXPECT_EQ(db.GetCurrentDatabaseName(), QString());
    const QString file = path("kept.name.mrdbx");
    ASSERT_EQ(db.CreateDatabase(file, QString()), MRR_SUCCESS);
    db.CloseDataSet();
    db.CloseDataSet();
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    EXPECT_FALSE(db.FDQueryConfig().isActive());
    // The name survives the close, and the raw open below shows the lock went with the connection.
    EXPECT_EQ(db.GetCurrentDatabaseName(), QStringLiteral("kept.name"));
    EXPECT_TRUE(opensRaw(file, kDefaultKey));
}

// --- Re-keying ---

struct RekeyCase {
    const char* name;
    // Passwords before and after the re-key; an empty one stands for the default key.
    const char16_t* from;
    const char16_t* to;
    // Whether the re-key starts with the connection closed, so UpdateDatabasePassword must open
    // the file itself.
    bool closedFirst;
};

void PrintTo(const RekeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Rekey : public DatabaseFile, public ::testing::WithParamInterface<RekeyCase> {};

TEST_P(Rekey, AfterAWriteKeepsTheDataUnderTheNewPasswordOnly) {
    const auto c = GetParam();
    const QString from = QString::fromUtf16(c.from);
    const QString to = QString::fromUtf16(c.to);
    const QString file = path("rekey.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(file, from), MRR_SUCCESS);
    // Writing takes the exclusive lock that keeps any second connection out until the connection closes.
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('before', 'x');"));
    if (c.closedFirst)
        db.CloseDataSet();

    // After success the database is open under the new key, even when it was closed before: the
    // settings read and the insert below both work.
    ASSERT_EQ(db.UpdateDatabasePassword(from, to), MRR_SUCCESS);
    // The encrypted flag follows whether the new password is empty.
    EXPECT_EQ(db.DatabaseIsEncrypted(), !to.isEmpty());
    EXPECT_EQ(db.FDQueryConfig().integer(u"db_ver"), 21);
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('after', 'y');"));
    // CheckPassword compares against the current password, which is now only the new one.
    EXPECT_TRUE(db.CheckPassword(to));
    EXPECT_FALSE(db.CheckPassword(from));
    db.CloseDataSet();

    // The file refuses the old password and opens under the new one.
    EXPECT_EQ(db.OpenDatabase(file, from), MRR_INVALID_PWD);
    ASSERT_EQ(db.OpenDatabase(file, to), MRR_SUCCESS);
    // Rows written under both keys come back in insertion order.
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT group_concat(title) FROM records;")).toString(),
              QStringLiteral("before,after"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Passwords, Rekey, ::testing::Values(
    RekeyCase{"set_a_password", u"", u"new one", false},
    RekeyCase{"remove_the_password", u"old", u"", false},
    RekeyCase{"quotes_and_non_ascii", u"it's \"quoted\"; --", u"pässwörd 密码 😀", false},
    RekeyCase{"while_closed", u"a'b", u"c\"d", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DatabaseFile, RekeyWithAWrongOldPasswordChangesNothing) {
    const QString file = path("kept.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(file, QStringLiteral("right")), MRR_SUCCESS);
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title) VALUES ('x');"));

    // A wrong old password is refused before anything is re-keyed.
    EXPECT_EQ(db.UpdateDatabasePassword(QStringLiteral("wrong"), QStringLiteral("new")), MRR_INVALID_PWD);
    // An empty old password stands for the default password, which this file does not have.
    EXPECT_EQ(db.UpdateDatabasePassword(QString(), QStringLiteral("new")), MRR_INVALID_PWD);
    // The refused re-keys leave the connection open and the password as it was.
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_TRUE(db.DatabaseIsEncrypted());
    EXPECT_TRUE(db.CheckPassword(QStringLiteral("right")));
    db.CloseDataSet();
    // Closed, as while the window is locked: the file itself refuses the wrong key.
    EXPECT_EQ(db.UpdateDatabasePassword(QStringLiteral("wrong"), QStringLiteral("new")), MRR_INVALID_PWD);
    // The refused closed re-key must leave nothing open, and closing again is harmless.
    db.CloseDataSet();

    // The file still opens only under the old password.
    EXPECT_FALSE(opensRaw(file, "new"));
    EXPECT_TRUE(opensRaw(file, "right"));
}

// A disk that fills up while the file is re-keyed: the user hears that the file could not be written, not
// that the password is wrong, and the file stays open under its old password, whole.
class RekeyOnAFullDisk : public DatabaseFile, public ::testing::WithParamInterface<bool> {};

TEST_P(RekeyOnAFullDisk, SaysTheFileCouldNotBeWrittenAndKeepsTheOldPassword) {
    const bool closedFirst = GetParam();
    // Writes are refused while a FullDisk object lives, and refusedWrites counts the refusals.
    fixtures::installFullDiskVfs();
    const QString file = path("full.mrdbx");
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(file, QStringLiteral("old")), MRR_SUCCESS);
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('kept', 'x');"));
    if (closedFirst)
        db.CloseDataSet();

    QString msg;
    // The counter is shared by the whole run, so only its growth during this re-key is checked.
    const int refusedBefore = fixtures::FullDisk::refusedWrites();
    {
        // The full disk lasts only for this block, so the checks and the second re-key below write
        // normally.
        const fixtures::FullDisk full;
        // A write failure answers MRR_SHOW_ERROR with the file-not-written text, not
        // MRR_INVALID_PWD.
        EXPECT_EQ(db.UpdateDatabasePassword(QStringLiteral("old"), QStringLiteral("new"), msg), MRR_SHOW_ERROR);
    }
    // Writes were really refused during the re-key, so the failure came from the full disk.
    EXPECT_GT(fixtures::FullDisk::refusedWrites(), refusedBefore);
    EXPECT_EQ(msg.toStdString(), TdmDb::kFileNotWrittenText);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal"))) << "the failed re-key left its journal";
    ASSERT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_TRUE(db.CheckPassword(QStringLiteral("old")));
    EXPECT_TRUE(db.DatabaseIsEncrypted());
    // The open database still lists its one record.
    EXPECT_EQ(db.FDQueryHeaders().recordCount(), 1);
    db.CloseDataSet();
    // On disk the file still opens under the old password only.
    EXPECT_FALSE(opensRaw(file, "new"));
    EXPECT_TRUE(opensRaw(file, "old"));

    // With room again the same re-key succeeds.
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("old")), MRR_SUCCESS);
    // With writes allowed again the same re-key succeeds and the record is still listed.
    EXPECT_EQ(db.UpdateDatabasePassword(QStringLiteral("old"), QStringLiteral("new"), msg), MRR_SUCCESS);
    EXPECT_EQ(db.FDQueryHeaders().recordCount(), 1);
}

// false re-keys with the connection open, true with it closed first.
INSTANTIATE_TEST_SUITE_P(Rekey, RekeyOnAFullDisk, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "while_closed" : "while_open"); });

// An import that a full disk refuses leaves the file as it was and, once the database is closed, no journal
// beside it; the next import has a journal of its own.
TEST_F(DatabaseFile, ImportOnAFullDiskLeavesNoJournal) {
    fixtures::installFullDiskVfs();
    const QString file = path("full.mrdbx");
    const QString journal = file + QStringLiteral("-journal");
    const QString csv = path("in.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A text of many pages, for which the file must grow.
        f.write("mirrel,version:21, 1 items\r\n"
                "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n"
                "\"1700000001\",\"one\",\"\",\"0\",\"\",\"\",\"\",\"\",\"" +
                QByteArray("one text ").repeated(8000) + "\",\"\"\r\n");
    }
    TdmDb db;
    ASSERT_EQ(db.CreateDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    db.FDConnectionData().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('kept', 'x');"));
    // Opened afresh, the connection has no journal yet: the import's first write makes it.
    db.CloseDataSet();
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    {
        const fixtures::FullDisk full;
        // ImportCsv answers the number of records imported, here 0 because the growth is refused.
        EXPECT_EQ(db.ImportCsv(csv), 0);
    }
    // The failure's cause tells the user that nothing was imported.
    EXPECT_TRUE(db.LastImportFailure().cause.contains(QStringLiteral("nothing was imported")));
    db.CloseDataSet();
    EXPECT_FALSE(QFile::exists(journal)) << "the failed import left its journal";

    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    // With room again the same file imports its one record.
    EXPECT_EQ(db.ImportCsv(csv), 1);
    db.CloseDataSet();
    EXPECT_FALSE(QFile::exists(journal));
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("pw")), MRR_SUCCESS);
    // The record from before the failed import and the imported one are both there, in that order.
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT group_concat(title) FROM records;")).toString(),
              QStringLiteral("kept,one"));
}

// --- The file from outside ---

// A database the user may not write (here its folder, mounted read-only: root is bound by that as anyone) opens
// for reading: its records open without their visit time, leaving one unchanged writes nothing, and every
// change is refused with one message that says why, keeping the edit.
TEST_F(DatabaseFile, AReadOnlyDatabaseIsReadAndEveryChangeSaysItIsReadOnly) {
    const QString folder = path("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/notes.mrdbx");
    // The record's id, read back after the save so the read-only open can find the same row.
    qint64 id = 0;
    {
        TdmDb maker;
        ASSERT_EQ(maker.CreateDatabase(file, QString()), MRR_SUCCESS);
        // The record is added through the edit buffer and saved as the user would, so it holds the
        // fields a save writes.
        maker.AddRecord();
        maker.ClientDataSetRecord().setValue(u"doc", QStringLiteral("as it was"));
        maker.SaveRecord(false);
        id = maker.ClientDataSetRecord().integer(u"id");
        // visited_at is set straight in the table, so finding 5 below shows the read-only open
        // left it alone.
        maker.FDConnectionData().execute(QStringLiteral("UPDATE records SET visited_at=5;"));
    }
    // The mount namespace is this thread's alone, where the test runs the store; it goes with the mount.
    const QByteArray name = QFile::encodeName(folder);
    // A new mount namespace, with "/" made recursively private, keeps the bind mount and its
    // read-only remount from reaching the rest of the system; binding the folder onto itself gives
    // a mount that can be remounted read-only alone. If any step fails, the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "needs to mount a folder read-only in a mount namespace (root or CAP_SYS_ADMIN)";
    // A scope guard: the deleter detaches the mount whenever the test leaves, and name, declared
    // first, outlives the pointer into it.
    const std::unique_ptr<const char, void (*)(const char*)> unmount(name.constData(),
                                                                     [](const char* n) { ::umount2(n, MNT_DETACH); });
    // Remounting only the bind read-only makes every write into the folder fail, whatever the
    // user.
    ASSERT_EQ(::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    TdmDb db;
    ASSERT_EQ(db.OpenDatabase(file, QString()), MRR_SUCCESS);
    // The store notices it cannot write and opens for reading.
    EXPECT_TRUE(db.DatabaseReadOnly());
    EXPECT_FALSE(db.FileUnguarded()) << "a database nobody can change needs no guard";
    // Opening and leaving an unchanged record must not write its visit time, which the 5 read back
    // below shows.
    ASSERT_EQ(db.GetRecordById(id, QString()), MRR_SUCCESS);
    EXPECT_EQ(db.ClientDataSetRecord().text(u"doc"), QStringLiteral("as it was"));
    EXPECT_NO_THROW(db.SaveRecord(true));
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT visited_at FROM records")).toLongLong(), 5);

    // Every refused change must carry exactly this text.
    const std::string readOnly = mirrel::SqlError::kReadOnlyText;
    // Runs a change that must throw; finishing without a throw is a failure, and any
    // std::exception must carry the read-only text.
    const auto refused = [&](const char* what, const std::function<void()>& change) {
        try {
            change();
            ADD_FAILURE() << what << " was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), readOnly) << what;
        }
    };
    db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("typed"));
    refused("a save", [&] { db.SaveRecord(false); });
    // The edit typed before the refused save stays in the buffer.
    EXPECT_TRUE(db.RecordBufferChanged()) << "the refused save lost the edit";
    refused("a deletion", [&] { db.DeleteRecords({id}); });
    refused("a favourite", [&] { db.SetRecordsFavorited({id}, true); });
    refused("a settings row write", [&] { db.ShowSyncFlag(false); });
    // The view is the user's to choose in any database: it shows without being stored.
    EXPECT_NO_THROW(db.SaveViewIndex(2));
    QString msg;
    // The re-key of a read-only file answers MRR_SHOW_ERROR with the read-only text; the empty old
    // password is the default key this file was made with.
    EXPECT_EQ(db.UpdateDatabasePassword(QString(), QStringLiteral("new"), msg), MRR_SHOW_ERROR);
    EXPECT_EQ(msg.toStdString(), readOnly);
    // A record opened for the view with its text left in the file holds back no visit time either.
    ASSERT_EQ(db.GetRecordForView(id, QString(), 3), MRR_SUCCESS);
    // The record's text is left in the file, so the save below has no text to write and must not
    // hold a visit time back.
    ASSERT_TRUE(db.IsRecordDocPending());
    EXPECT_NO_THROW(db.SaveRecord(false));
    EXPECT_FALSE(db.HasPendingVisit());
    db.CloseDataSet();
    // Only the database is in the folder after the close: no journal or guard file was made.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("notes.mrdbx")});
}

TEST_F(DatabaseFile, CheckDbPasswordTellsOnlyAnEncryptedFileThatOpens) {
    const QString note = path("note.mrdbx");
    const QString plain = path("plain.db");
    fixtures::createNoteDatabase(note, QStringLiteral("pw"));
    fixtures::runScript(plain, QByteArray(), QStringLiteral("CREATE TABLE x (a);"));
    TdmDb db;
    EXPECT_TRUE(db.CheckDbPassword(note, QStringLiteral("pw")));
    EXPECT_FALSE(db.CheckDbPassword(note, QStringLiteral("pW")));
    // A plain SQLite file answers false, even with the empty password that means the default key.
    EXPECT_FALSE(db.CheckDbPassword(plain, QString()));
    EXPECT_FALSE(db.CheckDbPassword(path("missing.mrdbx"), QString()));
    // Checking a missing file does not create it.
    EXPECT_FALSE(QFile::exists(path("missing.mrdbx")));
}

TEST_F(DatabaseFile, SqlcipherToolOpensTheFileWithTheSameKeyOnly) {
    if (!fixtures::sqlcipherCliAvailable())
        GTEST_SKIP() << "the sqlcipher command-line tool is not installed";
    const QString file = path("tool.mrdbx");
    fixtures::createNoteDatabase(file, QStringLiteral("Tool pass 1"));

    const auto keyed = fixtures::runSqlcipherCli(file, "PRAGMA key = 'Tool pass 1';\nSELECT db_ver FROM configs;\n");
    EXPECT_EQ(keyed.out.trimmed(), QStringLiteral("21")) << keyed.err.toStdString();

    // With no key the tool cannot read the file and reports "not a database".
    const auto unkeyed = fixtures::runSqlcipherCli(file, "SELECT db_ver FROM configs;\n");
    EXPECT_FALSE(unkeyed.out.contains(QStringLiteral("21")));
    EXPECT_TRUE(unkeyed.err.contains(QStringLiteral("not a database"))) << unkeyed.err.toStdString();

    // A different passphrase fails the same way.
    const auto wrong = fixtures::runSqlcipherCli(file, "PRAGMA key = 'Tool pass 2';\nSELECT db_ver FROM configs;\n");
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("not a database"))) << wrong.err.toStdString();
}

// A file made by this build, kept in the source tree: every later build must still open it.
TEST_F(DatabaseFile, FileMadeEarlierStillOpens) {
    const QString file = path("format.mrdbx");
    // The fixture file is copied into the temporary folder, so opening it never touches the source
    // tree.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRREL_STORE_TEST_DATA "/format-v21.mrdbx"), file));
    // The copy is made owner-readable and writable, whatever permissions it took from the source
    // tree, so it can be opened for writing.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    TdmDb db;
    ASSERT_EQ(db.OpenDatabase(file, QStringLiteral("format fixture")), MRR_SUCCESS);
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT title FROM records WHERE id = 1;")).toString(),
              QStringLiteral("Grüße 😀 𝄞"));
    EXPECT_EQ(db.FDQueryConfig().text(u"nickname"), QStringLiteral("fixture"));
}

} // namespace
