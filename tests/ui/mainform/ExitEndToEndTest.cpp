// The program's end with a record typed and not saved, each case on a display of its own: the database file
// held by another process as a backup tool holds it (a read lock on the database library's lock bytes) while
// the session ends the program, and a second copy of the program started from another session folder on the
// same home. Nothing typed is lost, and no process outlives its window. Screenshots are left in the build folder.
#include "OwnDisplayTest.h"
#include "data/TdmDb.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A read lock on the bytes through which the database library's readers share a file: while it is held, no
// writer can commit, as when a backup tool reads the file.
class ReaderLock {
  public:
    explicit ReaderLock(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000 + 2; // the library's shared range, past its pending and reserved bytes
        lock.l_len = 510;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    ~ReaderLock() { release(); }
    bool isHeld() const { return held_; }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

  private:
    int fd_;
    bool held_ = false;
};

class ExitEndToEnd : public OwnDisplayTest {
  protected:
    PrivateDisplay::Options displayOptions() const override {
        PrivateDisplay::Options options;
        options.tray = true;
        return options;
    }

    // Starts the program, waits until its window shows the default database, and types a new record there.
    void typeNewRecord(const QString& typed) {
        ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase());
        x_.focus(window_);
        // The create button of the record list; the new record's editor takes the keys.
        x_.click(QPoint(kWidth - 72, 24), window_);
        const QRect band(0, 70, kWidth, 120);
        const QImage empty = x_.capture(window_).copy(band);
        x_.type(typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return x_.capture(window_).copy(band) != empty; }, kPatience))
            << "the typed text did not show";
    }

    QString storedDoc() const {
        TdmDb after;
        if (after.OpenDatabase(defaultDatabase(), QString()) != MRR_SUCCESS)
            return QStringLiteral("(the database does not open)");
        return after.FDConnectionData().scalar(QStringLiteral("SELECT doc FROM records")).toString();
    }
};

} // namespace

TEST_F(ExitEndToEnd, ASessionsEndWhileAnotherProcessHoldsTheFileKeepsTheTextForTheNextStart) {
    const QString typed = QStringLiteral("Oyster linen held at the end");
    ASSERT_NO_FATAL_FAILURE(typeNewRecord(typed));
    ReaderLock reader(defaultDatabase());
    ASSERT_TRUE(reader.isHeld());

    // The program waits for the file a while, then keeps the text aside; it ends, and with status 0.
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return visibleWindow().isEmpty(); }, kPatience)) << "a window stayed";
    reader.release();
    EXPECT_TRUE(storedDoc().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(TdmDb::UnsavedRecordsPath(defaultDatabase())));

    // The next start offers the text back once the database is open; its default answer takes it.
    ASSERT_NO_FATAL_FAILURE(startOnDefaultDatabase());
    QString offer;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            offer = x_.visibleWindow(QStringLiteral("^") + kTitle + QStringLiteral("$"), program_.processId());
            return !offer.isEmpty();
        },
        kPatience))
        << "the next start did not offer the kept text";
    x_.screenshot(offer, QStringLiteral("exit_unsaved_offer.png"));
    x_.focus(offer);
    x_.keys(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return x_.visibleWindow(QStringLiteral("^") + kTitle + QStringLiteral("$"), program_.processId()).isEmpty();
        },
        kPatience));
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(storedDoc(), typed);
    EXPECT_FALSE(QFileInfo::exists(TdmDb::UnsavedRecordsPath(defaultDatabase())));
}

TEST_F(ExitEndToEnd, TheTraysExitWhileAnotherProcessHoldsTheFileAsksAndARetryAfterTheReleaseSaves) {
    const QString typed = QStringLiteral("Oyster linen at the tray's exit");
    ASSERT_NO_FATAL_FAILURE(typeNewRecord(typed));
    ReaderLock reader(defaultDatabase());
    ASSERT_TRUE(reader.isHeld());

    // "Exit" is the last item of the tray menu.
    QRect icon;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            icon = x_.trayIcon(QStringLiteral("mirrel"));
            return !icon.isEmpty();
        },
        kPatience))
        << "no tray icon";
    x_.click(icon.center(), QString(), 3);
    QString menu;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = x_.visibleWindow(QStringLiteral("^$"), program_.processId());
            return !menu.isEmpty();
        },
        kPatience))
        << "the tray menu did not open";
    // Its last item, a line's height above its bottom edge.
    x_.click(QPoint(40, x_.windowGeometry(menu).height() - 11), menu);

    // The question comes with the window still shown; the program runs on meanwhile.
    QString box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = x_.visibleWindow(QStringLiteral("^") + kTitle + QStringLiteral("$"), program_.processId());
            return !box.isEmpty();
        },
        kPatience))
        << "the exit did not ask";
    x_.screenshot(box, QStringLiteral("exit_tray_asks.png"));
    EXPECT_FALSE(visibleWindow().isEmpty());
    EXPECT_TRUE(program_.isRunning());

    // Retry, the default answer, once the other process has let go.
    reader.release();
    x_.focus(box);
    x_.keys(QStringLiteral("Return"));
    EXPECT_EQ(program_.waitForExit(kPatience), 0);
    EXPECT_EQ(storedDoc(), typed);
    EXPECT_FALSE(QFileInfo::exists(TdmDb::UnsavedRecordsPath(defaultDatabase())));
}

TEST_F(ExitEndToEnd, ASecondCopyFromAnotherSessionFolderOpensNothingAndTheFirstSavesAtItsEnd) {
    const QString typed = QStringLiteral("Typed in the first copy");
    ASSERT_NO_FATAL_FAILURE(typeNewRecord(typed));

    // Another session of the same user: its own runtime folder, so the session's guard does not meet it.
    QTemporaryDir otherSession;
    ProgramProcess second;
    ASSERT_TRUE(second.start(home_.path(), x_.environment(), otherSession.path()));
    QString secondWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            secondWindow = x_.visibleWindow(QStringLiteral("^") + kTitle, second.processId());
            return !secondWindow.isEmpty();
        },
        kPatience))
        << "the second copy showed no window";
    // The window is named after the database once its opening has been tried: the password page then says
    // the database is open elsewhere, and the file itself is not open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x_.windowName(secondWindow) == kTitle + QStringLiteral(" - default"); },
                                kPatience));
    EXPECT_FALSE(second.holdsOpen(defaultDatabase()));
    // The toast of a failure: 200 wide, centred, in a strip 50 high 68 above the bottom edge.
    const QPoint toastProbe((kWidth - 200) / 2 + 6, kHeight - 68 - 50 + 25);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shot = x_.capture(secondWindow);
            return !shot.isNull() && shot.pixel(toastProbe) == qRgb(0xFF, 0xF8, 0xDC);
        },
        kPatience))
        << "the second copy did not say why it opened nothing";
    x_.screenshot(secondWindow, QStringLiteral("exit_second_copy.png"));
    EXPECT_EQ(second.terminate(), 0);

    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(storedDoc(), typed);
}
