// What is typed survives an exit whose save fails, a second copy of the program, and a restored version. The
// database file is held as another program holds it (a reader's open transaction, whose shared lock keeps
// every writer out): the tray's "Exit" then keeps the window with the text and asks, and an exit that nobody
// answers keeps the text aside, encrypted, for the next opening to offer. A second copy meets the database's
// guard and opens nothing; a lock lets go of the guard. Restoring a saved version over typed text asks first. A
// settings file that cannot be written, or is no file at all, never stops the start nor costs a record, and a
// full disk at the exit leaves it as it was.
#include "RecordPageFixture.h"
#include "StoreBuildSettings.h"
#include "sql/SqlDatabase.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kHeld = QStringLiteral("该数据库已被打开！");
const QString kTyped = QStringLiteral("# Oyster linen\ntyped before the exit");
const QString kStored = QStringLiteral("# Stored\nas the database keeps it");

// A reader of a database with an open transaction, as a backup tool or another program keeps one.
class HeldReader {
  public:
    explicit HeldReader(const QString& path) {
        db_.open(path, mirrel::SqlDatabase::OpenMode::ReadWrite,
                 QByteArray(mirrel::buildsettings::kDefaultDatabasePassword));
        db_.begin();
        db_.scalar(QStringLiteral("SELECT count(*) FROM records"));
    }
    void release() {
        if (!db_.isOpen())
            return;
        db_.rollback();
        db_.close();
    }

  private:
    mirrel::SqlDatabase db_;
};

// Clicks the named button of the open box, or closes whatever box is open without it.
void answer(const char* button) {
    QWidget* box = QApplication::activeModalWidget();
    if (!box)
        return;
    if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button)))
        b->click();
    else
        box->close();
}

class ExitSave : public RecordPageFixture {
  protected:
    // A new record typed into the default database, which the window has only read so far: a connection that
    // has written keeps every other reader out, a held file is one the window has not written since it opened.
    void typeNewRecord() {
        ASSERT_NO_FATAL_FAILURE(startOnRecords());
        page().toolAddClick();
        typeIntoEditor(kTyped);
    }

    static QString unsavedPath() { return TdmDb::UnsavedRecordsPath(GetDefaultDatabasePath()); }

    QVariant storedDoc() { return query(QStringLiteral("SELECT doc FROM records")); }

    std::optional<HeldReader> reader_;
};

struct UserExitCase {
    const char* name;
    const char* button;
    bool releaseFirst;
    bool exits;
    bool saved;
};

void PrintTo(const UserExitCase& c, std::ostream* out) {
    *out << c.name;
}

class UserExit : public ExitSave, public ::testing::WithParamInterface<UserExitCase> {};

} // namespace

TEST_P(UserExit, KeepsTheWindowWithTheTextWhileItAsksAndEndsAsAnswered) {
    const UserExitCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(typeNewRecord());
    reader_.emplace(GetDefaultDatabasePath());

    bool asked = false;
    bool shownWithText = false;
    whenDialogOpens([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        asked = box && box->objectName() == QLatin1String("ExitSaveFailed") && box->text().contains(kHeld);
        shownWithText = form->isVisible() && page().MemoDoc->toPlainText() == kTyped;
        if (c.releaseFirst)
            reader_->release();
        answer(c.button);
    });
    form->MenuItemExit->trigger();

    EXPECT_TRUE(asked);
    EXPECT_TRUE(shownWithText);
    EXPECT_EQ(form->isClosing(), c.exits);
    reader_->release();
    if (c.exits) {
        // What the program's end runs next has nothing left to save and nothing to keep aside.
        form->FormSaveState();
        EXPECT_EQ(form->exitStatus(), 0);
    } else {
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(page().MemoDoc->toPlainText(), kTyped);
    }
    EXPECT_EQ(storedDoc().toString(), c.saved ? kTyped : QString());
    EXPECT_FALSE(QFileInfo::exists(unsavedPath()));
}

INSTANTIATE_TEST_SUITE_P(Answers, UserExit,
                         ::testing::Values(UserExitCase{"RetryOnceReleased", "ButtonExitRetry", true, true, true},
                                           UserExitCase{"Discard", "ButtonExitDiscard", false, true, false},
                                           UserExitCase{"Cancel", "ButtonExitStay", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitSave, AnExitNobodyAnswersKeepsTheTextAsideEncryptedAndEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(typeNewRecord());
    reader_.emplace(GetDefaultDatabasePath());
    form->setExitSaveWait(300);
    // A termination signal closes the window; the program's end then runs the save-state steps.
    form->close();
    form->FormSaveState();
    reader_->release();

    EXPECT_EQ(form->exitStatus(), 0);
    EXPECT_FALSE(anyDialogVisible());
    EXPECT_FALSE(storedDoc().isValid());
    struct stat kept {};
    ASSERT_EQ(::stat(QFile::encodeName(unsavedPath()).constData(), &kept), 0);
    EXPECT_TRUE(S_ISREG(kept.st_mode));
    EXPECT_EQ(kept.st_mode & 0777, 0600u);
    QFile file(unsavedPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Oyster")) << "the kept text is in the clear";
}

struct OfferCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool restored;
};

void PrintTo(const OfferCase& c, std::ostream* out) {
    *out << c.name;
}

class UnsavedOffer : public ExitSave, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(UnsavedOffer, TheNextOpeningOffersTheKeptTextAsANewRecord) {
    const OfferCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(typeNewRecord());
    reader_.emplace(GetDefaultDatabasePath());
    form->setExitSaveWait(0);
    form->close();
    form->FormSaveState();
    reader_->release();
    form->FormDestroy();
    form.reset();

    QString offered;
    whenDialogOpens([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        offered = box->objectName();
        box->button(c.answer)->click();
    });
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 5000));
    EXPECT_EQ(offered, QStringLiteral("UnsavedRecordsOffer"));
    if (c.restored) {
        EXPECT_EQ(storedDoc().toString(), kTyped);
        EXPECT_EQ(db.FDQueryHeaders().recordCount(), 1);
        EXPECT_FALSE(QFileInfo::exists(unsavedPath()));
    } else {
        EXPECT_FALSE(storedDoc().isValid());
        EXPECT_TRUE(QFileInfo::exists(unsavedPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedOffer,
                         ::testing::Values(OfferCase{"Yes", QMessageBox::Yes, true},
                                           OfferCase{"No", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitSave, AnExitWithASettingsFileThatCannotBeWrittenStillSavesTheRecord) {
    ASSERT_NO_FATAL_FAILURE(typeNewRecord());
    // A settings file linked into a folder that is gone (a drive no longer mounted): no write reaches it.
    QFile::remove(GetSettingsFilePath());
    ASSERT_TRUE(QFile::link(QFileInfo(GetSettingsFilePath()).dir().filePath(QStringLiteral("gone/mirreld.ini")),
                            GetSettingsFilePath()));
    form->close();
    EXPECT_NO_THROW(form->FormSaveState());
    EXPECT_EQ(form->exitStatus(), 1);
    EXPECT_FALSE(anyDialogVisible());
    EXPECT_EQ(storedDoc().toString(), kTyped);
}

// --- A second copy of the program ---

TEST_F(ExitSave, ASecondCopyMeetsTheGuardAndOpensNothingUntilTheFirstLocks) {
    writeSettings(laterRun());
    ASSERT_EQ(TdmDb().CreateDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    {
        // The other copy has the database open, and only open: no transaction of its own.
        TdmDb other;
        ASSERT_EQ(other.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
        start();
        EXPECT_FALSE(db.FDConnectionData().isOpen());
        EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
        EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), kHeld);
    }
    // Once the other copy has ended, the page's Ok opens the file, and a copy started now is the one refused.
    form->pageInputPwd()->Button1->click();
    ASSERT_TRUE(db.FDConnectionData().isOpen());
    TdmDb third;
    EXPECT_EQ(third.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_DB_LOCKED);
    EXPECT_TRUE(third.LastOpenFoundFileHeld());
    EXPECT_FALSE(third.FDConnectionData().isOpen());

    // A lock lets go of the database.
    desktop.input.release(GlobalKey::F2);
    ASSERT_TRUE(form->isLocked());
    EXPECT_EQ(third.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
}

TEST_F(ExitSave, AGuardLeftByAProgramThatNoLongerRunsIsTakenOver) {
    writeSettings(laterRun());
    ASSERT_EQ(TdmDb().CreateDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    // A program killed outright leaves its guard behind.
    const QString guard = TdmDb::FileGuardPath(GetDefaultDatabasePath());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile left(guard);
        _exit(left.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(guard));

    start();
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_FALSE(db.FileUnguarded());
}

// --- A saved version restored over typed text ---

struct RestoreCase {
    const char* name;
    const char* button;
    QString stored; // the record afterwards
    bool typedKept; // the typed text among its versions
    bool panelStays;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

class RestoreOverTyped : public ExitSave, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreOverTyped, AsksFirstAndEachAnswerKeepsWhatItSays) {
    const RestoreCase c = GetParam();
    qint64 id = 0;
    ASSERT_NO_FATAL_FAILURE(startOnRecords());
    // A record with one saved version: its first text.
    page().toolAddClick();
    typeIntoEditor(kStored);
    page().toolDoneClick();
    id = db.ClientDataSetRecord().integer(u"id");
    ASSERT_GT(id, 0);
    page().toolEditClick();
    typeIntoEditor(QStringLiteral(" Walrus meadow"));

    page().ActionRecordHistoryExecute();
    ASSERT_TRUE(page().PanelHistory->isVisibleTo(&page()));
    ASSERT_EQ(page().ListBoxRecordHistory->count(), 1);
    QString asked;
    whenDialogOpens([&] {
        asked = QApplication::activeModalWidget()->objectName();
        answer(c.button);
    });
    page().ListBoxRecordHistoryItemClick(0);

    EXPECT_EQ(asked, QStringLiteral("RestoreOverChanges"));
    EXPECT_EQ(stored(id, "doc").toString(), c.stored);
    const qint64 typedVersions =
        query(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=:id AND doc LIKE '%Walrus%'"),
              {{QStringLiteral(":id"), id}})
            .toLongLong();
    EXPECT_EQ(typedVersions > 0, c.typedKept);
    EXPECT_EQ(page().PanelHistory->isVisibleTo(&page()), c.panelStays);
    // Whatever the answer, the page shows what the record holds or what is still being typed.
    EXPECT_EQ(page().MemoDoc->toPlainText(), c.panelStays ? kStored + QStringLiteral(" Walrus meadow") : c.stored);
    // Nothing typed is written over the restored version later.
    if (c.panelStays)
        page().toolBackClick();
    page().toolBackClick();
    EXPECT_EQ(stored(id, "doc").toString(), c.panelStays ? kStored + QStringLiteral(" Walrus meadow") : c.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoreOverTyped,
                         ::testing::Values(RestoreCase{"Save", "ButtonRestoreSave", kStored, true, false},
                                           RestoreCase{"Discard", "ButtonRestoreDiscard", kStored, false, false},
                                           RestoreCase{"Cancel", "ButtonRestoreCancel", kStored, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The settings file ---

TEST_F(ExitSave, AFullDiskAtTheExitLeavesTheSettingsFileAsItWasAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(startOnRecords(QByteArrayLiteral("[Service]\nBaseUrl=https://notes.example\n")));
    QFile settings(GetSettingsFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();

    // No file may grow past 16 bytes, as on a full disk; the signal of a refused write is ignored, as a full
    // disk sends none.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full{16, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    form->close();
    form->FormSaveState();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(form->exitStatus(), 1);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), before);
}

enum class NoFile { Fifo, DevZero };

class SettingsNoFile : public ExitSave, public ::testing::WithParamInterface<NoFile> {};

TEST_P(SettingsNoFile, StartsWithDefaultsSaysSoAndLeavesItAlone) {
    const QByteArray settings = QFile::encodeName(GetSettingsFilePath());
    QFile::remove(GetSettingsFilePath());
    if (GetParam() == NoFile::Fifo)
        ASSERT_EQ(::mkfifo(settings.constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), GetSettingsFilePath()));
    struct stat before {};
    ASSERT_EQ(::lstat(settings.constData(), &before), 0);

    start();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_TRUE(form->layoutMessage()->LabelMessage->text().contains(GetSettingsFilePath()));
    form->close();
    form->FormSaveState();
    EXPECT_EQ(form->exitStatus(), 0) << "a file that was never read is no write that failed";

    struct stat after {};
    ASSERT_EQ(::lstat(settings.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsNoFile, ::testing::Values(NoFile::Fifo, NoFile::DevZero),
                         [](const auto& info) { return std::string(info.param == NoFile::Fifo ? "Fifo" : "DevZero"); });
