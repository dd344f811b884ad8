// The window base as the main window uses it: the tray icon and menu, minimising to the tray, Ctrl+F2, F1,
// the idle lock's timer and the clicks into the rendered view.
#include "EventQueue.h"
#include "WindowFixture.h"
#include "pages/record/MrTags.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

// Every case starts from the settings of a later run, and a case that needs more writes its own
// settings over them before start().
class WindowBase : public WindowFixture {
  protected:
    void SetUp() override { writeSettings(laterRun()); }

    // Minimises the window and waits until the window base has answered: with a tray it hides the window from
    // a call it queues behind the state change.
    void minimise() {
        // Checking visibility straight after this would still see the window shown, because the
        // hide comes from a queued call.
        form->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(drainEventQueue(2));
    }
};

TEST_F(WindowBase, TheTrayShowsTheTranslatedMenuAndHint) {
    start();
    EXPECT_TRUE(desktop.tray.shown);
    ASSERT_EQ(desktop.tray.menu, form->PopupMenuTray);
    // The tray menu's items and hint are checked in their translated text, and the lock item
    // carries its F2 shortcut after spaces within the text itself.
    EXPECT_EQ(form->MenuItemMain->text(), QStringLiteral("米瑞尔"));
    EXPECT_EQ(form->MenuItemLockDb->text(), QStringLiteral("锁定            F2"));
    EXPECT_EQ(form->MenuItemExit->text(), QStringLiteral("退出"));
    EXPECT_EQ(desktop.tray.toolTip, QStringLiteral("使用markdown阅读和写作"));
    // A 130-character hint reaches the tray cut to 127 characters, while TrayHint() still gives
    // all 130, so the cut applies only to what the tray shows.
    form->SetTrayHint(QString(130, QLatin1Char('h')));
    EXPECT_EQ(desktop.tray.toolTip.size(), 127);
    EXPECT_EQ(form->TrayHint().size(), 130);
}

TEST_F(WindowBase, MinimisingWithATrayHidesToTheIconAndStopsTheIdleCheck) {
    // With 3 seconds set, TimerLock runs once the window is shown, which gives the minimise
    // something to stop.
    writeSettings(laterRun("[UI]\nWaitLockSeconds=3\n"));
    start();
    ASSERT_TRUE(form->TimerLock->isActive());
    minimise();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(desktop.tray.shown);
    EXPECT_FALSE(form->TimerLock->isActive());
    // Hiding to the tray stops the idle check without locking.
    EXPECT_FALSE(form->isLocked());

    // Clicking the tray brings the window back restored rather than minimised, and the idle check
    // runs again.
    desktop.tray.click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->TimerLock->isActive());
}

TEST_F(WindowBase, MinimisingWithoutATrayLeavesTheWindowWhereTheUserCanFindIt) {
    // The tray is made unavailable before start(), so the form is built without one and minimising
    // keeps the window visible and minimised.
    desktop.tray.available = false;
    start();
    minimise();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
}

TEST_F(WindowBase, CtrlF2BringsAHiddenWindowBackCentredAndLeavesAShownOneAlone) {
    start();
    form->move(10, 20);
    // The window is shown here, so Ctrl+F2 must leave it at 10, 20.
    desktop.input.release(GlobalKey::F2, true);
    EXPECT_EQ(form->pos(), QPoint(10, 20)) << "Ctrl+F2 moved a window that was shown";

    minimise();
    ASSERT_FALSE(form->isVisible());
    // The hidden window comes back at the top left that CenteredTopLeft gives for its frame's size
    // on the primary screen, and the tray icon stays shown.
    desktop.input.release(GlobalKey::F2, true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(),
              TWinForm::CenteredTopLeft(QGuiApplication::primaryScreen()->geometry(), form->frameGeometry().size()));
    EXPECT_TRUE(desktop.tray.shown);
}

TEST_F(WindowBase, F1FromAnotherProgramDoesNothingAndInTheWindowShowsTheHelp) {
    start();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
    // With no window active, F1 counts as coming from another program.
    QApplication::setActiveWindow(nullptr);
    desktop.input.release(GlobalKey::F1);
    EXPECT_FALSE(form->pageDetail()->ToolBarHelp->isVisibleTo(form.get()));

    QApplication::setActiveWindow(form.get());
    // Without real activation the second half cannot tell a focused F1 from an unfocused one, so
    // the case is skipped.
    if (QApplication::activeWindow() != form.get())
        GTEST_SKIP() << "this platform does not activate windows";
    desktop.input.release(GlobalKey::F1);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageDetail());
    EXPECT_TRUE(form->pageDetail()->ToolBarHelp->isVisibleTo(form.get()));
    // The test program has no help document beside it.
    EXPECT_EQ(form->pageDetail()->WebBrowserMd->toPlainText().trimmed(), QStringLiteral("找不到帮助内容。"));

    // SpeedButton1 is the way back from the help, here to the home page it came from.
    form->pageDetail()->SpeedButton1->click();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
    EXPECT_FALSE(form->pageDetail()->ToolBarHelp->isVisibleTo(form.get()));
}

TEST_F(WindowBase, F1OnThePasswordPageOfADatabaseShowsHelpAndBackReturnsThere) {
    start();
    // OnF1() is called directly, so no active window is needed; the way back must return to the
    // password page, not to home.
    form->ShowInputPassword(mrpDatabase, QStringLiteral("/some/file.mrdbx"));
    form->OnF1();
    EXPECT_TRUE(form->pageDetail()->ToolBarHelp->isVisibleTo(form.get()));
    form->pageDetail()->SpeedButton1->click();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
}

TEST_F(WindowBase, AReleaseOverTheRenderedViewCountsOnlyWhileTheWindowIsInFront) {
    start();
    // The editor is hidden so the rendered view takes the page, and processEvents() lays it out so
    // that mapToGlobal gives its real place.
    form->pageDetail()->ShowEditor(false);
    form->SetActiveTab(form->pageDetail());
    QApplication::processEvents();
    QApplication::setActiveWindow(form.get());
    if (QApplication::activeWindow() != form.get())
        GTEST_SKIP() << "this platform does not activate windows";
    QCursor::setPos(form->pageDetail()->WebBrowserMd->viewport()->mapToGlobal(QPoint(20, 20)));
    // The release is judged by the widget under the pointer, so the pointer must really stand over
    // the viewport.
    if (QApplication::widgetAt(QCursor::pos()) != form->pageDetail()->WebBrowserMd->viewport())
        GTEST_SKIP() << "this platform does not move the pointer";
    // The press goes to the viewport directly, while the release comes through the global input,
    // as a release seen outside the window would; toolDone showing means editing has begun.
    QTest::mousePress(form->pageDetail()->WebBrowserMd->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    desktop.input.releaseLeftButton();
    EXPECT_TRUE(form->pageDetail()->toolDone->isVisibleTo(form.get())) << "a click into the view did not start editing";
}
