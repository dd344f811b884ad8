// The lock from end to end: what F2, the tray's "Lock" and the idle time take away (a record password in the
// store too), what stays reachable while locked, the dialogs a lock closes, and the way back through the lock
// password, whose box has the keyboard whenever its page shows.
#include "WindowFixture.h"
#include "pages/record/MrTags.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

class Lock : public WindowFixture {
  protected:
    // SetUp only writes the settings and leaves the window unstarted until startUnlocked, so a
    // test can first replace the settings or change the fake desktop, as the idle and
    // no-global-keys tests do.
    void SetUp() override { writeSettings(laterRun()); }

    // Starts on the record list of the default database.
    void startUnlocked() {
        start();
        ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
        ASSERT_TRUE(db.FDConnectionData().isOpen());
    }

    // Checks the state a lock leaves: locked, on the password page in lock mode, with the tip
    // naming the default database's path, the database that startUnlocked opens.
    void expectLockPage() {
        EXPECT_TRUE(form->isLocked());
        EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
        EXPECT_EQ(form->PasswordType(), mrpLock);
        EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(), GetDefaultDatabasePath());
    }

    // Counts records through a separate TdmDb on the default database file, so the count shows
    // what reached the file even after the window's own connection has been closed; -1 means the
    // file did not open.
    qint64 recordsInDefaultDatabase() {
        TdmDb other;
        if (other.OpenDatabase(GetDefaultDatabasePath(), QString()) != MRR_SUCCESS)
            return -1;
        return other.FDConnectionData().scalar(QStringLiteral("SELECT count(*) FROM records")).toLongLong();
    }
};

// Every page that can hold a secret is filled, and a record is added to the data set with text, so
// each check after F2 shows one thing the lock must empty.
TEST_F(Lock, F2TakesTheWindowAndIconAwayClosesTheStoreAndEmptiesEverySecret) {
    startUnlocked();
    form->pageDetail()->MemoDoc->setPlainText(QStringLiteral("secret text"));
    form->pageDetail()->EditPwd->setText(QStringLiteral("site password"));
    form->pageDetail()->EditLogin->setText(QStringLiteral("me"));
    form->pageDetail()->EditUrl->setText(QStringLiteral("example.org"));
    form->pageSync()->EditSyncPassword->setText(QStringLiteral("account password"));
    form->pageModifyPwd()->EditPwdNew->setText(QStringLiteral("new"));
    form->pageDetail()->WebBrowserMd->setPlainText(QStringLiteral("rendered secret"));
    form->pageDetail()->ListBoxRecordHistory->addItem(QStringLiteral("2024-01-01"));
    form->pageDetail()->RecordTagsPanel().Add(QStringLiteral("private"));
    db.AddRecord();
    db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("secret text"));

    desktop.input.release(GlobalKey::F2);

    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(desktop.tray.shown);
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    // The idle timer is expected to stop along with the lock, so nothing keeps checking idle time
    // while the window is hidden.
    EXPECT_FALSE(form->TimerLock->isActive());
    expectLockPage();
    // The lock page's own password box is in the list too, so no earlier entry is left waiting in
    // it.
    for (QLineEdit* box : {form->pageDetail()->EditPwd, form->pageDetail()->EditLogin, form->pageDetail()->EditUrl,
                           form->pageSync()->EditSyncPassword, form->pageModifyPwd()->EditPwdNew,
                           form->pageInputPwd()->EditInputPassword})
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_TRUE(form->pageDetail()->MemoDoc->toPlainText().isEmpty());
    EXPECT_TRUE(form->pageDetail()->WebBrowserMd->toPlainText().isEmpty());
    EXPECT_EQ(form->pageDetail()->ListBoxRecordHistory->count(), 0);
    EXPECT_EQ(form->pageDetail()->RecordTagsPanel().count(), 0);
    // The data set must be both empty and out of edit mode, so no unsaved record survives the
    // lock.
    EXPECT_TRUE(db.ClientDataSetRecord().isEmpty());
    EXPECT_FALSE(db.ClientDataSetRecord().isEditing());
}

TEST_F(Lock, WhileLockedOnlyThePasswordPageAndTheDrawersDatabasesAreReachable) {
    startUnlocked();
    form->MenuItemLockDb->trigger();
    expectLockPage();

    // Both SetActiveTab and a direct setCurrentWidget on the tab widget are tried, and each must
    // fall back to the password page.
    form->SetActiveTab(form->pageHome());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    for (QWidget* page : std::initializer_list<QWidget*>{form->pageHome(), form->pageDetail(), form->pageOption(),
                                                         form->pageOpenedDb()}) {
        form->TabMain->setCurrentWidget(page);
        EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd()) << page->objectName().toStdString();
    }
    // F1 may move to some other page, but it must not reach the record page.
    form->OnF1();
    EXPECT_NE(form->TabMain->currentWidget(), form->pageDetail());
    form->multiViewMain()->toolOptionClick();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());

    // The misc tool opens the drawer; only opening, creating and the recent list stay enabled,
    // while the database menu, options and multi-select stay off.
    form->pageInputPwd()->toolInputPwdMIsc->click();
    EXPECT_TRUE(form->isDrawerShown());
    EXPECT_TRUE(form->multiViewMain()->ButtonOpenDb->isEnabled());
    EXPECT_TRUE(form->multiViewMain()->ButtonCreateDb->isEnabled());
    EXPECT_TRUE(form->multiViewMain()->ListViewRecent->isEnabled());
    EXPECT_FALSE(form->multiViewMain()->ButtonDbMore->isEnabled());
    EXPECT_FALSE(form->multiViewMain()->toolOption->isEnabled());
    EXPECT_FALSE(form->multiViewMain()->ButtonMultiSelect->isEnabled());
}

TEST_F(Lock, CtrlF2AndTheRightPasswordReopenTheCurrentDatabase) {
    startUnlocked();
    desktop.input.release(GlobalKey::F2);
    // Ctrl+F2 (the true flag) brings the hidden window and tray icon back, still locked.
    desktop.input.release(GlobalKey::F2, true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(desktop.tray.shown);
    expectLockPage();

    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("not it"));
    // A wrong password keeps the lock, shows the error toast and leaves the store closed.
    form->pageInputPwd()->Button1->click();
    EXPECT_TRUE(form->isLocked());
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("密码错误！"));
    EXPECT_FALSE(db.FDConnectionData().isOpen());

    // The default database has no password of its own: the empty box opens it.
    form->pageInputPwd()->EditInputPassword->clear();
    // Return in the password box does the same as Button1.
    QTest::keyClick(form->pageInputPwd()->EditInputPassword, Qt::Key_Return);
    EXPECT_FALSE(form->isLocked());
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    // The database menu button is enabled again, so the drawer's lock-time limits are lifted.
    EXPECT_TRUE(form->multiViewMain()->ButtonDbMore->isEnabled());
}

// WaitLockSeconds=1 is read as one minute: 60 idle seconds do not lock, while 61 do, so the check
// is strictly more-than; the 5 ms interval only makes the checks come quickly.
TEST_F(Lock, IdleTimeLocksAfterMoreThanTheSetMinutesAndNeverAtZero) {
    writeSettings(laterRun("[UI]\nWaitLockSeconds=1\n"));
    startUnlocked();
    ASSERT_TRUE(form->TimerLock->isActive());
    form->TimerLock->setInterval(5);
    desktop.idle.setSeconds(60);
    // The window's own check runs before the spy hears the shot.
    QSignalSpy checks(form->TimerLock, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks.count() >= 2; }, 10000));
    EXPECT_FALSE(form->isLocked());
    desktop.idle.setSeconds(61);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isLocked(); }, 10000));
    EXPECT_FALSE(form->isVisible());

    // The value 0 turns the idle lock off even while locked: the timer stops, and 100000 idle
    // seconds still give no lock.
    desktop.input.release(GlobalKey::F2, true);
    form->pageOption()->SpinBoxLock->setValue(0);
    EXPECT_FALSE(form->TimerLock->isActive());
    desktop.idle.setSeconds(100000);
    EXPECT_FALSE(form->TimeToLock(100000));
}

// A lock that comes while AskYesNo's box is open closes the box and makes AskYesNo return false;
// the Yes click after unlocking shows that the same call returns true when answered.
TEST_F(Lock, ALockClosesTheOpenQuestionAndItsCallerHearsNo) {
    startUnlocked();
    whenDialogOpens([this] { desktop.input.release(GlobalKey::F2); });
    EXPECT_FALSE(form->AskYesNo(QStringLiteral("Are you sure to delete the items?")));
    EXPECT_FALSE(anyDialogVisible());
    expectLockPage();

    desktop.input.release(GlobalKey::F2, true);
    // The empty box opens the default database, as shown in the test above.
    form->pageInputPwd()->Button1->click();
    ASSERT_FALSE(form->isLocked());
    whenDialogOpens([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(form->AskYesNo(QStringLiteral("Are you sure to delete the items?")));
}

// With global keys unavailable, a lock still closes the store and shows the lock page, but it
// leaves the window and the tray icon on screen.
TEST_F(Lock, WithoutGlobalKeysTheLockedWindowStaysOnScreen) {
    desktop.input.available = false;
    writeSettings(laterRun("[UI]\nWaitLockSeconds=1\n"));
    startUnlocked();
    form->MenuItemLockDb->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(desktop.tray.shown);
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    expectLockPage();
    // Idle time finds nothing more to lock, so a typed password is not wiped every two seconds.
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("typing"));
    // With the one-minute limit, 1000 idle seconds would be well past it, yet a locked window
    // reports nothing to lock.
    EXPECT_FALSE(form->TimeToLock(1000));
}

// Runs once with a note's text and once with empty text.
class LockOnRecordPage : public Lock, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockOnRecordPage, SavesTheRecordFirstUnlessItsTextIsEmpty) {
    const QString text = QString::fromUtf8(GetParam());
    startUnlocked();
    db.AddRecord();
    db.ClientDataSetRecord().setValue(u"doc", text);
    form->pageDetail()->MemoDoc->setPlainText(text);
    form->pageDetail()->ShowEditor(true);
    form->SetActiveTab(form->pageDetail());

    desktop.input.release(GlobalKey::F2);

    // The count comes from a separate connection because the window's own is closed by then: a
    // non-empty text is saved before the lock, and an empty one is not.
    EXPECT_EQ(recordsInDefaultDatabase(), text.isEmpty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Lock, LockOnRecordPage, ::testing::Values("# A note\nwritten before the lock", ""));

// A record saved with its own password is opened through the password page, so the store holds
// that password until F2 must drop it.
TEST_F(Lock, NoRecordPasswordOutlivesTheLock) {
    startUnlocked();
    db.AddRecord();
    db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Locked note"));
    ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("record password"), QString()), MRR_SUCCESS);
    db.SaveRecord(false);
    // Moves the header query to the saved record's id, so OpenRecord works on that record and asks
    // for its password.
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", db.ClientDataSetRecord().integer(u"id")));
    form->pageDetail()->OpenRecord(QString(), true);
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("record password"));
    form->pageInputPwd()->Button1->click();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageDetail());
    ASSERT_TRUE(db.holdsRecordPassword());

    desktop.input.release(GlobalKey::F2);

    EXPECT_FALSE(db.holdsRecordPassword());
}

class LockPageFocus : public Lock {
  protected:
    // Polls up to 5 s, since focus reaches the box through the event loop after the window shows.
    bool passwordBoxHasTheKeyboard() {
        return QTest::qWaitFor([this] { return keyboard() == form->pageInputPwd()->EditInputPassword; }, 5000);
    }

    // Where keys go: the focused window's focus object.
    static QObject* keyboard() { return QGuiApplication::focusObject(); }

    // Names the focus object for failure messages, or "nothing" when no object has focus.
    static std::string focusName() {
        return keyboard() ? keyboard()->objectName().toStdString() : std::string("nothing");
    }
};

// The tray menu is popped up over the window and its lock item is clicked at the item's own
// geometry, as a mouse would click it.
TEST_F(LockPageFocus, AfterTheTrayMenusLockAndCtrlF2) {
    startUnlocked();
    QMenu* menu = form->PopupMenuTray;
    menu->popup(form->geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->MenuItemLockDb).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isLocked() && !form->isVisible(); }, 5000));

    desktop.input.release(GlobalKey::F2, true);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(passwordBoxHasTheKeyboard()) << "the keyboard is at " << focusName();
}

// Item 0 of the recent list is clicked after the list is given mouse focus, so the box must win
// the keyboard back once the drawer closes on the still-locked page.
TEST_F(LockPageFocus, AfterTheCurrentDatabaseIsChosenInTheDrawer) {
    startUnlocked();
    desktop.input.release(GlobalKey::F2);
    desktop.input.release(GlobalKey::F2, true);
    ASSERT_TRUE(passwordBoxHasTheKeyboard());

    form->pageInputPwd()->toolInputPwdMIsc->click();
    QListWidget* recent = form->multiViewMain()->ListViewRecent;
    ASSERT_TRUE(form->isDrawerShown());
    recent->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(recent->viewport(), Qt::LeftButton, {}, recent->visualItemRect(recent->item(0)).center());
    ASSERT_FALSE(form->isDrawerShown());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_TRUE(passwordBoxHasTheKeyboard()) << "the keyboard is at " << focusName();
}
