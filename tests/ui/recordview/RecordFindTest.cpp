// The record editor's find: counting occurrences, the steps forward and backward through them (overlapping
// occurrences included), and the find bar on the record page selecting the hits in the editor, Enter in its
// box never editing them.
#include "recordview/DocFind.h"

#include "WindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

struct CountCase {
    const char* sub;
    const char* text;
    int count;
};

class FindCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(FindCount, CountsOverlappingOccurrencesCaseSensitively) {
    const CountCase c = GetParam();
    EXPECT_EQ(DocFind::GetStrCounts(QString::fromUtf8(c.sub), QString::fromUtf8(c.text)), c.count);
}

INSTANTIATE_TEST_SUITE_P(Find, FindCount,
                         ::testing::Values(CountCase{"aa", "aaaa", 3}, CountCase{"a", "aaaa", 4},
                                           CountCase{"", "aaaa", 0}, CountCase{"b", "aaaa", 0},
                                           CountCase{"A", "aaaa", 0}, CountCase{"aaaaa", "aaaa", 0},
                                           CountCase{"aa", "", 0}, CountCase{"笔记", "笔记笔记 笔", 2},
                                           CountCase{"aba", "ababa", 2}));

// One step after another from a fresh find; what each step selects (-1: nothing) and the counter it shows.
struct Step {
    bool backward;
    int pos;
    int index;
};

struct StepCase {
    const char* name;
    const char* text;
    const char* find;
    DocFind::State start;
    std::vector<Step> steps;
};

class FindSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(FindSteps, EachStepSelectsItsHitAndMovesTheCounter) {
    const StepCase& c = GetParam();
    DocFind::State s = c.start;
    const QString text = QString::fromUtf8(c.text);
    const QString find = QString::fromUtf8(c.find);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        s = DocFind::step(text, find, s, c.steps[i].backward);
        const int selected = s.total > 0 ? s.pos : -1;
        EXPECT_EQ(selected, c.steps[i].pos) << c.name << " step " << i;
        EXPECT_EQ(s.index, c.steps[i].index) << c.name << " step " << i;
        EXPECT_EQ(s.total, DocFind::GetStrCounts(find, text)) << c.name << " step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Find, FindSteps,
    ::testing::Values(
        // Forward: 0, 2, nothing at 3 of 3, then 0 again; backward from 1: 2 (3 of 3), 1, 0.
        StepCase{
            "aaaa",
            "aaaa",
            "aa",
            {0, 0, 0},
            {{false, 0, 1}, {false, 2, 2}, {false, -1, 3}, {false, 0, 1}, {true, 2, 3}, {true, 1, 2}, {true, 0, 1}}},
        StepCase{"single hit", "xx needle xx", "needle", {0, 0, 0}, {{false, 3, 1}, {false, 3, 1}, {true, 3, 1}}},
        // A fresh find after another record starts at the first occurrence, wherever the last one stood.
        StepCase{"fresh find", "ab ab ab", "ab", {0, 0, 40}, {{false, 0, 1}, {false, 3, 2}}},
        // The counter of another text (4 of 5) meets a text with 2 hits.
        StepCase{"new text forward", "ab ab", "ab", {4, 5, 12}, {{false, 0, 1}}},
        StepCase{"new text backward", "ab ab", "ab", {4, 5, 12}, {{true, 3, 2}}},
        StepCase{"no hit", "abc", "x", {2, 3, 7}, {{false, -1, 0}, {true, -1, 0}}}),
    [](const ::testing::TestParamInfo<StepCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(FindSteps, NoHitKeepsThePositionOfTheLastSearch) {
    const DocFind::State s = DocFind::step(QStringLiteral("abc"), QStringLiteral("x"), {2, 3, 7}, false);
    EXPECT_EQ(s, (DocFind::State{0, 0, 7}));
}

class FindBar : public WindowFixture {
  protected:
    PageDetail& startOnNewRecord(const QString& text) {
        writeSettings(laterRun());
        start();
        PageDetail& page = *form->pageDetail();
        page.toolAddClick();
        page.MemoDoc->setPlainText(text);
        return page;
    }

    static QString selected(const PageDetail& page) { return page.MemoDoc->textCursor().selectedText(); }
    static int selectionStart(const PageDetail& page) { return page.MemoDoc->textCursor().selectionStart(); }
};

TEST_F(FindBar, StepsSelectTheHitsInTheEditorAndShowTheCounters) {
    PageDetail& page = startOnNewRecord(QStringLiteral("one two\ntwo three two"));
    page.ActionRecordFindExecute();
    EXPECT_TRUE(page.LayoutFindPro->isVisibleTo(&page));
    QTest::keyClicks(page.EditFind, QStringLiteral("two"));
    QTest::keyClick(page.EditFind, Qt::Key_Return);
    EXPECT_EQ(selectionStart(page), 4);
    EXPECT_EQ(selected(page), QStringLiteral("two"));
    EXPECT_TRUE(page.LayoutFindDetail->isVisibleTo(&page));
    EXPECT_EQ(page.LabelFindIndex->text(), QStringLiteral("1"));
    EXPECT_EQ(page.LabelFindTotal->text(), QStringLiteral("3"));
    page.toolFindNext->click();
    EXPECT_EQ(selectionStart(page), 8);
    page.toolPrev->click();
    EXPECT_EQ(selectionStart(page), 4);
    EXPECT_EQ(page.LabelFindIndex->text(), QStringLiteral("1"));
    page.toolPrev->click();
    EXPECT_EQ(selectionStart(page), 18);
    EXPECT_EQ(page.LabelFindIndex->text(), QStringLiteral("3"));

    // An empty find text hides the counters and keeps the selection.
    page.EditFind->clear();
    page.toolFind->click();
    EXPECT_FALSE(page.LayoutFindDetail->isVisibleTo(&page));
    EXPECT_EQ(selectionStart(page), 18);

    // A text without a hit: the counters read 0 and are hidden.
    QTest::keyClicks(page.EditFind, QStringLiteral("four"));
    page.toolFind->click();
    EXPECT_FALSE(page.LayoutFindDetail->isVisibleTo(&page));
    EXPECT_EQ(page.LabelFindTotal->text(), QStringLiteral("0"));

    // Esc in the find box hides the bar; opening another record resets the counters.
    QTest::keyClick(page.EditFind, Qt::Key_Escape);
    EXPECT_FALSE(page.LayoutFindPro->isVisibleTo(&page));
    page.ResetFind();
    EXPECT_EQ(db.ClientDataSetUi().integer(u"find_index"), 0);
    EXPECT_EQ(db.ClientDataSetUi().integer(u"find_total"), 0);
    EXPECT_TRUE(page.EditFind->text().isEmpty());
}

TEST_F(FindBar, EnterInTheFindBoxStepsThroughTheHitsAndNeverEdits) {
    const QString text = QStringLiteral("one two\ntwo three two");
    PageDetail& page = startOnNewRecord(text);
    page.MemoDoc->setFocus();
    QTest::keyClick(page.MemoDoc, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), page.EditFind);
    // The keys go where the keyboard is, as a user's would.
    QWidget* const keyboard = nullptr;
    QTest::keyClicks(keyboard, QStringLiteral("two"));
    for (const int start : {4, 8, 18, 4}) {
        QTest::keyClick(keyboard, Qt::Key_Return);
        EXPECT_EQ(selectionStart(page), start);
        EXPECT_EQ(selected(page), QStringLiteral("two"));
        EXPECT_EQ(QApplication::focusWidget(), page.EditFind);
    }
    EXPECT_EQ(page.MemoDoc->toPlainText(), text);
}

TEST_F(FindBar, CtrlFAndCtrlETogglesAndEscClosesTheFindBarFirst) {
    PageDetail& page = startOnNewRecord(QStringLiteral("text"));
    page.MemoDoc->setFocus();
    QTest::keyClick(page.MemoDoc, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(page.MemoDoc, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(page.LayoutFindPro->isVisibleTo(&page));
    EXPECT_TRUE(page.MenuItemFind->isChecked());
    EXPECT_TRUE(page.PanelDetailInput->isVisibleTo(&page));
    EXPECT_TRUE(page.MenuItemExpand->isChecked());
    QTest::keyClick(page.MemoDoc, Qt::Key_Escape);
    EXPECT_FALSE(page.LayoutFindPro->isVisibleTo(&page));
    EXPECT_TRUE(page.PanelDetailInput->isVisibleTo(&page));
    QTest::keyClick(page.MemoDoc, Qt::Key_Escape);
    EXPECT_FALSE(page.PanelDetailInput->isVisibleTo(&page));
    EXPECT_FALSE(page.MenuItemExpand->isChecked());
    // The keys reach the editor all the same.
    EXPECT_EQ(page.MemoDoc->toPlainText(), QStringLiteral("text"));

    page.ActionRecordExpandExecute();
    QTest::keyClick(page.EditLogin, Qt::Key_Escape);
    EXPECT_FALSE(page.PanelDetailInput->isVisibleTo(&page));
}
