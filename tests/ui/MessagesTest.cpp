// The toast, the busy overlay and the message of every store and cloud result.
#include "WindowFixture.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include "AniIndicator.h"

namespace {

QColor fillOf(QWidget* box) {
    // Samples a pixel 5 px in from the left edge at half the height, inside the box and clear of
    // its corners.
    return box->grab().toImage().pixelColor(5, box->height() / 2);
}

QColor textColourOf(QLabel* label) {
    // Polishing first applies the style, so the palette read next has the text colour in use.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class Messages : public WindowFixture {
  protected:
    void SetUp() override {
        // Starts with the settings of a later run, so the tests begin on the record pages rather
        // than on the first-run help.
        writeSettings(laterRun());
        start();
    }
};

TEST_F(Messages, TheBoxGrowsPastThirtyCodeUnits) {
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 code units
    const struct {
        QString text;
        int height;
    } cases[] = {
        {QString(), 32},          {QString(30, QLatin1Char('x')), 32},         {QString(31, QLatin1Char('x')), 64},
        {emoji.repeated(15), 32}, {emoji.repeated(15) + QLatin1Char('x'), 64},
    };
    for (const auto& c : cases) {
        form->ShowPrompt(c.text, false);
        EXPECT_EQ(form->layoutMessage()->RoundRectMessage->height(), c.height) << c.text.size();
        EXPECT_EQ(form->layoutMessage()->RoundRectMessage->width(), 200);
    }
}

TEST_F(Messages, EveryResultHasItsTextAndOnlySuccessLooksLikeSuccess) {
    const struct {
        MrActionResult result;
        const char* text;
    } cases[] = {
        {MRR_SUCCESS, "操作成功！"},
        {MRR_UNKNOWN_ERROR, "未知错误"},
        {MRR_INVALID_PATH, "没有找到文件！"},
        {MRR_INVALID_PWD, "密码错误！"},
        {MRR_EMPTY_PWD, "未知错误"},
        {MRR_INVALID_INPUT, "输入错误！"},
        {MRR_INVALID_DB_VERSION, "数据库版本太低，请用之前版本的 Mirrel 导出数据，再导入到软件中！"},
        {MRR_FILE_EXITED, "文件已经存在！"},
        {MRR_ITEM_EXITED, "未知错误"},
        {MRR_SHOW_ERROR, "未知错误"},
        {MRR_NEED_RELOGIN, "未知错误"},
        {MRR_PROCESS_MESSAGE, "未知错误"},
        {MRR_SERVER_ERROR, "服务器出现错误！"},
        {MRR_DB_LOCKED, "该数据库已被打开！"},
        {MRR_SELECT_NOTEBOOK, "未知错误"},
        {MRR_OPEN_NOTEBOOK, "未知错误"},
        {MrActionResult(99), "未知错误"},
    };
    for (const auto& c : cases) {
        form->ShowActionResult(c.result);
        EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QString::fromUtf8(c.text)) << int(c.result);
        EXPECT_TRUE(form->layoutMessage()->isVisible());
        const bool success = c.result == MRR_SUCCESS;
        // Only success gets the blue-green fill with white text. Every other result, the unknown
        // ones included, gets the cream fill with navy text.
        EXPECT_EQ(fillOf(form->layoutMessage()->RoundRectMessage),
                  success ? QColor(0x5F, 0x9E, 0xA0) : QColor(0xFF, 0xF8, 0xDC))
            << int(c.result);
        EXPECT_EQ(textColourOf(form->layoutMessage()->LabelMessage),
                  success ? QColor(Qt::white) : QColor(0x00, 0x00, 0x80));
    }
}

TEST_F(Messages, AToastShowsOutsideTextAsItIs) {
    form->ShowPrompt(QStringLiteral("<b>server</b> &amp; said"), false);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("<b>server</b> &amp; said"));
}

TEST_F(Messages, ASecondToastKeepsTheRunningPeriodAndTheTimerHidesIt) {
    form->ShowPrompt(QStringLiteral("first"), true);
    ASSERT_TRUE(form->layoutMessage()->TimerMessage->isActive());
    QTest::qWait(60);
    const int left = form->layoutMessage()->TimerMessage->remainingTime();
    form->ShowPrompt(QStringLiteral("second"), false);
    // A second prompt replaces the text but does not restart the running timer, so the time left
    // can only have shrunk.
    EXPECT_LE(form->layoutMessage()->TimerMessage->remainingTime(), left);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("second"));

    QSignalSpy tick(form->layoutMessage()->TimerMessage, &QTimer::timeout);
    // When the one period ends, the box hides and the timer stops rather than repeating.
    ASSERT_TRUE(tick.wait(3000));
    EXPECT_FALSE(form->layoutMessage()->isVisible());
    EXPECT_FALSE(form->layoutMessage()->TimerMessage->isActive());
}

TEST_F(Messages, TheBusyOverlayTakesTheClicksUntilEscape) {
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
    form->ShowWaiter(true);
    EXPECT_TRUE(form->layoutWaiter()->isVisible());
    EXPECT_TRUE(form->layoutWaiter()->AniIndicatorMr->isAnimating());
    // The overlay covers the whole form, so childAt under the add button finds the overlay and no
    // click reaches the button.
    EXPECT_EQ(form->layoutWaiter()->geometry(), form->rect());
    const QPoint centre = form->pageHome()->toolAdd->mapTo(form.get(), form->pageHome()->toolAdd->rect().center());
    EXPECT_EQ(form->childAt(centre), form->layoutWaiter()) << "a button is reachable under the overlay";

    form->pageHome()->ListViewRecordsSearch->setFocus();
    // Escape pressed in the search field is enough to close the overlay, and the button is
    // reachable again afterwards.
    QTest::keyClick(form->pageHome()->ListViewRecordsSearch, Qt::Key_Escape);
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
    EXPECT_FALSE(form->layoutWaiter()->AniIndicatorMr->isAnimating());
    EXPECT_EQ(form->childAt(centre), form->pageHome()->toolAdd);
}
