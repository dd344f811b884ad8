// The window's life cycle: the first run and the later runs, the settings it reads and writes, and what exit
// writes in each state.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

// Fixture for the window's start and exit; its one helper lets a test check that an opening
// skipped by a lock or an exit stays skipped.
class Lifecycle : public WindowFixture {
  protected:
    // Waits for the shot that opens the database of a window never painted: after it, an opening that has not
    // run will not.
    void waitForTheOpeningsTimer() {
        auto* timer = form->findChild<QTimer*>(QStringLiteral("TimerPendingOpen"));
        ASSERT_NE(timer, nullptr);
        // A stopped timer is as inactive as one that has fired, so this passes whether the opening
        // ran or was cancelled; the wait is bounded at 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 10000));
    }
};

// No settings are written first, so start() meets a first run.
TEST_F(Lifecycle, TheFirstRunShowsTheHelpCentredAndOpensNothingUntilTheHelpIsLeft) {
    start();
    EXPECT_TRUE(form->isFirstRun());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageDetail());
    EXPECT_TRUE(form->pageDetail()->ToolBarHelp->isVisible());
    EXPECT_FALSE(form->pageDetail()->WebBrowserMd->toPlainText().isEmpty());
    // The help opens at a fixed 514 by 672 size.
    EXPECT_EQ(form->size(), QSize(514, 672));
    // The centre is computed from the frame size, title bar included, against the primary screen's
    // full geometry.
    EXPECT_EQ(form->pos(),
              TWinForm::CenteredTopLeft(QGuiApplication::primaryScreen()->geometry(), form->frameGeometry().size()));
    EXPECT_EQ(desktop.autostart.entry, TWinForm::ProgramPath());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("米瑞尔"));
    // The flag is read with a default of true, so false here proves it was already written while
    // the help is still showing.
    EXPECT_FALSE(settings().readBool(QStringLiteral("Mirrel"), QStringLiteral("FirstRun"), true));
    // While the help shows, no database file is created, no settings are loaded and no connection
    // is open.
    EXPECT_FALSE(QFileInfo::exists(GetDefaultDatabasePath()));
    EXPECT_FALSE(form->settingsLoaded());
    EXPECT_FALSE(db.FDConnectionData().isOpen());

    // Leaving the help is what creates and opens the default database and records it as the first
    // recent entry.
    form->pageDetail()->SpeedButton1->click();
    EXPECT_FALSE(form->isFirstRun());
    EXPECT_FALSE(form->pageDetail()->ToolBarHelp->isVisible());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    EXPECT_EQ(form->GetCurrentDatabasePath(), GetDefaultDatabasePath());
    // The title adds the database file's name without its folder or extension.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("米瑞尔 - default"));
    EXPECT_EQ(settings().readString(QStringLiteral("Recent"), QStringLiteral("db0")), GetDefaultDatabasePath());
}

// With the entry refused, the start still reaches the help and the entry stays empty.
TEST_F(Lifecycle, AFirstRunThatCannotWriteTheAutostartEntryStillStarts) {
    desktop.autostart.refuseWrites = true;
    start();
    EXPECT_TRUE(form->pageDetail()->ToolBarHelp->isVisible());
    EXPECT_FALSE(desktop.autostart.entry);
}

TEST_F(Lifecycle, ExitDuringTheFirstRunKeepsThePositionButWritesNoDefaultSettings) {
    start();
    // Settings were never loaded, so saving them would write defaults nobody chose; only the
    // position is written.
    form->FormSaveState();
    const IniFile ini = settings();
    EXPECT_TRUE(ini.hasKey(QStringLiteral("Position"), QStringLiteral("Left")));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("UI"), QStringLiteral("FontScheme")));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Recent"), QStringLiteral("db0")));
}

TEST_F(Lifecycle, ALockDuringTheFirstRunHelpEndsTheHelpAndAsksForTheDefaultDatabase) {
    start();
    // Releasing F2 locks the window: during the help this hides it, ends the first run, loads the
    // settings and leaves the default database unopened behind the password page.
    desktop.input.release(GlobalKey::F2);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isFirstRun());
    EXPECT_TRUE(form->settingsLoaded());
    EXPECT_FALSE(form->pageDetail()->ToolBarHelp->isVisibleTo(form.get()));
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(), GetDefaultDatabasePath());
    EXPECT_FALSE(db.FDConnectionData().isOpen());

    desktop.input.release(GlobalKey::F2, true);
    // The default database was made without a password, so Ok with an empty field opens it and
    // ends the lock.
    form->pageInputPwd()->Button1->click();
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
}

TEST_F(Lifecycle, ALaterRunAsksForThePasswordOfADatabaseThatHasOne) {
    const QString path = home.filePath(QStringLiteral("Documents/mirrel/work.mrdbx"));
    GetDataFolder();
    {
        TdmDb maker;
        ASSERT_EQ(maker.CreateDatabase(path, QStringLiteral("s3cret")), MRR_SUCCESS);
    }
    // A recent entry pointing at a database with a password sends a later run to the password page
    // as a database password, not as a lock.
    writeSettings(laterRun("[Recent]\ndb0=" + path.toUtf8() + "\n"));
    start();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_EQ(form->PasswordType(), mrpDatabase);
    EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(), path);
    EXPECT_FALSE(form->isLocked());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("米瑞尔 - work"));

    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("s3cret"));
    form->pageInputPwd()->Button1->click();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_TRUE(db.FDConnectionData().isOpen());
    // The typed password is cleared from the field once the database is open.
    EXPECT_TRUE(form->pageInputPwd()->EditInputPassword->text().isEmpty());
}

TEST_F(Lifecycle, ExitWritesPositionAndSettingsAndClosesTheStore) {
    // The saved position and size are applied at the start; width and height are left unchanged so
    // that the written width can be checked against its loaded value.
    writeSettings(laterRun("[Position]\nLeft=40\nTop=50\nWidth=400\nHeight=520\n"));
    start();
    EXPECT_EQ(form->pos(), QPoint(40, 50));
    EXPECT_EQ(form->size(), QSize(400, 520));
    form->pageDetail()->ComboBoxFontSize->setCurrentIndex(3);
    form->pageOption()->SpinBoxLock->setValue(7);
    form->move(60, 70);
    form->FormSaveState();
    const IniFile ini = settings();
    EXPECT_EQ(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), -1), 60);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Top"), -1), 70);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Width"), -1), 400);
    // State 0 is written for a window that is neither maximized nor minimized.
    EXPECT_EQ(ini.readInteger(QStringLiteral("Position"), QStringLiteral("State"), -1), 0);
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), -1), 3);
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), -1), 7);
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), GetDefaultDatabasePath());
    EXPECT_FALSE(db.FDConnectionData().isOpen());
}

TEST_F(Lifecycle, ExitWhileLockedKeepsTheUsersSettingsAndWritesNoRecord) {
    writeSettings(laterRun("[UI]\nFontScheme=2\nColorScheme=1\nWaitLockSeconds=5\n"));
    start();
    // While locked, the page controls are not taken as the user's choices: the values read from
    // the file are written back unchanged.
    desktop.input.release(GlobalKey::F2);
    ASSERT_TRUE(form->isLocked());
    EXPECT_NO_THROW(form->FormSaveState());
    const IniFile ini = settings();
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), -1), 2);
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("ColorScheme"), -1), 1);
    EXPECT_EQ(ini.readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), -1), 5);
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), GetDefaultDatabasePath());
}

TEST_F(Lifecycle, WithoutASettingsFileTheDefaultsApply) {
    // Built without start() and without a settings file, so LoadSettings sees only defaults.
    TFormMain window(db, nullptr, desktop.platform());
    window.LoadSettings();
    EXPECT_EQ(window.pageDetail()->ComboBoxFontSize->currentText(), QStringLiteral("14"));
    EXPECT_EQ(window.pageDetail()->ComboBoxColor->currentText(), QStringLiteral("White"));
    EXPECT_FALSE(window.pageOption()->Switch1->isChecked());
    EXPECT_EQ(window.pageOption()->SpinBoxLock->value(), 0);
    EXPECT_EQ(window.multiViewMain()->ListViewRecent->count(), 0);
}

TEST_F(Lifecycle, TheRecentListReadsSixEntriesSkipsGapsAndIsWrittenWhole) {
    QByteArray recent = "[Recent]\n";
    // Nine entries, db1 to db9, with no db0.
    for (int i = 1; i <= 9; ++i)
        recent += "db" + QByteArray::number(i) + "=/data/f" + QByteArray::number(i) + ".mrdbx\n";
    writeSettings(laterRun(recent));
    TFormMain window(db, nullptr, desktop.platform());
    window.LoadSettings();
    // db0 is missing: the list starts with db1 and reads up to db5.
    ASSERT_EQ(window.multiViewMain()->ListViewRecent->count(), 5);
    EXPECT_EQ(window.GetCurrentDatabasePath(), QStringLiteral("/data/f1.mrdbx"));
    EXPECT_EQ(window.multiViewMain()->ListViewRecent->item(0)->text(), QStringLiteral("f1"));
    // The list is written renumbered from db0: f1 goes to db0 and f5 to db4, and no db5 is left
    // over.
    window.SaveSettings();
    const IniFile ini = settings();
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db0")), QStringLiteral("/data/f1.mrdbx"));
    EXPECT_EQ(ini.readString(QStringLiteral("Recent"), QStringLiteral("db4")), QStringLiteral("/data/f5.mrdbx"));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Recent"), QStringLiteral("db5")));
}

TEST_F(Lifecycle, TheStartSwitchInTheFileWritesAMissingAutostartEntryAgain) {
    // The switch is on in the file but the fixture starts with no autostart entry.
    writeSettings(laterRun("[UI]\nStartupWhenBoot=1\n"));
    TFormMain window(db, nullptr, desktop.platform());
    // Loading the switch writes the missing entry; unchecking it removes the entry again.
    window.LoadSettings();
    EXPECT_TRUE(window.pageOption()->Switch1->isChecked());
    EXPECT_EQ(desktop.autostart.entry, TWinForm::ProgramPath());
    window.pageOption()->Switch1->setChecked(false);
    EXPECT_FALSE(desktop.autostart.entry);
}

TEST_F(Lifecycle, ThePasswordPageComesFirstAndALockBeforeTheOpeningRunsItFirst) {
    writeSettings(laterRun());
    // FormCreate without start(): the settings are read at once, but the opening waits on a timer.
    form = std::make_unique<TFormMain>(db, nullptr, desktop.platform());
    form->FormCreate();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    EXPECT_TRUE(form->isOpenPending());
    EXPECT_TRUE(form->settingsLoaded());

    // A lock before that timer fires cancels the opening; the password page then names the default
    // database, which stays closed.
    desktop.input.release(GlobalKey::F2);
    EXPECT_FALSE(form->isOpenPending());
    EXPECT_TRUE(form->isLocked());
    EXPECT_EQ(form->pageInputPwd()->LabelInputPasswordTip->text(), GetDefaultDatabasePath());
    EXPECT_FALSE(db.FDConnectionData().isOpen());
    ASSERT_NO_FATAL_FAILURE(waitForTheOpeningsTimer());
    EXPECT_TRUE(form->isLocked()) << "the opening ran again after the lock";
}

TEST_F(Lifecycle, AnExitBeforeTheOpeningOpensNothing) {
    writeSettings(laterRun());
    form = std::make_unique<TFormMain>(db, nullptr, desktop.platform());
    form->FormCreate();
    // An exit before the timer fires must cancel it, or the opening would create the default
    // database after the exit.
    form->FormSaveState();
    ASSERT_NO_FATAL_FAILURE(waitForTheOpeningsTimer());
    EXPECT_FALSE(QFileInfo::exists(GetDefaultDatabasePath()));
    EXPECT_FALSE(db.FDConnectionData().isOpen());
}
