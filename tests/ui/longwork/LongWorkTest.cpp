// The window while the store's long work runs beside it, on a CSV import held at a record the test names (as a
// long import takes its time there): a lock takes the window off the screen at once and keeps the import whole
// or rolls it back whole, and the next unlock tells what it cancelled; closing the window (what SIGTERM and the
// tray's "Exit" do) ends with the file whole and the record left open saved; meanwhile the window repaints,
// and keys typed into it wait for the work's end. The visit time of a long record, written beside the window
// once the record shows, is held the same way: a lock or an exit meanwhile still leaves the time in the file.
#include "RecordPageFixture.h"
#include "WorkHook.h"
#include "recordview/RecordHtml.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWindow>

namespace {

constexpr int kEntries = 400;
// Where the import is held: past its first checks, far from its end.
constexpr int kHeldAt = 100;

class LongWork : public RecordPageFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnRecords());
        kept_ = putRecord(QStringLiteral("# Kept\nfrom before"));
        QFile out(csv());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("mirrel,version:21, 0 items\r\n"
                  "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n");
        for (int i = 0; i < kEntries; ++i)
            out.write("\"1600000000\",\"Imported " + QByteArray::number(i) +
                      "\",\"\",\"0\",\"\",\"\",\"\",\"\",\"# Imported\r\ntext\",\"\"\r\n");
    }

    QString csv() const { return files_.filePath(QStringLiteral("import.csv")); }

    // Runs step from inside the window's wait for the import, every few milliseconds until it answers true.
    void duringTheImport(const std::function<bool()>& step) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
            if (step()) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(5);
        form->pageOpenedDb()->ListBoxItemDbImportClickProc(csv());
    }

    qint64 kept_ = 0;
    QTemporaryDir files_;
};

struct LockCase {
    const char* name;
    bool endsWithinTheWait;
};

class LockDuringTheImport : public LongWork, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockDuringTheImport, TakesTheWindowAwayAtOnceAndKeepsTheImportWholeOrNotAtAll) {
    WorkHold hold(db, kHeldAt);
    bool pressed = false;
    bool leftWhileHeld = false;
    bool lockedWhileHeld = true;
    duringTheImport([&] {
        if (!hold.isHeld())
            return false;
        desktop.input.release(GlobalKey::F2);
        pressed = true;
        leftWhileHeld = !form->isVisible() && !desktop.tray.shown;
        lockedWhileHeld = form->isLocked() || !form->isLockPending();
        // Ctrl+F2 while the lock waits brings nothing back.
        desktop.input.release(GlobalKey::F2, true);
        leftWhileHeld = leftWhileHeld && !form->isVisible();
        if (GetParam().endsWithinTheWait)
            hold.release();
        return true;
    });
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(leftWhileHeld) << "the window stayed while the import ran";
    EXPECT_FALSE(lockedWhileHeld) << "the lock closed the store under the import";
    // The lock runs once the import has ended, and Ctrl+F2 then shows its page.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isLocked() && form->isVisible(); }, 10000));
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_FALSE(db.FDConnectionData().isOpen());

    EXPECT_EQ(query(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(count("records"), GetParam().endsWithinTheWait ? kEntries + 1 : 1);
    EXPECT_EQ(stored(kept_, "title"), QStringLiteral("# Kept"));

    form->OpenDatabaseWithPassword(GetDefaultDatabasePath());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isLocked(); }, 10000));
    const QString notice = form->GetLocalText(QStringLiteral("Import cancelled by the lock"));
    const QString toast = form->layoutMessage()->isVisible() ? form->layoutMessage()->LabelMessage->text() : QString();
    if (GetParam().endsWithinTheWait)
        EXPECT_NE(toast, notice);
    else
        EXPECT_EQ(toast, notice);
}

INSTANTIATE_TEST_SUITE_P(Ends, LockDuringTheImport,
                         ::testing::Values(LockCase{"WithinTheWait", true}, LockCase{"AfterTheWait", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongWork, ClosingTheWindowDuringTheImportEndsWithTheFileWholeAndTheOpenRecordSaved) {
    // A record left open behind another page keeps what was typed into it until the program ends.
    ASSERT_NO_FATAL_FAILURE(openFromList(kept_));
    page().toolEditClick();
    typeIntoEditor(QStringLiteral(" and typed"));
    form->SetActiveTab(form->pageOpenedDb());

    WorkHold hold(db, kHeldAt);
    bool closed = false;
    // As in the program, inside its event loop, which closing the window ends.
    QTimer::singleShot(0, [&] {
        duringTheImport([&] {
            if (!hold.isHeld())
                return false;
            // What the termination signal's handler and the tray's "Exit" do.
            closed = form->close();
            return true;
        });
    });
    QApplication::exec();
    ASSERT_TRUE(closed);
    // The import has ended (cancelled, the file rolled back), and the program's end goes on as main() does.
    EXPECT_TRUE(hold.isPast());
    EXPECT_TRUE(db.LastWorkCancelled());
    form->FormSaveState();
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    EXPECT_EQ(query(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(count("records"), 1);
    EXPECT_EQ(stored(kept_, "doc"), QStringLiteral("# Kept\nfrom before and typed"));
}

TEST_F(LongWork, TheWindowRepaintsAndKeysTypedMeanwhileWaitForTheEnd) {
    form->SetActiveTab(form->pageHome());
    QLineEdit* search = form->pageHome()->ListViewRecordsSearch;
    search->setFocus();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    form->pageHome()->installEventFilter(&counter);

    WorkHold hold(db, kHeldAt);
    enum class Step { Held, Painted, Done } step = Step::Held;
    QString typedWhileHeld = QStringLiteral("unset");
    duringTheImport([&] {
        switch (step) {
        case Step::Held:
            if (!hold.isHeld())
                return false;
            counter.paints = 0;
            form->pageHome()->update();
            QTest::keyClick(form->windowHandle(), Qt::Key_K);
            step = Step::Painted;
            return false;
        case Step::Painted:
            if (counter.paints == 0)
                return false;
            typedWhileHeld = search->text();
            hold.release();
            step = Step::Done;
            return true;
        case Step::Done:
            return true;
        }
        return true;
    });
    EXPECT_EQ(step, Step::Done) << "the window did not paint while the import ran";
    EXPECT_EQ(typedWhileHeld, QString()) << "a key reached the window during the import";
    // The key reaches the search box once the import has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->text() == QStringLiteral("k"); }, 5000))
        << search->text().toStdString();
    EXPECT_EQ(count("records"), kEntries + 1);
}

// A record longer than the view shows, whose visit time is written as the store's long work once it shows.
class VisitWrite : public RecordPageFixture {
  protected:
    static constexpr qint64 kPutAt = 1700000000;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnRecords());
        text_ = QStringLiteral("# Long\n");
        while (text_.size() < RecordHtml::kMaxMarkdown + 1024)
            text_ += QStringLiteral("A line of the record, long enough to be cut in the view.\n");
        id_ = putRecord(text_);
    }

    // Opens the record and runs step from inside the window's wait for the visit time's write, every few
    // milliseconds until it answers true.
    void duringTheVisitWrite(const std::function<bool()>& step) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
            if (step()) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(5);
        openFromList(id_);
    }

    void expectTheTimeLanded() {
        EXPECT_FALSE(db.FDConnectionData().isOpen());
        EXPECT_EQ(query(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_GT(stored(id_, "visited_at").toLongLong(), kPutAt);
        EXPECT_EQ(stored(id_, "doc").toString(), text_);
    }

    QString text_;
    qint64 id_ = 0;
};

TEST_F(VisitWrite, ALockMeanwhileTakesTheWindowAwayAtOnceAndTheTimeLandsAtTheClose) {
    WorkHold hold(db, 1, RecordHook::Write::Update);
    bool pressed = false;
    bool leftWhileHeld = false;
    duringTheVisitWrite([&] {
        if (!hold.isHeld())
            return false;
        desktop.input.release(GlobalKey::F2);
        pressed = true;
        leftWhileHeld = !form->isVisible() && form->isLockPending();
        return true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed; }, 20000)) << "the visit time was not written beside the window";
    EXPECT_TRUE(leftWhileHeld) << "the window stayed while the visit time was written";
    // The lock cancels the write once it has waited; the store's close writes the time instead.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isLocked(); }, 20000));
    expectTheTimeLanded();
}

TEST_F(VisitWrite, AnExitMeanwhileEndsWithTheTimeInTheFile) {
    WorkHold hold(db, 1, RecordHook::Write::Update);
    bool closed = false;
    QTimer::singleShot(0, [&] {
        duringTheVisitWrite([&] {
            if (!hold.isHeld())
                return false;
            // What the termination signal's handler does.
            closed = form->close();
            return true;
        });
    });
    // A write that never comes ends the loop instead of hanging the test.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, &QCoreApplication::quit);
    giveUp.start(30000);
    QApplication::exec();
    ASSERT_TRUE(closed) << "the visit time was not written beside the window";
    form->FormSaveState();
    expectTheTimeLanded();
}

} // namespace
