// The main window's design and its size rules: every named control on its page, the widths at which parts of
// the record page hide, the record count and the comment list that hold their texts whole, the lock-time and
// centring arithmetic.
#include "WindowFixture.h"

#include "pages/cloud/CloudLists.h"
#include "pages/cloud/PageComment.h"
#include "pages/recordlist/PageHome.h"
#include "table/MemTable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

// One row of the page table: the position in TabMain, the objectName that page must carry, and the
// names of controls that must be found somewhere beneath it.
struct PageCase {
    int index;
    const char* page;
    // Looked up with a recursive findChild, so a control nested in layouts or panels inside the
    // page still counts.
    std::vector<const char*> controls;
};

// Each value given to INSTANTIATE_TEST_SUITE_P below runs EveryNamedControlIsOnItsPage once, with
// GetParam returning that row.
class WindowPages : public WindowFixture, public ::testing::WithParamInterface<PageCase> {};

// Every case builds a window of its own, so one page's failure cannot hide or cause another's; a
// missing control's message names both the page and the control.
TEST_P(WindowPages, EveryNamedControlIsOnItsPage) {
    const PageCase c = GetParam();
    TFormMain window(db, nullptr, desktop.platform());
    // Later tests show that only the first two pages exist after a start and that asking for a
    // page builds it, so this call is what gives a later page its children before the search.
    QWidget* page = window.pageAt(c.index);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page));
    for (const char* name : c.controls)
        EXPECT_NE(page->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << c.page << ": " << name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Design, WindowPages, ::testing::Values(
    PageCase{0, "PageInputPwd", {"Label1", "toolInputPwdMIsc", "toolInputPwdBack", "LabelInputPasswordTip",
        "EditInputPassword", "LayoutRecordPwdTip", "LabelRecordPwdTip", "Button1"}},
    PageCase{1, "PageHome", {"HeaderMaster", "toolMore", "LayoutView", "ComboBoxView", "LabelCounts", "toolAdd",
        "toolSync", "RoundRectSyncFlag", "ToolBarTagRecords", "SpeedButtonBackToRecords", "LabelTagTitle",
        "LabelTagedRecordCount", "ToolBarMultiSelect", "ButtonMultiSelectBack", "ListViewRecords", "LayoutTags",
        "ListViewTags", "LayoutRecordItemTip", "LabelRecordTip", "PopupItem"}},
    PageCase{2, "PageDetail", {"ToolbarDetail", "toolBack", "LabelTitle", "LayoutFC", "ComboBoxColor",
        "ComboBoxFontSize", "toolDone", "toolEdit", "toolFavorite", "ImageFavorite", "ImageUnFavorite", "LayoutTag",
        "ComboEditTag", "ButtonAddTag", "FlowLayoutTag", "ToolBarHelp", "SpeedButton1", "VertScrollBoxMr",
        "LayoutFindPro", "LayoutFind", "EditFind", "toolFind", "LayoutFindDetail", "LabelFindIndex",
        "LabelFindTotal", "toolPrev", "toolFindNext", "SpeedButton8", "MemoDoc", "PanelDetailInput", "EditLogin",
        "EditPwd", "EditUrl", "SpeedButton9", "LayoutBrowser", "WebBrowserMd", "PanelHistory",
        "ListBoxRecordHistory"}},
    PageCase{3, "PageOption", {"ListBoxConfig", "ListBoxItemStartup", "Switch1", "ListBoxItemEnableLock",
        "SpinBoxLock", "ListBoxItemAboutMd", "ListBoxItemComment", "ListBoxItemHome", "ListBoxItemAbout"}},
    PageCase{4, "PageComment", {"MemoComment", "toolSendComment", "ListViewComments", "toolGetComments"}},
    PageCase{5, "PageSync", {"TabLogin", "TabItemAccount", "TabItemWechat", "EditSyncAccount", "EditSyncPassword",
        "Button2", "ButtonForget", "ButtonRegister", "WebBrowserWechat"}},
    PageCase{6, "PageNotebooksSel", {"ListViewNotebook", "toolAddNotebook", "LabelNoNotebooks"}},
    PageCase{7, "PageOpenedDb", {"ListBoxItemDbPath", "ListBoxItemDbVersion", "ListBoxItemDbPassword",
        "ListBoxItemDbImport", "ListBoxItemDbExport", "ListBoxItemRemoteAccount", "ListBoxItemRemoteId",
        "ListBoxItemRemoteNotebook", "ListBoxItemRemoteSynced", "ListBoxItemRemoteLogout"}},
    PageCase{8, "PageModifyPwd", {"LabelModifyPassword", "LabelCreatePassword", "toolPwdBack", "labelModifyPwdTip",
        "EditPwdNew", "EditPwdConfirm", "EditPwdTip", "EditPwdOld", "ButtonPasswordOk", "LayoutSkipOk",
        "SpeedButton2", "Button4"}}));
// clang-format on

TEST_F(WindowFixture, TheWindowCarriesItsSharedPartsMenusActionsAndTimers) {
    // The window is built directly, without start(), so the checks below see what construction
    // alone gives.
    TFormMain window(db, nullptr, desktop.platform());
    EXPECT_EQ(window.objectName(), QStringLiteral("FormMain"));
    // Nine pages, the same indexes 0 to 8 that the page table covers.
    EXPECT_EQ(window.TabMain->count(), 9);
    // Builds every page first, so a name below that lives inside a page rather than on the window
    // itself is found by the recursive search.
    for (int index = 0; index < window.TabMain->count(); ++index)
        window.pageAt(index);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Each name must be a descendant of the window, at any depth; the failure message gives the
    // name that was not found.
    for (const char* name : {"MultiViewMain",
                             "LabelDbName",
                             "LabelCreatedAt",
                             "ButtonDbMore",
                             "ButtonCreateDb",
                             "ButtonOpenDb",
                             "ListViewRecent",
                             "ButtonMultiSelect",
                             "LayoutCaptcha",
                             "ImageCaptcha",
                             "EditCaptcha",
                             "ButtonCaptchaCancel",
                             "ButtonCaptcha",
                             "LayoutMessage",
                             "RoundRectMessage",
                             "LabelMessage",
                             "LayoutWaiter",
                             "AniIndicatorMr",
                             "Footer",
                             "ButtonAllSelect",
                             "CheckBoxAllSelect",
                             "ButtonAllFavorite",
                             "ButtonAllUnFavorite",
                             "ButtonAllDelete",
                             "ImageDb",
                             "PopupMenuItem",
                             "MenuItemRecordFavorite",
                             "MenuItemRecordDelete",
                             "PopupMenuDetail",
                             "MenuItemExpand",
                             "MenuItemFind",
                             "MenuItemPassword",
                             "MenuItemHistory",
                             "MenuItemUndo",
                             "MenuItemCut",
                             "MenuItemCopy",
                             "MenuItemPaste",
                             "MenuItemSelectAll",
                             "PopupMenuTray",
                             "MenuItemMain",
                             "MenuItemLockDb",
                             "MenuItemExit",
                             "TimerLock",
                             "TimerMessage",
                             "TimerRoll",
                             "TimerDetect",
                             "TimerWelcome",
                             "ActionOpenHelp",
                             "ActionOpenMarkdown",
                             "ActionRecordFavorite",
                             "ActionRecordMultiSelect",
                             "ActionRecordExpand",
                             "ActionRecordFind",
                             "ActionRecordHistory",
                             "ActionRecordAddTag",
                             "ChangeTabActionHome",
                             "PreviousTabAction1",
                             "FloatAnimationSyncButton"})
        EXPECT_NE(window.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // Both timers tick every 2000 ms.
    EXPECT_EQ(window.TimerLock->interval(), 2000);
    // The message timer is reached through layoutMessage(), not as a member of the window.
    EXPECT_EQ(window.layoutMessage()->TimerMessage->interval(), 2000);
    // The record list's image list must hold nine images, and the first of them must have loaded.
    EXPECT_EQ(window.pageHome()->ImageList1.size(), 9);
    EXPECT_FALSE(window.pageHome()->ImageList1.front().isNull());
}

// The settings name font scheme 2, colour scheme 1 and seven lock seconds, so each value can be
// told apart from a default when it is read back.
TEST_F(WindowFixture, APageTheStartDoesNotShowIsBuiltOnFirstUseInItsPlaceWithTheWindowsSettingsAndTexts) {
    writeSettings(laterRun("[UI]\nFontScheme=2\nColorScheme=1\nWaitLockSeconds=7\n"));
    start();
    // After a start, only indexes 0 and 1 are built.
    for (int index = 0; index < form->TabMain->count(); ++index)
        EXPECT_EQ(form->isPageBuilt(index), index <= 1) << index;
    // The settings of pages not built yet act and are kept all the same.
    EXPECT_TRUE(form->LockEnabled());
    // Saving while the options page is still unbuilt must write back the values read at start, not
    // defaults, as the three reads that follow check.
    form->SaveSettings();
    EXPECT_EQ(settings().readInteger(QStringLiteral("UI"), QStringLiteral("FontScheme"), -1), 2);
    EXPECT_EQ(settings().readInteger(QStringLiteral("UI"), QStringLiteral("ColorScheme"), -1), 1);
    EXPECT_EQ(settings().readInteger(QStringLiteral("UI"), QStringLiteral("WaitLockSeconds"), -1), 7);
    // Saving does not build the options page, so the checks below are the first use of that page.
    ASSERT_FALSE(form->isPageBuilt(3));

    // Kept so it can be shown that building a page in the background does not switch the shown
    // page.
    QWidget* shown = form->TabMain->currentWidget();
    PageOption* option = form->pageOption();
    // The built page takes index 3, its own place, and the count stays at nine, so it replaces its
    // slot rather than being added after the others.
    EXPECT_EQ(form->TabMain->widget(3), option);
    EXPECT_EQ(form->TabMain->count(), 9);
    EXPECT_EQ(form->TabMain->currentWidget(), shown);
    EXPECT_EQ(option->lockTime(), 7);
    // If the translation equalled the key, the label check below could not tell a translated title
    // from one left untranslated; this guard makes that check meaningful.
    const QString settingsTitle = form->GetLocalText(QStringLiteral("Settings"));
    ASSERT_NE(settingsTitle, QStringLiteral("Settings"));
    EXPECT_EQ(option->findChild<QLabel*>(QStringLiteral("LabelOptionTitle"))->text(), settingsTitle);
    EXPECT_FALSE(option->acceptDrops());
    EXPECT_FALSE(option->SpinBoxLock->acceptDrops());
    // The record page takes the two scheme values from the settings as well.
    EXPECT_EQ(form->pageDetail()->fontScheme(), 2);
    EXPECT_EQ(form->pageDetail()->colorScheme(), 1);
}

// From the comment page at index 4, the back action must land on index 3 and build it on the way.
TEST_F(WindowFixture, TheBackActionBuildsThePageBeforeTheOneShown) {
    writeSettings(laterRun());
    start();
    // Showing the comment page builds that page only; the options page before it stays unbuilt
    // until the back action.
    form->SetActiveTab(form->pageComment());
    ASSERT_FALSE(form->isPageBuilt(3));
    form->PreviousTabAction1->trigger();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageOption());
    EXPECT_EQ(form->TabMain->currentIndex(), 3);
}

// A page built on first use speaks to the window from its build, and the window acts before the page's emit
// returns, as it did when pages called it: the toast shows at once, and every back button leads where it did.
TEST_F(WindowFixture, EveryPageReachesTheWindowFromItsBuild) {
    // The label and visibility checks follow the emit with no turn of the event loop, so they pass
    // only if the window handles promptWanted before emit returns.
    writeSettings(laterRun());
    start();
    for (int index = 0; index < form->TabMain->count(); ++index) {
        // Every page, whether built at start or by this call, must be a FormPage so that it
        // carries the promptWanted signal.
        auto* page = qobject_cast<FormPage*>(form->pageAt(index));
        ASSERT_NE(page, nullptr) << index;
        const QString text = QStringLiteral("from page %1").arg(index);
        emit page->promptWanted(text, false);
        EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), text);
        EXPECT_TRUE(form->layoutMessage()->isVisible()) << index;
    }
}

// The page to test, its back button's name, the page shown just before it, and the index the click
// must lead to.
struct BackCase {
    int index;
    const char* button;
    int from;
    int back;
};

// Every case starts from the record page at index 2, yet the comment page still goes back to 3 and
// the others to 1, so the destination is fixed for each page and does not follow the order of
// visits.
TEST_F(WindowFixture, TheBackButtonsOfPagesBuiltOnFirstUseLeadBack) {
    writeSettings(laterRun());
    start();
    // The comment page goes back to the options page before it, every other one to the record list.
    for (const BackCase& c :
         {BackCase{3, "toolOptionBack", 2, 1}, BackCase{4, "toolCommentBack", 2, 3}, BackCase{5, "toolSyncBack", 2, 1},
          BackCase{6, "toolNotebooksBack", 2, 1}, BackCase{7, "toolDbOptionBack", 2, 1}}) {
        // The page must still be unbuilt, so the button pressed is the one wired during its build
        // on first use.
        ASSERT_FALSE(form->isPageBuilt(c.index)) << c.button;
        form->SetActiveTab(form->pageAt(c.from));
        form->SetActiveTab(form->pageAt(c.index));
        ASSERT_EQ(form->TabMain->currentIndex(), c.index) << c.button;
        // Searched only under the shown page, so a button of the same name on another page cannot
        // satisfy the check.
        auto* back = form->TabMain->currentWidget()->findChild<QToolButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(back, nullptr) << c.button;
        back->click();
        EXPECT_EQ(form->TabMain->currentIndex(), c.back) << c.button;
    }
}

// A window width and whether the link field, the tag row, and the colour and font box should show
// at that width.
struct WidthCase {
    int width;
    bool link;
    bool tags;
    bool colourAndFont;
};

class WindowWidth : public WindowFixture, public ::testing::WithParamInterface<WidthCase> {};

// Each width is set at a height of 600, and processEvents lets the resize handling run before
// anything is read.
TEST_P(WindowWidth, PartsOfTheRecordPageShowAboveTheirWidths) {
    const WidthCase c = GetParam();
    writeSettings(laterRun());
    start();
    form->resize(c.width, 600);
    QApplication::processEvents();
    // Guards against the window refusing the width, for instance through a minimum size, which
    // would make the visibility checks test some other width.
    ASSERT_EQ(form->width(), c.width);
    // isVisibleTo the page, not isVisible, because the record page need not be on screen for its
    // parts to be judged.
    EXPECT_EQ(form->pageDetail()->EditUrl->isVisibleTo(form->pageDetail()), c.link);
    EXPECT_EQ(form->pageDetail()->FlowLayoutTag->isVisibleTo(form->pageDetail()), c.tags);
    EXPECT_EQ(form->pageDetail()->LayoutFC->isVisibleTo(form->pageDetail()), c.colourAndFont);
}

// The widths come in pairs one pixel apart, 300/301, 360/361 and 660/661, so each part is shown
// only strictly above its width: the link field from 301, the tags from 361, and colour and font
// from 661.
INSTANTIATE_TEST_SUITE_P(Design, WindowWidth,
                         ::testing::Values(WidthCase{300, false, false, false}, WidthCase{301, true, false, false},
                                           WidthCase{360, true, false, false}, WidthCase{361, true, true, false},
                                           WidthCase{660, true, true, false}, WidthCase{661, true, true, true}));

// The minutes are rounded half to even into whole minutes, and a lock is due only when the idle
// seconds strictly exceed those minutes times 60. For example, 1.5 rounds to 2, giving 120 s, so
// 120 idle seconds do not lock and 121 do; 0.5 rounds to 0, and 0 or negative minutes never lock,
// whatever the idle time.
TEST(LockTime, WholeMinutesHalvesToEvenAndStrictlyMoreIdleSeconds) {
    const struct {
        double minutes;
        int idle;
        bool lock;
    } cases[] = {
        {0, 1000000, false}, {1, 60, false},    {1, 61, true},      {5, 300, false},
        {5, 301, true},      {0.5, 100, false}, {1.5, 120, false},  {1.5, 121, true},
        {2.5, 121, true},    {2.5, 120, false}, {999, 59941, true}, {-3, 9999, false},
    };
    // A failure message gives the minutes and seconds of the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(TFormMain::TimeToLockRule(c.minutes, c.idle), c.lock) << c.minutes << " min, " << c.idle << " s";
    // The rounding checked on its own: 0.5 goes to 0, and both 1.5 and 2.5 go to 2.
    EXPECT_EQ(TFormMain::LockMinutes(0.5), 0);
    EXPECT_EQ(TFormMain::LockMinutes(1.5), 2);
    EXPECT_EQ(TFormMain::LockMinutes(2.5), 2);
}

TEST(Centring, HalvesGoToTheEvenPixel) {
    const struct {
        QRect screen;
        QSize window;
        QPoint at;
    } cases[] = {
        {{0, 0, 1280, 1024}, {514, 672}, {383, 176}},
        {{0, 0, 1280, 1024}, {515, 673}, {382, 176}}, // 382.5 and 175.5
        {{0, 0, 1281, 1025}, {514, 672}, {384, 176}}, // 383.5 and 176.5
        {{100, 50, 800, 600}, {900, 700}, {50, 0}},   // larger than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWinForm::CenteredTopLeft(c.screen, c.window), c.at);
}

// Each editor font size is paired with the pixel size at the same place in the second array.
TEST(PageFont, EditorSizesGiveTheRenderedPixelSizes) {
    const int sizes[] = {14, 18, 22, 26, 30, 36, 48, 72};
    const int pixels[] = {21, 27, 33, 39, 45, 53, 71, 107};
    // The count of 8 matches the length of both arrays.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PageDetail::PageFontPixels(sizes[i]), pixels[i]) << sizes[i];
}

// The count is written into the UI table, and the label must follow it after layoutChanged and one
// pass of the event loop.
TEST_F(WindowFixture, TheRecordCountShowsEveryDigitBesideTheViewBox) {
    writeSettings(laterRun());
    start();
    form->SetActiveTab(form->pageHome());
    PageHome* home = form->pageHome();
    mirrel::MemTable& ui = db.ClientDataSetUi();
    // The counts run from one digit to seven, so the label must widen as the numbers grow.
    for (const qint64 count : {7LL, 42LL, 100LL, 7000LL, 10000LL, 100000LL, 700000LL, 1000001LL, 9999999LL}) {
        ui.edit();
        ui.setValue(u"records_number", count);
        ui.post();
        emit ui.layoutChanged();
        QApplication::processEvents();
        const QString text = QStringLiteral("(%1)").arg(count);
        ASSERT_EQ(home->LabelCounts->text(), text);
        // The width the text needs in the label's own font must fit within the label's contents,
        // so no digit is cut off or elided.
        const int needed = QFontMetrics(home->LabelCounts->font()).horizontalAdvance(text);
        EXPECT_LE(needed, home->LabelCounts->contentsRect().width()) << count;
        EXPECT_TRUE(home->LayoutView->rect().contains(home->LabelCounts->geometry())) << count;
        // The count never runs under the buttons at the right.
        EXPECT_LE(home->LayoutView->geometry().right(), home->toolAdd->geometry().left()) << count;
        // The view box keeps the same geometry for every count, so the label grows to the right
        // and does not push the box aside.
        EXPECT_EQ(home->ComboBoxView->geometry(), QRect(12, 8, 75, 32)) << count;
    }
}

// The list gets a model over an in-memory comments table, and the rows are topped up to 2, then
// 20, then 40, with both the layout and each item's author checked at every size.
TEST_F(WindowFixture, TheCommentListShowsWholeAuthorsAndNeverScrollsSideways) {
    writeSettings(laterRun());
    start();
    QListView* list = form->pageComment()->ListViewComments;
    mirrel::MemTable comments{QStringLiteral("comments")};
    for (const char* field : {"description", "created_at_str", "author"})
        comments.addField(QString::fromLatin1(field), mirrel::FieldType::Text);
    comments.addField(QStringLiteral("type"), mirrel::FieldType::Integer);
    comments.open();
    // The list is the model's parent and takes ownership of it, while the table the model reads
    // stays alive until the end of the test.
    list->setModel(new CloudTableModel(comments, QStringLiteral("description"), list));
    form->SetActiveTab(form->pageComment());
    // Two authors in different scripts alternate down the rows, so elision is tested on both kinds
    // of text.
    const QString authors[] = {QStringLiteral("Nicholas"), QStringLiteral("米瑞尔")};
    for (const int count : {2, 20, 40}) {
        // Rows are only ever added, so each later size keeps the earlier rows and adds to them.
        while (comments.recordCount() < count) {
            comments.append();
            comments.setValue(u"description", QStringLiteral("A comment that is long enough to wrap in its item"));
            comments.setValue(u"created_at_str", QStringLiteral("2026-12-15 10:00:00"));
            comments.setValue(u"author", authors[comments.recordCount() % 2]);
            comments.setValue(u"type", comments.recordCount() % 2);
            comments.post();
        }
        QApplication::processEvents();
        ASSERT_EQ(list->model()->rowCount(), count);
        // Two rows fit in the view; any more must bring up the vertical scroll bar.
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), count > 2) << count;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << count;
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect item = list->visualRect(index);
            // No item may reach past the right edge of the viewport, which is what keeps the
            // horizontal scroll bar hidden.
            EXPECT_LE(item.right(), list->viewport()->rect().right()) << count << " comments, row " << row;
            const QString author = index.data(CloudTableModel::AuthorRole).toString();
            // The delegate, given the item's real width, must return the author unchanged, so no
            // author is shortened.
            EXPECT_EQ(CommentItemDelegate::shownAuthor(author, list->font(), item.width()), author) << row;
        }
    }
}
