// The cloud pages end to end on the test display, against the fake service on 127.0.0.1 in this process. The
// window under test is the main window made here as the program's entry makes it (the real store and cloud
// client, X11 raw input for F2) and put on the display; the second database of the two-window case is the
// program itself in a home of its own. Keys and clicks go through XTEST (xdotool) as a user's would; the
// questions and the title box, which wait in an event loop of their own, are answered the same way once open.
// Screenshots of the steps are left in the build folder for a person to look at.
#include "FakeDesktop.h"
#include "FakeService.h"
#include "LoggingBrowser.h"
#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "ProgramProcess.h"
#include "StoreNetLink.h"
#include "TdmNet.h"
#include "TempHome.h"
#include "WorkHook.h"
#include "X11Driver.h"
#include "cloud/NetDispatcher.h"
#include "cloud/WechatView.h"
#include "data/TdmDb.h"
#include "desktop/X11InputMonitor.h"
#include "mainform/TFormMain.h"
#include "overlays/LayoutCaptcha.h"
#include "overlays/LayoutMessage.h"
#include "overlays/LayoutWaiter.h"
#include "pages/cloud/PageComment.h"
#include "pages/cloud/PageNotebooksSel.h"
#include "pages/cloud/PageSync.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"
#include "widgets/MrListBoxItem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kAccount = QStringLiteral("reader@example.org");
const QString kPassword = QStringLiteral("reader password");
const QString kNickname = QStringLiteral("Reader");

// The test's display, where the window under test is shown.
const X11Driver display;

void clickAt(const QPoint& global) {
    display.click(global);
}

void click(QWidget* w) {
    clickAt(w->mapToGlobal(w->rect().center()));
}

void typeText(const QString& text) {
    display.type(text);
}

void key(const QString& keys) {
    display.keys(keys);
}

// How long a wait for a state may last: a busy machine may stall a window for seconds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return QTest::qWaitFor(done, int(timeout.count()));
}

// Runs action once a modal dialog of this process is open: a question or the title box, which wait in an
// event loop of their own inside the window's handler.
void whenDialogOpens(std::function<void(QDialog*)> action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog->isVisible() && dialog->isActiveWindow()) {
                poll->stop();
                poll->deleteLater();
                action(dialog);
                return;
            }
        }
    });
    poll->start(20);
}

// What the display shows over widget, saved as name for a person to look at; once the window has painted what
// it holds now, unless that is what is looked at. The painting reaches the display before the picture is taken:
// both go through this process's one connection to the X server, in order.
QImage grab(QWidget* widget, const char* name = nullptr, bool settle = true) {
    if (settle)
        widget->window()->repaint();
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    if (name)
        shot.save(X11Driver::screenshotPath(QString::fromLatin1(name)));
    return shot;
}

// The share of the picture's pixels within a few steps of rgb.
double shareOf(const QImage& picture, QRgb rgb) {
    if (picture.isNull())
        return 0;
    qint64 near = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            near += qAbs(qRed(p) - qRed(rgb)) < 12 && qAbs(qGreen(p) - qGreen(rgb)) < 12 &&
                    qAbs(qBlue(p) - qBlue(rgb)) < 12;
        }
    }
    return double(near) / (picture.width() * picture.height());
}

// The processes whose parent is pid and whose name starts with name.
int childrenNamed(qint64 pid, const QString& name) {
    int found = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() > 1 && rest[1].toLongLong() == pid && line.mid(open + 1, close - open - 1).startsWith(name))
            ++found;
    }
    return found;
}

// Whether the process pid has a library of the browser engine mapped.
bool mapsWebEngine(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

const QRgb kRed = qRgb(0xE5, 0x39, 0x35);

class CloudEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !X11Driver::missing().isEmpty())
            GTEST_SKIP() << "needs the X display and xdotool that scripts/test provides";
        userId = service.addAccount(kAccount.toStdString(), kPassword.toStdString(), kNickname.toStdString());
        writeSettings();
    }

    void TearDown() override {
        if (form) {
            form->FormSaveState();
            if (net)
                net->stopTasks();
            form->FormDestroy();
            form.reset();
        }
        other.kill();
    }

    void writeSettings(const QByteArray& more = {}) {
        GetDataFolder();
        QFile ini(GetSettingsFilePath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Mirrel]\nFirstRun=0\n[Position]\nLeft=30\nTop=40\nWidth=420\nHeight=560\n" + more);
    }

    // The window as the program's entry makes it, on the display, with the store's most recent database open.
    void startWindow() {
        input = std::make_unique<X11InputMonitor>();
        ASSERT_TRUE(input->start());
        net = std::make_unique<TdmNet>(link, settings);
        net->setLogSink([](const QString&) {});
        form = std::make_unique<TFormMain>(db, net.get(), WinPlatform{input.get(), &idle, &tray, &autostart});
        form->FormCreate();
        net->setProductName(form->GetAppTitle());
        form->show();
        ASSERT_TRUE(waitFor([this] { return !form->isOpenPending() && form->isVisible(); }));
        ASSERT_TRUE(takeKeyboard()) << "the window did not take the keyboard";
    }

    // Gives the window the keyboard once the display has it mapped, as a user's click on it would: keys then go
    // to its focus widget.
    bool takeKeyboard() {
        return waitFor([this] {
            QWindow* window = form->windowHandle();
            if (!window || !window->isExposed())
                return false;
            if (QGuiApplication::focusWindow() != window)
                display.focus(QString::number(form->winId()));
            return QGuiApplication::focusWindow() == window;
        });
    }

    // Creates the database at path, holding note when there is one: signed in as the test's account (unless
    // notebook is negative) and bound to notebook when it is above 0.
    void prepareDatabase(TdmDb& store, const QString& path, int notebook, const QString& note) {
        ASSERT_EQ(store.CreateDatabase(path, QString()), MRR_SUCCESS);
        QString msg;
        if (notebook >= 0)
            store.Login(userId, QString::fromStdString(service.issueToken(userId)), kNickname, msg);
        if (notebook > 0) {
            const FakeService::Notebook nb = service.notebook(notebook);
            ASSERT_EQ(store.RenewConfig(QString::fromStdString(service.issueToken(userId, notebook)),
                                        QString::fromStdString(nb.mrsession), QString::fromStdString(nb.name),
                                        QString::fromStdString(nb.uuid), notebook),
                      MRR_SUCCESS);
        }
        if (!note.isEmpty()) {
            store.AddRecord();
            store.ClientDataSetRecord().setValue(u"doc", note);
            store.SaveRecord(false);
        }
        store.CloseDataSet();
    }

    // The program in a home of its own, with a database bound to notebook that holds note, the window of the
    // same size as this one and the same service.
    void prepareOther(const QTemporaryDir& homeB, int notebook, const QString& note) {
        QDir().mkpath(ProgramProcess::dataFile(homeB.path(), QString()));
        otherDatabase = ProgramProcess::dataFile(homeB.path(), QStringLiteral("default.mrdbx"));
        TdmDb store;
        prepareDatabase(store, otherDatabase, notebook, note);
        QFile ini(ProgramProcess::dataFile(homeB.path(), QStringLiteral("mirreld.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(ProgramProcess::settingsPlacingWindow(QRect(500, 40, 420, 560)) +
                  "[Service]\nBaseUrl=" + settings.baseUrl.toUtf8() + "\nSiteUrl=" + settings.siteUrl.toUtf8() + "\n");
    }

    // Starts the program and answers its window.
    QString startOther(const QTemporaryDir& homeB) {
        if (!other.start(homeB.path()))
            return QString();
        QString window;
        waitFor([&] {
            window = display.visibleWindow(QStringLiteral("^") + form->GetAppTitle(), other.processId());
            return !window.isEmpty();
        });
        // Its database opens once the window has been painted.
        if (!waitFor([&] { return other.holdsOpen(otherDatabase); }))
            return QString();
        return window;
    }

    // Clicks the other program's sync button: where this window, of the same size, has its own.
    void clickSyncOf(const QString& window) {
        QToolButton* sync = form->pageHome()->toolSync;
        const QPoint inWindow = sync->mapTo(form.get(), sync->rect().center());
        display.click(inWindow, window);
    }

    // How much of the other program's red dot is red: where this window has its own.
    double redDotShareOf(const QString& window) const {
        QFrame* dot = form->pageHome()->RoundRectSyncFlag;
        const QPoint at = dot->mapTo(form.get(), QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(window.toULongLong(), at.x(), at.y(), dot->width(), dot->height())
                                .toImage();
        return shareOf(shot, kRed);
    }

    QWidget* current() const { return form->TabMain->currentWidget(); }
    QString toastText() const {
        return form->layoutMessage()->isVisible() ? form->layoutMessage()->LabelMessage->text() : QString();
    }
    QString tr(const char* key) const { return form->GetLocalText(QString::fromLatin1(key)); }
    bool redDotShown() const { return form->pageHome()->RoundRectSyncFlag->isVisible(); }
    qint64 records(TdmDb& store) const {
        return store.FDConnectionData().scalar(QStringLiteral("SELECT COUNT(*) FROM records;")).toLongLong();
    }

    TempHome home;
    FakeService service;
    int userId = 0;
    ServiceSettings settings{QString::fromStdString(service.baseUrl()),
                             QString::fromStdString(service.rootUrl()) + QStringLiteral("/site"),
                             QStringLiteral("wx0123456789abcdef")};
    FakeIdleSource idle;
    FakeTrayHost tray;
    FakeAutostart autostart;
    std::unique_ptr<X11InputMonitor> input;
    TdmDb db;
    StoreNetLink link{db};
    std::unique_ptr<TdmNet> net;
    std::unique_ptr<TFormMain> form;
    ProgramProcess other;
    QString otherDatabase;
};

} // namespace

TEST_F(CloudEndToEnd, ASignInWithTheServedCaptchaCreatesAndOpensANotebookAndUploads) {
    prepareDatabase(db, GetDefaultDatabasePath(), -1, QStringLiteral("# Groceries\nmilk, bread"));
    startWindow();

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(
        waitFor([&] { return current() == form->pageSync() && form->pageSync()->EditSyncAccount->hasFocus(); }));
    typeText(kAccount);
    key(QStringLiteral("Tab"));
    typeText(kPassword);
    key(QStringLiteral("Return"));
    LayoutCaptcha* captcha = form->layoutCaptcha();
    ASSERT_TRUE(waitFor([&] { return captcha->isVisible() && !captcha->ImageCaptcha->pixmap().isNull(); }));
    // The picture the service served is on the screen.
    EXPECT_EQ(captcha->ImageCaptcha->pixmap().size(), QSize(FakeService::kCaptchaWidth, FakeService::kCaptchaHeight));
    EXPECT_TRUE(waitFor([&] { return shareOf(grab(captcha->ImageCaptcha), FakeService::kCaptchaRgb) > 0.5; }));
    grab(captcha->ImageCaptcha, "cloud_captcha.png");
    grab(form.get(), "cloud_captcha_window.png");

    typeText(QString::fromStdString(service.captchaOf(kAccount.toStdString())));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return current() == form->pageNotebooksSel() && !form->layoutWaiter()->isVisible(); }));
    EXPECT_TRUE(form->pageNotebooksSel()->LabelNoNotebooks->isVisible());
    EXPECT_FALSE(captcha->isVisible());
    EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), userId);

    whenDialogOpens([](QDialog*) {
        typeText(QStringLiteral("Travel"));
        key(QStringLiteral("Return"));
    });
    click(form->pageNotebooksSel()->toolAddNotebook);
    QListView* list = form->pageNotebooksSel()->ListViewNotebook;
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    EXPECT_FALSE(form->pageNotebooksSel()->LabelNoNotebooks->isVisible());
    grab(form.get(), "cloud_notebooks.png");

    const QRect row = list->visualRect(list->model()->index(0, 0));
    clickAt(list->viewport()->mapToGlobal(row.center()));
    ASSERT_TRUE(waitFor([&] { return current() == form->pageHome() && toastText() == tr("Successfully!"); }));
    grab(form.get(), "cloud_synced.png");
    const int notebook = int(db.FDQueryConfig().integer(u"notebook_id"));
    ASSERT_GT(notebook, 0);
    EXPECT_EQ(service.notebook(notebook).name, "Travel");
    EXPECT_EQ(service.notebook(notebook).description, "Travel");
    EXPECT_EQ(service.recordCount(notebook), 1u);
    EXPECT_FALSE(redDotShown());
}

TEST_F(CloudEndToEnd, TwoWindowsSynchroniseAndTheRedDotShowsWhatTheOtherUploaded) {
    const int notebook = service.addNotebook(userId, "Shared", "both machines");
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QStringLiteral("# Written in A\nfirst window"));
    // The other machine: the program in a home of its own.
    QTemporaryDir homeB;
    prepareOther(homeB, notebook, QStringLiteral("# Written in B\nsecond window"));
    startWindow();
    EXPECT_TRUE(redDotShown()) << "a database that has never synced is due";

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return toastText() == tr("Successfully!"); }));
    EXPECT_EQ(service.recordCount(notebook), 1u);
    EXPECT_FALSE(redDotShown());

    // The program starts without the browser engine, and syncs on its button: the same place as here.
    const QString windowB = startOther(homeB);
    ASSERT_FALSE(windowB.isEmpty());
    EXPECT_EQ(childrenNamed(other.processId(), QStringLiteral("mirrel-wechat")), 0);
    EXPECT_FALSE(mapsWebEngine(other.processId())) << "the browser engine lives in the WeChat page's helper only";
    const auto dotOfB = [&] { return redDotShareOf(windowB); };
    ASSERT_TRUE(waitFor([&] { return dotOfB() > 0.3; })) << "the other window shows no red dot before its sync";
    clickSyncOf(windowB);
    ASSERT_TRUE(waitFor([&] { return service.recordCount(notebook) == 2 && dotOfB() < 0.05; }));
    display.screenshot(windowB, QStringLiteral("cloud_other_window_synced.png"));
    other.terminate();
    ASSERT_FALSE(other.isRunning());
    {
        TdmDb storeB;
        ASSERT_EQ(storeB.OpenDatabase(otherDatabase, QString()), MRR_SUCCESS);
        EXPECT_EQ(records(storeB), 2) << "what A uploaded reached B";
    }

    // This window learns of B's upload when its database is opened again: F2, then the lock password.
    key(QStringLiteral("F2"));
    ASSERT_TRUE(waitFor([&] { return form->isLocked(); }));
    key(QStringLiteral("ctrl+F2"));
    ASSERT_TRUE(waitFor([&] { return form->isVisible(); }));
    ASSERT_TRUE(takeKeyboard()) << "the window did not take the keyboard";
    ASSERT_TRUE(waitFor([&] { return form->focusWidget() == form->pageInputPwd()->EditInputPassword; }))
        << "the lock page's password box has no focus";
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return !form->isLocked() && redDotShown(); })) << "no red dot after B's upload";
    EXPECT_TRUE(waitFor([&] { return shareOf(grab(form->pageHome()->RoundRectSyncFlag), kRed) > 0.3; }));
    grab(form.get(), "cloud_red_dot.png");

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return !redDotShown() && toastText() == tr("Successfully!"); }));
    EXPECT_EQ(records(db), 2) << "what B uploaded reached A";
}

TEST_F(CloudEndToEnd, ASyncAnswered409AsksAndNoKeepsTheNotebookWhileYesClearsIt) {
    const int bound = service.addNotebook(userId, "Old", "");
    const int other = service.addNotebook(userId, "New", "");
    prepareDatabase(db, GetDefaultDatabasePath(), bound, QStringLiteral("# A note"));
    // The token opens the other notebook: the service refuses to mix the two.
    db.OpenDatabase(GetDefaultDatabasePath(), QString());
    db.SaveLogin(userId, kNickname, QString::fromStdString(service.issueToken(userId, other)));
    db.CloseDataSet();
    startWindow();

    QString asked;
    whenDialogOpens([&](QDialog* box) {
        asked = qobject_cast<QMessageBox*>(box)->text();
        grab(box, "cloud_409_question.png", false);
        key(QStringLiteral("Return"));
    });
    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return !asked.isEmpty() && !form->layoutWaiter()->isVisible(); }));
    EXPECT_EQ(asked, tr("AcceptNotebook"));
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), bound);
    EXPECT_EQ(current(), form->pageHome());
    EXPECT_EQ(toastText(), QString()) << "the 409's body is not shown";

    asked.clear();
    whenDialogOpens([&](QDialog* box) {
        asked = qobject_cast<QMessageBox*>(box)->text();
        click(qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes));
    });
    click(form->pageHome()->toolSync);
    QListView* list = form->pageNotebooksSel()->ListViewNotebook;
    ASSERT_TRUE(waitFor([&] { return current() == form->pageNotebooksSel() && list->model()->rowCount() == 2; }));
    EXPECT_EQ(asked, tr("AcceptNotebook"));
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), 0);
    EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), userId);
    EXPECT_EQ(db.FDConnectionData().scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE sid<>0;")).toLongLong(),
              0);
}

TEST_F(CloudEndToEnd, AQuestionAndAFileDialogOfTheWindowSpeakChinese) {
    const int bound = service.addNotebook(userId, "Old", "");
    prepareDatabase(db, GetDefaultDatabasePath(), bound, QStringLiteral("# A note"));
    startWindow();
    service.script("user/records/sync", FakeService::Answer::reply(409, "synced to another notebook before"));

    QStringList buttons;
    whenDialogOpens([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text());
        grab(box, "cn_question.png");
        click(box->button(QMessageBox::No));
    });
    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return !buttons.isEmpty() && !form->layoutWaiter()->isVisible(); }));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));

    // The export's file dialog, from the database options page.
    form->SetActiveTab(form->pageOpenedDb());
    QStringList texts;
    whenDialogOpens([&](QDialog* dialog) {
        grab(dialog, "cn_file_dialog.png");
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            texts.append(button->text());
        key(QStringLiteral("Escape"));
    });
    click(form->pageOpenedDb()->ListBoxItemDbExport);
    ASSERT_TRUE(waitFor([&] { return !texts.isEmpty() && QApplication::activeModalWidget() == nullptr; }));
    const QString all = texts.join(u'|');
    for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel"})
        EXPECT_FALSE(all.contains(QLatin1String(english), Qt::CaseInsensitive))
            << english << " in " << all.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << all.toStdString();
}

TEST_F(CloudEndToEnd, AnExpiredSignInAsksForANewOne) {
    const int notebook = service.addNotebook(userId, "Work", "");
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QStringLiteral("# A note"));
    startWindow();
    service.revokeTokens();

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageSync() && !form->layoutWaiter()->isVisible(); }));
    grab(form.get(), "cloud_expired.png");
    EXPECT_EQ(toastText(), QStringLiteral("The sign-in is no longer valid"));
    EXPECT_TRUE(db.mrtoken().isEmpty());
    // The account and its notebook stay for the next sign-in.
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), notebook);
}

TEST_F(CloudEndToEnd, CommentsAreListedAndSent) {
    prepareDatabase(db, GetDefaultDatabasePath(), 0, QString());
    service.addComment(userId, 0, "Can I sync two machines?", 1700000000);
    service.addComment(userId, 1, "Yes: open the same notebook on both.", 1700000100);
    startWindow();
    // As the options page's "Comment" line does.
    form->SetActiveTab(form->pageComment());
    form->DoNetWork(cloud::ListComments{});
    QListView* list = form->pageComment()->ListViewComments;
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("Yes: open the same notebook on both."));

    click(form->pageComment()->MemoComment);
    typeText(QStringLiteral("Thanks, it works"));
    click(form->pageComment()->toolSendComment);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 3; }));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Thanks, it works"));
    EXPECT_TRUE(form->pageComment()->MemoComment->toPlainText().isEmpty());
    EXPECT_EQ(service.commentCount(userId), 3u);
    grab(form.get(), "cloud_comments.png");

    click(form->pageComment()->toolGetComments);
    ASSERT_TRUE(waitFor([&] {
        return list->model()->rowCount() == 3 &&
               list->model()->index(2, 0).data().toString() == QStringLiteral("Thanks, it works");
    }));
}

TEST_F(CloudEndToEnd, TheWindowRepaintsDuringASlowAnswerAndF2LocksRightAfterItIsApplied) {
    const int notebook = service.addNotebook(userId, "Work", "");
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QStringLiteral("# A note\nto upload slowly"));
    startWindow();
    service.script("user/records/sync", FakeService::Answer::held());

    QToolButton* sync = form->pageHome()->toolSync;
    QImage early, late;
    bool waiterShown = false, lockedBeforeAnswer = true;
    // Looked at from inside the window's wait, as timers run there: once the service holds the request, a
    // picture of the icon; once it shows the icon turned, F2; once the lock waits for the exchange, the answer.
    enum class Step { Request, Turned, LockWaits, Answered } step = Step::Request;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Request:
            if (service.requestCount("user/records/sync") == 1) {
                early = grab(sync, "cloud_sync_turning_1.png", false);
                waiterShown = form->layoutWaiter()->isVisible();
                step = Step::Turned;
            }
            break;
        case Step::Turned:
            late = grab(sync, "cloud_sync_turning_2.png", false);
            if (late != early) {
                grab(form.get(), "cloud_sync_waiting.png", false);
                key(QStringLiteral("F2"));
                step = Step::LockWaits;
            }
            break;
        case Step::LockWaits:
            if (form->netDispatcher().isLockPending()) {
                lockedBeforeAnswer = form->isLocked();
                service.releaseWaiting();
                step = Step::Answered;
                poll.stop();
            }
            break;
        case Step::Answered:
            break;
        }
    });
    poll.start(20);
    click(sync);
    ASSERT_TRUE(waitFor([&] { return form->isLocked(); }));
    EXPECT_EQ(step, Step::Answered) << "the lock came before the answer";
    EXPECT_TRUE(waiterShown);
    EXPECT_FALSE(lockedBeforeAnswer) << "the lock came before the answer";
    EXPECT_NE(early, late) << "the window was not repainted while it waited";

    // The answer was applied before the lock closed the database.
    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    EXPECT_GT(after.synced_at(), 0);
    EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE sid=0;")).toLongLong(),
              0);
    EXPECT_EQ(service.recordCount(notebook), 1u);
}

TEST_F(CloudEndToEnd, F2DuringATricklingAnswerWaitsTwoSecondsThenCancelsTheSyncAndLocks) {
    const int notebook = service.addNotebook(userId, "Work", "");
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QStringLiteral("# A note\nnever confirmed"));
    startWindow();
    // One byte every 300 ms: the answer would take about a minute, and its idle window never closes.
    service.script("user/records/sync", FakeService::Answer::trickling(300ms));

    std::chrono::steady_clock::time_point waiting;
    bool lockedWhileWaiting = true;
    // F2 once the request has reached the service, and a look once the lock waits; from inside the window's
    // wait.
    QTimer poll;
    bool pressed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed && service.requestCount("user/records/sync") == 1) {
            key(QStringLiteral("F2"));
            pressed = true;
        } else if (pressed && form->netDispatcher().isLockPending()) {
            waiting = std::chrono::steady_clock::now();
            lockedWhileWaiting = form->isLocked();
            poll.stop();
        }
    });
    poll.start(20);
    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return form->isLocked(); })) << "the lock waited for the trickling answer";
    const auto waited = std::chrono::steady_clock::now() - waiting;
    EXPECT_FALSE(lockedWhileWaiting) << "the lock did not wait for the operation at all";
    // It waits two seconds; the exchange's own deadline would have ended it after thirteen.
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(current(), form->pageInputPwd());
    EXPECT_FALSE(form->layoutWaiter()->isVisible());
    EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();

    // Nothing of the answer was applied: the record still waits for its first sync.
    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    EXPECT_EQ(after.synced_at(), 0);
    EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE sid=0;")).toLongLong(),
              1);
}

// A lock during the store's apply of a large answer: the window leaves the screen while the apply still runs;
// an apply that then ends within the lock's wait is kept whole, one that does not is cancelled and rolled back
// whole, and the next unlock says so. The apply is held at a record the test names, as a long one takes its
// time there.
struct ApplyLockCase {
    const char* name;
    bool endsWithinTheWait;
};

class LockDuringTheApply : public CloudEndToEnd, public ::testing::WithParamInterface<ApplyLockCase> {};

TEST_P(LockDuringTheApply, TheWindowLeavesAtOnceAndTheAnswerIsKeptWholeOrNotAtAll) {
    constexpr int kServerRecords = 400;
    const int notebook = service.addNotebook(userId, "Work", "");
    const QString recordKey =
        MrEncrypt::GetClientRecordKeyFromMask(QString::fromStdString(service.notebook(notebook).mrsession));
    for (int i = 0; i < kServerRecords; ++i)
        service.addRecord(
            notebook,
            nlohmann::json{
                {"created_at", 1600000000 + i},
                {"favorited", 0},
                {"title",
                 MrEncrypt::EncodeRecordTitle(QStringLiteral("Server %1").arg(i), recordKey, true).toStdString()},
                {"url", ""},
                {"tags", ""},
                {"password_checksum", ""},
                {"password_tip", ""},
                {"url_account", ""},
                {"url_password", ""},
                {"doc", MrEncrypt::EncodeRecordContent(QStringLiteral("# Server %1\nfrom the service").arg(i),
                                                       recordKey, true, true)
                            .toStdString()}});
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QStringLiteral("# A note\nof this device"));
    startWindow();
    WorkHold hold(db, 100);

    bool pressed = false;
    bool leftWhileHeld = false;
    bool lockedWhileHeld = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed && hold.isHeld()) {
            key(QStringLiteral("F2"));
            pressed = true;
        } else if (pressed && !form->isVisible() && hold.isHeld()) {
            // Off the screen while the store's work still runs, and not locked before it has ended.
            leftWhileHeld = display.visibleWindow(QStringLiteral("^") + form->GetAppTitle(), getpid()).isEmpty();
            lockedWhileHeld = form->isLocked() || !form->isLockPending();
            if (GetParam().endsWithinTheWait)
                hold.release();
            poll.stop();
        }
    });
    poll.start(20);
    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return form->isLocked(); })) << "the lock did not come";
    EXPECT_TRUE(leftWhileHeld) << "the window stayed on the screen while the apply ran";
    EXPECT_FALSE(lockedWhileHeld);
    EXPECT_FALSE(db.FDConnectionData().isOpen());

    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(GetDefaultDatabasePath(), QString()), MRR_SUCCESS);
    EXPECT_EQ(after.FDConnectionData().scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    if (GetParam().endsWithinTheWait) {
        EXPECT_EQ(records(after), kServerRecords + 1);
        EXPECT_GT(after.synced_at(), 0);
    } else {
        EXPECT_EQ(records(after), 1);
        EXPECT_EQ(after.synced_at(), 0);
    }
    after.CloseDataSet();

    // The unlock tells what the lock cancelled.
    form->ShowCentered();
    ASSERT_TRUE(waitFor([&] { return form->isVisible() && current() == form->pageInputPwd(); }));
    form->OpenDatabaseWithPassword(GetDefaultDatabasePath());
    ASSERT_TRUE(waitFor([&] { return !form->isLocked() && current() == form->pageHome(); }));
    if (GetParam().endsWithinTheWait)
        EXPECT_NE(toastText(), tr("Sync cancelled by the lock"));
    else
        EXPECT_EQ(toastText(), tr("Sync cancelled by the lock"));
}

INSTANTIATE_TEST_SUITE_P(Ends, LockDuringTheApply,
                         ::testing::Values(ApplyLockCase{"WithinTheWait", true}, ApplyLockCase{"AfterTheWait", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudEndToEnd, RegisterAndForgottenPasswordOpenTheSignInSitesPagesInTheBrowser) {
    const LoggingBrowser browser(home.path());
    ASSERT_TRUE(browser.isReady());
    qputenv("DEFAULT_BROWSER", QFile::encodeName(browser.path()));
    prepareDatabase(db, GetDefaultDatabasePath(), -1, QString());
    startWindow();
    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageSync(); }));
    click(form->pageSync()->ButtonRegister);
    ASSERT_TRUE(waitFor([&] { return browser.addresses().size() == 1; }));
    click(form->pageSync()->ButtonForget);
    ASSERT_TRUE(waitFor([&] { return browser.addresses().size() == 2; }));
    qunsetenv("DEFAULT_BROWSER");
    EXPECT_EQ(browser.addresses(), (QStringList{settings.siteUrl + QStringLiteral("/register.html"),
                                                settings.siteUrl + QStringLiteral("/reset.html")}));
}

TEST_F(CloudEndToEnd, AnExitDuringARequestCancelsItAndEndsAtOnce) {
    const int notebook = service.addNotebook(userId, "Work", "");
    prepareDatabase(db, GetDefaultDatabasePath(), notebook, QString());
    QTemporaryDir homeB;
    prepareOther(homeB, notebook, QStringLiteral("# A note\nnever sent"));
    startWindow();
    const QString windowB = startOther(homeB);
    ASSERT_FALSE(windowB.isEmpty());
    service.script("user/records/sync", FakeService::Answer::slow(8s));
    // The dot of a database that has never synced shows once it is open.
    ASSERT_TRUE(waitFor([&] { return redDotShareOf(windowB) > 0.3; }));

    const std::size_t before = service.requestCount();
    clickSyncOf(windowB);
    ASSERT_TRUE(service.waitForRequests(before + 1, 30s));
    const auto asked = std::chrono::steady_clock::now();
    const int exitCode = other.terminate();
    ASSERT_FALSE(other.isRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << "the exit waited for the answer";
    EXPECT_EQ(exitCode, 0);
    TdmDb after;
    ASSERT_EQ(after.OpenDatabase(otherDatabase, QString()), MRR_SUCCESS);
    EXPECT_EQ(after.synced_at(), 0);
    EXPECT_EQ(records(after), 1);
}

TEST_F(CloudEndToEnd, TheWechatPageSignsInOnceWithTheCodeItHandsBack) {
    if (!WechatView::CanRun())
        GTEST_SKIP() << "as root the browser engine needs QTWEBENGINE_DISABLE_SANDBOX=1, which scripts/test sets";
    const QString code = QStringLiteral("0123456789abcdefABCDEF0123456789");
    service.serveWechatQrPage(code.toStdString(), kAccount.toStdString());
    writeSettings("[Service]\nWechatUrl=" + QByteArray::fromStdString(service.rootUrl()) + "\n");
    prepareDatabase(db, GetDefaultDatabasePath(), -1, QString());
    startWindow();
    EXPECT_EQ(childrenNamed(QCoreApplication::applicationPid(), QStringLiteral("mirrel-wechat")), 0);

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageSync(); }));
    QTabBar* tabs = form->pageSync()->TabLogin->tabBar();
    clickAt(tabs->mapToGlobal(tabs->tabRect(1).center()));
    ASSERT_TRUE(
        waitFor([&] { return current() == form->pageNotebooksSel() && !form->layoutWaiter()->isVisible(); }, 30s));
    EXPECT_EQ(service.requestCount("connect/qrconnect"), 1u);
    EXPECT_EQ(service.requestCount("noauth/wxlogin"), 1u);
    for (const FakeService::Request& request : service.requests()) {
        if (request.resource == "noauth/wxlogin") {
            EXPECT_EQ(request.form, (FakeService::Fields{{"code", code.toStdString()}, {"state", "10"}}));
        }
    }
    // The code went to the sign-in only, not to the sign-in site's page.
    EXPECT_EQ(service.requestCount("site/wxapp.html"), 0u);
    EXPECT_FALSE(db.mrtoken().isEmpty());
    EXPECT_EQ(childrenNamed(QCoreApplication::applicationPid(), QStringLiteral("mirrel-wechat")), 1);
}

TEST_F(CloudEndToEnd, LeavingTheSignInPageStopsTheWechatPageSoALateScanSignsNothingIn) {
    if (!WechatView::CanRun())
        GTEST_SKIP() << "as root the browser engine needs QTWEBENGINE_DISABLE_SANDBOX=1, which scripts/test sets";
    const QString code = QStringLiteral("0123456789abcdefABCDEF0123456789");
    service.serveWechatQrPage(code.toStdString(), kAccount.toStdString(), false);
    writeSettings("[Service]\nWechatUrl=" + QByteArray::fromStdString(service.rootUrl()) + "\n");
    prepareDatabase(db, GetDefaultDatabasePath(), -1, QString());
    startWindow();

    click(form->pageHome()->toolSync);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageSync(); }));
    QTabBar* tabs = form->pageSync()->TabLogin->tabBar();
    clickAt(tabs->mapToGlobal(tabs->tabRect(1).center()));
    // The page waits for the phone, asking the platform.
    ASSERT_TRUE(waitFor([&] { return service.requestCount("connect/qrstate") >= 1; }, 30s));
    WechatView* view = form->pageSync()->wechatView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(waitFor([&] { return view->url().path() == QStringLiteral("/connect/qrconnect"); }));
    // The helper's page shows inside the tab: its text is painted where the view is.
    EXPECT_TRUE(waitFor([&] {
        const QImage shot = grab(view, nullptr, false);
        return shareOf(shot, qRgb(255, 255, 255)) > 0.5 && shareOf(shot, qRgb(0, 0, 0)) > 0.001;
    })) << "the WeChat page is not shown in its tab";
    grab(form.get(), "cloud_wechat_page_in_tab.png", false);
    EXPECT_TRUE(form->pageSync()->toolSyncBack->isVisible());
    const QImage header = grab(form->pageSync()->toolSyncBack, nullptr, false);
    EXPECT_LT(shareOf(header, qRgb(255, 255, 255)), 0.9) << "the helper's window lies over the header";
    EXPECT_TRUE(view->message().isEmpty());
    const qint64 helper = view->helperProcessId();
    ASSERT_GT(helper, 0);
    click(form->pageSync()->toolSyncBack);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageHome(); }));
    EXPECT_TRUE(waitFor([&] { return view->url().path() != QStringLiteral("/connect/qrconnect"); }))
        << "the WeChat page still waits for the phone";
    EXPECT_TRUE(waitFor([&] {
        return childrenNamed(QCoreApplication::applicationPid(), QStringLiteral("mirrel-wechat")) == 0;
    })) << "the helper outlived its tab";

    // The phone confirms while the user writes a record: a page still asking would sign in and move the window.
    click(form->pageHome()->toolAdd);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageDetail() && form->pageDetail()->MemoDoc->hasFocus(); }));
    service.confirmWechatScan();
    const QString typed = QStringLiteral("Written while the phone confirmed");
    typeText(typed);
    ASSERT_TRUE(waitFor([&] { return form->pageDetail()->MemoDoc->toPlainText() == typed; }));
    click(form->pageDetail()->toolBack);
    ASSERT_TRUE(waitFor([&] { return current() == form->pageHome(); }));

    EXPECT_EQ(service.requestCount("noauth/wxlogin"), 0u);
    EXPECT_TRUE(db.mrtoken().isEmpty());
    EXPECT_EQ(records(db), 1);
}
