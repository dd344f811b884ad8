// A lock whose save fails, on a disk that refuses to grow the database file: the window stays on screen and
// unlocked, says why, and waits for the answer (Ctrl+F2 and more F2 change nothing meanwhile); staying keeps
// the typed text, retrying once the disk has room saves and locks, and discarding locks with the record as it
// was stored, so that Ctrl+F2 then shows the lock page and no widget holds the typed text.
#include "FullDisk.h"
#include "RecordPageFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

#include <optional>

namespace {

const QString kStored = QStringLiteral("# Stored\nas the database keeps it");
const QString kTyped = QStringLiteral(" and typed before the lock");

class LockSave : public RecordPageFixture {
  protected:
    void SetUp() override {
        // Connections opened from now on go through the disk that can fill up.
        fixtures::installFullDiskVfs();
        ASSERT_NO_FATAL_FAILURE(startOnRecords());
        id_ = putRecord(kStored);
        ASSERT_NO_FATAL_FAILURE(openFromList(id_));
        page().toolEditClick();
        typeIntoEditor(kTyped);
        disk_.emplace();
    }

    // What the window looks like while the box is open, taken inside its event loop.
    struct WhileAsked {
        bool boxFound = false;
        QString text;
        bool windowShown = false;
        bool trayShown = false;
        bool locked = true;
        bool storeOpen = false;
    };

    // Clicks the named button of the open box, or closes whatever box is open without it.
    static void answer(const char* button) {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button)))
            b->click();
        else
            box->close();
    }

    // Presses F2 and, once the box about the failed save is open, notes what the window shows, presses Ctrl+F2
    // and F2 again (both wait for the answer), and answers with the named button.
    WhileAsked lockAndAnswer(const char* button) {
        WhileAsked seen;
        whenDialogOpens([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen.boxFound = box && box->objectName() == QLatin1String("LockSaveFailed");
            seen.text = box ? box->text() : QString();
            seen.windowShown = form->isVisible();
            seen.trayShown = desktop.tray.shown;
            seen.locked = form->isLocked();
            seen.storeOpen = db.FDConnectionData().isOpen();
            if (seen.boxFound) {
                desktop.input.release(GlobalKey::F2, true);
                desktop.input.release(GlobalKey::F2);
                seen.windowShown = seen.windowShown && form->isVisible();
                seen.locked = seen.locked || form->isLocked();
            }
            answer(button);
        });
        desktop.input.release(GlobalKey::F2);
        return seen;
    }

    void expectAskedWithTheWindowShown(const WhileAsked& seen) {
        EXPECT_TRUE(seen.boxFound);
        EXPECT_TRUE(seen.text.contains(QStringLiteral("条目无法保存！"))) << seen.text.toStdString();
        EXPECT_TRUE(seen.text.contains(QStringLiteral("磁盘已满！"))) << seen.text.toStdString();
        EXPECT_TRUE(seen.windowShown);
        EXPECT_TRUE(seen.trayShown);
        EXPECT_FALSE(seen.locked);
        EXPECT_TRUE(seen.storeOpen);
    }

    // Whether a widget of the window still holds text.
    bool anyWidgetHolds(const QString& text) const {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            QString held;
            if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
                held = plain->toPlainText();
            else if (auto* rich = qobject_cast<QTextEdit*>(w))
                held = rich->toPlainText();
            else if (auto* line = qobject_cast<QLineEdit*>(w))
                held = line->text();
            else if (auto* label = qobject_cast<QLabel*>(w))
                held = label->text();
            if (held.contains(text))
                return true;
        }
        return false;
    }

    qint64 id_ = 0;
    std::optional<fixtures::FullDisk> disk_;
};

} // namespace

TEST_F(LockSave, StayingKeepsTheWindowUnlockedWithTheTypedTextAndTheNextLockSavesIt) {
    const WhileAsked seen = lockAndAnswer("ButtonLockStay");
    expectAskedWithTheWindowShown(seen);

    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageDetail());
    EXPECT_EQ(page().MemoDoc->toPlainText(), kStored + kTyped);
    EXPECT_EQ(stored(id_, "doc").toString(), kStored);

    disk_.reset();
    desktop.input.release(GlobalKey::F2);
    EXPECT_TRUE(form->isLocked());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored(id_, "doc").toString(), kStored + kTyped);
}

TEST_F(LockSave, RetryOnceTheDiskHasRoomSavesAndLocks) {
    whenDialogOpens([this] {
        // Still full: the same question comes again; by its second answer the disk has room.
        whenDialogOpens([this] {
            disk_.reset();
            answer("ButtonLockRetry");
        });
        answer("ButtonLockRetry");
    });
    desktop.input.release(GlobalKey::F2);

    EXPECT_TRUE(form->isLocked());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    EXPECT_EQ(stored(id_, "doc").toString(), kStored + kTyped);
}

TEST_F(LockSave, DiscardingLocksWithTheStoredRecordAndCtrlF2ShowsOnlyTheLockPage) {
    expectAskedWithTheWindowShown(lockAndAnswer("ButtonLockDiscard"));

    EXPECT_TRUE(form->isLocked());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    disk_.reset();
    EXPECT_EQ(stored(id_, "doc").toString(), kStored);

    desktop.input.release(GlobalKey::F2, true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_EQ(form->PasswordType(), mrpLock);
    EXPECT_FALSE(anyWidgetHolds(QStringLiteral("typed before the lock")));
    EXPECT_FALSE(anyWidgetHolds(QStringLiteral("as the database keeps it")));
}
