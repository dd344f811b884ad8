// The database pages in the program itself on the test display: a database made with a password and opened
// again after a restart, the create button on an existing name, a password changed and then removed (the file
// then opens under the default password with the sqlcipher tool), an export imported into a new database, and
// the options page's start switch and lock time. Keys and clicks go through XTEST (xdotool) as a user's would;
// where a click needs a place, an offscreen copy of the window at the same size tells where its control lies.
// Screenshots of each step are left in the build folder for a person to look at.
#include "FakeDesktop.h"
#include "MrGlobal.h"
#include "ProgramTest.h"
#include "data/TdmDb.h"
#include "desktop/IniFile.h"
#include "desktop/XdgAutostart.h"
#include "mainform/TFormMain.h"
#include "overlays/MultiViewMain.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/recordlist/PageHome.h"
#include "widgets/MrListBoxItem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The window's place and size in every run, so that the offscreen copy lays it out alike.
const QRect kWindow(20, 30, 420, 600);
// Where the tests look down the window for white boxes: right of the boxes' texts, left of their eye buttons.
constexpr int kBoxColumn = 300;
// The toast's box: 200 wide, centred, in a strip 50 high 68 above the bottom edge.
const QPoint kToastProbe((kWindow.width() - 200) / 2 + 6, kWindow.height() - 68 - 50 + 25);
const QRgb kSuccessToast = qRgb(0x5F, 0x9E, 0xA0);
const QRgb kFailureToast = qRgb(0xFF, 0xF8, 0xDC);

// The main window laid out offscreen at the program's size, to find where its controls lie.
class LayoutProbe {
  public:
    LayoutProbe() : form_(db_, nullptr, desktop_.platform()) {
        form_.resize(kWindow.size());
        form_.InitUiText();
        form_.show();
    }

    // The centre of w in the window, once page shows (and the drawer, when drawer is true).
    QPoint centreOf(QWidget* page, QWidget* w, bool drawer = false) {
        form_.TabMain->setCurrentWidget(page);
        if (drawer)
            form_.ShowDrawer();
        else
            form_.HideDrawer();
        QApplication::processEvents();
        return w->mapTo(&form_, w->rect().center());
    }

    // The colour of the window at point while page shows, laid out here.
    QRgb colourAt(QWidget* page, const QPoint& point) {
        form_.TabMain->setCurrentWidget(page);
        form_.HideDrawer();
        QApplication::processEvents();
        return form_.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(point);
    }

    TFormMain& form() { return form_; }

  private:
    FakeDesktop desktop_;
    TdmDb db_;
    TFormMain form_;
};

class DatabasePagesEndToEnd : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        writeSettings(settings());
    }

    // The settings file's text: the window at its place, and more.
    static QByteArray settings(const QByteArray& more = {}) {
        return ProgramProcess::settingsPlacingWindow(kWindow) + more;
    }

    // Starts the program and waits until it has the database path open (or, when path is not to open
    // without a password, until its window is named after it).
    void startProgram(const QString& path, bool opens = true) {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram());
        const QString name = kTitle + QStringLiteral(" - ") + QFileInfo(path).completeBaseName();
        ASSERT_TRUE(waitFor([&] { return x_.windowName(visibleWindow()) == name; }))
            << "the window was not named after " << path.toStdString();
        window_ = visibleWindow();
        x_.focus(window_);
        if (opens) {
            ASSERT_TRUE(waitFor([&] { return program_.holdsOpen(path); }))
                << "the program did not open " << path.toStdString();
            ASSERT_FALSE(waitForPage(listShown, "list").isNull()) << "the record list was not shown";
        } else {
            ASSERT_FALSE(waitForPage(passwordBoxes(1), "password").isNull()) << "the password page was not shown";
        }
    }

    // The pages the tests wait for, told apart by the white boxes down the window below the header: the
    // record list's search box and list, and the password boxes of the password pages. Their places follow the
    // texts above them; their number does not.
    static QList<WhiteRun> whiteRuns(const QImage& p) { return whiteRunsDown(p, kBoxColumn); }
    // The search box right under the header, and the list's empty end under the records.
    static bool listShown(const QImage& p) {
        const QList<WhiteRun> runs = whiteRuns(p);
        return runs.size() >= 2 && runs.front().top < 60 && runs.front().height < 40 && runs.back().height > 100;
    }
    static std::function<bool(const QImage&)> passwordBoxes(int count) {
        return [count](const QImage& p) {
            const QList<WhiteRun> runs = whiteRuns(p);
            return runs.size() == count && std::all_of(runs.begin(), runs.end(),
                                                       [](const WhiteRun& r) { return r.top > 100 && r.height < 40; });
        };
    }
    // A page without boxes, by the colour it has (as laid out here) right of the middle of the window.
    std::function<bool(const QImage&)> plainPage(QWidget* page) {
        const QPoint at(kBoxColumn, kWindow.height() / 2);
        const QRgb colour = probe_.colourAt(page, at);
        return [=](const QImage& p) { return whiteRuns(p).isEmpty() && p.pixel(at) == colour; };
    }

    // Waits until the window shows a page, and answers its picture (null when it did not).
    QImage waitForPage(const std::function<bool(const QImage&)>& page, const char* name) {
        return waitForPicture(page, QStringLiteral("page_not_reached_%1.png").arg(QLatin1String(name)));
    }

    QImage grab() const { return x_.capture(window_); }

    void screenshot(const char* name) const { x_.screenshot(window_, QString::fromLatin1(name)); }

    // Waits for a toast in the colours of a success or of a failure.
    bool waitForToast(QRgb colour) const {
        return waitFor([&] {
            const QImage shot = grab();
            return !shot.isNull() && shot.pixel(kToastProbe) == colour;
        });
    }

    // Waits until the header bar looks as it did in reference, a picture of a state that has been seen, but for
    // its first button, which may still show the pointer that clicked it.
    bool waitForHeader(const QImage& reference) const {
        parkPointer();
        const QRect strip(56, 0, kWindow.width() - 56, 48);
        QImage shot;
        const bool same = waitFor([&] {
            shot = grab();
            return shot.copy(strip) == reference.copy(strip);
        });
        if (!same) {
            shot.save(X11Driver::screenshotPath(QStringLiteral("header_not_reached.png")));
            reference.save(X11Driver::screenshotPath(QStringLiteral("header_expected.png")));
        }
        return same;
    }

    // Puts the pointer where it lights up nothing: over the bottom of the record list.
    void parkPointer() const { x_.pointer(QPoint(kWindow.width() / 2, kWindow.height() - 10), visibleWindow()); }

    void click(const QPoint& at) const { x_.click(at, visibleWindow()); }
    void type(const QString& text) const { x_.type(text); }
    void keys(const QString& keys) const { x_.keys(keys); }

    // Waits for the file dialog captioned caption, types file into its name box and accepts it.
    void answerFileDialog(const QString& caption, const QString& file) const {
        const QString named = QStringLiteral("^") + caption + QStringLiteral("$");
        QString dialog;
        ASSERT_TRUE(waitFor([&] {
            dialog = x_.visibleWindow(named);
            return !dialog.isEmpty();
        })) << caption.toStdString();
        x_.focus(dialog);
        if (!file.isEmpty()) {
            keys(QStringLiteral("ctrl+a"));
            type(file);
        }
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(waitFor([&] { return x_.visibleWindow(named).isEmpty(); })) << "the dialog stayed open";
        // Without a window manager the keyboard goes back to the screen, which gives keys to the window under
        // the pointer.
        parkPointer();
    }

    // Opens the drawer and waits until its backdrop dims the record list right of it.
    void openDrawer() {
        click(probe_.centreOf(probe_.form().pageHome(), probe_.form().pageHome()->toolMore));
        parkPointer();
        ASSERT_FALSE(waitForPicture(
                         [&](const QImage& p) {
                             return p.pixel(kWindow.width() - 40, kWindow.height() / 2) != qRgb(255, 255, 255);
                         },
                         QStringLiteral("drawer_not_reached.png"))
                         .isNull())
            << "the drawer did not open";
    }

    void drawerButton(QToolButton* button) {
        ASSERT_NO_FATAL_FAILURE(openDrawer());
        click(probe_.centreOf(probe_.form().pageHome(), button, true));
    }

    // Opens the database options page from the drawer, its path line showing path.
    void openDatabaseOptions(const QString& path) {
        ASSERT_NO_FATAL_FAILURE(drawerButton(probe_.form().multiViewMain()->ButtonDbMore));
        PageOpenedDb* options = probe_.form().pageOpenedDb();
        options->setDatabasePath(path);
        options->ListBoxItemDbVersion->setDetail(QStringLiteral("21"));
        // The options page shows no box, and the record list has gone.
        ASSERT_FALSE(waitForPage(plainPage(options), "options").isNull()) << "the database options were not shown";
    }

    void clickOptionsRow(MrListBoxItem* row) { click(probe_.centreOf(probe_.form().pageOpenedDb(), row)); }

    LayoutProbe probe_;
};

// The rows of the records table, in one order, every column that an export carries.
QList<QStringList> recordRows(const QString& path) {
    TdmDb store;
    if (store.OpenDatabase(path, QString()) != MRR_SUCCESS)
        return {};
    mirrel::SqlStatement query = store.FDConnectionData().prepare(
        QStringLiteral("SELECT created_at,title,url,favorited,tags,password_checksum,password_tip,url_account,"
                       "url_password,doc FROM records ORDER BY title"));
    QList<QStringList> rows;
    while (query.step()) {
        QStringList row;
        for (int column = 0; column < 10; ++column)
            row.append(query.text(column));
        rows.append(row);
    }
    return rows;
}

} // namespace

TEST_F(DatabasePagesEndToEnd, ADatabaseMadeWithAPasswordAsksForItAfterARestart) {
    startProgram(defaultDatabase());
    ASSERT_NO_FATAL_FAILURE(drawerButton(probe_.form().multiViewMain()->ButtonCreateDb));
    answerFileDialog(QStringLiteral("新建数据库"), QStringLiteral("secret"));
    const QString secret = dataFile(QStringLiteral("secret.mrdbx"));
    ASSERT_FALSE(waitForPage(passwordBoxes(2), "new_password").isNull())
        << "the new database's password page was not shown";
    screenshot("create_password_page.png");
    type(QStringLiteral("pw1"));
    keys(QStringLiteral("Tab"));
    type(QStringLiteral("pw1"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return program_.holdsOpen(secret); })) << "the new database was not made and opened";
    ASSERT_EQ(terminateProgram(), 0);
    EXPECT_EQ(IniFile(settingsPath()).readString(QStringLiteral("Recent"), QStringLiteral("db0")), secret);

    startProgram(secret, false);
    screenshot("database_password_page.png");
    type(QStringLiteral("pw2"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitForToast(kFailureToast)) << "no toast for the wrong password";
    screenshot("wrong_database_password.png");
    EXPECT_FALSE(program_.holdsOpen(secret));
    keys(QStringLiteral("ctrl+a"));
    type(QStringLiteral("pw1"));
    keys(QStringLiteral("Return"));
    EXPECT_TRUE(waitFor([&] { return program_.holdsOpen(secret); })) << "the right password did not open it";
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(DatabasePagesEndToEnd, CreatingOnAnExistingNameShowsTheToastAndStays) {
    startProgram(defaultDatabase());
    const QDateTime made = QFileInfo(defaultDatabase()).lastModified();
    ASSERT_NO_FATAL_FAILURE(openDrawer());
    const QImage before = grab();
    click(probe_.centreOf(probe_.form().pageHome(), probe_.form().multiViewMain()->ButtonCreateDb, true));
    answerFileDialog(QStringLiteral("新建数据库"), QStringLiteral("default"));
    EXPECT_TRUE(waitForToast(kFailureToast)) << "no toast for the existing name";
    screenshot("create_existing_name.png");
    EXPECT_TRUE(waitForHeader(before)) << "the window left the drawer";
    EXPECT_EQ(QFileInfo(defaultDatabase()).lastModified(), made);
    EXPECT_TRUE(program_.holdsOpen(defaultDatabase()));
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(DatabasePagesEndToEnd, APasswordChangedAndThenRemovedLeavesTheFileUnderTheDefaultPassword) {
    const QString work = dataFile(QStringLiteral("work.mrdbx"));
    {
        TdmDb maker;
        ASSERT_EQ(maker.CreateDatabase(work, QStringLiteral("pw1")), MRR_SUCCESS);
        maker.AddRecord();
        maker.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Kept"));
        maker.SaveRecord(false);
    }
    writeSettings(settings("[Recent]\ndb0=" + work.toUtf8() + "\n"));
    startProgram(work, false);
    type(QStringLiteral("pw1"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return program_.holdsOpen(work); }));
    parkPointer();
    const QImage home = waitForPage(listShown, "list");
    ASSERT_FALSE(home.isNull()) << "the record list was not shown";

    ASSERT_NO_FATAL_FAILURE(openDatabaseOptions(work));
    clickOptionsRow(probe_.form().pageOpenedDb()->ListBoxItemDbPassword);
    ASSERT_FALSE(waitForPage(passwordBoxes(3), "change_password").isNull()) << "the password change page was not shown";
    screenshot("modify_password_page.png");
    // The page asks for the current password first.
    type(QStringLiteral("pw1"));
    keys(QStringLiteral("Tab"));
    type(QStringLiteral("pw2"));
    keys(QStringLiteral("Tab"));
    type(QStringLiteral("pw2"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForHeader(home)) << "the new password was not taken";

    ASSERT_NO_FATAL_FAILURE(openDatabaseOptions(work));
    clickOptionsRow(probe_.form().pageOpenedDb()->ListBoxItemDbPassword);
    ASSERT_FALSE(waitForPage(passwordBoxes(3), "change_password").isNull()) << "the password change page was not shown";
    type(QStringLiteral("pw2"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForHeader(home)) << "the password was not removed";
    EXPECT_EQ(terminateProgram(), 0);

    const QByteArray key = QByteArray::fromHex(MIRREL_DEFAULT_DB_PASSWORD_HEX).replace('\'', "''");
    const QString answer = x_.run(QStringLiteral(MIRREL_SQLCIPHER), {work},
                                  "PRAGMA key = '" + key + "';\nSELECT 'records:' || count(*) FROM records;\n");
    EXPECT_TRUE(answer.contains(QStringLiteral("records:1"))) << answer.toStdString();
    TdmDb after;
    EXPECT_EQ(after.OpenDatabase(work, QStringLiteral("pw2")), MRR_INVALID_PWD);
    EXPECT_EQ(after.OpenDatabase(work, QString()), MRR_SUCCESS);
}

TEST_F(DatabasePagesEndToEnd, AnExportImportedIntoANewDatabaseBringsEveryRecordBack) {
    const QString source = dataFile(QStringLiteral("source.mrdbx"));
    {
        TdmDb maker;
        ASSERT_EQ(maker.CreateDatabase(source, QString()), MRR_SUCCESS);
        struct Entry {
            const char *doc, *url, *login, *password, *tags, *recordPassword, *tip;
            bool favourite;
        };
        const Entry entries[] = {
            {"# Plain note\nwith \"quotes\", commas\nand lines", "", "", "", "", "", "", false},
            {"# Favourite link", "https://example.org/a?b=1", "me@example.org", "link \"secret\"", "work,web", "", "",
             true},
            {"# Locked diary\ntext under a record password", "https://example.org/private", "diary", "pässword",
             "private", "record pw", "usual", true},
            {"# Ends with a backslash \\", "", "", "", "misc", "", "", false},
        };
        for (const Entry& e : entries) {
            maker.AddRecord();
            mirrel::MemTable& buffer = maker.ClientDataSetRecord();
            buffer.setValue(u"doc", QString::fromUtf8(e.doc));
            buffer.setValue(u"url", QString::fromUtf8(e.url));
            buffer.setValue(u"url_account", QString::fromUtf8(e.login));
            buffer.setValue(u"url_password", QString::fromUtf8(e.password));
            for (const QString& tag : QString::fromUtf8(e.tags).split(u',', Qt::SkipEmptyParts))
                maker.AddRecordTag(tag);
            if (*e.recordPassword != '\0')
                maker.ResetRecordPassword(QString::fromUtf8(e.recordPassword), QString::fromUtf8(e.tip));
            maker.SaveRecord(false);
        }
        maker.FDConnectionData().execute(QStringLiteral("UPDATE records SET favorited = 1 WHERE url <> ''"));
    }
    writeSettings(settings("[Recent]\ndb0=" + source.toUtf8() + "\n"));
    startProgram(source);

    ASSERT_NO_FATAL_FAILURE(openDatabaseOptions(source));
    clickOptionsRow(probe_.form().pageOpenedDb()->ListBoxItemDbExport);
    answerFileDialog(QStringLiteral("导出到 CSV"), QString());
    EXPECT_TRUE(waitForToast(kSuccessToast)) << "no toast for the export";
    screenshot("export_done.png");
    // A toast shown over another keeps the other's time: the import's toast gets a time of its own.
    EXPECT_TRUE(waitFor([&] { return grab().pixel(kToastProbe) != kSuccessToast; }));
    QStringList exported;
    ASSERT_TRUE(waitFor([&] {
        exported = QDir(dataFile(QString())).entryList({QStringLiteral("source-*.csv")}, QDir::Files);
        return exported.size() == 1;
    }));
    const QString csv = dataFile(exported.front());

    ASSERT_NO_FATAL_FAILURE(drawerButton(probe_.form().multiViewMain()->ButtonCreateDb));
    answerFileDialog(QStringLiteral("新建数据库"), QStringLiteral("target"));
    const QString target = dataFile(QStringLiteral("target.mrdbx"));
    ASSERT_FALSE(waitForPage(passwordBoxes(2), "new_password").isNull())
        << "the new database's password page was not shown";
    // Ok with both boxes empty makes the database without a user password, as Skip does.
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return program_.holdsOpen(target); }));
    ASSERT_FALSE(waitForPage(listShown, "list").isNull()) << "the record list was not shown";

    ASSERT_NO_FATAL_FAILURE(openDatabaseOptions(target));
    clickOptionsRow(probe_.form().pageOpenedDb()->ListBoxItemDbImport);
    answerFileDialog(QStringLiteral("从 CSV 导入"), csv);
    EXPECT_TRUE(waitForToast(kSuccessToast)) << "no toast for the import";
    screenshot("import_done.png");
    EXPECT_EQ(terminateProgram(), 0);

    const QList<QStringList> before = recordRows(source);
    ASSERT_EQ(before.size(), 4);
    EXPECT_EQ(recordRows(target), before);
    TdmDb imported;
    ASSERT_EQ(imported.OpenDatabase(target, QString()), MRR_SUCCESS);
    ASSERT_TRUE(imported.FDQueryHeaders().locate(u"title", QStringLiteral("Locked diary")));
    EXPECT_EQ(imported.GetRecord(QString()), MRR_INVALID_PWD);
    ASSERT_EQ(imported.GetRecord(QStringLiteral("record pw")), MRR_SUCCESS);
    EXPECT_EQ(imported.ClientDataSetRecord().text(u"doc"),
              QStringLiteral("# Locked diary\ntext under a record password"));
    EXPECT_EQ(imported.ClientDataSetRecord().text(u"url_password"), QStringLiteral("pässword"));
}

// A CSV file of count plain entries, large enough that the import takes seconds.
QString writeLargeCsv(const QString& path, int count) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write("mirrel,version:21, 0 items\r\n"
              "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n");
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += "\"1600000000\",\"Imported " + QByteArray::number(i) +
                 "\",\"\",\"0\",\"\",\"\",\"\",\"\",\"# Imported " + QByteArray::number(i) +
                 "\r\na line of the imported note\",\"work\"\r\n";
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
    return path;
}

// F2 and SIGTERM while a large import runs: the window leaves the screen while the import still writes (its
// journal is there), and the program ends with status 0; either way the file is whole and holds the import
// whole or not at all, and the next start opens it.
struct ImportEndCase {
    const char* name;
    bool terminate; // SIGTERM; otherwise F2
};

class ImportInterrupted : public DatabasePagesEndToEnd, public ::testing::WithParamInterface<ImportEndCase> {};

TEST_P(ImportInterrupted, EndsWithTheFileWholeAndTheImportWholeOrNotAtAll) {
    constexpr int kEntries = 200000;
    const QString database = defaultDatabase();
    const QString csv = writeLargeCsv(dataFile(QStringLiteral("large.csv")), kEntries);
    ASSERT_FALSE(csv.isEmpty());
    startProgram(database);
    ASSERT_NO_FATAL_FAILURE(openDatabaseOptions(database));
    const QPoint probe(kBoxColumn, kWindow.height() - 40);
    const QRgb page = grab().pixel(probe);
    const QString journal = database + QStringLiteral("-journal");
    clickOptionsRow(probe_.form().pageOpenedDb()->ListBoxItemDbImport);
    answerFileDialog(QStringLiteral("从 CSV 导入"), csv);
    // The import runs once the busy shade is over the page and the file has its journal.
    ASSERT_TRUE(waitFor([&] {
        const QImage shot = grab();
        return !shot.isNull() && qGray(shot.pixel(probe)) + 8 < qGray(page) && QFile::exists(journal);
    })) << "the import did not start";
    screenshot(GetParam().terminate ? "import_before_sigterm.png" : "import_before_lock.png");

    if (GetParam().terminate) {
        EXPECT_EQ(terminateProgram(), 0);
    } else {
        keys(QStringLiteral("F2"));
        bool journalWhenGone = false;
        ASSERT_TRUE(waitFor([&] {
            const bool gone = x_.visibleWindow(QStringLiteral("^") + kTitle, program_.processId()).isEmpty();
            journalWhenGone = QFile::exists(journal);
            return gone;
        })) << "F2 left the window on the screen";
        EXPECT_TRUE(journalWhenGone) << "the window left only once the import had ended";
        // The lock closes the database once the import has ended or been rolled back.
        ASSERT_TRUE(waitFor([&] { return !program_.holdsOpen(database); }));
        EXPECT_EQ(terminateProgram(), 0);
    }
    EXPECT_FALSE(QFile::exists(journal)) << "the program left a transaction behind";
    {
        TdmDb after;
        ASSERT_EQ(after.OpenDatabase(database, QString()), MRR_SUCCESS);
        EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        const qint64 records =
            after.FDConnectionData().scalar(QStringLiteral("SELECT count(*) FROM records")).toLongLong();
        EXPECT_TRUE(records == 0 || records == kEntries) << records << " records";
    }
    // The next start opens the database as ever.
    ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram());
    EXPECT_TRUE(waitFor([&] { return program_.holdsOpen(database); }));
    EXPECT_EQ(terminateProgram(), 0);
}

INSTANTIATE_TEST_SUITE_P(By, ImportInterrupted,
                         ::testing::Values(ImportEndCase{"F2", false}, ImportEndCase{"Sigterm", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabasePagesEndToEnd, TheStartSwitchWritesAndRemovesTheAutostartFileAndTheLockTimeIsKept) {
    startProgram(defaultDatabase());
    const QString entry = home_.filePath(QStringLiteral(".config/autostart/mirrel.desktop"));
    ASSERT_FALSE(QFileInfo::exists(entry));
    ASSERT_NO_FATAL_FAILURE(drawerButton(probe_.form().multiViewMain()->toolOption));
    PageOption* options = probe_.form().pageOption();
    ASSERT_FALSE(waitForPage(plainPage(options), "options").isNull()) << "the options page was not shown";

    click(probe_.centreOf(options, options->SpinBoxLock));
    keys(QStringLiteral("ctrl+a"));
    type(QStringLiteral("7"));
    keys(QStringLiteral("Up"));
    keys(QStringLiteral("Up"));
    // The switch's files show when the keys before them have been handled: the program takes its input in order.
    const QPoint toggle = probe_.centreOf(options, options->Switch1);
    click(toggle);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(entry); })) << "switching on wrote no autostart file";
    screenshot("options_page.png");
    click(toggle);
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(entry); })) << "switching off left the autostart file";
    EXPECT_EQ(terminateProgram(), 0);
    const IniFile ini(settingsPath());
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), -1), 9);
    EXPECT_FALSE(ini.readBool(QStringLiteral("UI"), QStringLiteral("StartupWhenBoot"), true));
}
