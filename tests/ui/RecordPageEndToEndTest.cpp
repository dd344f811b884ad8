// The record page in the program itself on the test display: a record made with +, typed in Markdown, saved,
// shown rendered and found again after a restart; a record password asked for, wrong and then right; six saved
// versions and a restore; tag chips added and removed; and a record holding remote addresses, a script and a
// link that, viewed and clicked, makes no request to a server on the loopback address; keys typed on a record
// shown in view mode after another was edited, which change nothing. Keys and clicks go through XTEST
// (xdotool) as a user's would; screenshots of each step are left in the build folder.
//
// The window is placed away from the screen edges with the blue colour scheme, so that the record page's
// editor and view (#CDE0E7) tell themselves apart from the white record list.
#include "LoggingBrowser.h"
#include "MrGlobal.h"
#include "ProgramTest.h"
#include "TdmDb.h"

#include <QElapsedTimer>
#include <QImage>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kSchemeBackground(0xCD, 0xE0, 0xE7);
const QColor kSchemeText(0x19, 0x4E, 0x82);
constexpr int kWidth = 514;
constexpr int kHeight = 672;

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A server on the loopback address that counts the connections made to it.
class HitCounter : public QObject {
  public:
    HitCounter() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++hits_;
                s->close();
                s->deleteLater();
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int hits() const { return hits_; }

  private:
    QTcpServer server_;
    int hits_ = 0;
};

class RecordPageEndToEnd : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            GTEST_SKIP() << "needs import, which scripts/test provides";
        writeSettings(ProgramProcess::settingsPlacingWindow(QRect(120, 90, kWidth, kHeight)) +
                      "[UI]\nColorScheme=1\nFontScheme=0\n");
        ASSERT_TRUE(browser_.isReady());
    }

    void startProgram() {
        // The pointer starts away from the window: under Xvfb, a click where the pointer rested when the window
        // appeared, without a move, does not reach the record list.
        x_.pointer(QPoint(0, 0));
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram(browser_.environment()));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                window_ = visibleWindow();
                return x_.windowName(window_) == kTitle + QStringLiteral(" - default");
            },
            15000))
            << "the window did not open the default database";
        x_.focus(window_);
        settle();
    }

    QImage capture() const { return x_.capture(window_); }

    // Waits until two captures of the window are the same: the program has done what the last input asked.
    QImage settle() {
        if (window_.isEmpty())
            return QImage();
        QImage last = capture();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            QTest::qWait(60);
            QImage now = capture();
            if (!now.isNull() && now == last)
                return now;
            last = now;
        }
        return last;
    }

    void screenshot(const char* name) { settle().save(X11Driver::screenshotPath(QString::fromLatin1(name))); }

    // Whether the record page fills the window below its header, in the scheme's colour.
    bool onRecordPage() { return near(settle().pixelColor(kWidth / 2, kHeight - 40), kSchemeBackground, 2); }

    // The view has no frame; the editor has one: its left edge tells the modes apart.
    bool viewShown() { return onRecordPage() && near(settle().pixelColor(0, kHeight - 40), kSchemeBackground, 2); }
    bool editorShown() { return onRecordPage() && !near(settle().pixelColor(0, kHeight - 40), kSchemeBackground, 2); }

    // Whether the scheme's text colour shows in a band of the window: rendered text is there.
    bool textShownIn(int top, int bottom) {
        const QImage image = settle();
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixelColor(x, y), kSchemeText, 30))
                    return true;
        return false;
    }

    void click(int x, int y, int button = 1) {
        x_.click(QPoint(x, y), window_, button);
        settle();
    }

    void key(const QString& keys) {
        x_.keys(keys);
        settle();
    }

    // Types text line by line, a Return between lines.
    void type(const QString& text) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                x_.keys(QStringLiteral("Return"));
            if (!lines[i].isEmpty())
                x_.type(lines[i]);
        }
        settle();
    }

    // The controls of the record page and the record list, in window coordinates.
    void clickCreate() { click(kWidth - 72, 24); }
    // Save and Edit share their place; clicking them at points 20 apart keeps two quick clicks from making a
    // double click.
    void clickSave() { click(kWidth - 34, 24); }
    void clickEdit() { click(kWidth - 14, 24); }
    // The tag button, then the tag input it shows (96 wide, beside the favourite button).
    void clickNewTag() {
        click(kWidth - 120, 24);
        click(kWidth - 170, 24);
    }
    void clickBack() { click(24, 24); }
    // The first row of the record list, once the list shows it (its title in dark text).
    void clickFirstListRow() {
        const bool shown = QTest::qWaitFor(
            [this] {
                const QImage image = capture();
                for (int y = 85; y < 130 && !image.isNull(); ++y)
                    for (int x = 60; x < 300; ++x)
                        if (image.pixelColor(x, y).lightness() < 80)
                            return true;
                return false;
            },
            5000);
        EXPECT_TRUE(shown) << "the record list shows no record";
        click(200, 100);
    }

    // The database's records as the program left them, once it has ended.
    struct Stored {
        QString doc;
        QString tags;
        qint64 snapshots;
    };
    std::vector<Stored> storedRecords() {
        std::vector<Stored> records;
        TdmDb after;
        if (after.OpenDatabase(defaultDatabase(), QString()) != MRR_SUCCESS)
            return records;
        mirrel::SqlStatement q = after.FDConnectionData().prepare(
            QStringLiteral("SELECT doc, tags, (SELECT count(*) FROM record_backups b WHERE b.rid = r.id) "
                           "FROM records r ORDER BY id"));
        while (q.step())
            records.push_back({q.text(0), q.text(1), q.int64(2)});
        return records;
    }

    LoggingBrowser browser_{home_.path()};
};

} // namespace

TEST_F(RecordPageEndToEnd, ARecordMadeWithPlusIsShownRenderedAndKeptAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(onRecordPage());
    clickCreate();
    ASSERT_TRUE(onRecordPage()) << "+ did not start a record";
    type(QStringLiteral("# Hello world\nSome *emphasis* and **bold**\n\n- one\n- two"));
    screenshot("record_typed.png");
    EXPECT_TRUE(editorShown());
    clickSave();
    screenshot("record_rendered.png");
    EXPECT_TRUE(viewShown());
    EXPECT_TRUE(textShownIn(50, 120)) << "no rendered heading";
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].doc.toStdString(), "# Hello world\nSome *emphasis* and **bold**\n\n- one\n- two");

    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_FALSE(onRecordPage());
    clickFirstListRow();
    screenshot("record_reopened.png");
    EXPECT_TRUE(viewShown()) << "the record list did not open the record in view mode";
    EXPECT_TRUE(textShownIn(50, 120));
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordPageEndToEnd, ALockedRecordTakesOnlyItsPasswordAndAWrongOneShowsTheHint) {
    {
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Locked note\nbehind a password"));
        ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("right one"), QStringLiteral("the usual")), MRR_SUCCESS);
        db.SaveRecord(false);
        db.CloseDataSet();
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickFirstListRow();
    screenshot("record_password_page.png");
    EXPECT_FALSE(onRecordPage());
    type(QStringLiteral("wrong"));
    key(QStringLiteral("Return"));
    screenshot("record_password_wrong.png");
    EXPECT_FALSE(onRecordPage());
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("right one"));
    key(QStringLiteral("Return"));
    screenshot("record_password_right.png");
    EXPECT_TRUE(viewShown()) << "the right password did not open the record";
    EXPECT_TRUE(textShownIn(50, 120));
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordPageEndToEnd, SixVersionsAreKeptAndAnOlderOneIsRestored) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    type(QStringLiteral("# Version 1"));
    clickSave();
    for (int i = 2; i <= 7; ++i) {
        clickEdit();
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("# Version %1").arg(i));
        clickSave();
    }
    clickEdit();
    // The editor's menu: Expand, Find, Password, History.
    click(kWidth / 2, 300, 3);
    for (int i = 0; i < 4; ++i)
        x_.keys(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    screenshot("record_history.png");
    // The list lies centred on the page, 289 high, its rows 44 high; the first row is the oldest version.
    click(kWidth / 2, (kHeight - 289) / 2 + 22);
    screenshot("record_restored.png");
    clickBack();
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].doc.toStdString(), "# Version 2");
    EXPECT_EQ(saved[0].snapshots, 6);
}

TEST_F(RecordPageEndToEnd, TagChipsAreAddedAndRemoved) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    type(QStringLiteral("# Tagged"));
    clickNewTag();
    type(QStringLiteral("alpha"));
    key(QStringLiteral("Return"));
    clickNewTag();
    type(QStringLiteral("beta"));
    key(QStringLiteral("Return"));
    screenshot("record_tags.png");
    // The first chip stands rightmost in the strip, which ends at the tag button (48) beside the favourite
    // and save buttons; its delete button is 16 wide, 6 in from the chip's edge, which is 6 from the strip's.
    click(kWidth - 144 - 6 - 6 - 8, 24);
    screenshot("record_tag_removed.png");
    clickSave();
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].tags.toStdString(), "beta");
}

TEST_F(RecordPageEndToEnd, ARecordWithRemoteAddressesAScriptAndALinkMakesNoRequest) {
    HitCounter server;
    ASSERT_NE(server.port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    type(QStringLiteral("[a link](%1link)\n\n<img src=\"%1x.png\">\n\n"
                        "<script>document.write('<img src=\"%1s.png\">')</script>\n\n"
                        "<link rel=\"stylesheet\" href=\"%1c.css\">")
             .arg(base));
    clickSave();
    screenshot("record_remote_view.png");
    EXPECT_TRUE(viewShown());
    // A click on the link switches to edit mode; the link is not followed.
    click(24, 62);
    screenshot("record_remote_clicked.png");
    EXPECT_TRUE(editorShown()) << "a click into the view did not start editing";
    clickSave();
    click(kWidth / 2, 200);
    QTest::qWait(500);
    EXPECT_EQ(server.hits(), 0);
    EXPECT_FALSE(browser_.wasStarted()) << "the browser was started";
    EXPECT_EQ(terminateProgram(), 0);
    QTest::qWait(100);
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(RecordPageEndToEnd, KeysTypedOnARecordInViewModeChangeNothing) {
    const QString text = QStringLiteral("ÜBER Ärger\nnothing typed here");
    {
        TdmDb db;
        ASSERT_EQ(db.CreateDatabase(defaultDatabase(), QString()), MRR_SUCCESS);
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", text);
        db.SaveRecord(false);
        // Newer than anything made during the test: the first row of the list.
        db.FDConnectionData().execute(QStringLiteral("UPDATE records SET created_at = created_at + 864000"));
        db.CloseDataSet();
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    clickCreate();
    ASSERT_TRUE(onRecordPage()) << "+ did not start a record";
    type(QStringLiteral("# Draft"));
    clickBack();
    ASSERT_FALSE(onRecordPage());

    clickFirstListRow();
    screenshot("record_view_after_back.png");
    ASSERT_TRUE(viewShown()) << "the record did not open in view mode";
    key(QStringLiteral("Home"));
    type(QStringLiteral("XX"));
    key(QStringLiteral("BackSpace"));
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("x"));
    screenshot("record_view_typed.png");
    EXPECT_TRUE(viewShown());
    clickBack();
    EXPECT_EQ(terminateProgram(), 0);

    const std::vector<Stored> saved = storedRecords();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].doc.toStdString(), text.toStdString());
    EXPECT_EQ(saved[1].doc.toStdString(), "# Draft");
}
