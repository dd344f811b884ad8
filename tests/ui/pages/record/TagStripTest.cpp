// The tag strip and the tag input of the record page: the right-to-left flow of the chips, the chips of a
// comma text, and adding and removing tags of the record being edited, each typed tag committed once and kept
// by every way out of the record.
#include "pages/record/MrTags.h"
#include "pages/record/TagFlowLayout.h"

#include "RecordPageFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

struct FlowCase {
    const char* name;
    int areaWidth;
    std::vector<int> widths;
    std::vector<QPoint> at;
};

class TagFlow : public ::testing::TestWithParam<FlowCase> {};

// The strip's area starts at y 6 and is 42 high. The expectations imply a right margin of 6 and a
// gap of 12: in "one", 300 - 6 - 76 = 218, and in "two", 218 - 12 - 50 = 156. Each placed chip
// must keep its own size.
TEST_P(TagFlow, ChipsRunFromTheRightAndWrapToRightJustifiedLines) {
    const FlowCase& c = GetParam();
    std::vector<QSize> sizes;
    for (int w : c.widths)
        sizes.emplace_back(w, 26);
    const std::vector<QRect> placed = TagFlowLayout::arrange(sizes, QRect(0, 6, c.areaWidth, 42));
    ASSERT_EQ(placed.size(), c.at.size()) << c.name;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].topLeft(), c.at[i]) << c.name << " chip " << i;
        EXPECT_EQ(placed[i].size(), sizes[i]) << c.name << " chip " << i;
    }
}

// In "fits exactly", the second chip starts at 94 - 12 - 76 = 6, the left margin itself, so it
// stays on the first line. In "too wide", the next chip of 20 takes a line of its own at 50 - 6 -
// 20 = 24.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagFlow,
    ::testing::Values(FlowCase{"one", 300, {76}, {{218, 11}}}, FlowCase{"two", 300, {76, 50}, {{218, 11}, {156, 11}}},
                      // The second chip needs 88 and finds 62: it opens the next line, again at the right.
                      FlowCase{"wrap", 150, {76, 76}, {{68, 11}, {68, 11 + 36}}},
                      FlowCase{"fits exactly", 176, {76, 76}, {{94, 11}, {6, 11}}},
                      // A chip wider than the strip stands alone, cut off at the left.
                      FlowCase{"too wide", 50, {76, 20}, {{-32, 11}, {24, 47}}}, FlowCase{"none", 300, {}, {}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so the spaces of
        // the case names become underscores.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

class TagChips : public ::testing::Test {
  protected:
    // The strip is shown, so chips get real geometry and visibility. SetParent makes the chips
    // children of the strip, laid out by TagFlowLayout.
    TagChips() {
        strip.setLayout(new TagFlowLayout);
        strip.resize(400, 48);
        strip.show();
        tags.SetParent(&strip);
    }

    // Flushes the DeferredDelete events posted by deleteLater, so chips dropped by MrTags are
    // really destroyed and any QPointer to them turns null.
    static void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget strip;
    MrTags tags;
};

TEST_F(TagChips, ACommaTextGivesItsChipsTheFirstRightmostAndTheSameTextBuildsNothing) {
    tags.SetTags(QStringLiteral("a,b"));
    ASSERT_EQ(tags.count(), 2);
    // The posted layout requests are handled and the layout is activated before x positions are
    // compared. Without this, both chips could still sit at their initial place.
    QApplication::processEvents();
    strip.layout()->activate();
    EXPECT_GT(tags.chipAt(0)->x(), tags.chipAt(1)->x());
    EXPECT_EQ(tags.tagAt(0), QStringLiteral("a"));
    QPointer<QWidget> first = tags.chipAt(0);
    // Setting the same text again must keep the existing chip widgets. Pointer equality shows that
    // nothing was rebuilt.
    tags.SetTags(QStringLiteral("a,b"));
    EXPECT_EQ(tags.chipAt(0), first.data());
    tags.SetTags(QString());
    EXPECT_EQ(tags.count(), 0);
    // An emptied strip hides the old chip at once, but its deletion waits for the event loop.
    EXPECT_FALSE(first->isVisible());
    deleteLaterNow();
    EXPECT_TRUE(first.isNull());
}

TEST_F(TagChips, QuotedTagsLoseTheirQuotesAndMarkupStaysText) {
    // The comma text is split with quotes grouping a tag that holds a space. The third tag looks
    // like HTML and must be shown literally.
    tags.SetTags(QStringLiteral("\"x y\",z,<b>bold</b>"));
    ASSERT_EQ(tags.count(), 3);
    EXPECT_EQ(tags.tagAt(0), QStringLiteral("x y"));
    EXPECT_EQ(tags.tagAt(1), QStringLiteral("z"));
    const auto* label = tags.chipAt(2)->findChild<QLabel*>();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>bold</b>"));
}

TEST_F(TagChips, AChipIsItsTextPlus36WideWithIts16By16DeleteButtonAtTheRight) {
    tags.Add(QStringLiteral("Work"));
    QWidget* chip = tags.chipAt(0);
    const auto* label = chip->findChild<QLabel*>();
    EXPECT_EQ(chip->width(), QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("Work")) + 36);
    EXPECT_EQ(chip->height(), 26);
    chip->layout()->activate();
    const auto* remove = chip->findChild<QToolButton*>();
    EXPECT_EQ(remove->size(), QSize(16, 16));
    // QRect::right() is left + width - 1, so a right margin of 6 gives chip width - 1 - 6.
    EXPECT_EQ(remove->geometry().right(), chip->width() - 1 - 6);
}

TEST_F(TagChips, AClickOnTheDeleteButtonReportsItsTagAfterTheClick) {
    tags.SetTags(QStringLiteral("a,b"));
    QString removed;
    // The handler replaces the tags, which removes the very chip whose button is being clicked.
    tags.onDelete = [&](const QString& tag) {
        removed = tag;
        tags.SetTags(QStringLiteral("a"));
    };
    QPointer<QWidget> chip = tags.chipAt(1);
    chip->findChild<QToolButton*>()->click();
    // The report must come from the event loop after click() has returned, not from within the
    // button's own signal.
    EXPECT_TRUE(removed.isEmpty()) << "reported inside its own click";
    QApplication::processEvents();
    EXPECT_EQ(removed, QStringLiteral("b"));
    deleteLaterNow();
    EXPECT_TRUE(chip.isNull());
    EXPECT_EQ(tags.count(), 1);
}

class TagInput : public RecordPageFixture {
  protected:
    QLineEdit* input() const { return page().ComboEditTag->lineEdit(); }

    void openTagged(const QString& tags) {
        startOnRecords();
        id = putRecord(QStringLiteral("# Tagged\ntext"), tags);
        openFromList(id);
        // Opening from the list must land on the record page, otherwise page() refers to a page
        // that is not shown.
        ASSERT_EQ(form->TabMain->currentWidget(), &page());
    }

    void typeTag(const QString& tag) {
        // The add button must reveal the combo before the keys can reach its line edit.
        page().ButtonAddTag->click();
        ASSERT_TRUE(page().ComboEditTag->isVisibleTo(&page()));
        input()->setFocus();
        QTest::keyClicks(input(), tag);
    }

    qint64 tagCount(const QString& tag) {
        mirrel::MemTable& table = db.ClientDataSetTags();
        // Reads the "number" column of the tag's row in the tags table, or 0 when the tag has no
        // row.
        return table.locate(u"tag", tag) ? table.integer(u"number") : 0;
    }

    QStringList chips() {
        QStringList shown;
        for (int i = 0; i < page().RecordTagsPanel().count(); ++i)
            shown.append(page().RecordTagsPanel().tagAt(i));
        return shown;
    }

    // A synthetic FocusOut with the given reason, delivered straight to the line edit. Focus does
    // not really move, so only the input's reaction to the reason is tested.
    void focusOut(Qt::FocusReason reason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(input(), &out);
    }

    qint64 id = 0;
};

TEST_F(TagInput, EnterAndEscCommitTheTypedTagOnceAndHideTheInput) {
    openTagged(QStringLiteral("Work"));
    EXPECT_EQ(chips(), QStringList{QStringLiteral("Work")});
    // The tag area is 48 wide with just the add button, and 96 once the input is open.
    EXPECT_EQ(page().LayoutTag->width(), 48);

    typeTag(QStringLiteral("work"));
    EXPECT_EQ(page().LayoutTag->width(), 96);
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(page().ComboEditTag->isVisibleTo(&page()));
    EXPECT_TRUE(page().ButtonAddTag->isVisibleTo(&page()));
    // "work" matches the existing "Work" regardless of case, so Enter hides the input without
    // adding a chip.
    EXPECT_EQ(chips(), QStringList{QStringLiteral("Work")}) << "a tag carried in another case is no new tag";

    typeTag(QStringLiteral("new"));
    // Escape commits as well: "new" becomes a chip, gets a count of 1 and is appended to the
    // record's tags field.
    QTest::keyClick(input(), Qt::Key_Escape);
    EXPECT_FALSE(page().ComboEditTag->isVisibleTo(&page()));
    EXPECT_EQ(chips(), (QStringList{QStringLiteral("Work"), QStringLiteral("new")}));
    EXPECT_EQ(tagCount(QStringLiteral("new")), 1);
    EXPECT_EQ(db.ClientDataSetRecord().text(u"tags"), QStringLiteral("Work,new"));

    // An empty input only closes. It adds no empty tag.
    typeTag(QString());
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(page().ComboEditTag->isVisibleTo(&page()));
    EXPECT_EQ(chips().size(), 2);

    // The tags reach the database with the record.
    EXPECT_EQ(stored(id, "tags").toString(), QStringLiteral("Work"));
    // Leaving the page is what writes the edited tags to the stored record; before that it still
    // holds "Work".
    page().toolBack->click();
    EXPECT_EQ(stored(id, "tags").toString(), QStringLiteral("Work,new"));
}

TEST_F(TagInput, TheInputsOwnDropDownOrAnotherWindowCommitsNothingAndAnotherControlCommits) {
    openTagged(QString());
    typeTag(QStringLiteral("later"));
    // A focus loss to the input's own drop-down or to another window leaves the typed text pending
    // in the open input.
    focusOut(Qt::PopupFocusReason);
    focusOut(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(page().ComboEditTag->isVisibleTo(&page()));
    EXPECT_EQ(input()->text(), QStringLiteral("later"));
    EXPECT_TRUE(chips().isEmpty());

    // Real focus moving to another control with a mouse reason commits the tag and closes the
    // input.
    page().toolBack->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(chips(), QStringList{QStringLiteral("later")});
    EXPECT_EQ(tagCount(QStringLiteral("later")), 1);
    EXPECT_FALSE(page().ComboEditTag->isVisibleTo(&page()));
}

TEST_F(TagInput, TheSaveButtonAndTheEditorCommitAPendingTag) {
    openTagged(QString());
    page().toolEditClick();
    typeTag(QStringLiteral("saved"));
    // The done button must commit the pending tag before the record is saved.
    page().toolDone->click();
    EXPECT_EQ(stored(id, "tags").toString(), QStringLiteral("saved"));

    page().toolEditClick();
    typeTag(QStringLiteral("clicked"));
    QTest::mouseClick(page().MemoDoc->viewport(), Qt::LeftButton);
    EXPECT_EQ(chips(), (QStringList{QStringLiteral("saved"), QStringLiteral("clicked")}));
}

TEST_F(TagInput, AChipsDeleteButtonRemovesItsTagAndOffersItAgain) {
    startOnRecords();
    // Another record carries b, so b remains a known tag when this record drops it.
    putRecord(QStringLiteral("# Other\ncarries b"), QStringLiteral("b"));
    id = putRecord(QStringLiteral("# Tagged\ntext"), QStringLiteral("a,b"));
    openFromList(id);
    // The combo leaves out tags the record already has.
    EXPECT_EQ(page().ComboEditTag->findText(QStringLiteral("b")), -1);
    page().RecordTagsPanel().chipAt(1)->findChild<QToolButton*>()->click();
    // The delete report arrives through the event loop, so it is processed before the record is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(db.ClientDataSetRecord().text(u"tags"), QStringLiteral("a"));
    EXPECT_EQ(chips(), QStringList{QStringLiteral("a")});
    EXPECT_GE(page().ComboEditTag->findText(QStringLiteral("b")), 0);
}

TEST_F(TagInput, TheNewRecordButtonEmptiesTheStripAndReopeningShowsItAgain) {
    openTagged(QStringLiteral("a"));
    page().toolAddClick();
    EXPECT_TRUE(chips().isEmpty());
    page().toolBack->click();
    openFromList(id);
    EXPECT_EQ(chips(), QStringList{QStringLiteral("a")});
}

// A named way of leaving the program or the record, applied to the main form.
struct WayOut {
    const char* name;
    std::function<void(TFormMain&)> leave;
};

// gtest calls this to print a parameter in failure messages. Without it the std::function would
// show as raw bytes.
static void PrintTo(const WayOut& way, std::ostream* os) {
    *os << way.name;
}

class TagLeftTyped : public TagInput, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TagLeftTyped, ReachesTheDatabaseWithTheRecord) {
    openTagged(QStringLiteral("a"));
    typeTag(QStringLiteral("typed"));
    // The typed tag must still be uncommitted, with focus in the combo, when the way out runs.
    // Each way out then has to commit it itself.
    ASSERT_EQ(QApplication::focusWidget(), page().ComboEditTag);
    GetParam().leave(*form);
    EXPECT_EQ(stored(id, "tags").toString(), QStringLiteral("a,typed"));
}

// Closing the window and a termination signal both end in the save-state steps; a session manager's save
// request saves without closing.
INSTANTIATE_TEST_SUITE_P(TagInput, TagLeftTyped,
                         ::testing::Values(WayOut{"Exit", [](TFormMain& f) { f.FormSaveState(); }},
                                           WayOut{"SessionSave", [](TFormMain& f) { f.SaveSessionState(); }},
                                           WayOut{"Help", [](TFormMain& f) { f.OnF1(); }},
                                           WayOut{"Lock", [](TFormMain& f) { f.MenuItemLockDb->trigger(); }}),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });
