// The record list in the program itself on the test display: the picture of a link opens its address in the
// browser (a logging script named by DEFAULT_BROWSER and BROWSER), and multi-select deletes exactly the ticked
// records of a search. Clicks and keys go through XTEST (xdotool) at the places the page's layout gives its
// controls; screenshots of each step are left in the build folder for a person to look at.
#include "LoggingBrowser.h"
#include "ProgramTest.h"
#include "RecordSeed.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
        writeSettings(ProgramProcess::settingsPlacingWindow(QRect(40, 40, kWidth, kHeight)));
    }

    // Starts the program on the default database, its window focused.
    void startProgram(const QProcessEnvironment& extra = {}) {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram(extra));
        ASSERT_TRUE(waitFor([this] { return x_.windowName(visibleWindow()).endsWith(QStringLiteral("default")); }))
            << "the window did not open the database";
        window_ = visibleWindow();
        x_.focus(window_);
        ASSERT_TRUE(reached([this](const QImage& p) { return rowShown(p, 0); }, "list"))
            << "the record list shows no record";
    }

    // Whether a row shows a title: dark text in the upper half of its item.
    bool rowShown(const QImage& p, int row) const {
        const int top = itemY(row) - kItemHeight / 2;
        for (int y = top + 6; y < top + kItemHeight / 2; ++y)
            for (int x = 90; x < 300; ++x)
                if (p.pixelColor(x, y).lightness() < 80)
                    return true;
        return false;
    }
    // Exactly count rows of records are shown.
    std::function<bool(const QImage&)> rowsShown(int count) const {
        return [this, count](const QImage& p) { return rowShown(p, count - 1) && !rowShown(p, count); };
    }
    // The drawer is open: its backdrop dims the list right of it.
    static bool drawerShown(const QImage& p) { return p.pixel(kWidth - 40, kHeight / 2) != qRgb(255, 255, 255); }
    // The multi-select footer shows under the list, in the header's grey.
    static bool footerShown(const QImage& p) {
        return !drawerShown(p) && p.pixel(kWidth / 2, kHeight - 5) != qRgb(255, 255, 255);
    }
    // The tick of a row's box in multi-select: dark pixels inside the box.
    bool ticked(const QImage& p, int row) const {
        for (int y = itemY(row) - 6; y <= itemY(row) + 6; ++y)
            for (int x = 20; x <= 32; ++x)
                if (p.pixelColor(x, y).lightness() < 80)
                    return true;
        return false;
    }

    // Waits until the window shows state; its picture is kept as name, or as "<name>_not_reached.png".
    bool reached(const std::function<bool(const QImage&)>& state, const char* name, bool keep = false) const {
        const QImage shot =
            waitForPicture(state, QStringLiteral("record_list_%1_not_reached.png").arg(QLatin1String(name)));
        if (!shot.isNull() && keep)
            shot.save(X11Driver::screenshotPath(QStringLiteral("record_list_%1.png").arg(QLatin1String(name))));
        return !shot.isNull();
    }

    QStringList visibleWindows() const { return x_.visibleWindows(QStringLiteral("^") + kTitle); }

    void clickAt(int x, int y) const { x_.click(QPoint(x, y), window_); }

    // The centre of row's item: the search box lies between the header and the list.
    int itemY(int row) const { return kHeaderHeight + searchHeight_ + row * kItemHeight + kItemHeight / 2; }

    int searchHeight_ = 32;
};

TEST_F(RecordListEndToEnd, ThePictureOfALinkOpensItsAddressInTheBrowser) {
    seedRecords(defaultDatabase(),
                {{QStringLiteral("a note"), {}, {}, 0, {}, 0, 1000},
                 {QStringLiteral("a link"), QStringLiteral("example.org/path?q=1&r=2"), {}, 0, {}, 0, 2000}});
    const LoggingBrowser browser(home_.path());
    ASSERT_TRUE(browser.isReady());
    ASSERT_NO_FATAL_FAILURE(startProgram(browser.environment()));
    EXPECT_TRUE(reached(rowsShown(2), "links", true));
    const QString address = QStringLiteral("http://example.org/path?q=1&r=2");
    // The picture of the link record, the newest and so the first item.
    clickAt(30, itemY(0));
    ASSERT_TRUE(waitFor([&] { return !browser.addresses().isEmpty(); })) << "no browser was started";
    EXPECT_EQ(browser.addresses(), QStringList{address});
    // The note's picture opens nothing: once the link's picture, clicked after it, has opened its address again,
    // the note's click has been handled.
    clickAt(30, itemY(1));
    clickAt(30, itemY(0));
    ASSERT_TRUE(waitFor([&] { return browser.addresses().size() >= 2; }));
    EXPECT_EQ(terminateProgram(), 0);
    EXPECT_EQ(browser.addresses(), QStringList({address, address}));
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
    ASSERT_TRUE(reached(rowsShown(8), "all"));

    // Search, then multi-select from the drawer: the search stays.
    clickAt(kWidth / 2, kHeaderHeight + searchHeight_ / 2);
    x_.type(QStringLiteral("apple"));
    ASSERT_TRUE(reached(rowsShown(4), "searched"));
    clickAt(24, 24);
    ASSERT_TRUE(reached(drawerShown, "drawer", true));
    clickAt(141, 87);
    ASSERT_TRUE(reached(footerShown, "multiselect_mode"));
    // The search lists apple 4, 3, 2, 1: tick apple 3 and apple 1.
    clickAt(kWidth / 2, itemY(1));
    clickAt(kWidth / 2, itemY(3));
    ASSERT_TRUE(
        reached([this](const QImage& p) { return !ticked(p, 0) && ticked(p, 1) && !ticked(p, 2) && ticked(p, 3); },
                "multiselect", true));

    const QStringList before = visibleWindows();
    clickAt(kWidth * 7 / 8, kHeight - 22);
    QString dialog;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& id : visibleWindows())
            if (!before.contains(id))
                dialog = id;
        return !dialog.isEmpty();
    })) << "no question was asked";
    x_.focus(dialog);
    x_.keys(QStringLiteral("y"));
    ASSERT_TRUE(waitFor([&] { return !visibleWindows().contains(dialog); }));
    EXPECT_TRUE(reached(rowsShown(2), "deleted", true));
    EXPECT_EQ(terminateProgram(), 0);

    EXPECT_EQ(storedTitles(defaultDatabase()),
              QStringList({QStringLiteral("pear 1"), QStringLiteral("apple 2"), QStringLiteral("pear 2"),
                           QStringLiteral("pear 3"), QStringLiteral("apple 4"), QStringLiteral("pear 4")}));
}

} // namespace
