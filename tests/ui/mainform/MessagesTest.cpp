// The toast, the busy overlay and the message of every store and cloud result.
#include "WindowFixture.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

#include "cloud/NetDispatcher.h"
#include "overlays/AniIndicator.h"
#include "overlays/LayoutMessage.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/recordlist/PageHome.h"
#include "text/UserText.h"

namespace {

// Reads one pixel of a rendered copy of the box, 5 px in from the left at half height, as its fill
// colour.
QColor fillOf(QWidget* box) {
    return box->grab().toImage().pixelColor(5, box->height() / 2);
}

// ensurePolished applies the style before the palette is read, so a colour set by a style sheet is
// what comes back.
QColor textColourOf(QLabel* label) {
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

} // namespace

class Messages : public WindowFixture {
  protected:
    // Every test starts with the window already running.
    void SetUp() override {
        writeSettings(laterRun());
        start();
    }
};

// Height goes by UTF-16 code units: 30 x's stay at 32 and 31 give 64; 15 emoji are 30 units and
// stay at 32, while one more x makes 31 and gives 64. The width stays at 200 in every case.
TEST_F(Messages, TheBoxGrowsPastThirtyCodeUnits) {
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 code units
    const struct {
        QString text;
        int height;
    } cases[] = {
        {QString(), 32},          {QString(30, QLatin1Char('x')), 32},         {QString(31, QLatin1Char('x')), 64},
        {emoji.repeated(15), 32}, {emoji.repeated(15) + QLatin1Char('x'), 64},
    };
    // A success's box; an error's grows further to hold its whole text.
    for (const auto& c : cases) {
        // The true flag makes it a success toast.
        form->ShowPrompt(c.text, true);
        EXPECT_EQ(form->layoutMessage()->RoundRectMessage->height(), c.height) << c.text.size();
        EXPECT_EQ(form->layoutMessage()->RoundRectMessage->width(), 200);
    }
}

// Codes without a text of their own, including the out-of-range 99, fall back to the generic error
// text.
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
        // Only MRR_SUCCESS gets the first fill and text colour pair; every other result shares the
        // second.
        const bool success = c.result == MRR_SUCCESS;
        EXPECT_EQ(fillOf(form->layoutMessage()->RoundRectMessage),
                  success ? QColor(0x5F, 0x9E, 0xA0) : QColor(0xFF, 0xF8, 0xDC))
            << int(c.result);
        EXPECT_EQ(textColourOf(form->layoutMessage()->LabelMessage),
                  success ? QColor(Qt::white) : QColor(0x00, 0x00, 0x80));
    }
}

// The label is plain text, so markup and entities from outside show literally and cannot format
// the toast.
TEST_F(Messages, AToastShowsOutsideTextAsItIs) {
    form->ShowPrompt(QStringLiteral("<b>server</b> &amp; said"), false);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("<b>server</b> &amp; said"));
}

TEST_F(Messages, ALongTextWithoutSpacesShowsItsStartAndEndsInAnEllipsis) {
    // A cut answer of the service: one word far wider than the box.
    const QString answer = QStringLiteral("{\"server_updates\":[{\"sid\":4000,\"doc\":\"") + QString(300, u'A');
    form->ShowPrompt(answer, false);
    ToastLabel* label = form->layoutMessage()->LabelMessage;
    // The layout is activated first, since shownLines depends on the label's final size.
    label->parentWidget()->layout()->activate();
    EXPECT_EQ(label->text(), answer);
    // The one long word is broken into at least two lines: the first is the start of the answer
    // and the last ends in an ellipsis; each line fits the width, and together they fit the
    // height.
    const QStringList lines = label->shownLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(answer.startsWith(lines.front())) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("{\"server"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    const QFontMetrics metrics(label->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    EXPECT_LE(lines.size() * metrics.lineSpacing(), label->contentsRect().height());

    // Words wrap between themselves, and a short text is one line as it is.
    form->ShowPrompt(QStringLiteral("REST 请求失败：服务器 6000 毫秒内没有发送数据（超时）"), false);
    // Spaces are removed before comparing because a break may drop or add them; every other
    // character must still appear, so nothing was cut.
    label->parentWidget()->layout()->activate();
    EXPECT_EQ(label->shownLines().join(QString()).remove(u' '),
              QStringLiteral("REST请求失败：服务器6000毫秒内没有发送数据（超时）"));
    // A short success text is one line, unchanged.
    form->ShowPrompt(QStringLiteral("操作成功！"), true);
    label->parentWidget()->layout()->activate();
    EXPECT_EQ(label->shownLines(), QStringList{QStringLiteral("操作成功！")});
}

// Each failure is turned into the window's language by GetMessageText and then into toast text,
// which must keep its whole text and carry the "[Service]" tag in place of "REST".
TEST_F(Messages, AnErrorShowsItsWholeTextLongEnoughToReadIt) {
    using mirrel::userText;
    LayoutMessage* toast = form->layoutMessage();
    ToastLabel* label = toast->LabelMessage;
    const std::string failures[] = {
        userText("REST request failed: %1", {userText("the service could not be reached")}),
        userText("REST request failed: %1", {userText("the service's certificate could not be verified")}),
        userText("REST request failed: %1",
                 {userText("no complete answer from the server within %1 ms (time-out)", {"13000"})}),
    };
    // For an 80-character text, at least 2000 + 60 × 50 = 5000 ms must be left on the timer.
    for (const std::string& failure : failures) {
        const QString text = NetDispatcher::ToastText(form->GetMessageText(QString::fromStdString(failure)));
        ASSERT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("REST"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[Service]"))) << text.toStdString();
        // Calling the timer's slot directly ends the previous toast, so each failure starts on a
        // fresh box.
        toast->TimerMessageTimer();
        form->ShowPrompt(text, false);
        label->parentWidget()->layout()->activate();
        const QStringList lines = label->shownLines();
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString(text).remove(u' ')) << text.toStdString();
        EXPECT_LE(lines.size() * QFontMetrics(label->font()).lineSpacing(), label->contentsRect().height());
        // The grown box must stay inside the window.
        EXPECT_TRUE(form->rect().contains(toast->RoundRectMessage->geometry()));
        // The usual 2 s, and longer for every character past the first thirty.
        EXPECT_GE(toast->TimerMessage->remainingTime(), 2000 + 60 * (text.size() - 30)) << text.toStdString();
    }

    // An error over a success that is about to go stays for its own reading time; a success keeps its period.
    toast->TimerMessageTimer();
    // A success alone keeps the 2000 ms period.
    form->ShowPrompt(QStringLiteral("操作成功！"), true);
    EXPECT_EQ(toast->TimerMessage->interval(), 2000);
    const QString refused = form->GetMessageText(QString::fromStdString(failures[0]));
    // The error replaces the success still on screen, gets more than 2000 ms left, and shows its
    // whole text.
    form->ShowPrompt(refused, false);
    EXPECT_GT(toast->TimerMessage->remainingTime(), 2000);
    EXPECT_EQ(label->text(), refused);
}

TEST_F(Messages, QuestionButtonsAndFileDialogsSpeakChinese) {
    QStringList buttons;
    // Collects the button texts of each visible message box, then answers No, so AskYesNo returns
    // false.
    whenDialogOpens([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* button : box->buttons())
                    buttons.append(button->text());
                box->done(QMessageBox::No);
            }
        }
    });
    EXPECT_FALSE(form->AskYesNo(form->GetLocalText(QStringLiteral("Are you sure to delete the items?"))));
    // Sorted so the order of the buttons in the box does not matter.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    // The dialog of the CSV export, as the options page opens it, in a folder that holds an export; its
    // dates and file types follow the window's language, whatever the system's is.
    const QString csv = QFileInfo(GetDefaultDatabasePath()).absolutePath() + QStringLiteral("/old.csv");
    {
        // An empty file is enough to give the dialog's list a row whose type and date can be read.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList texts;
    QStringList columns;
    form->SetActiveTab(form->pageOpenedDb());
    whenDialogOpens([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                // The dialog is pointed at the export's folder, wherever it first opened.
                dialog->setDirectory(QFileInfo(csv).absolutePath());
                for (QLabel* label : dialog->findChildren<QLabel*>())
                    texts.append(label->text());
                for (QAbstractButton* button : dialog->findChildren<QPushButton*>())
                    texts.append(button->text());
                // The columns as the dialog's list shows them.
                auto* files = dialog->findChild<QFileSystemModel*>();
                auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                // QFileSystemModel columns 2 and 3 are type and date modified; the index is mapped
                // through the view's proxy when there is one, and the date is awaited because the
                // model fills it in later.
                if (files && view) {
                    const auto column = [&](int c) {
                        QModelIndex at = files->index(csv).siblingAtColumn(c);
                        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model()))
                            at = proxy->mapFromSource(at);
                        return at.data().toString();
                    };
                    if (QTest::qWaitFor([&] { return !column(3).isEmpty(); }, 5000))
                        columns = {column(2), column(3)};
                }
                // Rejected, so the export does not go on.
                dialog->reject();
            }
        }
    });
    form->pageOpenedDb()->ListBoxItemDbExportClick();
    // No English label or button wording, in any case, may appear in the dialog.
    for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel"}) {
        EXPECT_FALSE(texts.join(u'|').contains(QLatin1String(english), Qt::CaseInsensitive))
            << english << " in " << texts.join(u'|').toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(u'|').toStdString();
    ASSERT_EQ(columns.size(), 2);
    // Words, and the hour's halves; a file type's own name ("CSV") stays.
    static const QRegularExpression english(QStringLiteral("[A-Za-z][a-z]+|\\b[AP]M\\b"));
    // The pattern needs a letter followed by lower-case letters, or a lone AM or PM, so an
    // all-capital name such as "CSV" does not match.
    EXPECT_FALSE(english.match(columns.join(u'|')).hasMatch()) << columns.join(u'|').toStdString();
    // The date must be exactly the Chinese short form of the file's modification time.
    EXPECT_EQ(columns[1],
              QLocale(QLocale::Chinese, QLocale::China).toString(QFileInfo(csv).lastModified(), QLocale::ShortFormat));
}

TEST_F(Messages, TipsAndLinesOfTheWindowSpeakChinese) {
    // The source texts that the table keeps English on purpose (colour names and the like).
    const QStringList keptEnglish = {QStringLiteral("Black"),  QStringLiteral("Blue"),   QStringLiteral("Gray"),
                                     QStringLiteral("Green"),  QStringLiteral("Pink"),   QStringLiteral("White"),
                                     QStringLiteral("Yellow"), QStringLiteral("Source"), QStringLiteral("Redo")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // A text counts as English when it is non-empty, is not a kept word, has a run of two or more
    // Latin letters, and does not start with "V ".
    const auto english = [&](const QString& text) {
        return !text.isEmpty() && !keptEnglish.contains(text) && word.match(text).hasMatch() &&
               !text.startsWith(QStringLiteral("V "));
    };
    QStringList found;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (english(w->toolTip()))
            found.append(w->objectName() + QStringLiteral(" tip: ") + w->toolTip());
        // Only plain-text labels whose names start with "Label" are checked, and LabelDbName is
        // skipped.
        auto* label = qobject_cast<QLabel*>(w);
        // A label of outside text (a path, a name the user gave) shows it as it stands.
        if (label && label->textFormat() == Qt::PlainText && label->objectName().startsWith(QStringLiteral("Label")) &&
            label->objectName() != QLatin1String("LabelDbName") && english(label->text()))
            found.append(label->objectName() + QStringLiteral(": ") + label->text());
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    EXPECT_EQ(form->pageHome()->ComboBoxView->toolTip(), QStringLiteral("筛选条目"));
    EXPECT_EQ(form->pageOption()->LabelLegal->text(), QStringLiteral("米瑞尔把你的笔记保存在这台电脑上的加密文件里。"));
}

// A second toast during a running period changes the text but does not restart the timer.
TEST_F(Messages, ASecondToastKeepsTheRunningPeriodAndTheTimerHidesIt) {
    form->ShowPrompt(QStringLiteral("first"), true);
    QTimer* period = form->layoutMessage()->TimerMessage;
    ASSERT_TRUE(period->isActive());
    // Far enough into the period that a new start would show in the time left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return period->remainingTime() <= period->interval() - 50; }, 10000));
    const int left = period->remainingTime();
    form->ShowPrompt(QStringLiteral("second"), false);
    EXPECT_LE(form->layoutMessage()->TimerMessage->remainingTime(), left);
    EXPECT_EQ(form->layoutMessage()->LabelMessage->text(), QStringLiteral("second"));

    QSignalSpy tick(form->layoutMessage()->TimerMessage, &QTimer::timeout);
    // Waits up to 3 s for the timeout, after which the toast is hidden and its timer has stopped.
    ASSERT_TRUE(tick.wait(3000));
    EXPECT_FALSE(form->layoutMessage()->isVisible());
    EXPECT_FALSE(form->layoutMessage()->TimerMessage->isActive());
}

// The busy overlay covers the whole window, so a click on a button beneath it lands on the
// overlay.
TEST_F(Messages, TheBusyOverlayTakesTheClicksUntilEscape) {
    ASSERT_EQ(form->TabMain->currentWidget(), form->pageHome());
    form->ShowWaiter(true);
    EXPECT_TRUE(form->layoutWaiter()->isVisible());
    EXPECT_TRUE(form->layoutWaiter()->AniIndicatorMr->isAnimating());
    EXPECT_EQ(form->layoutWaiter()->geometry(), form->rect());
    // The add button's centre is mapped into window coordinates, and childAt there must return the
    // overlay rather than the button.
    const QPoint centre = form->pageHome()->toolAdd->mapTo(form.get(), form->pageHome()->toolAdd->rect().center());
    EXPECT_EQ(form->childAt(centre), form->layoutWaiter()) << "a button is reachable under the overlay";

    // Escape, even when sent to the search box, hides the overlay and stops its animation, after
    // which the button is reachable again.
    form->pageHome()->ListViewRecordsSearch->setFocus();
    QTest::keyClick(form->pageHome()->ListViewRecordsSearch, Qt::Key_Escape);
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
    EXPECT_FALSE(form->layoutWaiter()->AniIndicatorMr->isAnimating());
    EXPECT_EQ(form->childAt(centre), form->pageHome()->toolAdd);
}
