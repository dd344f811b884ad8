// The record list page on the offscreen platform with a real store: the views and the view box, the search,
// clicks on an item's parts and the link tip, the tag list and the records of a tag, the item popup, and
// multi-select acting on exactly the ticked records while a search is shown. The databases are made through
// the store before the window opens them.
#include "RecordSeed.h"
#include "WindowFixture.h"
#include "pages/recordlist/RecordItemDelegate.h"
#include "pages/recordlist/RecordListModel.h"
#include "pages/recordlist/TagListModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// Receives the addresses the window hands to the desktop, in place of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    // The addresses in the order the handler received them, as QUrl::toString gives them; the
    // tests compare the whole list or read one entry by position.
    QStringList urls;

  public slots:
    // QDesktopServices calls this slot by the name "open" given in SetUp, so renaming it would
    // stop the catcher from receiving anything.
    void open(const QUrl& url) { urls.append(url.toString()); }
};

// Only the "apple 2 locked link" seed carries this text in its fifth field, and that is the one
// link whose picture the tests expect to open no address and show no tip.
constexpr const char* kChecksum = "AAAAAAAAAAAAAAAAAAAAAA";

// Each test seeds the default database through the store, then starts the window on it with
// startWith, or seeds and starts on its own when it needs the database prepared first.
class RecordList : public WindowFixture {
  protected:
    // The settings are written before the window starts, and both web schemes are routed to the
    // catcher, so a click on a link's picture is recorded instead of reaching a browser.
    void SetUp() override {
        writeSettings(laterRun());
        catcher_ = std::make_unique<UrlCatcher>();
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::setUrlHandler(scheme, catcher_.get(), "open");
    }

    // The handlers are removed before the base teardown, so no scheme still points at catcher_
    // when the fixture, and catcher_ with it, is destroyed.
    void TearDown() override {
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")})
            QDesktopServices::unsetUrlHandler(scheme);
        WindowFixture::TearDown();
    }

    // Records 1 to 9, the newest last; sid > 0 so that deleting them raises the needs-sync flag.
    static QList<SeedRecord> library() {
        // Fields by position: title, address, comma-separated tags, a flag that is 1 only for
        // banana and cab (the two records view 4 lists and the two already favourited in the
        // multi-select test), the locked text, the sid, and a value rising with age. Lists show
        // the highest last value first.
        return {
            {QStringLiteral("apple 1"), {}, QStringLiteral("food,sweet"), 0, {}, 11, 1000},
            {QStringLiteral("Apple site"),
             QStringLiteral("example.org/a?b=1"),
             QStringLiteral("food"),
             0,
             {},
             12,
             2000},
            {QStringLiteral("banana"), {}, {}, 1, {}, 13, 3000},
            {QStringLiteral("apple 2 locked link"), QStringLiteral("secret.example"), QStringLiteral("work"), 0,
             QString::fromLatin1(kChecksum), 14, 4000},
            {QStringLiteral("苹果 apple 3"), {}, QStringLiteral("水果,Food"), 0, {}, 15, 5000},
            {QStringLiteral("O'Brien's notes"), {}, QStringLiteral("O'Brien"), 0, {}, 16, 6000},
            {QStringLiteral("cab"), QStringLiteral("https://cab.example"), QStringLiteral("cab"), 1, {}, 17, 7000},
            {QStringLiteral("apple 4"), {}, QStringLiteral("abc,ab"), 0, {}, 18, 8000},
            {QStringLiteral("100% juice"), {}, {}, 0, {}, 19, 9000},
        };
    }

    // ids_ keeps the seeded records' ids in seed order, and the size check catches a record the
    // store refused. The page must be the home tab before page is set.
    void startWith(const QList<SeedRecord>& records) {
        ids_ = seedRecords(GetDefaultDatabasePath(), records);
        ASSERT_EQ(ids_.size(), records.size());
        start();
        ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
        page = form->pageHome();
        // The window's design size, wide enough for an item's tag buttons beside its creation time.
        form->resize(514, 672);
        // Lets the resize lay out the list before any item layout or click position is computed
        // from it.
        QCoreApplication::processEvents();
    }

    // The titles in model row order, which is the order on screen, read through the display role.
    QStringList listed() const {
        QStringList titles;
        const RecordListModel* model = page->recordListModel();
        for (int i = 0; i < model->rowCount(); ++i)
            titles.append(model->index(i).data().toString());
        return titles;
    }

    // The literals are UTF-8, so titles such as "苹果 apple 3" compare equal to what the model
    // holds.
    static QStringList titles(std::initializer_list<const char*> t) {
        QStringList list;
        for (const char* s : t)
            list.append(QString::fromUtf8(s));
        return list;
    }

    // Returns -1 for a title that is not listed.
    int rowOf(const QString& title) const { return int(listed().indexOf(title)); }

    // The layout of the item of row, scrolled into view.
    RecordItemLayout layoutOf(int row) const {
        // Scrolling first makes visualRect a rectangle inside the viewport, so a click at its
        // parts lands on the item and not outside the view.
        const QModelIndex index = page->recordListModel()->index(row);
        page->ListViewRecords->scrollTo(index);
        return page->recordItemDelegate()->layout(page->ListViewRecords->visualRect(index), index);
    }

    QPoint pictureOf(const QString& title) const { return layoutOf(rowOf(title)).picture().center().toPoint(); }
    QPoint bodyOf(const QString& title) const { return layoutOf(rowOf(title)).text().center().toPoint(); }

    // Coordinates are in the list's viewport, the space the delegate's layouts use.
    void click(const QPoint& at) { QTest::mouseClick(page->ListViewRecords->viewport(), Qt::LeftButton, {}, at); }
    void moveTo(const QPoint& at) { QTest::mouseMove(page->ListViewRecords->viewport(), at); }

    // Typed as a user would, but for characters that the test keyboard lacks.
    void search(const QString& text) {
        // The box is cleared first, so each call replaces the search rather than adding to it.
        // ASCII goes through key events as typing would; any other character is inserted directly,
        // one at a time, so "苹果" arrives as two edits.
        page->ListViewRecordsSearch->clear();
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(page->ListViewRecordsSearch, c.toLatin1());
            else
                page->ListViewRecordsSearch->insert(QString(c));
        }
    }

    // The handler has to be registered before the action that opens the modal box, because that
    // action blocks until the box is answered. It clicks the given button on whichever message box
    // is visible.
    static void answer(QMessageBox::StandardButton button) {
        whenDialogOpens([button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(button)->click();
        });
    }

    // The tests read 1 here after ShowSyncFlag(false) and 0 after a favourite or a deletion, so 0
    // is the needs-sync state.
    qint64 configSynced() { return db.FDQueryConfig().integer(u"synced"); }

    // Receives the desktop's web addresses while the fixture lives.
    std::unique_ptr<UrlCatcher> catcher_;
    QList<qint64> ids_;
    // Null until startWith or a test sets it from the window.
    PageHome* page = nullptr;
};

// A combo box index and the titles that view must list, in list order.
struct ViewCase {
    int view;
    std::vector<const char*> titles;
};

class RecordListViews : public RecordList, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(RecordListViews, TheViewBoxAppliesAndStoresTheView) {
    startWith(library());
    // View 2 lists the six records with no address and view 3 the three with one, both newest
    // first; view 4 lists the two seeded with the flag of 1.
    page->ComboBoxView->setCurrentIndex(GetParam().view);
    QStringList expected;
    for (const char* t : GetParam().titles)
        expected.append(QString::fromUtf8(t));
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(db.FDQueryConfig().integer(u"view_index"), GetParam().view);
    // The count label is the listed count in parentheses, for example "(6)" for view 2.
    EXPECT_EQ(page->LabelCounts->text(), QStringLiteral("(%1)").arg(expected.size()));
    EXPECT_TRUE(page->ListViewRecords->isVisible());
    EXPECT_FALSE(page->LayoutTags->isVisible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Views, RecordListViews, ::testing::Values(
    ViewCase{2, {"100% juice", "apple 4", "O'Brien's notes", "苹果 apple 3", "banana", "apple 1"}},
    ViewCase{3, {"cab", "apple 2 locked link", "Apple site"}},
    ViewCase{4, {"cab", "banana"}}));
// clang-format on

TEST_F(RecordList, TheViewBoxShowsTheStoredViewWhenADatabaseOpens) {
    // The view index is stored through a second connection in its own block, so that connection is
    // closed before start() opens the same file.
    seedRecords(GetDefaultDatabasePath(), library());
    {
        TdmDb other;
        ASSERT_EQ(other.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
        other.SaveViewIndex(3);
    }
    start();
    page = form->pageHome();
    EXPECT_EQ(page->ComboBoxView->currentIndex(), 3);
    // The box shows the label of index 3, the view that lists the three links.
    EXPECT_EQ(page->ComboBoxView->currentText(), QStringLiteral("链接"));
    EXPECT_EQ(listed(), titles({"cab", "apple 2 locked link", "Apple site"}));

    // The tag view shows the tag list: the no-tag row first, then the tags as they first appear.
    page->ComboBoxView->setCurrentIndex(5);
    EXPECT_FALSE(page->ListViewRecords->isVisible());
    EXPECT_TRUE(page->LayoutTags->isVisible());
    const TagListModel* tags = page->tagListModel();
    ASSERT_GE(tags->rowCount(), 3);
    EXPECT_EQ(tags->index(0).data().toString(), QStringLiteral("无标签"));
    // Two records have no tags, "banana" and "100% juice", so the no-tag row counts 2.
    EXPECT_EQ(tags->index(0).data(TagListModel::NumberRole).toInt(), 2);
    EXPECT_EQ(tags->index(1).data().toString(), QStringLiteral("food"));
    // The no-tag row is left out of the count, so the label is one less than the rows.
    EXPECT_EQ(page->LabelCounts->text(), QStringLiteral("(%1)").arg(tags->rowCount() - 1));
}

TEST_F(RecordList, SearchListsTitlesHoldingTheTextLiterallyAndAViewEndsIt) {
    startWith(library());
    // The match ignores case: "APPLE" finds "apple 1", "Apple site" and "苹果 apple 3" alike, newest
    // first.
    search(QStringLiteral("APPLE"));
    const QStringList apples = titles({"apple 4", "苹果 apple 3", "apple 2 locked link", "Apple site", "apple 1"});
    EXPECT_EQ(listed(), apples);
    // A post of the settings row from elsewhere (a save, the check for server data) applies the stored view;
    // the search box still says what the list shows.
    db.ShowSyncFlag(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), apples);
    search(QStringLiteral("O'Brien"));
    EXPECT_EQ(listed(), titles({"O'Brien's notes"}));
    // Wildcards of a filter expression are plain characters here.
    search(QStringLiteral("%"));
    EXPECT_EQ(listed(), titles({"100% juice"}));
    // No title holds an underscore, so an empty list shows "_" matched only itself and not any
    // single character.
    search(QStringLiteral("_"));
    EXPECT_TRUE(listed().isEmpty());
    search(QStringLiteral("苹果"));
    EXPECT_EQ(listed(), titles({"苹果 apple 3"}));

    // An empty box brings back the chosen view, not every record.
    page->ComboBoxView->setCurrentIndex(3);
    EXPECT_TRUE(page->ListViewRecordsSearch->text().isEmpty());
    // The search covers every record, not only view 3: seven titles hold an "a", "O'Brien's notes"
    // and "100% juice" being the two that do not.
    search(QStringLiteral("a"));
    EXPECT_EQ(listed().size(), 7);
    page->ListViewRecordsSearch->clear();
    EXPECT_EQ(listed(), titles({"cab", "apple 2 locked link", "Apple site"}));
}

TEST_F(RecordList, ThePictureOfAnUnlockedLinkOpensItsAddressAndNothingElseDoes) {
    startWith(library());
    click(pictureOf(QStringLiteral("Apple site")));
    EXPECT_EQ(catcher_->urls, QStringList{QStringLiteral("http://example.org/a?b=1")});
    click(pictureOf(QStringLiteral("cab")));
    EXPECT_EQ(catcher_->urls.value(1), QStringLiteral("https://cab.example"));

    // A locked link and a note: no address, and the record is not opened either.
    catcher_->urls.clear();
    click(pictureOf(QStringLiteral("apple 2 locked link")));
    click(pictureOf(QStringLiteral("banana")));
    EXPECT_TRUE(catcher_->urls.isEmpty());
    // The click leaves the page on screen but makes banana the current record of the headers
    // query.
    EXPECT_EQ(form->TabMain->currentWidget(), page);
    EXPECT_EQ(db.FDQueryHeaders().text(u"title"), QStringLiteral("banana"));
}

TEST_F(RecordList, ThePointerOverALinksPictureShowsItsAddressAsATip) {
    startWith(library());
    moveTo(pictureOf(QStringLiteral("cab")));
    EXPECT_TRUE(page->LayoutRecordItemTip->isVisible());
    EXPECT_EQ(page->LabelRecordTip->text(), QStringLiteral("https://cab.example"));
    // Over a link's picture the viewport shows the pointing hand, and the arrow elsewhere.
    EXPECT_EQ(page->ListViewRecords->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // Straight onto another link's picture: the tip follows.
    moveTo(pictureOf(QStringLiteral("Apple site")));
    EXPECT_EQ(page->LabelRecordTip->text(), QStringLiteral("example.org/a?b=1"));
    // The focused row follows the pointer to the link now under it.
    EXPECT_EQ(page->focusRecordIndex(), rowOf(QStringLiteral("Apple site")));

    // Each pass starts on cab's picture so that the tip is showing before the move, which proves
    // the move itself hides it.
    for (const QString& title : {QStringLiteral("apple 2 locked link"), QStringLiteral("banana")}) {
        moveTo(pictureOf(QStringLiteral("cab")));
        moveTo(pictureOf(title));
        EXPECT_FALSE(page->LayoutRecordItemTip->isVisible()) << title.toStdString();
        EXPECT_EQ(page->ListViewRecords->viewport()->cursor().shape(), Qt::ArrowCursor);
    }
    moveTo(pictureOf(QStringLiteral("cab")));
    moveTo(bodyOf(QStringLiteral("cab")));
    EXPECT_FALSE(page->LayoutRecordItemTip->isVisible());
    // On the body of the same item the tip goes and no row keeps the focus.
    EXPECT_EQ(page->focusRecordIndex(), -1);
}

struct TagCase {
    const char* tag;
    std::vector<const char*> titles;
};

class RecordListTags : public RecordList, public ::testing::WithParamInterface<TagCase> {};

// The match holds the tag within a record's tags, ignoring case and treating "%" literally: "ab"
// finds "cab" and "abc,ab", "food" finds "Food", and the empty tag lists the two records without
// tags.
TEST_P(RecordListTags, ATagListsTheRecordsWhoseTagsHoldIt) {
    startWith(library());
    page->ShowRecordsByTag(QString::fromUtf8(GetParam().tag));
    QStringList expected;
    for (const char* t : GetParam().titles)
        expected.append(QString::fromUtf8(t));
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(page->ToolBarTagRecords->isVisible());
    EXPECT_FALSE(page->HeaderMaster->isVisible());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tags, RecordListTags, ::testing::Values(
    TagCase{"food", {"苹果 apple 3", "Apple site", "apple 1"}},
    TagCase{"ab", {"apple 4", "cab"}},
    TagCase{"O'Brien", {"O'Brien's notes"}},
    TagCase{"%", {}},
    TagCase{"", {"100% juice", "banana"}}));
// clang-format on

TEST_F(RecordList, ATagPickedInTheTagListOrOnAnItemShowsItsRecordsUntilBack) {
    startWith(library());
    page->ComboBoxView->setCurrentIndex(5);
    const TagListModel* tags = page->tagListModel();
    // The tag row is found by its tag role, so the test does not depend on where the tag list
    // places "food".
    int food = -1;
    for (int i = 0; i < tags->rowCount(); ++i)
        if (tags->index(i).data(TagListModel::TagRole).toString() == QStringLiteral("food"))
            food = i;
    ASSERT_GE(food, 0);
    QTest::mouseClick(page->ListViewTags->viewport(), Qt::LeftButton, {},
                      page->ListViewTags->visualRect(tags->index(food)).center());
    EXPECT_EQ(listed(), titles({"苹果 apple 3", "Apple site", "apple 1"}));
    EXPECT_EQ(page->LabelTagTitle->text(), QStringLiteral("food"));
    EXPECT_EQ(page->LabelTagedRecordCount->text(), QStringLiteral("(2)"));
    EXPECT_TRUE(page->ToolBarTagRecords->isVisible());
    EXPECT_TRUE(page->ListViewRecords->isVisible());

    // Deleting one of them from the popup keeps the tag's records on screen, its count going down.
    db.FDQueryHeaders().setRecNo(rowOf(QStringLiteral("apple 1")) + 1);
    answer(QMessageBox::Yes);
    page->ActionRecordDeleteExecute();
    EXPECT_EQ(listed(), titles({"苹果 apple 3", "Apple site"}));
    EXPECT_EQ(page->LabelTagedRecordCount->text(), QStringLiteral("(1)"));

    // Back in the tag view: the tag list again.
    page->SpeedButtonBackToRecords->click();
    EXPECT_FALSE(page->ToolBarTagRecords->isVisible());
    EXPECT_TRUE(page->HeaderMaster->isVisible());
    EXPECT_TRUE(page->LayoutTags->isVisible());
    EXPECT_FALSE(page->ListViewRecords->isVisible());

    // A tag button of an item in view 0; back from there is the record list.
    page->ComboBoxView->setCurrentIndex(0);
    const int row = rowOf(QStringLiteral("apple 4"));
    RecordItemLayout::TagButton ab;
    const RecordItemLayout item = layoutOf(row);
    for (const auto& b : item.tagButtons())
        if (b.text == QStringLiteral("ab"))
            ab = b;
    // Pins the button's object name to its row, so a layout that names it differently fails here
    // before the click.
    ASSERT_EQ(ab.name, QStringLiteral("ItemTag_%1_3").arg(row));
    click(ab.rect.center().toPoint());
    EXPECT_EQ(listed(), titles({"apple 4", "cab"}));
    EXPECT_EQ(page->LabelTagTitle->text(), QStringLiteral("ab"));
    page->SpeedButtonBackToRecords->click();
    // View 0 lists every record: nine seeded less the "apple 1" deleted above leaves eight.
    EXPECT_EQ(listed().size(), 8);
    EXPECT_TRUE(page->ListViewRecords->isVisible());
    EXPECT_FALSE(page->LayoutTags->isVisible());
}

TEST_F(RecordList, ThePopupAsksBeforeDeletingAndTogglesTheFavourite) {
    startWith(library());
    search(QStringLiteral("apple"));
    // The row is taken in the search's list, which is the order the query holds while the search
    // is shown.
    db.FDQueryHeaders().setRecNo(rowOf(QStringLiteral("apple 4")) + 1);
    answer(QMessageBox::No);
    page->ActionRecordDeleteExecute();
    // Answered No, so all nine records are still stored.
    EXPECT_EQ(storedTitles(db.FDConnectionData()).size(), 9);

    db.FDQueryHeaders().setRecNo(rowOf(QStringLiteral("apple 4")) + 1);
    page->ActionRecordFavorite->trigger();
    EXPECT_EQ(db.FDQueryHeaders().integer(u"favorited"), 1);
    EXPECT_EQ(configSynced(), 0);
    // The needs-sync flag applied the stored view; the search is still what the list shows.
    EXPECT_EQ(listed().size(), 5);
}

TEST_F(RecordList, MultiSelectWithASearchChangesExactlyTheTickedRecords) {
    startWith(library());
    search(QStringLiteral("apple"));
    page->ActionRecordMultiSelect->trigger();
    ASSERT_TRUE(page->isMultiSelect());
    EXPECT_TRUE(page->Footer->isVisible());
    EXPECT_TRUE(page->ToolBarMultiSelect->isVisible());
    EXPECT_FALSE(page->HeaderMaster->isVisible());

    // Nothing ticked: nothing changes, and the settings row is not posted.
    db.ShowSyncFlag(false);
    page->ButtonAllFavorite->click();
    EXPECT_EQ(configSynced(), 1);

    click(bodyOf(QStringLiteral("苹果 apple 3")));
    click(bodyOf(QStringLiteral("apple 1")));
    click(bodyOf(QStringLiteral("apple 4")));
    // A second click unticks, leaving "苹果 apple 3" and "apple 1" ticked.
    click(bodyOf(QStringLiteral("apple 4")));
    EXPECT_EQ(form->TabMain->currentWidget(), page) << "a click in multi-select opened a record";
    page->ButtonAllFavorite->click();
    EXPECT_EQ(configSynced(), 0);
    // The two ticked records join banana and cab, which were seeded favourite; "apple 4", unticked
    // again, stays as it was.
    EXPECT_EQ(storedTitles(db.FDConnectionData(), QStringLiteral("favorited=1")),
              titles({"apple 1", "banana", "苹果 apple 3", "cab"}));

    // The deletion raises the needs-sync flag after its first record, which applies the stored view: the ticked
    // records are named before that.
    answer(QMessageBox::Yes);
    page->ButtonAllDelete->click();
    // Only the two ticked records are gone, seven of the nine remaining.
    EXPECT_EQ(storedTitles(db.FDConnectionData()), titles({"Apple site", "banana", "apple 2 locked link",
                                                           "O'Brien's notes", "cab", "apple 4", "100% juice"}));
    EXPECT_EQ(page->ListViewRecordsSearch->text(), QStringLiteral("apple"));
    // The remaining apples are the three that still match the search.
    EXPECT_EQ(listed(), titles({"apple 4", "apple 2 locked link", "Apple site"}));

    // Select all ticks what the list shows, and leaving multi-select hides the bar.
    page->ButtonAllSelect->click();
    EXPECT_TRUE(page->CheckBoxAllSelect->isChecked());
    // All three listed records are ticked, no more.
    EXPECT_EQ(page->recordListModel()->tickedListedIds().size(), 3);
    page->ButtonMultiSelectBack->click();
    EXPECT_FALSE(page->Footer->isVisible());
    EXPECT_TRUE(page->HeaderMaster->isVisible());
}

TEST_F(RecordList, AFavouriteOrADeletionFromThePopupKeepsTheListWhereItWas) {
    QList<SeedRecord> many;
    // Two hundred records give the list enough height to scroll.
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("record %1").arg(i), {}, {}, 0, {}, 1000 + i, 1000 + i});
    startWith(many);
    QScrollBar* bar = page->ListViewRecords->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int value = bar->value();
    ASSERT_GT(value, 0);
    // Takes a row that is on screen at the middle scroll position, so a change that moved the list
    // would show in the bar's value.
    const QModelIndex shown = page->ListViewRecords->indexAt(QPoint(100, 100));
    db.FDQueryHeaders().setRecNo(shown.row() + 1);
    page->ActionRecordFavorite->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), value);
    answer(QMessageBox::Yes);
    page->ActionRecordDeleteExecute();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), value);
    // The deletion removes one of the 200, leaving 199 listed.
    EXPECT_EQ(listed().size(), 199);
}

TEST_F(RecordList, ALockForgetsTheSearchTheTicksAndTheTip) {
    startWith(library());
    page->ShowRecordsByTag(QStringLiteral("food"));
    moveTo(pictureOf(QStringLiteral("Apple site")));
    ASSERT_FALSE(page->LabelRecordTip->text().isEmpty());
    search(QStringLiteral("apple"));
    page->ActionRecordMultiSelect->trigger();
    click(bodyOf(QStringLiteral("apple 1")));
    ASSERT_EQ(page->recordListModel()->tickedListedIds().size(), 1);

    // Each piece of state set up above is cleared by the lock: the tag's records, the tip, the
    // search and the ticks.
    desktop.input.release(GlobalKey::F2);
    EXPECT_TRUE(page->ListViewRecordsSearch->text().isEmpty());
    EXPECT_FALSE(page->isMultiSelect());
    EXPECT_FALSE(page->isTagRecordsShown());
    EXPECT_TRUE(page->LabelRecordTip->text().isEmpty());
    EXPECT_TRUE(page->LabelTagTitle->text().isEmpty());

    desktop.input.release(GlobalKey::F2, true);
    QTest::keyClick(form->pageInputPwd()->EditInputPassword, Qt::Key_Return);
    ASSERT_EQ(form->TabMain->currentWidget(), page);
    // After unlocking, all nine records are listed again, as neither the search nor the tag
    // survives.
    EXPECT_EQ(listed().size(), 9);
    EXPECT_TRUE(page->HeaderMaster->isVisible());
    EXPECT_FALSE(page->Footer->isVisible());
    EXPECT_TRUE(page->recordListModel()->tickedListedIds().isEmpty());
}

TEST_F(RecordList, ADatabaseThatIsNotOpenOffersNoMultiSelectOptionsOrDatabaseOptions) {
    {
        // The block closes this connection before the window opens the file; the password leaves
        // the window on the password page.
        TdmDb made;
        ASSERT_EQ(made.CreateDatabase(GetDefaultDatabasePath(), QStringLiteral("pw")), MRR_SUCCESS);
    }
    start();
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    ASSERT_FALSE(form->isLocked());
    form->ShowDrawer();
    MultiViewMain* drawer = form->multiViewMain();
    // Until a database is open, the drawer's multi-select and database options are disabled, while
    // help and opening a database stay available.
    EXPECT_FALSE(drawer->ButtonMultiSelect->isEnabled());
    EXPECT_FALSE(drawer->toolOption->isEnabled());
    EXPECT_FALSE(drawer->ButtonDbMore->isEnabled());
    EXPECT_TRUE(drawer->toolHelp->isEnabled());
    EXPECT_TRUE(drawer->ButtonOpenDb->isEnabled());
    // Triggering multi-select directly is ignored too, and the password page stays in front.
    form->pageHome()->ActionRecordMultiSelect->trigger();
    EXPECT_FALSE(form->pageHome()->isMultiSelect());
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
    form->HideDrawer();

    form->pageInputPwd()->EditInputPassword->setText(QStringLiteral("pw"));
    QTest::keyClick(form->pageInputPwd()->EditInputPassword, Qt::Key_Return);
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
    form->ShowDrawer();
    // Once the password opens the database, the same options are enabled.
    EXPECT_TRUE(drawer->ButtonMultiSelect->isEnabled());
    EXPECT_TRUE(drawer->toolOption->isEnabled());
    EXPECT_TRUE(drawer->ButtonDbMore->isEnabled());
}

} // namespace

#include "RecordListPageTest.moc"
