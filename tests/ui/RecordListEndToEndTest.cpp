// The record list in the program itself on the test display: the picture of a link opens its address in the
// browser (a logging script named by DEFAULT_BROWSER and BROWSER), and multi-select deletes exactly the ticked
// records of a search. Clicks and keys go through XTEST (xdotool) at the places the page's layout gives its
// controls; screenshots of each step are left in the build folder for a person to look at.
#include "LoggingBrowser.h"
#include "ProgramTest.h"
#include "RecordSeed.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The window's size, and where the page puts things in it (client coordinates).
constexpr int kWidth = 420;
constexpr int kHeight = 600;
constexpr int kHeaderHeight = 48;
constexpr int kItemHeight = 56;

class RecordListEndToEnd : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped())
            return;
        writeSettings(ProgramProcess::settingsPlacingWindow(QRect(0, 0, kWidth, kHeight)));
    }

    // Starts the program on the default database, its window focused.
    void startProgram(const QProcessEnvironment& extra = {}) {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram(extra));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return x_.windowName(visibleWindow()).endsWith(QStringLiteral("default")); }, 15000))
            << "the window did not open the database";
        window_ = visibleWindow();
        x_.focus(window_);
        // The list is painted once the window has been mapped and the database read.
        QTest::qWait(300);
    }

    QStringList visibleWindows() const { return x_.visibleWindows(QStringLiteral("^") + kTitle); }

    void clickAt(int x, int y) const { x_.click(QPoint(x, y), window_); }

    // The centre of row's item: the search box lies between the header and the list.
    int itemY(int row) const { return kHeaderHeight + searchHeight_ + row * kItemHeight + kItemHeight / 2; }

    void screenshot(const char* name) const { x_.screenshot(window_, QString::fromLatin1(name)); }

    int searchHeight_ = 32;
};

TEST_F(RecordListEndToEnd, ThePictureOfALinkOpensItsAddressInTheBrowser) {
    seedRecords(defaultDatabase(),
                {{QStringLiteral("a note"), {}, {}, 0, {}, 0, 1000},
                 {QStringLiteral("a link"), QStringLiteral("example.org/path?q=1&r=2"), {}, 0, {}, 0, 2000}});
    const LoggingBrowser browser(home_.path());
    ASSERT_TRUE(browser.isReady());
    ASSERT_NO_FATAL_FAILURE(startProgram(browser.environment()));
    screenshot("record_list_links.png");
    // The picture of the link record, the newest and so the first item.
    clickAt(30, itemY(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.addresses().isEmpty(); }, 5000)) << "no browser was started";
    EXPECT_EQ(browser.addresses(), QStringList{QStringLiteral("http://example.org/path?q=1&r=2")});
    // The note's picture opens nothing.
    clickAt(30, itemY(1));
    QTest::qWait(500);
    EXPECT_EQ(browser.addresses().size(), 1);
    EXPECT_EQ(terminateProgram(), 0);
}

TEST_F(RecordListEndToEnd, MultiSelectDeletesExactlyTheTickedRecordsOfASearch) {
    QList<SeedRecord> records;
    const char* titles[] = {"apple 1", "pear 1", "apple 2", "pear 2", "apple 3", "pear 3", "apple 4", "pear 4"};
    qint64 created = 1000;
    qint64 sid = 100;
    for (const char* title : titles)
        records.append({QString::fromLatin1(title), {}, {}, 0, {}, ++sid, created += 1000});
    seedRecords(defaultDatabase(), records);
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Search, then multi-select from the drawer: the search stays.
    clickAt(kWidth / 2, kHeaderHeight + searchHeight_ / 2);
    x_.type(QStringLiteral("apple"));
    clickAt(24, 24);
    QTest::qWait(200);
    screenshot("record_list_drawer.png");
    clickAt(141, 87);
    QTest::qWait(200);
    // The search lists apple 4, 3, 2, 1: tick apple 3 and apple 1.
    clickAt(kWidth / 2, itemY(1));
    clickAt(kWidth / 2, itemY(3));
    QTest::qWait(200);
    screenshot("record_list_multiselect.png");

    const QStringList before = visibleWindows();
    clickAt(kWidth * 7 / 8, kHeight - 22);
    QString dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& id : visibleWindows())
                if (!before.contains(id))
                    dialog = id;
            return !dialog.isEmpty();
        },
        5000))
        << "no question was asked";
    x_.focus(dialog);
    x_.keys(QStringLiteral("y"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindows().contains(dialog); }, 5000));
    QTest::qWait(200);
    screenshot("record_list_deleted.png");
    EXPECT_EQ(terminateProgram(), 0);

    EXPECT_EQ(storedTitles(defaultDatabase()),
              QStringList({QStringLiteral("pear 1"), QStringLiteral("apple 2"), QStringLiteral("pear 2"),
                           QStringLiteral("pear 3"), QStringLiteral("apple 4"), QStringLiteral("pear 4")}));
}

} // namespace
