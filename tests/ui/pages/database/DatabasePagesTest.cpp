// The database pages in the window: the opening sequence at start-up, the recent list, creating a database
// with or without a password, changing and removing its password, a record's password, CSV export and import
// behind the busy overlay, the database options page's lines and the options page's rows.
#include "WindowFixture.h"

#include "app/EventGuard.h"
#include "widgets/MrListBoxItem.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <sys/stat.h>

namespace {

// Every file the tests make or name is placed through GetDataFilePath, so it lands in the same
// data folder that GetDataFolder() reports and that the export test expects as the proposed
// folder.
QString dataFile(const QString& name) {
    return GetDataFilePath(name);
}

// Makes a database file without a user password (or with password), holding the given record texts.
void makeDatabase(const QString& path, const QString& password = QString(), const QStringList& texts = {}) {
    // The folder is asked for before the store writes the file; the returned path is not used
    // here, only the call.
    GetDataFolder();
    TdmDb maker;
    // A fatal assertion in a helper returns from this helper only, so the calling test goes on; no
    // records are added after a failed create.
    ASSERT_EQ(maker.CreateDatabase(path, password), MRR_SUCCESS);
    // One record per text, so records(path) on the finished file counts exactly texts.size(), for
    // example 1 for the single "# kept" text used by the password change test.
    for (const QString& text : texts) {
        maker.AddRecord();
        maker.ClientDataSetRecord().setValue(u"doc", text);
        maker.SaveRecord(false);
    }
}

// Returns the dialog the test should act on: the active modal widget when it is a dialog,
// otherwise the first visible top-level dialog, otherwise nullptr. Callers must cope with nullptr;
// qobject_cast on it gives nullptr again, so their ASSERTs fail rather than crash.
QDialog* openDialog() {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        return modal;
    // Reached when no dialog is the active modal widget; a visible top-level dialog still counts.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return static_cast<QDialog*>(w);
    }
    return nullptr;
}

// Receives the addresses the window hands to the desktop.
class AddressCatcher : public QObject {
    Q_OBJECT

  public:
    // Addresses in the order the desktop handed them over; the web rows test compares the whole
    // list, so order matters.
    QList<QUrl> opened;

  public slots:
    // Named by the string "open" in QDesktopServices::setUrlHandler, which calls a slot taking one
    // QUrl; renaming it breaks that lookup without a compile error.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// Shared fixture for the window tests below; the helpers read the window through form and the open
// store through db.
class DatabasePages : public WindowFixture {
  protected:
    // Starts a later run whose recent list holds paths (the default database when there is none).
    void startOn(const QStringList& paths = {}) {
        // The recent list as settings text, for example {a, b} becomes "[Recent]\ndb0=a\ndb1=b\n";
        // with no paths only the section header is written, and the window falls back to the
        // default database.
        QByteArray recent = "[Recent]\n";
        for (int i = 0; i < paths.size(); ++i)
            recent += "db" + QByteArray::number(i) + "=" + paths[i].toUtf8() + "\n";
        // Settings must be written before start(), since the window reads its recent list while
        // starting.
        writeSettings(laterRun(recent));
        start();
    }

    // The page the tests compare against pageHome(), pageInputPwd() and the other pages.
    QWidget* page() const { return form->TabMain->currentWidget(); }

    QString toast() const {
        // Empty while the message layout is hidden, so a label text left from an earlier message
        // never counts as a new one; tests expect QString() for "nothing was said".
        return form->layoutMessage()->isVisible() ? form->layoutMessage()->LabelMessage->text() : QString();
    }

    // Paths in the drawer's order; the tests expect the current database first.
    QStringList recent() const { return form->multiViewMain()->recentPaths(); }

    // The rows of the recent list shown highlighted.
    QList<int> highlighted() const {
        QList<int> rows;
        // All selected indexes are collected, so an expectation of {0} also proves that no other
        // entry stays highlighted.
        for (const QModelIndex& index : form->multiViewMain()->ListViewRecent->selectionModel()->selectedIndexes())
            rows.append(index.row());
        return rows;
    }

    // When the next dialog opens, runs act on it. The dialog is closed afterwards whatever act did, so that a
    // failed expectation never leaves the test waiting on it.
    static void whenModalOpens(std::function<void(QDialog*)> act) {
        // act gets the dialog found by openDialog(), which may be nullptr.
        whenDialogOpens([act] {
            QDialog* dialog = openDialog();
            act(dialog);
            // A failed ASSERT inside act returns from act early and leaves the dialog up;
            // rejecting it here lets the code that opened it go on, while ADD_FAILURE still marks
            // the test as failed.
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " stayed open";
                dialog->reject();
            }
        });
    }

    // When the file dialog name opens, chooses file in it and accepts it (an empty file: accepts as it is).
    static void chooseInDialog(const char* name, const QString& file) {
        // name and file are captured by value, since the handler runs later, once the dialog
        // opens.
        whenModalOpens([name, file](QDialog* opened) {
            auto* dialog = qobject_cast<QFileDialog*>(opened);
            // The object name tells the dialogs apart, for example "SaveDialog1" for create and
            // "OpenDialogOpen" for open; on a mismatch the lambda returns and whenModalOpens
            // closes the dialog.
            ASSERT_TRUE(dialog && dialog->objectName() == QLatin1String(name)) << name;
            // Typed into the name box as a user would: selectFile() leaves a box that has the focus alone.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            // With an empty file the dialog is accepted with whatever it already proposes.
            if (!file.isEmpty())
                name->setText(file);
            static_cast<QDialog*>(dialog)->accept();
        });
    }

    // Creates a database through the drawer's create button and the file dialog.
    void createThroughDrawer(const QString& name) {
        // The drawer is shown first because the create button lives in it; the handler is queued
        // before the click, since the click opens the dialog and the tests read the results as
        // soon as click() returns.
        form->ShowDrawer();
        chooseInDialog("SaveDialog1", name);
        form->multiViewMain()->ButtonCreateDb->click();
    }

    // Opens the file on a separate store: -1 when it will not open with that password, else the
    // number of records; for example a file made with "pw" gives 0 with "pw" and -1 with the empty
    // password.
    static qint64 records(const QString& path, const QString& password = QString()) {
        TdmDb other;
        if (other.OpenDatabase(path, password) != MRR_SUCCESS)
            return -1;
        // Counts rows of the records table directly, whatever the window shows.
        return other.FDConnectionData().scalar(QStringLiteral("SELECT count(*) FROM records")).toLongLong();
    }

    // Releases the database the window holds, so that another connection can read it.
    void releaseDatabase() { db.CloseDataSet(); }
};

// --- The opening sequence ---

enum class FileKind { NoUserPassword, UserPassword, NoRecordsTable, OldVersion };

// One start-up case: the kind of file made, the result the store itself must answer for it,
// whether the window ends on the home page, the tip to expect, and the toast, where "" means
// nothing is said.
struct OpeningCase {
    FileKind kind;
    MrActionResult result;
    bool endsOnRecordList;
    const char* tip; // "path" for the file's path
    const char* toast;
};

// Each OpeningCase runs as its own test on a fresh fixture.
class OpeningSequence : public DatabasePages, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningSequence, TheStoresAnswerDecidesThePageAndThePasswordKind) {
    // The case is copied once, so its fields stay put for the whole test.
    const OpeningCase c = GetParam();
    const QString path = dataFile(QStringLiteral("work.mrdbx"));
    makeDatabase(path, c.kind == FileKind::UserPassword ? QStringLiteral("pw") : QString());
    // The two damaged kinds: one loses its records table, the other gets db_ver set to 20 in
    // configs.
    if (c.kind == FileKind::NoRecordsTable || c.kind == FileKind::OldVersion) {
        TdmDb maker;
        ASSERT_EQ(maker.OpenDatabase(path, QString()), MRR_SUCCESS);
        maker.FDConnectionData().execute(c.kind == FileKind::NoRecordsTable
                                             ? QStringLiteral("DROP TABLE records")
                                             : QStringLiteral("UPDATE configs SET db_ver = 20"));
    }
    {
        // The probe confirms what the store answers for this file before the window tries it, so
        // the test checks the window's reaction to a known answer; its block ends it before the
        // window starts.
        TdmDb probe;
        ASSERT_EQ(probe.OpenDatabase(path, QString()), c.result);
    }

    // The file is the only recent entry, so it is the one the window opens at start.
    startOn({path});

    // Only MRR_SUCCESS reaches the home page; the invalid password, locked and old version answers
    // all end on the password page.
    EXPECT_EQ(page(), c.endsOnRecordList ? static_cast<QWidget*>(form->pageHome())
                                         : static_cast<QWidget*>(form->pageInputPwd()));
    // The kind is the database's whenever the password page asks; otherwise it keeps its start value.
    EXPECT_EQ(form->PasswordType(), mrpDatabase);
    if (!c.endsOnRecordList) {
        // The marker "path" stands for the file's own path; the old version case expects an empty
        // tip.
        EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(),
                  QString::fromUtf8(c.tip) == QLatin1String("path") ? path : QString::fromUtf8(c.tip));
    }
    EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
    // The connection is left open only when the store answered success.
    EXPECT_EQ(db.FDConnectionData().isOpen(), c.endsOnRecordList);
    // Whatever the answer, the file tried is the current database.
    EXPECT_EQ(recent(), QStringList{path});
    // The title ends with the file's base name without its extension.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("米瑞尔 - work"));
}

// Four answers: success, wrong password, a locked database for the missing table, and too low a
// version with its toast.
INSTANTIATE_TEST_SUITE_P(Results, OpeningSequence,
                         ::testing::Values(OpeningCase{FileKind::NoUserPassword, MRR_SUCCESS, true, "", ""},
                                           OpeningCase{FileKind::UserPassword, MRR_INVALID_PWD, false, "path", ""},
                                           OpeningCase{FileKind::NoRecordsTable, MRR_DB_LOCKED, false, "path", ""},
                                           OpeningCase{
                                               FileKind::OldVersion, MRR_INVALID_DB_VERSION, false, "",
                                               "数据库版本太低，请用之前版本的 Mirrel 导出数据，再导入到软件中！"}));

// The missing file is tried first, fails, and the default database opens in its place.
TEST_F(DatabasePages, AMissingFirstEntryOpensTheDefaultDatabaseAndKeepsTheEntrySecond) {
    const QString gone = dataFile(QStringLiteral("gone.mrdbx"));
    // The data folder is asked for before start, as makeDatabase does, although no file is made
    // here.
    GetDataFolder();
    startOn({gone});
    EXPECT_EQ(page(), form->pageHome());
    // The default database goes in front, and the missing entry is kept after it instead of being
    // dropped.
    EXPECT_EQ(recent(), (QStringList{GetDefaultDatabasePath(), gone}));
    // The opened database row on the options page shows the default database's full path.
    EXPECT_EQ(form->pageOpenedDb()->ListBoxItemDbPath->Text->text(), GetDefaultDatabasePath());
}

// --- The recent list ---

// Paths that name no database of ours, however they came to be chosen: each is refused with its reason before
// anything is opened, and the open database stays open and first.
struct NoDatabaseCase {
    const char* name;
    // Builds the non-database at the given path; any fatal assertion there returns from the lambda
    // only.
    std::function<void(const QString& path)> make;
    const char* toast;
};

// gtest prints a failing parameter through this function instead of as raw bytes, so a failure
// names the case.
void PrintTo(const NoDatabaseCase& c, std::ostream* os) {
    *os << c.name;
}

// The bytes go to a new or truncated file, closed when f leaves scope; a failed open ends this
// helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each NoDatabaseCase runs as its own test on a fresh fixture.
class NoDatabase : public DatabasePages, public ::testing::WithParamInterface<NoDatabaseCase> {};

TEST_P(NoDatabase, IsRefusedAndTheOpenDatabaseStays) {
    // A real default database is made first, so the window starts on the home page with it open.
    makeDatabase(GetDefaultDatabasePath());
    startOn();
    // For the last case the name holds a newline, so the path itself contains one.
    const QString path = dataFile(QString::fromLatin1(GetParam().name) + QStringLiteral(".mrdbx"));
    GetParam().make(path);
    // The session number is kept so that an unchanged value later proves the open database was
    // neither closed nor reopened.
    const quint64 session = db.DatabaseSession();
    // OpenDatabaseFile is handed the path directly, with its second argument set to true.
    form->OpenDatabaseFile(path, true);
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(db.DatabaseSession(), session) << "the open database was left";
    // A refused path never joins the recent list.
    EXPECT_EQ(recent(), QStringList{GetDefaultDatabasePath()});
    // For the line-break case the message has no %1, and QString::arg returns it unchanged.
    EXPECT_EQ(toast(), QString::fromUtf8(GetParam().toast).arg(path));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, NoDatabase, ::testing::Values(
    NoDatabaseCase{"fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                   "“%1”不是数据库文件。"},
    NoDatabaseCase{"zero", [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); },
                   "“%1”不是数据库文件。"},
    NoDatabaseCase{"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "“%1”不是数据库文件。"},
    // 10 GB of nothing: pages of zeros where a database keeps its salt.
    NoDatabaseCase{"sparse", [](const QString& p) {
                       // Built as a sparse file: the file is grown without writing any data.
                       QFile f(p);
                       ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                       // 10 << 30 is 10,737,418,240 bytes; resize fills the growth with zeros.
                       ASSERT_TRUE(f.resize(qint64(10) << 30));
                   }, "“%1”不是数据库文件。"},
    NoDatabaseCase{"short-text", [](const QString& p) { writeFile(p, "a note\n"); }, "“%1”不是数据库文件。"},
    // Text of whole pages, as a database's size is.
    NoDatabaseCase{"page-of-text", [](const QString& p) { writeFile(p, QByteArray("记事 notes\n").repeated(64).leftJustified(2048, ' ')); },
                   "“%1”不是数据库文件。"},
    NoDatabaseCase{"unencrypted", [](const QString& p) { writeFile(p, QByteArray("SQLite format 3", 16) + QByteArray(1008, '\x01')); },
                   "“%1”不是数据库文件。"},
    NoDatabaseCase{"line\nbreak", [](const QString& p) { makeDatabase(p); }, "数据库路径不能包含换行符。"}),
    [](const auto& info) { return std::to_string(info.index); });
// clang-format on

TEST_F(DatabasePages, AFirstEntryThatIsNoDatabaseStartsTheDefaultDatabaseAndSaysWhy) {
    // The path is a named pipe, not a file.
    const QString fifo = dataFile(QStringLiteral("fifo.mrdbx"));
    GetDataFolder();
    // mkfifo returns 0 on success; mode 0600 lets only the owner read and write.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The pipe is the only recent entry, so it is tried first at start.
    startOn({fifo});
    EXPECT_EQ(page(), form->pageHome());
    // The default database is opened in place of the refused one.
    EXPECT_EQ(db.connectionPath(), GetDefaultDatabasePath());
    EXPECT_EQ(toast(), QStringLiteral("“%1”不是数据库文件。").arg(fifo));
}

// The list starts with only the default database, since no paths are given.
TEST_F(DatabasePages, AddingADatabasePutsItsAbsolutePathFirstOnceAndSavesTheList) {
    startOn();
    const QString a = dataFile(QStringLiteral("a.mrdbx"));
    const QString b = dataFile(QStringLiteral("b.mrdbx"));
    // As the openings of the two files would.
    for (const QString& path : {a, b}) {
        // Starting from {default}, adding a and then b gives {b, a, default}.
        form->AddRecentDatabase(path);
        // Marks the newly added entry as the opened one, as the existing comment says an opening
        // would.
        form->multiViewMain()->markCurrentOpened();
    }
    // The working directory is changed only to resolve a relative name, then put back so later
    // tests see the old one.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(GetDataFolder()));
    // The relative "a.mrdbx" resolves against the data folder to the same absolute path as a, so
    // it moves to the front and is not added a second time: {a, b, default}.
    form->AddRecentDatabase(QStringLiteral("a.mrdbx"));
    QDir::setCurrent(before);

    EXPECT_EQ(recent(), (QStringList{a, b, GetDefaultDatabasePath()}));
    EXPECT_EQ(form->GetCurrentDatabasePath(), a);
    // The drawer shows the base name without its extension.
    EXPECT_EQ(form->multiViewMain()->LabelDbName->text(), QStringLiteral("a"));
    // Item 1 is b.
    EXPECT_EQ(form->multiViewMain()->ListViewRecent->item(1)->text(), QStringLiteral("b"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("米瑞尔 - a"));
    // Only the current entry, now row 0, is highlighted.
    EXPECT_EQ(highlighted(), QList<int>{0});
    // The saved list has the same order as the drawer, one dbN key per position.
    const IniFile ini = settings();
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), a);
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db1")), b);
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db2")), GetDefaultDatabasePath());
}

// The recent list starts as {default, x, y, gone}; gone names a file that is never made, and its
// long name tests that the removal glyph stays reachable.
TEST_F(DatabasePages, ClicksOnTheRecentListOpenRemoveAndKeepTheHighlightOnTheCurrentDatabase) {
    const QString x = dataFile(QStringLiteral("x.mrdbx"));
    const QString y = dataFile(QStringLiteral("y.mrdbx"));
    const QString gone = dataFile(QStringLiteral("a database whose name is far too long for the drawer.mrdbx"));
    makeDatabase(GetDefaultDatabasePath());
    makeDatabase(x);
    makeDatabase(y);
    startOn({GetDefaultDatabasePath(), x, y, gone});
    MultiViewMain* drawer = form->multiViewMain();
    QListWidget* list = drawer->ListViewRecent;
    // glyph chooses between the entry's removal glyph and the entry's middle.
    const auto click = [&](int row, bool glyph) {
        form->ShowDrawer();
        // Events are processed so that the drawer is laid out before the item rectangles are read.
        QApplication::processEvents();
        const QRect entry = list->visualItemRect(list->item(row));
        // Every entry spans the list, however long its name: its glyph is in sight.
        EXPECT_TRUE(list->viewport()->rect().contains(RecentEntryLayout::accessoryRect(entry))) << row;
        // accessoryRect gives the glyph's area inside the entry.
        const QPoint at = glyph ? RecentEntryLayout::accessoryRect(entry).center() : entry.center();
        // The click goes to the viewport, which is the widget that receives the list's mouse
        // input.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    };

    // Row 2 is y: it opens, moves to the front giving {y, default, x, gone}, and the drawer
    // closes.
    click(2, false);
    EXPECT_EQ(db.connectionPath(), y);
    EXPECT_EQ(recent(), (QStringList{y, GetDefaultDatabasePath(), x, gone}));
    EXPECT_EQ(highlighted(), QList<int>{0});
    EXPECT_FALSE(form->isDrawerShown());
    EXPECT_EQ(page(), form->pageHome());

    // Row 2 is now x; its glyph removes the entry without opening anything, leaving {y, default,
    // gone}.
    click(2, true);
    EXPECT_EQ(recent(), (QStringList{y, GetDefaultDatabasePath(), gone}));
    EXPECT_EQ(highlighted(), QList<int>{0});
    EXPECT_TRUE(form->isDrawerShown()) << "removing an entry closed the drawer";

    // The current database has no removal glyph: a click there is a click on it, which does nothing.
    const quint64 session = db.DatabaseSession();
    // Row 0 is the current database y; its glyph area counts as a click on y itself.
    click(0, true);
    EXPECT_EQ(recent(), (QStringList{y, GetDefaultDatabasePath(), gone}));
    EXPECT_EQ(db.DatabaseSession(), session);

    // Row 2 is now gone, whose file is missing: the entry is dropped with no toast, and y stays
    // open and highlighted.
    click(2, false);
    EXPECT_EQ(recent(), (QStringList{y, GetDefaultDatabasePath()}));
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(db.connectionPath(), y);
    EXPECT_EQ(highlighted(), QList<int>{0});
}

TEST_F(DatabasePages, EachRecentEntryShowsItsFullPathUnderItsName) {
    // Two databases both named notes, in two folders.
    const QString one = dataFile(QStringLiteral("work/notes.mrdbx"));
    const QString other = dataFile(QStringLiteral("home/notes.mrdbx"));
    // A path long enough that the drawer shortens it.
    const QString deep = dataFile(QStringLiteral("a folder whose name is long/and another one below it/diary.mrdbx"));
    startOn({GetDefaultDatabasePath(), one, other, deep});
    form->ShowDrawer();
    QApplication::processEvents();
    MultiViewMain* drawer = form->multiViewMain();
    QListWidget* list = drawer->ListViewRecent;
    // Both entries show the same name, notes, so only their detail lines can tell them apart.
    EXPECT_EQ(list->item(1)->text(), list->item(2)->text());

    // The path, or where it is too long its start and its end around an ellipsis.
    const auto showsPath = [&](int row, const QString& path) {
        // The detail text the drawer shows under row's name.
        const QString shown = drawer->recentDetailShown(row);
        // U+2026 is the ellipsis character.
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        // Without an ellipsis the full path must be shown.
        if (cut < 0)
            return shown == path;
        // With one, the text before it must start the path and the text after it must end it, for
        // example a start of the path, then …, then "/diary.mrdbx"; cut > 0 requires that some
        // start be kept.
        return cut > 0 && path.startsWith(shown.left(cut)) && path.endsWith(shown.mid(cut + 1));
    };
    // Two databases of one name in two folders look different.
    EXPECT_TRUE(showsPath(1, one)) << drawer->recentDetailShown(1).toStdString();
    EXPECT_TRUE(showsPath(2, other)) << drawer->recentDetailShown(2).toStdString();
    EXPECT_NE(drawer->recentDetailShown(1), drawer->recentDetailShown(2));
    // The viewport is grabbed as pixels so that the painted entries can be compared, not only
    // their text.
    const QImage shot = list->viewport()->grab().toImage();
    // Crops one entry's rectangle out of the grabbed image.
    const auto entry = [&](int row) { return shot.copy(list->visualItemRect(list->item(row))); };
    EXPECT_NE(entry(1), entry(2)) << "the entries of the two notes databases are painted alike";

    // A long path loses its middle: its start and its file stay.
    EXPECT_TRUE(showsPath(3, deep)) << drawer->recentDetailShown(3).toStdString();
    EXPECT_TRUE(drawer->recentDetailShown(3).contains(QChar(0x2026)));
    EXPECT_TRUE(drawer->recentDetailShown(3).endsWith(QStringLiteral("diary.mrdbx")));
    // The drawer is closed again before the test ends.
    form->HideDrawer();
}

TEST_F(DatabasePages, TheOpenButtonOpensTheChosenFileAndAsksForItsPassword) {
    // A database with a user password, so opening it leads to the password page.
    const QString locked = dataFile(QStringLiteral("locked.mrdbx"));
    makeDatabase(locked, QStringLiteral("pw"));
    startOn();
    form->ShowDrawer();
    // The handler is queued before the open button is clicked, as createThroughDrawer does.
    chooseInDialog("OpenDialogOpen", locked);
    form->multiViewMain()->ButtonOpenDb->click();
    EXPECT_EQ(page(), form->pageInputPwd());
    EXPECT_EQ(form->PasswordType(), mrpDatabase);
    EXPECT_EQ(form->GetCurrentDatabasePath(), locked);
    // The chosen file becomes row 0 and the only highlighted entry.
    EXPECT_EQ(highlighted(), QList<int>{0});

    // Choosing the current database again, even from its password page, does nothing.
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("typed"));
    form->ShowDrawer();
    chooseInDialog("OpenDialogOpen", locked);
    form->multiViewMain()->ButtonOpenDb->click();
    // The typed text survives, which shows the page was not reloaded.
    EXPECT_EQ(form->pageInputPwd()->EditInputPassword->text(), QStringLiteral("typed"));

    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("pw"));
    // Button1 submits the password.
    form->pageInputPwd()->Button1->click();
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(db.connectionPath(), locked);
    // The password box is cleared once the database opens.
    EXPECT_TRUE(form->pageInputPwd()->EditInputPassword->text().isEmpty());
}

TEST_F(DatabasePages, AWrongPasswordStaysSelectedSoThatTheNextOneTypedReplacesIt) {
    const QString locked = dataFile(QStringLiteral("locked.mrdbx"));
    makeDatabase(locked, QStringLiteral("pw"));
    startOn({locked});
    ASSERT_EQ(page(), form->pageInputPwd());
    QLineEdit* box = form->pageInputPwd()->EditInputPassword;
    // Keys are typed into the box, and Return submits, as a user would.
    QTest::keyClicks(box, QStringLiteral("wrong"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(toast(), QStringLiteral("密码错误！"));
    // The wrong password stays in the box, wholly selected.
    EXPECT_EQ(box->text(), QStringLiteral("wrong"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("wrong"));
    // The typed keys replace the selection, so the box now holds exactly "pw".
    QTest::keyClicks(box, QStringLiteral("pw"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(db.connectionPath(), locked);
}

TEST_F(DatabasePages, OnlyAFileThatOpenedStaysInTheRecentListAndOpensAtTheNextStart) {
    const QString work = dataFile(QStringLiteral("work.mrdbx"));
    const QString locked = dataFile(QStringLiteral("locked.mrdbx"));
    // A page of bytes that may be a database until a password tries it.
    const QString other = dataFile(QStringLiteral("notes.bin"));
    makeDatabase(work);
    makeDatabase(locked, QStringLiteral("pw"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray page(1024, '\0');
        // Each byte is i * 37 + 11 cut to a char: 11, 48, 85 and so on, wrapping past 255.
        for (int i = 0; i < page.size(); ++i)
            page[i] = char(i * 37 + 11);
        file.write(page);
    }
    // Reads the saved list from settings slots db0 to db3 and drops the empty reads; four slots
    // cover the at most three paths this test saves.
    const auto kept = [] {
        QStringList paths;
        for (int i = 0; i < 4; ++i)
            paths.append(settings().readString(QStringLiteral("Recent"), QStringLiteral("db%1").arg(i)));
        paths.removeAll(QString());
        return paths;
    };
    // Opens path through the drawer's open button and the open file dialog.
    const auto openChosen = [this](const QString& path) {
        form->ShowDrawer();
        chooseInDialog("OpenDialogOpen", path);
        form->multiViewMain()->ButtonOpenDb->click();
    };
    startOn({work});
    ASSERT_EQ(page(), form->pageHome());

    // A file of another kind is the current one while its password page asks, but is never kept.
    openChosen(other);
    ASSERT_EQ(page(), form->pageInputPwd());
    EXPECT_EQ(form->GetCurrentDatabasePath(), other);
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("any"));
    // The password is tried and fails, so the page stays on the password page.
    form->pageInputPwd()->Button1->click();
    EXPECT_EQ(page(), form->pageInputPwd());
    // The saved list still holds only work: the other file was current but never opened.
    EXPECT_EQ(kept(), QStringList{work});

    // Choosing another file drops it from the list; a database joins the kept list once its password opens it.
    openChosen(locked);
    // In the drawer, the never-opened file is gone and locked is first.
    EXPECT_EQ(recent(), (QStringList{locked, work}));
    // Not saved yet, since locked has not opened.
    EXPECT_EQ(kept(), QStringList{work});
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("pw"));
    form->pageInputPwd()->Button1->click();
    ASSERT_EQ(page(), form->pageHome());
    // Once its password opens it, locked is saved first.
    EXPECT_EQ(kept(), (QStringList{locked, work}));

    // Left on the password page of a file that never opened, the next start opens the last one that did.
    openChosen(other);
    ASSERT_EQ(page(), form->pageInputPwd());
    // The window is torn down and made again without rewriting settings, so the next start sees
    // exactly what was saved.
    form->FormDestroy();
    form.reset();
    start();
    // The last file that opened, locked, is current again, and the never-opened file left no trace
    // in the list.
    EXPECT_EQ(form->GetCurrentDatabasePath(), locked);
    EXPECT_EQ(recent(), (QStringList{locked, work}));
    // locked still needs its password, so the run starts on its password page.
    EXPECT_EQ(page(), form->pageInputPwd());
    EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(), locked);
}

// --- Creating a database ---

TEST_F(DatabasePages, CreatingOnAnExistingNameSaysSoAndStaysWhereItWas) {
    // Only the default database exists.
    startOn();
    // The file's time is taken before, so that a later equal time proves it was not rewritten.
    const QFileInfo before(GetDefaultDatabasePath());
    // The name of the database already open.
    createThroughDrawer(QStringLiteral("default.mrdbx"));
    EXPECT_EQ(toast(), QStringLiteral("文件已经存在！"));
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(QFileInfo(GetDefaultDatabasePath()).lastModified(), before.lastModified());
    // The list is unchanged.
    EXPECT_EQ(recent(), QStringList{GetDefaultDatabasePath()});
}

TEST_F(DatabasePages, ANameOfBlanksOnlyIsRefusedAsAnEmptyOne) {
    startOn();
    // The dialog adds the extension to what was typed; a full-width blank is as blank as an ASCII one.
    for (const QString& name : {QStringLiteral(" "), QStringLiteral("\t "), QStringLiteral("\u3000"),
                                QStringLiteral(" .mrdbx"), QStringLiteral(".mrdbx")}) {
        // Each name goes through the same drawer path as a real create.
        createThroughDrawer(name);
        EXPECT_EQ(toast(), QStringLiteral("输入不能为空！")) << name.toStdString();
        EXPECT_EQ(page(), form->pageHome()) << name.toStdString();
        // The message is hidden so that the next name's toast check cannot pass on this name's
        // message.
        form->layoutMessage()->hide();
    }
    // Hidden files are listed too, so a file named only ".mrdbx", which is hidden on Unix, would
    // show here; only the default database may exist.
    EXPECT_EQ(QDir(GetDataFolder()).entryList({QStringLiteral("*.mrdbx")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("default.mrdbx")});
    EXPECT_EQ(recent(), QStringList{GetDefaultDatabasePath()});
}

TEST_F(DatabasePages, BackOnTheNewDatabasesPasswordPageLeavesNoFile) {
    startOn();
    // The dialog adds the extension, so the file is fresh.mrdbx.
    createThroughDrawer(QStringLiteral("fresh"));
    const QString fresh = dataFile(QStringLiteral("fresh.mrdbx"));
    // A new database first shows the password page, with its path as the tip and the drawer
    // closed.
    ASSERT_EQ(page(), form->pageModifyPwd());
    EXPECT_EQ(form->pageModifyPwd()->labelModifyPwdTip->text(), fresh);
    EXPECT_FALSE(form->isDrawerShown());
    // Typed text that must not outlive leaving the page.
    form->pageModifyPwd()->EditPwdNew->setText(QStringLiteral("typed"));
    // Back gives up the creation: no file, the old database stays open, the typed box is cleared.
    form->pageModifyPwd()->toolPwdBack->click();
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(db.connectionPath(), GetDefaultDatabasePath());
    EXPECT_TRUE(form->pageModifyPwd()->EditPwdNew->text().isEmpty());
}

TEST_F(DatabasePages, ADatabaseMadeFromTheLockPageEndsTheLock) {
    startOn();
    // Two F2 releases, the second with its flag set, put the window into its lock, as the next
    // assertion checks.
    desktop.input.release(GlobalKey::F2);
    desktop.input.release(GlobalKey::F2, true);
    ASSERT_TRUE(form->isLocked());
    // The drawer is still reachable while locked.
    createThroughDrawer(QStringLiteral("fresh"));
    ASSERT_EQ(page(), form->pageModifyPwd());
    // SpeedButton2 is skip, the same button CreateCase's skip flag chooses.
    form->pageModifyPwd()->SpeedButton2->click();
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(db.connectionPath(), dataFile(QStringLiteral("fresh.mrdbx")));
    // After the lock the password kind is the database's again.
    EXPECT_EQ(form->PasswordType(), mrpDatabase);
}

// One press on the new database's password page: the new and confirm texts, skip or OK, the toast
// expected ("" when made), and the password the file must open with.
struct CreateCase {
    const char* newPassword;
    const char* confirm;
    bool skip;
    const char* toast;     // "" when the database is made
    const char* opensWith; // the password the new file opens with
};

// Each CreateCase runs as its own test on a fresh fixture.
class CreateDatabasePage : public DatabasePages, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateDatabasePage, OkOrSkipMakesOpensAndListsTheFileAndAMismatchMakesNothing) {
    const CreateCase c = GetParam();
    startOn();
    createThroughDrawer(QStringLiteral("fresh"));
    const QString fresh = dataFile(QStringLiteral("fresh.mrdbx"));
    // The page every case types into.
    PageModifyPwd* pwd = form->pageModifyPwd();
    pwd->EditPwdNew->setText(QString::fromUtf8(c.newPassword));
    pwd->EditPwdConfirm->setText(QString::fromUtf8(c.confirm));
    (c.skip ? pwd->SpeedButton2 : pwd->Button4)->click();

    EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
    // A toast means the two boxes did not match: nothing is made and the page keeps what was
    // typed.
    if (*c.toast != '\0') {
        EXPECT_EQ(page(), form->pageModifyPwd());
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_EQ(pwd->EditPwdNew->text(), QString::fromUtf8(c.newPassword));
        return;
    }
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(db.connectionPath(), fresh);
    // The file is encrypted exactly when a password was set.
    EXPECT_EQ(db.DatabaseIsEncrypted(), *c.opensWith != '\0');
    EXPECT_EQ(recent(), (QStringList{fresh, GetDefaultDatabasePath()}));
    // The new file is saved as the first recent entry, ahead of the default database.
    EXPECT_EQ(settings().readString(QStringLiteral("Recent"), QStringLiteral("db0")), fresh);
    EXPECT_EQ(form->pageOpenedDb()->ListBoxItemDbPath->Text->text(), fresh);
    // The new password box is cleared once the database is made.
    EXPECT_TRUE(pwd->EditPwdNew->text().isEmpty());
    // The window's data set is closed so that records() can open the file on a second connection.
    releaseDatabase();
    // A freshly made database holds no records.
    EXPECT_EQ(records(fresh, QString::fromUtf8(c.opensWith)), 0);
    // A file with a password must refuse the empty one.
    if (*c.opensWith != '\0') {
        EXPECT_EQ(records(fresh), -1);
    }
}

// Matching passwords; two empty boxes, giving no password; skip with "typed" still in the box,
// which also gives no password; and "pw" against "pW", which makes nothing.
INSTANTIATE_TEST_SUITE_P(Buttons, CreateDatabasePage,
                         ::testing::Values(CreateCase{"pw", "pw", false, "", "pw"}, CreateCase{"", "", false, "", ""},
                                           CreateCase{"typed", "", true, "", ""},
                                           CreateCase{"pw", "pW", false, "密码错误！", ""}));

// --- The password change page ---

struct ModeCase {
    // create chooses the create title over the change title.
    bool create;
    // Whose password the page is for: the database's or a record's.
    MrPasswordType kind;
    // The four views expected: create title, old password box, tip box, and the skip-and-OK pair
    // in place of the single OK button.
    bool createTitle, oldBox, tipBox, skipAndOk;
};

class PasswordPageMode : public DatabasePages, public ::testing::WithParamInterface<ModeCase> {};

// Text left in the old password box must be gone once the page is shown.
TEST_P(PasswordPageMode, ShowsTheBoxesAndButtonsOfItsUse) {
    const ModeCase c = GetParam();
    startOn();
    PageModifyPwd* pwd = form->pageModifyPwd();
    pwd->EditPwdOld->setText(QStringLiteral("left over"));
    // The last argument is the tip text shown on the page.
    form->ShowModifyPassword(c.create, c.kind, QStringLiteral("the tip"));
    ASSERT_EQ(page(), pwd);
    EXPECT_EQ(form->PasswordType(), c.kind);
    EXPECT_EQ(pwd->LabelCreatePassword->isVisibleTo(pwd), c.createTitle);
    EXPECT_EQ(pwd->LabelModifyPassword->isVisibleTo(pwd), !c.createTitle);
    EXPECT_EQ(pwd->EditPwdOld->isVisibleTo(pwd), c.oldBox);
    EXPECT_EQ(pwd->EditPwdTip->isVisibleTo(pwd), c.tipBox);
    EXPECT_EQ(pwd->LayoutSkipOk->isVisibleTo(pwd), c.skipAndOk);
    EXPECT_EQ(pwd->ButtonPasswordOk->isVisibleTo(pwd), !c.skipAndOk);
    EXPECT_EQ(pwd->labelModifyPwdTip->text(), QStringLiteral("the tip"));
    EXPECT_TRUE(pwd->EditPwdOld->text().isEmpty());
    // Focus starts in the old password box when it is shown, else in the new one.
    EXPECT_EQ(QApplication::focusWidget(), c.oldBox ? pwd->EditPwdOld : pwd->EditPwdNew);
}

// Creating a database, changing a database's password, and creating a record's password.
INSTANTIATE_TEST_SUITE_P(Uses, PasswordPageMode,
                         ::testing::Values(ModeCase{true, mrpDatabase, true, false, false, true},
                                           ModeCase{false, mrpDatabase, false, true, false, false},
                                           ModeCase{true, mrpRecord, true, false, true, false}));

TEST_F(DatabasePages, ChangingAPasswordAsksForTheCurrentOneAndAnEmptyNewOneRemovesIt) {
    const QString work = dataFile(QStringLiteral("work.mrdbx"));
    // Made with password "old" and one record, so a record count later shows the data survived
    // both changes.
    makeDatabase(work, QStringLiteral("old"), {QStringLiteral("# kept")});
    startOn({work});
    // The database starts on its password page and is opened with "old".
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("old"));
    form->pageInputPwd()->Button1->click();
    ASSERT_EQ(page(), form->pageHome());
    PageModifyPwd* pwd = form->pageModifyPwd();

    // The options page is made current before its password row is clicked.
    form->SetActiveTab(form->pageOpenedDb());
    // The row opens the change page, not the create page, since this database has a password.
    QTest::mouseClick(form->pageOpenedDb()->ListBoxItemDbPassword, Qt::LeftButton);
    ASSERT_EQ(page(), pwd);
    EXPECT_TRUE(pwd->LabelModifyPassword->isVisibleTo(pwd));
    EXPECT_EQ(pwd->labelModifyPwdTip->text(), work);

    pwd->EditPwdOld->setText(QStringLiteral("wrong"));
    pwd->EditPwdNew->setText(QStringLiteral("new"));
    pwd->EditPwdConfirm->setText(QStringLiteral("new"));
    pwd->ButtonPasswordOk->click();
    // The wrong current password is refused, and the page stays.
    EXPECT_EQ(toast(), QStringLiteral("密码错误！"));
    EXPECT_EQ(page(), pwd);

    pwd->EditPwdOld->setText(QStringLiteral("old"));
    // Return in the confirm box submits like OK, now with the right current password.
    QTest::keyClick(pwd->EditPwdConfirm, Qt::Key_Return);
    EXPECT_EQ(page(), form->pageHome());
    // The new password is in force, and all three boxes are cleared.
    EXPECT_TRUE(db.DatabaseIsEncrypted());
    for (QLineEdit* box : {pwd->EditPwdOld, pwd->EditPwdNew, pwd->EditPwdConfirm})
        EXPECT_TRUE(box->text().isEmpty());

    form->SetActiveTab(form->pageOpenedDb());
    // The row's handler is called directly this time instead of through a mouse click.
    form->pageOpenedDb()->ListBoxItemDbPasswordClick();
    pwd->EditPwdOld->setText(QStringLiteral("new"));
    // Only the current password is given: the empty new password removes it.
    pwd->ButtonPasswordOk->click();
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_FALSE(db.DatabaseIsEncrypted());
    releaseDatabase();
    // The one record opens without a password, and "new" no longer opens the file.
    EXPECT_EQ(records(work), 1);
    EXPECT_EQ(records(work, QStringLiteral("new")), -1);
}

TEST_F(DatabasePages, ADatabaseWithoutAUserPasswordGetsOneOnTheCreatePasswordPage) {
    // The default database has no user password.
    startOn();
    // Called directly, the password row shows the create page with skip and OK.
    form->pageOpenedDb()->ListBoxItemDbPasswordClick();
    PageModifyPwd* pwd = form->pageModifyPwd();
    ASSERT_TRUE(pwd->LabelCreatePassword->isVisibleTo(pwd));
    ASSERT_TRUE(pwd->LayoutSkipOk->isVisibleTo(pwd));

    // Skip on an existing database changes nothing and says nothing.
    pwd->SpeedButton2->click();
    EXPECT_EQ(page(), pwd);
    EXPECT_EQ(toast(), QString());

    // Matching passwords with OK encrypt the open database.
    pwd->EditPwdNew->setText(QStringLiteral("pw"));
    pwd->EditPwdConfirm->setText(QStringLiteral("pw"));
    pwd->Button4->click();
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_TRUE(db.DatabaseIsEncrypted());
    releaseDatabase();
    // The file now opens with "pw" and still has no records.
    EXPECT_EQ(records(GetDefaultDatabasePath(), QStringLiteral("pw")), 0);
}

TEST_F(DatabasePages, ARecordPasswordSetOnThePasswordPageReachesTheRecordWhenItIsSaved) {
    startOn();
    // A record whose first line is "# Diary" and whose body holds "secret".
    db.AddRecord();
    db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Diary\nsecret"));
    db.SaveRecord(true);
    // A record password page with "Diary" as its tip.
    form->ShowModifyPassword(true, mrpRecord, QStringLiteral("Diary"));
    PageModifyPwd* pwd = form->pageModifyPwd();
    // Back leaves the record as it was and returns to the record's page.
    pwd->toolPwdBack->click();
    EXPECT_EQ(page(), form->pageDetail());

    form->ShowModifyPassword(true, mrpRecord, QStringLiteral("Diary"));
    pwd->EditPwdNew->setText(QStringLiteral("rpw"));
    pwd->EditPwdConfirm->setText(QStringLiteral("rpw"));
    // The tip box appears only for record passwords (see the third ModeCase).
    pwd->EditPwdTip->setText(QStringLiteral("usual"));
    pwd->ButtonPasswordOk->click();
    // OK returns to the record page; the password reaches the file only when the record is saved.
    EXPECT_EQ(page(), form->pageDetail());
    db.SaveRecord(false);

    mirrel::SqlDatabase& c = db.FDConnectionData();
    // The tip is stored as typed, a password checksum is stored, and the stored doc no longer
    // holds the plain body.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT password_tip FROM records")).toString(), QStringLiteral("usual"));
    EXPECT_FALSE(c.scalar(QStringLiteral("SELECT password_checksum FROM records")).toString().isEmpty());
    EXPECT_FALSE(c.scalar(QStringLiteral("SELECT doc FROM records")).toString().contains(QStringLiteral("secret")));
    // The headers query is put on its first row so that GetRecord reads this record.
    db.FDQueryHeaders().first();
    // Without the password the record will not open; with "rpw" it opens and gives back the
    // original text.
    EXPECT_EQ(db.GetRecord(QString()), MRR_INVALID_PWD);
    EXPECT_EQ(db.GetRecord(QStringLiteral("rpw")), MRR_SUCCESS);
    EXPECT_EQ(db.ClientDataSetRecord().text(u"doc"), QStringLiteral("# Diary\nsecret"));
}

// --- CSV export and import ---

struct ExportNameCase {
    // Base name of the database, with no folder and no extension.
    const char* database;
    QDateTime at;
    const char* name;
};

// Checks PageOpenedDb::ExportFileName alone, with no window.
class ExportFileName : public ::testing::TestWithParam<ExportNameCase> {};

TEST_P(ExportFileName, IsTheDatabaseNameAndTheLocalTimeToTheSecond) {
    const ExportNameCase c = GetParam();
    // The name is the base name, a dash, the date as YYYYMMDD, a dash, the time as HHMMSS, then
    // ".csv".
    EXPECT_EQ(PageOpenedDb::ExportFileName(QString::fromUtf8(c.database), c.at), QString::fromUtf8(c.name));
}

// A dot inside the base name is kept, and non-ASCII names pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Names, ExportFileName,
                         ::testing::Values(ExportNameCase{"default", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
                                                          "default-20240305-070809.csv"},
                                           ExportNameCase{"notes.2024",
                                                          QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)),
                                                          "notes.2024-20241231-235959.csv"},
                                           ExportNameCase{"日记", QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)),
                                                          "日记-20250101-000000.csv"}));

TEST_F(DatabasePages, TheExportProposesANameInTheDatabasesFolderAndWritesEveryRecord) {
    // Two records, so that the file and the toast both count 2.
    makeDatabase(GetDefaultDatabasePath(), QString(), {QStringLiteral("# one"), QStringLiteral("# two")});
    startOn();
    form->SetActiveTab(form->pageOpenedDb());
    QString proposed;
    bool overlayWasDown = false;
    // Records what the save dialog proposes and whether the busy overlay was down while it showed,
    // then accepts the proposal as it is.
    whenModalOpens([&](QDialog* opened) {
        auto* dialog = qobject_cast<QFileDialog*>(opened);
        ASSERT_TRUE(dialog && dialog->objectName() == QLatin1String("SaveDialogExport"));
        proposed = dialog->selectedFiles().value(0);
        overlayWasDown = !form->layoutWaiter()->isVisible();
        static_cast<QDialog*>(dialog)->accept();
    });
    const QDateTime before = QDateTime::currentDateTime();
    // The click runs the dialog and the export before it returns.
    QTest::mouseClick(form->pageOpenedDb()->ListBoxItemDbExport, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();

    // The name carries the time of the click, to the second: some second between before and after.
    bool named = false;
    // Tries each whole second from before, cut down to its second, up to after; for example
    // 10:00:00.700 to 10:00:01.100 tries 10:00:00 and 10:00:01.
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after && !named; t = t.addSecs(1))
        named =
            proposed == GetDataFolder() + QLatin1Char('/') + PageOpenedDb::ExportFileName(QStringLiteral("default"), t);
    EXPECT_TRUE(named) << proposed.toStdString();
    EXPECT_TRUE(overlayWasDown);
    QFile file(proposed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Record lines start with a quote right after a CRLF, while the two header lines do not, so
    // two matches mean two records.
    EXPECT_EQ(file.readAll().count("\r\n\""), 2);
    // The exported file must not be readable by group or others.
    EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(toast(), QStringLiteral("导出条数 : 2"));
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
}

TEST_F(DatabasePages, TheImportAddsTheFilesRecordsAndShowsTheCount) {
    // Three records are exported from a separate database, and that CSV is then imported into the
    // default one.
    const QString source = dataFile(QStringLiteral("source.mrdbx"));
    const QString csv = dataFile(QStringLiteral("source.csv"));
    makeDatabase(source, QString(), {QStringLiteral("# one"), QStringLiteral("# two"), QStringLiteral("# three")});
    {
        TdmDb exporter;
        ASSERT_EQ(exporter.OpenDatabase(source, QString()), MRR_SUCCESS);
        // ExportCsv returns the number of records written, 3.
        ASSERT_EQ(exporter.ExportCsv(csv), 3);
    }
    startOn();
    form->SetActiveTab(form->pageOpenedDb());
    // The import row's file dialog is answered with the CSV.
    chooseInDialog("OpenDialogImport", csv);
    QTest::mouseClick(form->pageOpenedDb()->ListBoxItemDbImport, Qt::LeftButton);
    EXPECT_EQ(page(), form->pageHome());
    EXPECT_EQ(toast(), QStringLiteral("导入条数 : 3"));
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
    // The headers query now holds the three imported records.
    EXPECT_EQ(db.FDQueryHeaders().recordCount(), 3);
}

// An import that takes nothing, from a file that does not open or from entries that are all skipped.
struct FailedImportCase {
    // Test name suffix, printed by PrintTo and used to name the case.
    const char* name;
    const char* file;
    // Contents written to the file; existing comment covers nullptr.
    const char* bytes; // nullptr: a folder stands at the file's path
    const char* said;  // the box's text; %1 is the file's path
};

void PrintTo(const FailedImportCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedImport : public DatabasePages, public ::testing::WithParamInterface<FailedImportCase> {};

// The file or folder is made, then the import runs on it directly, bypassing the file dialog.
TEST_P(FailedImport, SaysWhyOnceTheBusyOverlayIsGoneAndStaysOnThePage) {
    const FailedImportCase c = GetParam();
    const QString path = dataFile(QString::fromUtf8(c.file));
    GetDataFolder();
    if (c.bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    } else {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    startOn();
    form->SetActiveTab(form->pageOpenedDb());
    QString said;
    // Starts true, so a box that never shows also fails the overlay check.
    bool overlayUp = true;
    whenModalOpens([&](QDialog* opened) {
        auto* box = qobject_cast<QMessageBox*>(opened);
        ASSERT_TRUE(box);
        said = box->text();
        // The overlay must already be down when the message box appears.
        overlayUp = form->layoutWaiter()->isVisible();
        box->done(QMessageBox::Ok);
    });
    // The row's click runs inside the window's error guard, as here.
    Guarded([&] { form->pageOpenedDb()->ListBoxItemDbImportClickProc(path); }, form.get());
    // %1 in the expected text is replaced by the file's path.
    EXPECT_EQ(said, QString::fromUtf8(c.said).arg(path)) << said.toStdString();
    EXPECT_FALSE(overlayUp);
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
    // A failed import leaves the window on the options page with nothing added.
    EXPECT_EQ(page(), form->pageOpenedDb());
    EXPECT_EQ(db.FDQueryHeaders().recordCount(), 0);
}

// Cases are named after their name field.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedImport,
    ::testing::Values(FailedImportCase{"Folder", "a folder.csv", nullptr, "无法打开 %1：要打开的文件是一个目录"},
                      FailedImportCase{
                          "NoEntryTaken", "broken.csv",
                          "mirrel,version:21, 1 items\r\n"
                          "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n"
                          "\"yesterday\",\"A title\",\"\",\"0\",\"\",\"\",\"\",\"\",\"# A text\",\"\"\r\n",
                          "导入条数 : 0\n跳过条数 : 1\n第 1 条：已跳过该条目：创建时间或收藏标记不是整数"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabasePages, AnImportThatSkipsEntriesNamesTheFirstTenAndCountsTheRest) {
    const QString csv = dataFile(QStringLiteral("some bad.csv"));
    GetDataFolder();
    // Builds entry n: ten quoted fields, or just two when shortOne is set; n also goes into its
    // time and title.
    const auto entry = [](int n, const char* mask, bool shortOne) {
        const QByteArray number = QByteArray::number(n);
        return shortOne ? "\"17000000" + number + "\",\"Short\"\r\n"
                        : "\"17000000" + number + "\",\"T" + number + "\",\"\",\"0\",\"" + mask +
                              "\",\"\",\"\",\"\",\"# T" + number + "\",\"\"\r\n";
    };
    // clang-format off
    const struct {
        // Entries skipped come after one good entry and before a last good one.
        int skipped;  // entries skipped after one good entry and before another
        QStringList named;
        QString rest; // the line that counts the entries not named
    } cases[] = {
        {1, {QStringLiteral("第 2 条：已跳过该条目：掩码不是条目密码的掩码")}, QString()},
        {3, {QStringLiteral("第 2 条：已跳过该条目：掩码不是条目密码的掩码"),
             QStringLiteral("第 3 条：已跳过该条目：字段少于九个"),
             QStringLiteral("第 4 条：已跳过该条目：掩码不是条目密码的掩码")}, QString()},
        {12, {}, QStringLiteral("另有 2 条被跳过。")},
    };
    // clang-format on
    startOn();
    // All cases run on the one window started above, one import each.
    for (const auto& c : cases) {
        QByteArray bytes = "mirrel,version:21, 3 items\r\n"
                           "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n" +
                           entry(1, "", false);
        for (int i = 0; i < c.skipped; ++i)
            bytes += entry(i + 2, "short", i % 2 == 1);
        // The last good entry is number skipped + 2, so each import takes 2.
        bytes += entry(c.skipped + 2, "", false);
        {
            QFile file(csv);
            // Truncate replaces the previous case's contents.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        form->SetActiveTab(form->pageOpenedDb());
        QString said;
        whenModalOpens([&](QDialog* opened) {
            auto* box = qobject_cast<QMessageBox*>(opened);
            ASSERT_TRUE(box) << "no box said that entries were skipped";
            said = box->text();
            box->done(QMessageBox::Ok);
        });
        // The import proc is called with the CSV's path directly, with no file dialog.
        form->pageOpenedDb()->ListBoxItemDbImportClickProc(csv);
        QStringList lines = said.split(u'\n');
        ASSERT_GE(lines.size(), 2) << said.toStdString();
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("导入条数 : 2"));
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("跳过条数 : %1").arg(c.skipped));
        // A count of the unnamed entries is expected only when more than ten were skipped; it is
        // taken from the end, for example 12 skipped gives ten named entries and a line for the
        // other 2.
        const QString rest = c.rest.isEmpty() ? QString() : lines.takeLast();
        EXPECT_EQ(rest, c.rest);
        // Every skipped entry named, in the file's order, ten at most.
        EXPECT_EQ(lines.size(), std::min(c.skipped, 10)) << said.toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            // Names start at entry 2, the first skipped one, and follow the file's order.
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("第 %1 条：已跳过该条目：").arg(i + 2)))
                << lines[i].toStdString();
        }
        // The exact lines are compared only where the case lists them.
        if (!c.named.isEmpty()) {
            EXPECT_EQ(lines, c.named);
        }
        // A partial import ends on the home page, unlike a failed one.
        EXPECT_EQ(page(), form->pageHome());
    }
}

// --- The lines bound to the settings row ---

TEST_F(DatabasePages, TheVersionCreationTimeAndAccountLinesFollowTheSettingsRow) {
    startOn();
    PageOpenedDb* options = form->pageOpenedDb();
    // Visible within the options page, whatever the page's own visibility.
    const auto shown = [options](MrListBoxItem* row) { return row->isVisibleTo(options); };
    // The database version line shows 21 for a freshly made database.
    EXPECT_EQ(options->ListBoxItemDbVersion->Detail->text(), QStringLiteral("21"));
    // The drawer's created-at label shows the config's created_at_str, which must not be empty.
    EXPECT_EQ(form->multiViewMain()->LabelCreatedAt->text(), db.FDQueryConfig().text(u"created_at_str"));
    EXPECT_FALSE(form->multiViewMain()->LabelCreatedAt->text().isEmpty());
    // With no login, the account and logout rows and the options page's comment row are hidden.
    EXPECT_FALSE(shown(options->ListBoxItemRemoteAccount));
    EXPECT_FALSE(shown(options->ListBoxItemRemoteLogout));
    EXPECT_FALSE(form->pageOption()->ListBoxItemComment->isVisibleTo(form->pageOption()));

    // Markup in the account name tests that it is shown as plain text.
    db.SaveLogin(7, QStringLiteral("Ann, the <b>reader</b>"), QStringLiteral("token"));
    EXPECT_TRUE(shown(options->ListBoxItemRemoteAccount));
    EXPECT_EQ(options->ListBoxItemRemoteAccount->Detail->text(), QStringLiteral("Ann, the <b>reader</b>"));
    EXPECT_EQ(options->ListBoxItemRemoteAccount->Detail->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown(options->ListBoxItemRemoteLogout));
    // The remote notebook row waits for RenewConfig.
    EXPECT_FALSE(shown(options->ListBoxItemRemoteNotebook));
    EXPECT_TRUE(form->pageOption()->ListBoxItemComment->isVisibleTo(form->pageOption()));

    // The current mrsession is passed back unchanged; a success makes the id, notebook and synced
    // rows appear.
    ASSERT_EQ(db.RenewConfig(QStringLiteral("token"), db.FDQueryConfig().text(u"mrsession"), QStringLiteral("Book"),
                             QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"), 42),
              MRR_SUCCESS);
    for (MrListBoxItem* row :
         {options->ListBoxItemRemoteId, options->ListBoxItemRemoteNotebook, options->ListBoxItemRemoteSynced})
        EXPECT_TRUE(shown(row)) << row->objectName().toStdString();
    // The id row shows 42 and the notebook row shows "Book", as given to RenewConfig.
    EXPECT_EQ(options->ListBoxItemRemoteId->Detail->text(), QStringLiteral("42"));
    EXPECT_EQ(options->ListBoxItemRemoteNotebook->Detail->text(), QStringLiteral("Book"));

    form->SetActiveTab(options);
    // Logout keeps the options page current, clears the token and hides every remote row and the
    // comment row.
    QTest::mouseClick(options->ListBoxItemRemoteLogout, Qt::LeftButton);
    EXPECT_EQ(page(), options);
    EXPECT_TRUE(db.mrtoken().isEmpty());
    for (MrListBoxItem* row :
         {options->ListBoxItemRemoteAccount, options->ListBoxItemRemoteId, options->ListBoxItemRemoteNotebook,
          options->ListBoxItemRemoteSynced, options->ListBoxItemRemoteLogout})
        EXPECT_FALSE(shown(row)) << row->objectName().toStdString();
    EXPECT_FALSE(form->pageOption()->ListBoxItemComment->isVisibleTo(form->pageOption()));

    // A lock closes the settings row: nothing of it stays on show.
    desktop.input.release(GlobalKey::F2);
    // The version detail and created-at label are emptied under the lock.
    EXPECT_TRUE(options->ListBoxItemDbVersion->Detail->text().isEmpty());
    EXPECT_TRUE(form->multiViewMain()->LabelCreatedAt->text().isEmpty());
}

// --- The options page's rows ---

struct SiteCase {
    const char* site;
    const char* page;
    const char* address;
};

// Checks PageOption::SitePageAddress alone, with no window.
class SitePageAddress : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SitePageAddress, JoinsThePageToTheSiteWithOneSlash) {
    const SiteCase c = GetParam();
    EXPECT_EQ(PageOption::SitePageAddress(QString::fromUtf8(c.site), QString::fromUtf8(c.page)),
              QString::fromUtf8(c.address));
}

// Blanks and a newline are trimmed, trailing slashes collapse to one, an empty page gives the site
// with its slash, and a blank or empty site gives an empty address.
INSTANTIATE_TEST_SUITE_P(
    Sites, SitePageAddress,
    ::testing::Values(SiteCase{"https://site.example", "markdown.html", "https://site.example/markdown.html"},
                      SiteCase{" https://site.example/m//\n", "markdown.html", "https://site.example/m/markdown.html"},
                      SiteCase{"https://site.example/m/", "", "https://site.example/m/"},
                      SiteCase{"  ", "markdown.html", ""}, SiteCase{"", "", ""}));

TEST_F(DatabasePages, TheWebRowsOpenTheSitesPagesAndSayWhenNoSiteIsSet) {
    AddressCatcher catcher;
    // https addresses go to catcher's open slot instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The site is set in settings, so the window starts with a service configured.
    writeSettings(laterRun("[Service]\nSiteUrl=https://site.example/mirrel/\n"));
    start();
    PageOption* options = form->pageOption();
    form->SetActiveTab(options);
    // With a site set, the home row's detail is empty.
    EXPECT_TRUE(options->ListBoxItemHome->Detail->text().isEmpty());
    // The Markdown row opens the site's markdown.html, then the home row opens the site itself.
    QTest::mouseClick(options->ListBoxItemAboutMd, Qt::LeftButton);
    QTest::mouseClick(options->ListBoxItemHome, Qt::LeftButton);
    // The handler is removed before the checks, so a failed expectation cannot leave it in place
    // for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://site.example/mirrel/markdown.html")),
                                           QUrl(QStringLiteral("https://site.example/mirrel/"))}));
    // Opening addresses leaves the options page current.
    EXPECT_EQ(page(), options);
}

TEST_F(DatabasePages, WithoutASiteTheWebRowsSayTheServiceIsNotConfigured) {
    // No site is set in settings here.
    startOn();
    PageOption* options = form->pageOption();
    // Both web rows say the service is not configured, and a click on the home row says it as a
    // toast.
    EXPECT_EQ(options->ListBoxItemHome->Detail->text(), QStringLiteral("未配置服务"));
    EXPECT_EQ(options->ListBoxItemAboutMd->Detail->text(), QStringLiteral("未配置服务"));
    options->ListBoxItemHomeClick();
    EXPECT_EQ(toast(), QStringLiteral("未配置服务"));
}

TEST_F(DatabasePages, TheCommentRowShowsTheCommentPage) {
    startOn();
    // A login makes the comment row visible, as the settings row test shows.
    db.SaveLogin(7, QStringLiteral("Ann"), QStringLiteral("token"));
    form->SetActiveTab(form->pageOption());
    // Clicking the comment row opens the comment page.
    QTest::mouseClick(form->pageOption()->ListBoxItemComment, Qt::LeftButton);
    EXPECT_EQ(page(), form->pageComment());
}

#include "DatabasePagesTest.moc"
