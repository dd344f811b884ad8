// The record page from the record list's side: opening a record in view mode, editing and saving it, the
// editors reaching the database only when the user changed them, keys that never reach a hidden editor, a
// record password asked for with the record's own title and hint, the history and its restore (also of a
// record the list's view no longer shows), the favourite button, the help over a record, and what Back from
// a record under a password and a lock leave of it.
#include "RecordPageFixture.h"
#include "pages/record/MrTags.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Fixture for the record page tests. On top of RecordPageFixture's helpers (startOnRecords,
// putRecord, openFromList, stored, count) it adds checks for view mode and edit mode and a wait
// for the view's rendering.
class RecordPage : public RecordPageFixture {
  protected:
    // In view mode the record page is the current tab, the rendered browser shows, the editor's
    // scroll box is hidden, and Edit is offered instead of Done. isVisibleTo is checked relative
    // to the page, so the check does not depend on the window itself being shown.
    void expectViewMode() {
        EXPECT_EQ(form->TabMain->currentWidget(), &page());
        EXPECT_TRUE(page().LayoutBrowser->isVisibleTo(&page()));
        EXPECT_FALSE(page().VertScrollBoxMr->isVisibleTo(&page()));
        EXPECT_TRUE(page().toolEdit->isVisibleTo(&page()));
        EXPECT_FALSE(page().toolDone->isVisibleTo(&page()));
    }

    // This mirrors expectViewMode but leaves out the current-tab check, so it also fits a Done
    // that keeps the page in edit mode, as for an empty new record.
    void expectEditMode() {
        EXPECT_FALSE(page().LayoutBrowser->isVisibleTo(&page()));
        EXPECT_TRUE(page().VertScrollBoxMr->isVisibleTo(&page()));
        EXPECT_TRUE(page().toolDone->isVisibleTo(&page()));
        EXPECT_FALSE(page().toolEdit->isVisibleTo(&page()));
    }

    // What the view shows once it has the record: a long one is built beside the window.
    QString rendered() const {
        // The wait is capped at 30 seconds. On a timeout the expectation fails, but whatever text
        // the view holds by then is still returned.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !page().isRendering(); }, 30000));
        return page().WebBrowserMd->toPlainText();
    }
};

// A record opened from the list shows in view mode. The browser holds the rendered text, while the
// editor, URL box and tag panel hold the stored values.
TEST_F(RecordPage, ARecordFromTheListOpensRenderedInViewMode) {
    startOnRecords();
    const qint64 id =
        putRecord(QStringLiteral("# Title\nsome **bold** words"), QStringLiteral("a,b"), QStringLiteral("example.org"));
    openFromList(id);
    expectViewMode();
    EXPECT_TRUE(rendered().contains(QStringLiteral("Title")));
    EXPECT_TRUE(rendered().contains(QStringLiteral("some bold words")));
    // The rendered text keeps the words but loses the Markdown markers; the editor below keeps the
    // source exactly as stored.
    EXPECT_FALSE(rendered().contains(QStringLiteral("**")));
    EXPECT_EQ(page().MemoDoc->toPlainText(), QStringLiteral("# Title\nsome **bold** words"));
    EXPECT_EQ(page().EditUrl->text(), QStringLiteral("example.org"));
    // The stored tag string "a,b" gives two entries in the tag panel.
    EXPECT_EQ(page().RecordTagsPanel().count(), 2);
    // Neither the find bar nor the detail boxes show when a record is opened.
    EXPECT_FALSE(page().LayoutFindPro->isVisibleTo(&page()));
    EXPECT_FALSE(page().PanelDetailInput->isVisibleTo(&page()));
    // The record is not a favourite, so the not-favourite image is the one shown.
    EXPECT_TRUE(page().ImageUnFavorite->isVisibleTo(&page()));

    page().toolEditClick();
    expectEditMode();
    // Switching to edit mode puts the cursor at the very start of the text.
    EXPECT_EQ(page().MemoDoc->textCursor().position(), 0);
}

// One way of leaving a record that is in edit mode. The name becomes the suffix of the test
// instance's name.
struct LeaveCase {
    const char* name;
    std::function<void(TFormMain&)> leave;
};

class RecordLeftUnchanged : public RecordPage, public ::testing::WithParamInterface<LeaveCase> {};

// The stored text uses CRLF line ends, which the editor would turn into LF. Leaving without any
// change must keep the doc byte for byte, keep synced at 1 and write no backup row.
TEST_P(RecordLeftUnchanged, AnOpenedAndLeftRecordWithCrLfIsNotRewritten) {
    startOnRecords();
    const QString crlf = QStringLiteral("# Imported\r\nline two\r\nline three\r\n");
    const qint64 id = putRecord(crlf, QString(), QStringLiteral("example.org"));
    openFromList(id);
    page().toolEditClick();
    GetParam().leave(*form);
    EXPECT_EQ(stored(id, "doc").toString(), crlf);
    EXPECT_EQ(stored(id, "synced").toInt(), 1);
    EXPECT_EQ(count("record_backups"), 0);
}

// The five ways of leaving are Back, Done, the F1 help, locking the database, and saving the
// window's state as at exit. Each yields an instance such as
// Editors/RecordLeftUnchanged.AnOpenedAndLeftRecordWithCrLfIsNotRewritten/Back.
INSTANTIATE_TEST_SUITE_P(Editors, RecordLeftUnchanged,
                         ::testing::Values(LeaveCase{"Back", [](TFormMain& f) { f.pageDetail()->toolBack->click(); }},
                                           LeaveCase{"Save", [](TFormMain& f) { f.pageDetail()->toolDone->click(); }},
                                           LeaveCase{"Help", [](TFormMain& f) { f.OnF1(); }},
                                           LeaveCase{"Lock", [](TFormMain& f) { f.MenuItemLockDb->trigger(); }},
                                           LeaveCase{"Exit", [](TFormMain& f) { f.FormSaveState(); }}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// Only the login box is changed first. That writes url_account and clears synced, while the doc
// keeps its CRLF line ends. A later change in the editor does rewrite the doc.
TEST_F(RecordPage, OnlyWhatTheUserChangedReachesTheRecord) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Note\r\nkept line ends"), QString(), QStringLiteral("example.org"));
    openFromList(id);
    page().toolEditClick();
    // The detail boxes are expanded before keys are typed into the login box.
    page().ActionRecordExpandExecute();
    QTest::keyClicks(page().EditLogin, QStringLiteral("me"));
    page().toolDone->click();
    EXPECT_EQ(stored(id, "url_account").toString(), QStringLiteral("me"));
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Note\r\nkept line ends"));
    EXPECT_EQ(stored(id, "synced").toInt(), 0);
    expectViewMode();

    page().toolEditClick();
    typeIntoEditor(QStringLiteral("!"));
    page().toolBack->click();
    // Once the editor has changed, Back stores the whole text as the editor holds it: "\r\n" has
    // become "\n" and the typed "!" is at the end. Back then returns to the home page.
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Note\nkept line ends!"));
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageHome());
}

// A text of over 300 KiB is kept out of the editor while only viewed. Once edited and saved, it is
// stored whole, with LF line ends.
TEST_F(RecordPage, ALongRecordFillsTheEditorOnlyForEditingAndKeepsAllOfIt) {
    startOnRecords();
    // Longer than the view shows, in short paragraphs, with line ends the editor would not keep.
    QString doc = QStringLiteral("# Long\r\n\r\n");
    // Paragraphs are appended until the text passes 300 * 1024 characters, so their number follows
    // from their lengths rather than being fixed.
    for (int i = 0; doc.size() < 300 * 1024; ++i)
        doc += QStringLiteral("paragraph %1\r\n\r\n").arg(i);
    doc += QStringLiteral("the last words");
    const qint64 id = putRecord(doc);

    openFromList(id);
    expectViewMode();
    // The view's text starts with the heading's words, without the "#" marker.
    EXPECT_TRUE(rendered().startsWith(QStringLiteral("Long")));
    // The view needs none of it in the editor.
    EXPECT_TRUE(page().MemoDoc->document()->isEmpty());
    // The password command from view mode still gives the modify-password page the title "Long",
    // although the editor holds nothing.
    page().MenuItemPassword->trigger();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageModifyPwd());
    EXPECT_EQ(form->pageModifyPwd()->labelModifyPwdTip->text(), QStringLiteral("Long"));
    form->pageModifyPwd()->toolPwdBack->click();
    ASSERT_EQ(form->TabMain->currentWidget(), &page());
    // Opened and left unedited, the record stays as it was stored.
    page().toolBack->click();
    EXPECT_EQ(stored(id, "doc").toString(), doc);
    EXPECT_EQ(stored(id, "synced").toInt(), 1);

    openFromList(id);
    page().toolEditClick();
    expectEditMode();
    // The editor's expected content is the stored text with every CRLF turned into LF.
    QString whole = doc;
    whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(page().MemoDoc->toPlainText(), whole);
    EXPECT_EQ(page().MemoDoc->textCursor().position(), 0);
    // Filling the editor for editing does not count as a change by the user.
    EXPECT_FALSE(page().MemoDoc->document()->isModified());
    typeIntoEditor(QStringLiteral("!"));
    page().toolDone->click();
    // Saving stores the LF text followed by the typed "!".
    EXPECT_EQ(stored(id, "doc").toString(), whole + QLatin1Char('!'));
    expectViewMode();
    EXPECT_TRUE(rendered().startsWith(QStringLiteral("Long")));
}

// The boxes' limits are checked before any record is opened: 255 characters for the URL, and 64
// each for the login and the site password.
TEST_F(RecordPage, TheBoxesCarryTheFieldLengths) {
    startOnRecords();
    EXPECT_EQ(page().EditUrl->maxLength(), 255);
    EXPECT_EQ(page().EditLogin->maxLength(), 64);
    EXPECT_EQ(page().EditPwd->maxLength(), 64);
}

// Done on a new record with an empty editor keeps edit mode and writes no row. With text, Done
// writes one row and one backup, then shows the record rendered.
TEST_F(RecordPage, ANewRecordIsSavedOnlyWithTextAndThenShownRendered) {
    startOnRecords();
    form->pageHome()->toolAdd->click();
    EXPECT_EQ(form->TabMain->currentWidget(), &page());
    expectEditMode();
    // A new record starts as editable in the UI data set.
    EXPECT_TRUE(db.ClientDataSetUi().boolean(u"doc_editable"));

    page().toolDone->click();
    expectEditMode();
    EXPECT_EQ(count("records"), 0);

    typeIntoEditor(QStringLiteral("https://example.org/page\n*a link*"));
    page().toolDone->click();
    expectViewMode();
    EXPECT_EQ(count("records"), 1);
    EXPECT_TRUE(rendered().contains(QStringLiteral("a link")));
    // The store takes the address of a new record's text as its link; the box shows it.
    EXPECT_EQ(page().EditUrl->text(), QStringLiteral("https://example.org/page"));
    // The first save of the new record leaves exactly one backup row.
    EXPECT_EQ(count("record_backups"), 1);
}

// The favourite button is pressed on a new record that was never saved. The typed text goes into
// the record buffer with favorited set, and Back then writes the row with favorited 1.
TEST_F(RecordPage, TheFavouriteButtonOnANewRecordTakesTheTypedTextAlong) {
    startOnRecords();
    page().toolAddClick();
    typeIntoEditor(QStringLiteral("# Liked"));
    page().toolFavorite->click();
    EXPECT_EQ(db.ClientDataSetRecord().text(u"doc"), QStringLiteral("# Liked"));
    EXPECT_TRUE(db.ClientDataSetRecord().boolean(u"favorited"));
    EXPECT_TRUE(page().ImageFavorite->isVisibleTo(&page()));
    EXPECT_FALSE(page().ImageUnFavorite->isVisibleTo(&page()));
    page().toolBack->click();
    // The query reads favorited from the only row in records.
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT favorited FROM records")).toInt(), 1);
}

TEST_F(RecordPage, ARecordPasswordIsAskedForAndAWrongOneShowsTheHint) {
    startOnRecords();
    // The hint contains markup, so the test can check that the markup is shown as literal text.
    const qint64 id = putLockedRecord(QStringLiteral("# Secret\nhidden words"), QStringLiteral("right"),
                                      QStringLiteral("<b>the usual</b>"));
    openFromList(id);
    PageInputPwd& pwd = *form->pageInputPwd();
    EXPECT_EQ(form->TabMain->currentWidget(), &pwd);
    EXPECT_EQ(form->PasswordType(), mrpRecord);
    // The password page's tip is the record's title, compared with the title column read back from
    // the database.
    EXPECT_EQ(pwd.LabelInputPasswordTip->text(), stored(id, "title").toString());

    QTest::keyClicks(pwd.EditInputPassword, QStringLiteral("wrong"));
    pwd.Button1->click();
    EXPECT_EQ(form->TabMain->currentWidget(), &pwd);
    EXPECT_TRUE(pwd.LayoutRecordPwdTip->isVisibleTo(&pwd));
    // Only after a wrong password does the hint row appear. It carries the record's hint as plain
    // text, so its tags stay visible instead of being interpreted.
    EXPECT_EQ(pwd.LabelRecordPwdTip->text(), QStringLiteral("<b>the usual</b>"));
    EXPECT_EQ(pwd.LabelRecordPwdTip->textFormat(), Qt::PlainText);
    // The message bar also gets a message for the wrong password.
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("密码错误！"));

    pwd.EditInputPassword->setText(QStringLiteral("right"));
    pwd.Button1->click();
    expectViewMode();
    EXPECT_TRUE(rendered().contains(QStringLiteral("hidden words")));
    // After the right password the record opens in view mode, and the password box no longer holds
    // the password.
    EXPECT_TRUE(pwd.EditInputPassword->text().isEmpty()) << "the record password stays in a hidden box";
}

TEST_F(RecordPage, TheHistoryListsTheSavedVersionsAndRestoresOne) {
    startOnRecords();
    page().toolAddClick();
    page().ActionRecordHistoryExecute();
    // A new record that was never saved has no history. Only a message appears, and the overlay
    // stays hidden.
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("没有找到过往数据！"));
    EXPECT_FALSE(page().PanelHistory->isVisible());

    // Seven saves, each replacing the whole text with "# Version i".
    for (int i = 1; i <= 7; ++i) {
        page().toolEditClick();
        page().MemoDoc->selectAll();
        QTest::keyClicks(page().MemoDoc, QStringLiteral("# Version %1").arg(i));
        page().toolDone->click();
    }
    const qint64 id = db.ClientDataSetRecord().integer(u"id");
    page().ActionRecordHistoryExecute();
    EXPECT_TRUE(page().PanelHistory->isVisible());
    // Seven saves give six entries. Since the first entry restores "# Version 2", Version 1 is not
    // among them.
    EXPECT_EQ(page().ListBoxRecordHistory->count(), 6);
    // The overlay opens over the page while it stays in edit mode.
    expectEditMode();

    // Back closes only the overlay; a click on the overlay beside the list does too.
    page().toolBack->click();
    EXPECT_FALSE(page().PanelHistory->isVisible());
    EXPECT_EQ(form->TabMain->currentWidget(), &page());
    page().ActionRecordHistoryExecute();
    // The point (3, 3) of the overlay lies beside the list, so the click closes the overlay.
    QTest::mouseClick(page().PanelHistory, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(page().PanelHistory->isVisible());

    page().ActionRecordHistoryExecute();
    QListWidgetItem* oldest = page().ListBoxRecordHistory->item(0);
    // Clicking the centre of the first item restores it. The overlay closes, both the database and
    // the editor hold "# Version 2", and the backup count stays at six.
    QTest::mouseClick(page().ListBoxRecordHistory->viewport(), Qt::LeftButton, {},
                      page().ListBoxRecordHistory->visualItemRect(oldest).center());
    EXPECT_FALSE(page().PanelHistory->isVisible());
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Version 2"));
    EXPECT_EQ(page().MemoDoc->toPlainText(), QStringLiteral("# Version 2"));
    EXPECT_EQ(count("record_backups"), 6);
}

TEST_F(RecordPage, ARestoredLockedRecordLeftAtItsPasswordPageKeepsTheRestoredVersion) {
    startOnRecords();
    const qint64 id = putLockedRecord(QStringLiteral("# First"), QStringLiteral("pw"), QString());
    // The locked record is opened directly rather than through the list and password page. Its
    // header row is made current by id, the page is set to view mode, the find is reset, and then
    // the record is opened with its password.
    db.FDQueryHeaders().locate(u"id", id);
    page().SetDocEditable(false);
    page().ShowEditor(false);
    page().ResetFind();
    page().OpenRecord(QStringLiteral("pw"), false);
    page().toolEditClick();
    page().MemoDoc->selectAll();
    QTest::keyClicks(page().MemoDoc, QStringLiteral("# Second"));
    page().toolDone->click();
    page().toolEditClick();
    // There is now unsaved text on top of the saved "# Second".
    typeIntoEditor(QStringLiteral(" unsaved"));

    page().ActionRecordHistoryExecute();
    // Two entries are listed; the first one restores "# First", as the final check shows.
    ASSERT_EQ(page().ListBoxRecordHistory->count(), 2);
    // The text typed since the save is given up at the restore's question.
    whenDialogOpens([] {
        if (QWidget* box = QApplication::activeModalWidget())
            if (auto* discard = box->findChild<QPushButton*>(QStringLiteral("ButtonRestoreDiscard")))
                discard->click();
    });
    page().ListBoxRecordHistoryItemClick(0);
    // After the restore, the page asks for the record password again.
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    form->pageInputPwd()->toolInputPwdBack->click();
    // The password page is left by Back, and the state is then saved as at exit.
    form->FormSaveState();

    // A second database object opens the default database file on its own and reads the record
    // with "pw". This way the check sees what was written rather than the form's buffers.
    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    ASSERT_TRUE(after.FDQueryHeaders().locate(u"id", id));
    ASSERT_EQ(after.GetRecord(QStringLiteral("pw")), MRR_SUCCESS);
    EXPECT_EQ(after.ClientDataSetRecord().text(u"doc"), QStringLiteral("# First"));
}

// The password command from edit mode of an unlocked record sets the password type to the record's
// and opens the modify-password page.
TEST_F(RecordPage, ThePasswordCommandAsksForARecordPassword) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Open\ntext"));
    openFromList(id);
    page().toolEditClick();
    page().MenuItemPassword->trigger();
    EXPECT_EQ(form->PasswordType(), mrpRecord);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageModifyPwd());
}

// F1 over a record shows the help in the view in place of the record's text. SpeedButton1 brings
// back view mode with the record's own words.
TEST_F(RecordPage, TheHelpOverARecordReturnsToItAsItWas) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Mine\nown words"));
    openFromList(id);
    form->OnF1();
    EXPECT_TRUE(page().isHelpShown());
    EXPECT_FALSE(rendered().contains(QStringLiteral("own words")));
    page().SpeedButton1->click();
    EXPECT_FALSE(page().isHelpShown());
    expectViewMode();
    EXPECT_TRUE(rendered().contains(QStringLiteral("own words")));
}

TEST_F(RecordPage, ALockEmptiesTheEditorTheBoxesTheViewTheHistoryTheTagsAndTheFindBar) {
    startOnRecords();
    // The record is set up so that every part the lock must clear holds something: a saved text,
    // the three detail boxes, a tag, a finished find, and the open history.
    page().toolAddClick();
    typeIntoEditor(QStringLiteral("# Secret\nsecret words secret"));
    page().toolDone->click();
    page().toolEditClick();
    page().ActionRecordExpandExecute();
    QTest::keyClicks(page().EditPwd, QStringLiteral("site password"));
    QTest::keyClicks(page().EditLogin, QStringLiteral("login"));
    QTest::keyClicks(page().EditUrl, QStringLiteral("example.org"));
    // The tag is added to the current record in the database, and the panel is refreshed so that
    // it lists the tag.
    db.AddRecordTag(QStringLiteral("private"));
    page().RefreshRecordTag();
    page().ActionRecordFindExecute();
    QTest::keyClicks(page().EditFind, QStringLiteral("secret"));
    page().toolFind->click();
    // The find's detail row must show before the lock, or its hiding afterwards would prove
    // nothing.
    ASSERT_TRUE(page().LayoutFindDetail->isVisibleTo(&page()));
    page().ActionRecordHistoryExecute();
    ASSERT_GT(page().ListBoxRecordHistory->count(), 0);

    form->MenuItemLockDb->trigger();

    // After the lock every editor and box is empty and has no undo step, so nothing typed can be
    // brought back through undo.
    EXPECT_TRUE(page().MemoDoc->toPlainText().isEmpty());
    EXPECT_FALSE(page().MemoDoc->document()->isUndoAvailable());
    for (QLineEdit* box : {page().EditPwd, page().EditLogin, page().EditUrl, page().EditFind}) {
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isUndoAvailable()) << box->objectName().toStdString();
    }
    EXPECT_TRUE(rendered().isEmpty());
    EXPECT_EQ(page().ListBoxRecordHistory->count(), 0);
    EXPECT_FALSE(page().PanelHistory->isVisibleTo(&page()));
    EXPECT_EQ(page().RecordTagsPanel().count(), 0);
    EXPECT_EQ(page().ComboEditTag->count(), 0);
    EXPECT_FALSE(page().LayoutFindPro->isVisibleTo(&page()));
    EXPECT_FALSE(page().LayoutFindDetail->isVisibleTo(&page()));
    EXPECT_TRUE(page().LabelFindTotal->text().isEmpty());
    // The record was saved before the lock, with what was typed in the boxes.
    EXPECT_EQ(query(QStringLiteral("SELECT url FROM records")).toString(), QStringLiteral("example.org"));
}

// A press that began on the record list and is released over the view must not switch modes. A
// press and release both on the view do switch to edit mode.
TEST_F(RecordPage, OnlyAClickThatStartsOnTheViewSwitchesToEditMode) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Read\nonly read"));
    // The test needs a really active window and a movable pointer, and is skipped where the
    // platform offers neither.
    QApplication::setActiveWindow(form.get());
    if (QApplication::activeWindow() != form.get())
        GTEST_SKIP() << "this platform does not activate windows";
    // The record list's row lay where the view now is: its press opened the record, its release ends there.
    QWidget* list = form->pageHome()->ListViewRecords->viewport();
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(20, 20));
    openFromList(id);
    QApplication::processEvents();
    // The real pointer is moved over the view at the same local point, (20, 20), so that the
    // release arrives there.
    QCursor::setPos(page().WebBrowserMd->viewport()->mapToGlobal(QPoint(20, 20)));
    if (QApplication::widgetAt(QCursor::pos()) != page().WebBrowserMd->viewport())
        GTEST_SKIP() << "this platform does not move the pointer";
    desktop.input.releaseLeftButton();
    expectViewMode();

    // This press and the release that follows both fall on the view.
    QTest::mousePress(page().WebBrowserMd->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    desktop.input.releaseLeftButton();
    expectEditMode();
}

// A lock taken while the modify-password page is open still saves the text typed into the editor
// before it.
TEST_F(RecordPage, ALockOnTheRecordPasswordPageKeepsWhatWasTyped) {
    startOnRecords();
    const qint64 id = putRecord(QStringLiteral("# Draft"));
    openFromList(id);
    page().toolEditClick();
    typeIntoEditor(QStringLiteral(" and more"));
    page().MenuItemPassword->trigger();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageModifyPwd());
    form->MenuItemLockDb->trigger();
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Draft and more"));
}

// Keys go where the keyboard goes: to the control with the focus, else to the window.
static void typeAtFocus(const QString& text) {
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
}

// Like typeAtFocus, but for one key with optional modifiers such as Ctrl+A.
static void pressAtFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// How the keyboard was left in the record page before Back: in the editor of a new record, in the editor of
// a record switched to edit mode, or in the find box.
enum class LeftIn { NewRecord, EditButton, FindBox };

// Gives the text used both when a parameter is printed and in the test instance names.
static std::string leftInName(LeftIn in) {
    return in == LeftIn::NewRecord ? "NewRecord" : in == LeftIn::EditButton ? "EditButton" : "FindBox";
}

// gtest prints a LeftIn parameter by its name.
static void PrintTo(LeftIn in, std::ostream* os) {
    *os << leftInName(in);
}

class KeysOnAHiddenEditor : public RecordPage, public ::testing::WithParamInterface<LeftIn> {
  protected:
    // Where keys go, the focused window's focus object, is never a hidden control.
    void expectNoHiddenFocus() {
        // A focus object that is not a widget casts to null and counts as no focus at all.
        auto* focus = qobject_cast<QWidget*>(QGuiApplication::focusObject());
        EXPECT_TRUE(!focus || focus->isVisible()) << focus->objectName().toStdString() << " has the keyboard hidden";
    }
};

// Keys left aimed at the editor or find box of one record are sent after Back and after opening
// another record. Neither the record shown next nor the help may take them.
TEST_P(KeysOnAHiddenEditor, NeverReachTheRecordShownNext) {
    startOnRecords();
    // The text has non-ASCII capitals, so any changed or lost character would show in the
    // comparisons.
    const QString text = QStringLiteral("ÜBER Ärger\nsecond line");
    const qint64 shown = putRecord(text);
    const qint64 edited = putRecord(QStringLiteral("# Edited"));
    // NewRecord leaves the keyboard in a new record's editor. The other two cases open the "#
    // Edited" record and press Edit.
    if (GetParam() == LeftIn::NewRecord) {
        form->pageHome()->toolAdd->click();
    } else {
        openFromList(edited);
        page().toolEdit->click();
    }
    // Every case types " typed" into the editor. For FindBox, Ctrl+F then moves the keyboard to
    // the find box, which receives "line".
    typeIntoEditor(QStringLiteral(" typed"));
    if (GetParam() == LeftIn::FindBox) {
        pressAtFocus(Qt::Key_F, Qt::ControlModifier);
        typeAtFocus(QStringLiteral("line"));
    }
    page().toolBack->click();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());

    openFromList(shown);
    expectViewMode();
    expectNoHiddenFocus();
    // Each of these keys would alter the editor's text if it reached it. Ctrl+A followed by "x"
    // would replace the text whole.
    pressAtFocus(Qt::Key_Home);
    typeAtFocus(QStringLiteral("XX"));
    pressAtFocus(Qt::Key_Backspace);
    pressAtFocus(Qt::Key_A, Qt::ControlModifier);
    typeAtFocus(QStringLiteral("x"));
    expectViewMode();
    EXPECT_EQ(page().MemoDoc->toPlainText(), text);
    page().toolBack->click();
    EXPECT_EQ(stored(shown, "doc").toString(), text);

    // The help shown from the record list takes no keys for the record last shown either.
    form->OnF1();
    ASSERT_TRUE(page().isHelpShown());
    expectNoHiddenFocus();
    typeAtFocus(QStringLiteral("help"));
    page().SpeedButton1->click();
    // The lock saves whatever is pending. For NewRecord the typed text went to the new record, so
    // "# Edited" stays as it was put.
    form->MenuItemLockDb->trigger();
    EXPECT_EQ(stored(shown, "doc").toString(), text);
    EXPECT_EQ(stored(edited, "doc").toString(),
              GetParam() == LeftIn::NewRecord ? QStringLiteral("# Edited") : QStringLiteral("# Edited typed"));
}

INSTANTIATE_TEST_SUITE_P(RecordPage, KeysOnAHiddenEditor,
                         ::testing::Values(LeftIn::NewRecord, LeftIn::EditButton, LeftIn::FindBox),
                         [](const ::testing::TestParamInfo<LeftIn>& info) { return leftInName(info.param); });

TEST_F(RecordPage, ARestoredVersionIsShownWhenTheViewNoLongerListsItsRecord) {
    startOnRecords();
    const qint64 other = putRecord(QStringLiteral("# Other\nstarred too"));
    const qint64 id = putRecord(QStringLiteral("# Starred"));
    db.FDConnectionData().execute(QStringLiteral("UPDATE records SET favorited=1"));
    db.RefreshHeaders();
    // View index 4 lists both starred records, as the assertion on the count requires.
    form->pageHome()->ComboBoxView->setCurrentIndex(4);
    ASSERT_EQ(db.FDQueryHeaders().recordCount(), 2);

    openFromList(id);
    // Two versions are saved, each replacing the whole text by selecting all and pressing Delete.
    for (const char* version : {"# Starred\nfirst version", "# Starred\nsecond version"}) {
        page().toolEditClick();
        page().MemoDoc->selectAll();
        QTest::keyClick(page().MemoDoc, Qt::Key_Delete);
        typeIntoEditor(QString::fromUtf8(version));
        page().toolDone->click();
    }
    // Without its star the record leaves the favourites' list at its save.
    page().toolFavorite->click();
    page().toolDone->click();
    // After the save, the list holds only the other starred record.
    ASSERT_EQ(db.FDQueryHeaders().recordCount(), 1);

    page().ActionRecordHistoryExecute();
    ASSERT_EQ(page().ListBoxRecordHistory->count(), 2);
    page().ListBoxRecordHistoryItemClick(0);
    // The restore stays on the record page with the same record, although the list no longer has
    // its row.
    EXPECT_EQ(form->TabMain->currentWidget(), &page());
    EXPECT_EQ(db.ClientDataSetRecord().integer(u"id"), id);
    EXPECT_EQ(page().MemoDoc->toPlainText(), QStringLiteral("# Starred\nfirst version"));

    // Text typed after the restore is stored on the restored record by Back, and the other record
    // is left untouched.
    typeIntoEditor(QStringLiteral(" and more"));
    page().toolBack->click();
    EXPECT_EQ(stored(id, "doc").toString(), QStringLiteral("# Starred\nfirst version and more"));
    EXPECT_EQ(stored(other, "doc").toString(), QStringLiteral("# Other\nstarred too"));
}

// The parameter is the second record's hint: once non-empty, once empty.
class RecordPasswordHint : public RecordPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordPasswordHint, IsAlwaysTheRecordsOwn) {
    startOnRecords();
    const QString secondHint = QString::fromUtf8(GetParam());
    const qint64 first = putLockedRecord(QStringLiteral("# First"), QStringLiteral("one"), QStringLiteral("first's"));
    const qint64 second = putLockedRecord(QStringLiteral("# Second"), QStringLiteral("two"), secondHint);
    PageInputPwd& pwd = *form->pageInputPwd();
    // Opens a locked record, checks that no hint shows before any attempt, and then sends a wrong
    // password.
    const auto tryWrongPassword = [&](qint64 id) {
        openFromList(id);
        ASSERT_EQ(form->TabMain->currentWidget(), &pwd);
        EXPECT_FALSE(pwd.LayoutRecordPwdTip->isVisibleTo(&pwd)) << "a hint before any wrong password";
        QTest::keyClicks(pwd.EditInputPassword, QStringLiteral("wrong"));
        pwd.Button1->click();
    };

    tryWrongPassword(first);
    EXPECT_TRUE(pwd.LayoutRecordPwdTip->isVisibleTo(&pwd));
    EXPECT_EQ(pwd.LabelRecordPwdTip->text(), QStringLiteral("first's"));
    pwd.toolInputPwdBack->click();

    tryWrongPassword(second);
    // The second record's hint row shows only when that record has a hint. With an empty hint, the
    // first record's hint must not be carried over.
    EXPECT_EQ(pwd.LayoutRecordPwdTip->isVisibleTo(&pwd), !secondHint.isEmpty());
    if (!secondHint.isEmpty()) {
        EXPECT_EQ(pwd.LabelRecordPwdTip->text(), secondHint);
    }
}

INSTANTIATE_TEST_SUITE_P(RecordPage, RecordPasswordHint, ::testing::Values("second's", ""));

TEST_F(RecordPage, BackFromARecordOpenedWithItsPasswordLeavesNoPlainTextBehind) {
    startOnRecords();
    // The record is built straight through the database. A doc and a site password are set, the
    // record password becomes "pw" with an empty hint, and it is saved. The buffer is then dropped
    // so that the record has to be opened through the list.
    db.AddRecord();
    db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Secret\nhidden words"));
    db.ClientDataSetRecord().setValue(u"url_password", QStringLiteral("site password"));
    ASSERT_EQ(db.ResetRecordPassword(QStringLiteral("pw"), QString()), MRR_SUCCESS);
    db.SaveRecord(false);
    const qint64 id = db.ClientDataSetRecord().integer(u"id");
    db.DropRecordBuffer();

    openFromList(id);
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("pw"));
    form->pageInputPwd()->Button1->click();
    expectViewMode();
    ASSERT_TRUE(rendered().contains(QStringLiteral("hidden words")));
    page().toolEditClick();
    page().ActionRecordExpandExecute();
    ASSERT_EQ(page().EditPwd->text(), QStringLiteral("site password"));
    typeIntoEditor(QStringLiteral(" kept"));

    page().toolBack->click();
    // After Back, the editor, the password box and the view are all empty with no undo steps, and
    // the database no longer holds the record password.
    EXPECT_TRUE(page().MemoDoc->toPlainText().isEmpty());
    EXPECT_FALSE(page().MemoDoc->document()->isUndoAvailable());
    EXPECT_TRUE(page().EditPwd->text().isEmpty());
    EXPECT_FALSE(page().EditPwd->isUndoAvailable());
    EXPECT_TRUE(rendered().isEmpty());
    EXPECT_FALSE(db.holdsRecordPassword());

    // What was typed was saved under the password, and the record asks for it again.
    openFromList(id);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("pw"));
    form->pageInputPwd()->Button1->click();
    // Reopening asks for the password again and shows the text saved with " kept".
    EXPECT_EQ(page().MemoDoc->toPlainText(), QStringLiteral("# Secret\nhidden words kept"));
}

TEST_F(RecordPage, ANewRecordsPasswordPageShowsItsOwnTitle) {
    startOnRecords();
    putRecord(QStringLiteral("# Listed\nthe list's current row"));
    // The list has a current row, and its title must not reach the new record's password page.
    ASSERT_GT(db.FDQueryHeaders().recNo(), 0);
    page().toolAddClick();
    page().MenuItemPassword->trigger();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageModifyPwd());
    // An empty new record gives an empty tip rather than "Listed".
    EXPECT_TRUE(form->pageModifyPwd()->labelModifyPwdTip->text().isEmpty());

    form->pageModifyPwd()->toolPwdBack->click();
    ASSERT_EQ(form->TabMain->currentWidget(), &page());
    typeIntoEditor(QStringLiteral("# Fresh\nwords"));
    page().MenuItemPassword->trigger();
    // Once a heading is typed, the tip takes "Fresh" from the editor's unsaved text.
    EXPECT_EQ(form->pageModifyPwd()->labelModifyPwdTip->text(), QStringLiteral("Fresh"));
}
