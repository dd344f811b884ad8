// The window's cloud dispatcher with a scripted cloud client: each operation's result ends in the toast, page
// and question it should, the busy overlay always goes, and an expired sign-in signs the database out; the cloud
// client's texts of a sign-in read into the account or notebook they name, and answers that do not read show an
// error instead of acting on them; the service's texts reach the
// toast as one short line; a sync after an opening asks about the other notebook as the sync button does; a
// lock asked for meanwhile waits for the result, after the held background answers; and the sign-in page's
// length checks, Enter on release and the password it forgets once used.
#include "WindowFixture.h"

#include "app/TranslationTable.h"
#include "cloud/NetClient.h"
#include "cloud/NetDispatcher.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace {

const QString kToken = QString(120, QLatin1Char('t'));
constexpr int kUserId = 42;
constexpr int kNotebookId = 501;

// Answers each operation from its queue (MRR_SUCCESS when the queue is empty) and notes the calls in order.
class ScriptedClient : public NetClient {
  public:
    bool configured = true;
    std::map<std::string, std::deque<cloud::SignInAnswer>> answers;
    std::vector<std::string> calls;
    // Runs inside every operation, as the wait for the service would let it.
    std::function<void(const std::string&)> meanwhile;

    void script(const std::string& operation, MrActionResult result, const QString& msg = QString()) {
        answers[operation].push_back(cloud::SignInAnswer{result, msg, std::nullopt, std::nullopt});
    }
    void script(const std::string& operation, cloud::SignInAnswer answer) {
        answers[operation].push_back(std::move(answer));
    }

    bool isConfigured() const override { return configured; }
    cloud::Answer GetCaptcha(const QString&, CaptchaImage&) override { return plain("captcha"); }
    cloud::SignInAnswer Login(const QString&, const QString&, const QString&) override { return run("login"); }
    cloud::SignInAnswer LoginWechatNative(const QString&) override { return run("wechat"); }
    cloud::Answer GetNotebooks() override { return plain("notebooks"); }
    cloud::Answer CreateNotebook(const QString&, const QString&) override { return plain("create"); }
    cloud::Answer OpenNotebook(qint64 id, const QString& password) override {
        openedIds.push_back(id);
        openedPasswords.push_back(password);
        return plain("open");
    }
    cloud::Answer DoSync() override { return plain("sync"); }
    cloud::Answer GetComments() override { return plain("comments"); }
    cloud::Answer SendComments(const QString&) override { return plain("send"); }
    void holdTaskResults(bool hold) override { calls.push_back(hold ? "hold" : "release"); }
    void abortExchange() override { calls.push_back("abort"); }

    std::vector<qint64> openedIds;
    QStringList openedPasswords;

  private:
    cloud::SignInAnswer run(const std::string& operation) {
        calls.push_back(operation);
        if (meanwhile)
            meanwhile(operation);
        auto& queue = answers[operation];
        if (queue.empty())
            return cloud::SignInAnswer{MRR_SUCCESS, QString(), std::nullopt, std::nullopt};
        cloud::SignInAnswer answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
    cloud::Answer plain(const std::string& operation) {
        const cloud::SignInAnswer answer = run(operation);
        return cloud::Answer{answer.result, answer.message};
    }
};

// The request of a work code, with text where the operation takes one.
NetWork requestOf(int workType, const QString& text = QString()) {
    switch (workType) {
    case 0:
        return cloud::Sync{};
    case 1:
        return cloud::CreateNotebook{text, text};
    case 2:
        return cloud::ListNotebooks{};
    case 3:
        return cloud::OpenNotebook{kNotebookId, QString()};
    case 4:
        return cloud::AccountSignIn{QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("abcd")};
    case 5:
        return cloud::WechatSignIn{text};
    case 8:
        return cloud::SendComment{text};
    default:
        return cloud::ListComments{};
    }
}

// A sign-in's answer that another account signed in.
cloud::SignInAnswer otherAccount(const QString& nickname = QStringLiteral("Other"), const QString& token = kToken) {
    return cloud::SignInAnswer{MRR_PROCESS_MESSAGE, QString(),
                               cloud::AccountToAccept{7, nickname, mirrel::SecretText(token)}, std::nullopt};
}

class DispatcherTest : public WindowFixture {
  protected:
    void SetUp() override {
        writeSettings(laterRun());
        start();
        form->netDispatcher().setClient(&client);
        bindDatabase();
        // Every question is answered No unless a test answers it itself; the text is kept.
        watchQuestions();
    }

    void TearDown() override {
        stopWatching();
        WindowFixture::TearDown();
    }

    // Signed in with a usable token and bound to a notebook.
    void bindDatabase() {
        QString msg;
        db.Login(kUserId, kToken, QStringLiteral("Reader"), msg);
        db.RenewConfig(kToken, QStringLiteral("mask"), QStringLiteral("Work"), QStringLiteral("uuid"), kNotebookId);
    }

    void watchQuestions(QMessageBox::StandardButton answer = QMessageBox::No) {
        stopWatching();
        watcher_ = new QTimer;
        QObject::connect(watcher_, &QTimer::timeout, watcher_, [this, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    questions.append(box->text());
                    box->done(answer);
                }
            }
        });
        watcher_->start(5);
    }

    void stopWatching() {
        delete watcher_;
        watcher_ = nullptr;
    }

    // Whether shown, also while a lock has taken the window away.
    bool shown(QWidget* overlay) const { return overlay->isVisibleTo(form.get()); }
    QString toastText() const {
        return shown(form->layoutMessage()) ? form->layoutMessage()->LabelMessage->text() : QString();
    }
    bool toastIsSuccess() const {
        return form->layoutMessage()->RoundRectMessage->styleSheet().contains(QStringLiteral("#5F9EA0"));
    }
    void hideToast() { form->layoutMessage()->TimerMessageTimer(); }
    QString tr(const char* key) const { return form->GetLocalText(QString::fromLatin1(key)); }

    ScriptedClient client;
    QStringList questions;

  private:
    QTimer* watcher_ = nullptr;
};

enum class Page { Home, Sync, Notebooks, Comment };

struct ResultCase {
    int workType;
    MrActionResult result;
    const char* toast;    // a translation key, "msg" for the service's text, nullptr for none
    bool success;         // the toast's style
    Page page;            // where the window ends
    bool signedOut;       // the token was cleared
    const char* question; // the key of the question asked (answered No), or nullptr
};

void PrintTo(const ResultCase& c, std::ostream* out) {
    *out << "code " << c.workType << " result " << int(c.result);
}

// The first operation of each work code, which the case's result answers.
std::string firstOperation(int workType) {
    switch (workType) {
    case 0:
        return "sync";
    case 1:
        return "create";
    case 3:
        return "open";
    case 4:
        return "login";
    case 5:
        return "wechat";
    case 8:
        return "send";
    default:
        return "comments";
    }
}

Page startPage(int workType) {
    switch (workType) {
    case 0:
        return Page::Home;
    case 4:
    case 5:
        return Page::Sync;
    case 8:
    case 9:
        return Page::Comment;
    default:
        return Page::Notebooks;
    }
}

// clang-format off
const ResultCase kResultCases[] = {
    // The sync button's sync.
    {0, MRR_SUCCESS, "Successfully!", true, Page::Home, false, nullptr},
    {0, MRR_SHOW_ERROR, "msg", false, Page::Home, false, nullptr},
    {0, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {0, MRR_PROCESS_MESSAGE, nullptr, false, Page::Home, false, "AcceptNotebook"},
    {0, MRR_SERVER_ERROR, "Server error!", false, Page::Home, false, nullptr},
    {0, MRR_SELECT_NOTEBOOK, "Unknown error!", false, Page::Home, false, nullptr},
    {0, MRR_OPEN_NOTEBOOK, "Unknown error!", false, Page::Home, false, nullptr},
    // A new notebook.
    {1, MRR_SUCCESS, nullptr, false, Page::Notebooks, false, nullptr},
    {1, MRR_SHOW_ERROR, "msg", false, Page::Notebooks, false, nullptr},
    {1, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {1, MRR_PROCESS_MESSAGE, nullptr, false, Page::Notebooks, false, nullptr},
    {1, MRR_SERVER_ERROR, "Server error!", false, Page::Notebooks, false, nullptr},
    {1, MRR_SELECT_NOTEBOOK, "Unknown error!", false, Page::Notebooks, false, nullptr},
    {1, MRR_OPEN_NOTEBOOK, "Unknown error!", false, Page::Notebooks, false, nullptr},
    // Opening a notebook, then the sync (which answers 0).
    {3, MRR_SUCCESS, "Successfully!", true, Page::Home, false, nullptr},
    {3, MRR_SHOW_ERROR, "msg", false, Page::Notebooks, false, nullptr},
    {3, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {3, MRR_PROCESS_MESSAGE, nullptr, false, Page::Notebooks, false, "AcceptNotebook"},
    {3, MRR_SERVER_ERROR, "Server error!", false, Page::Notebooks, false, nullptr},
    {3, MRR_SELECT_NOTEBOOK, "Unknown error!", false, Page::Notebooks, false, nullptr},
    {3, MRR_OPEN_NOTEBOOK, "Unknown error!", false, Page::Notebooks, false, nullptr},
    // The account sign-in: 0 acts as the sync button on a bound database, 16 reopens its notebook and syncs.
    {4, MRR_SUCCESS, "Successfully!", true, Page::Sync, false, nullptr},
    {4, MRR_SHOW_ERROR, "msg", false, Page::Sync, false, nullptr},
    {4, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {4, MRR_PROCESS_MESSAGE, nullptr, false, Page::Sync, false, "AcceptToken"},
    {4, MRR_SERVER_ERROR, "Server error!", false, Page::Sync, false, nullptr},
    {4, MRR_SELECT_NOTEBOOK, nullptr, false, Page::Notebooks, false, nullptr},
    {4, MRR_OPEN_NOTEBOOK, "Successfully!", true, Page::Home, false, nullptr},
    // The WeChat sign-in reacts the same.
    {5, MRR_SUCCESS, "Successfully!", true, Page::Sync, false, nullptr},
    {5, MRR_SHOW_ERROR, "msg", false, Page::Sync, false, nullptr},
    {5, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {5, MRR_PROCESS_MESSAGE, nullptr, false, Page::Sync, false, "AcceptToken"},
    {5, MRR_SERVER_ERROR, "Server error!", false, Page::Sync, false, nullptr},
    {5, MRR_SELECT_NOTEBOOK, nullptr, false, Page::Notebooks, false, nullptr},
    {5, MRR_OPEN_NOTEBOOK, "Successfully!", true, Page::Home, false, nullptr},
    // Sending a comment.
    {8, MRR_SUCCESS, nullptr, false, Page::Comment, false, nullptr},
    {8, MRR_SHOW_ERROR, "msg", false, Page::Comment, false, nullptr},
    {8, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {8, MRR_PROCESS_MESSAGE, nullptr, false, Page::Comment, false, nullptr},
    {8, MRR_SERVER_ERROR, "Server error!", false, Page::Comment, false, nullptr},
    {8, MRR_SELECT_NOTEBOOK, "Unknown error!", false, Page::Comment, false, nullptr},
    {8, MRR_OPEN_NOTEBOOK, "Unknown error!", false, Page::Comment, false, nullptr},
    // Listing the comments.
    {9, MRR_SUCCESS, nullptr, false, Page::Comment, false, nullptr},
    {9, MRR_SHOW_ERROR, "msg", false, Page::Comment, false, nullptr},
    {9, MRR_NEED_RELOGIN, "msg", false, Page::Sync, true, nullptr},
    {9, MRR_PROCESS_MESSAGE, nullptr, false, Page::Comment, false, nullptr},
    {9, MRR_SERVER_ERROR, "Server error!", false, Page::Comment, false, nullptr},
    {9, MRR_SELECT_NOTEBOOK, "Unknown error!", false, Page::Comment, false, nullptr},
    {9, MRR_OPEN_NOTEBOOK, "Unknown error!", false, Page::Comment, false, nullptr},
};
// clang-format on

} // namespace

TEST_F(DispatcherTest, EachResultOfEachWorkCodeEndsInItsToastPageAndQuestion) {
    const std::map<Page, QWidget*> pages = {{Page::Home, form->pageHome()},
                                            {Page::Sync, form->pageSync()},
                                            {Page::Notebooks, form->pageNotebooksSel()},
                                            {Page::Comment, form->pageComment()}};
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        if (db.mrtoken() != kToken)
            db.SaveLogin(kUserId, QStringLiteral("Reader"), kToken);
        hideToast();
        questions.clear();
        client.answers.clear();
        form->SetActiveTab(pages.at(startPage(c.workType)));
        form->layoutCaptcha()->setVisible(c.workType == 4);
        form->pageComment()->MemoComment->setPlainText(QStringLiteral("a comment"));
        // What each result carries: the service's text, or for a sign-in an account to accept, a notebook to open.
        const QString msg = QStringLiteral("The service says no");
        cloud::SignInAnswer answer{c.result, msg, std::nullopt, std::nullopt};
        if (c.result == MRR_PROCESS_MESSAGE && (c.workType == 4 || c.workType == 5))
            answer = otherAccount();
        if (c.result == MRR_OPEN_NOTEBOOK && (c.workType == 4 || c.workType == 5))
            answer.notebookId = kNotebookId;
        client.script(firstOperation(c.workType), answer);

        form->DoNetWork(requestOf(c.workType, QStringLiteral("a comment")));

        EXPECT_EQ(toastText(), c.toast == nullptr ? QString() : std::string_view(c.toast) == "msg" ? msg : tr(c.toast));
        if (c.toast) {
            EXPECT_EQ(toastIsSuccess(), c.success);
        }
        EXPECT_EQ(form->TabMain->currentWidget(), pages.at(c.page));
        EXPECT_FALSE(shown(form->layoutWaiter()));
        EXPECT_EQ(db.mrtoken().isEmpty(), c.signedOut);
        EXPECT_EQ(questions, c.question ? QStringList{tr(c.question)} : QStringList());
        if (c.workType == 4) {
            EXPECT_FALSE(shown(form->layoutCaptcha()));
        }
        if (c.workType == 8) {
            EXPECT_EQ(form->pageComment()->MemoComment->toPlainText().isEmpty(), c.result == MRR_SUCCESS);
        }
        // The answers of 12 were refused: the database keeps its account and notebook.
        EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), kUserId);
        EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), kNotebookId);
    }
}

TEST_F(DispatcherTest, AcceptingAnotherAccountSwitchesTheDatabaseAndListsItsNotebooks) {
    watchQuestions(QMessageBox::Yes);
    const QString other(130, QLatin1Char('o'));
    client.script("login", otherAccount(QStringLiteral("Mr, X"), other));
    form->DoNetWork(requestOf(4));
    EXPECT_EQ(questions, QStringList{tr("AcceptToken")});
    EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), 7);
    EXPECT_EQ(db.nickname(), QStringLiteral("Mr, X"));
    EXPECT_EQ(db.mrtoken(), other);
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), 0);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageNotebooksSel());
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "login", "notebooks", "release"}));
}

struct SignInTextCase {
    MrActionResult result;
    const char* msg;
    qint64 userId; // of the account to accept, 0 for none
    const char* nickname;
    qint64 notebookId; // 0 for none
};

TEST(SignInAnswer, TheClientsTextReadsIntoTheAccountToAcceptOrTheNotebookToOpen) {
    // clang-format off
    const SignInTextCase cases[] = {
        {MRR_PROCESS_MESSAGE, "7,Reader,token", 7, "Reader", 0},
        {MRR_PROCESS_MESSAGE, "7,\"Mr, X\",token", 7, "Mr, X", 0}, // a nickname with a comma and a blank, whole
        {MRR_PROCESS_MESSAGE, "7,Reader", 0, nullptr, 0},               // two items
        {MRR_PROCESS_MESSAGE, "7,Mr X,token,more", 0, nullptr, 0},      // a blank unquoted: four items
        {MRR_PROCESS_MESSAGE, "x7,Reader,token", 0, nullptr, 0},        // no user id
        {MRR_PROCESS_MESSAGE, "0,Reader,token", 0, nullptr, 0},         // no account
        {MRR_PROCESS_MESSAGE, "", 0, nullptr, 0},
        {MRR_OPEN_NOTEBOOK, "9007199254740993", 0, nullptr, 9007199254740993}, // past a double's whole numbers
        {MRR_OPEN_NOTEBOOK, "abc", 0, nullptr, 0},                      // would open notebook 0
        {MRR_OPEN_NOTEBOOK, "", 0, nullptr, 0},
        {MRR_OPEN_NOTEBOOK, "0", 0, nullptr, 0},
        {MRR_OPEN_NOTEBOOK, "12x", 0, nullptr, 0},
        {MRR_SHOW_ERROR, "7", 0, nullptr, 0},                           // a failure's text is only shown
    };
    // clang-format on
    for (const SignInTextCase& c : cases) {
        SCOPED_TRACE(c.msg);
        const cloud::SignInAnswer answer = TdmNetClient::ReadSignIn(c.result, QString::fromUtf8(c.msg));
        EXPECT_EQ(answer.result, c.result);
        ASSERT_EQ(answer.account.has_value(), c.userId > 0);
        if (answer.account) {
            EXPECT_EQ(answer.account->userId, c.userId);
            EXPECT_EQ(answer.account->nickname, QString::fromUtf8(c.nickname));
            EXPECT_EQ(answer.account->token.view().toString(), QStringLiteral("token"));
        }
        EXPECT_EQ(answer.notebookId.value_or(0), c.notebookId);
        // The text of an account holds its token: it goes no further than the account.
        EXPECT_EQ(answer.message, c.result == MRR_SHOW_ERROR ? QString::fromUtf8(c.msg) : QString());
    }
}

TEST_F(DispatcherTest, TheStoresSignInTextsReadBackAsTheAccountAndTheNotebook) {
    // Another account, with a nickname that needs quoting, on a database bound to this one.
    QString msg;
    const QString other(130, QLatin1Char('o'));
    const MrActionResult otherResult = db.Login(7, other, QStringLiteral("Mr, \"X\""), msg);
    const cloud::SignInAnswer accept = TdmNetClient::ReadSignIn(otherResult, msg);
    ASSERT_EQ(accept.result, MRR_PROCESS_MESSAGE);
    ASSERT_TRUE(accept.account.has_value());
    EXPECT_EQ(accept.account->userId, 7);
    EXPECT_EQ(accept.account->nickname, QStringLiteral("Mr, \"X\""));
    EXPECT_EQ(accept.account->token.view().toString(), other);

    // The same account again: its notebook is opened again.
    msg.clear();
    const MrActionResult sameResult = db.Login(kUserId, kToken, QStringLiteral("Reader"), msg);
    const cloud::SignInAnswer reopen = TdmNetClient::ReadSignIn(sameResult, msg);
    ASSERT_EQ(reopen.result, MRR_OPEN_NOTEBOOK);
    EXPECT_EQ(reopen.notebookId, std::optional<qint64>(kNotebookId));
}

TEST_F(DispatcherTest, ASignInAnswerThatDidNotReadShowsAnErrorAndChangesNothing) {
    for (const MrActionResult result : {MRR_PROCESS_MESSAGE, MRR_OPEN_NOTEBOOK}) {
        SCOPED_TRACE(int(result));
        hideToast();
        questions.clear();
        client.calls.clear();
        client.script("login", cloud::SignInAnswer{result, QString(), std::nullopt, std::nullopt});
        form->DoNetWork(requestOf(4));
        EXPECT_EQ(toastText(), tr("The answer of the service could not be read!"));
        EXPECT_FALSE(toastIsSuccess());
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "login", "release"}));
        EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), kUserId);
        EXPECT_EQ(db.mrtoken(), kToken);
    }
    EXPECT_TRUE(client.openedIds.empty());
}

TEST_F(DispatcherTest, TheServicesTextReachesTheToastAsOneShortLineOfPlainText) {
    const QString page = QStringLiteral("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\t<center>"
                                        "<h1>502 Bad Gateway</h1></center>\n<hr><center>nginx</center>\n</body>\x01"
                                        "</html>") +
                         QString(400, QLatin1Char('x'));
    client.script("sync", MRR_SHOW_ERROR, page);
    form->DoNetWork(cloud::Sync{});
    const QString shown = toastText();
    EXPECT_EQ(shown.size(), NetDispatcher::kToastTextLimit);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<html> <head><title>502 Bad Gateway</title></head> <body> <center>")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(form->layoutMessage()->LabelMessage->textFormat(), Qt::PlainText);

    EXPECT_EQ(NetDispatcher::ToastText(QStringLiteral("  Wrong\ncaptcha\x07 ")), QStringLiteral("Wrong captcha"));
    // A cut never splits a character outside the basic plane.
    const QString emoji = QString(NetDispatcher::kToastTextLimit - 2, QLatin1Char('a')) + QStringLiteral("🙂🙂");
    EXPECT_FALSE(NetDispatcher::ToastText(emoji).at(NetDispatcher::kToastTextLimit - 3).isHighSurrogate());
    EXPECT_EQ(NetDispatcher::ToastText(emoji),
              QString(NetDispatcher::kToastTextLimit - 2, QLatin1Char('a')) + QChar(0x2026));
}

TEST_F(DispatcherTest, ASyncAfterAnOpeningThatFindsAnotherNotebookAsksAsTheSyncButtonDoes) {
    client.script("sync", MRR_PROCESS_MESSAGE, QStringLiteral("This database was synced to another notebook"));
    form->DoNetWork(requestOf(3));
    EXPECT_EQ(questions, QStringList{tr("AcceptNotebook")});
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), kNotebookId);
    EXPECT_EQ(client.openedPasswords, QStringList{QString()});

    watchQuestions(QMessageBox::Yes);
    questions.clear();
    client.script("sync", MRR_PROCESS_MESSAGE, QStringLiteral("This database was synced to another notebook"));
    form->DoNetWork(requestOf(3));
    EXPECT_EQ(questions, QStringList{tr("AcceptNotebook")});
    // The binding is cleared, the account kept, and the notebooks are listed to choose again.
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), 0);
    EXPECT_EQ(db.FDQueryConfig().integer(u"user_id"), kUserId);
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageNotebooksSel());
    EXPECT_EQ(client.calls.back(), "release");
    EXPECT_EQ(client.calls[client.calls.size() - 2], "notebooks");
}

TEST_F(DispatcherTest, ALockAskedForDuringAnOperationRunsAfterItsResultAndTheHeldAnswers) {
    bool lockedMeanwhile = true;
    client.meanwhile = [&](const std::string& operation) {
        if (operation == "sync") {
            desktop.input.release(GlobalKey::F2);
            lockedMeanwhile = form->isLocked();
        }
    };
    form->DoNetWork(cloud::Sync{});
    EXPECT_FALSE(lockedMeanwhile);
    EXPECT_TRUE(form->isLocked());
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "sync", "release"}));
    // The result was shown before the lock took the window.
    EXPECT_EQ(toastText(), tr("Successfully!"));
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageInputPwd());
}

TEST_F(DispatcherTest, ALockAskedForBeforeAQuestionRunsInsteadOfIt) {
    client.meanwhile = [&](const std::string& operation) {
        if (operation == "sync")
            desktop.input.release(GlobalKey::F2);
    };
    client.script("sync", MRR_PROCESS_MESSAGE, QStringLiteral("another notebook"));
    form->DoNetWork(cloud::Sync{});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(form->isLocked());
    EXPECT_FALSE(shown(form->layoutWaiter()));
}

TEST_F(DispatcherTest, WithoutAServiceTheSyncButtonSaysSoAndSendsNothing) {
    client.configured = false;
    form->toolSyncClick();
    EXPECT_EQ(toastText(), tr("The cloud service is not configured!"));
    EXPECT_TRUE(client.calls.empty());
    EXPECT_FALSE(shown(form->layoutWaiter()));
}

TEST_F(DispatcherTest, TheSyncButtonFollowsTheSignInState) {
    // Bound: a sync.
    form->toolSyncClick();
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "sync", "release"}));
    // Signed in without a notebook: the notebook page and a listing.
    db.RemoveLoginInfo(false);
    client.calls.clear();
    form->toolSyncClick();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageNotebooksSel());
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "notebooks", "release"}));
    // Signed out: the sign-in page, its account box with the keyboard, nothing sent.
    db.Logout();
    client.calls.clear();
    form->SetActiveTab(form->pageHome());
    form->toolSyncClick();
    EXPECT_EQ(form->TabMain->currentWidget(), form->pageSync());
    EXPECT_TRUE(client.calls.empty());
}

struct LengthCase {
    int account;
    int password;
    const char* problem;
};

TEST(LoginInput, AccountAndPasswordLengthsAreCheckedInThatOrder) {
    // clang-format off
    const LengthCase cases[] = {
        {5, 6, "Invalid account length!(6-120)"}, {121, 6, "Invalid account length!(6-120)"},
        {5, 5, "Invalid account length!(6-120)"}, {6, 5, "Invalid password length!(6-60)"},
        {120, 61, "Invalid password length!(6-60)"}, {6, 6, ""}, {120, 60, ""},
    };
    // clang-format on
    for (const LengthCase& c : cases)
        EXPECT_EQ(PageSync::LoginInputProblem(c.account, c.password), QString::fromLatin1(c.problem))
            << c.account << " " << c.password;
}

TEST_F(DispatcherTest, EnterReleasedInThePasswordBoxAsksTheCaptchaOnceIgnoringRepeats) {
    form->SetActiveTab(form->pageSync());
    QLineEdit* password = form->pageSync()->EditSyncPassword;
    form->pageSync()->EditSyncAccount->setText(QStringLiteral("reader@example.org"));
    password->setText(QStringLiteral(" pass "));
    password->setFocus();

    QTest::keyPress(password, Qt::Key_Return);
    EXPECT_FALSE(shown(form->layoutCaptcha()));
    // An auto-repeated release is not the end of the press.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(password, &repeat);
    EXPECT_FALSE(shown(form->layoutCaptcha()));
    QTest::keyRelease(password, Qt::Key_Return);
    EXPECT_TRUE(shown(form->layoutCaptcha()));
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "captcha", "release"}));

    // A release whose press went elsewhere does nothing; the captcha box's own Enter signs in.
    QLineEdit* captcha = form->layoutCaptcha()->EditCaptcha;
    QTest::keyRelease(captcha, Qt::Key_Return);
    EXPECT_EQ(client.calls.size(), 3u);
    captcha->setText(QStringLiteral("ABCDE"));
    client.script("login", MRR_SHOW_ERROR, QStringLiteral("Wrong captcha"));
    QTest::keyClick(captcha, Qt::Key_Return);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"hold", "captcha", "release", "hold", "login", "release"}));
    EXPECT_FALSE(shown(form->layoutCaptcha()));
    EXPECT_EQ(toastText(), QStringLiteral("Wrong captcha"));
}

TEST_F(DispatcherTest, TheServicePasswordIsForgottenOnceASignInWentThroughAndAtLogout) {
    QLineEdit* password = form->pageSync()->EditSyncPassword;
    // A failed sign-in keeps the password for another try; one that went through has used it up.
    const std::pair<MrActionResult, bool> cases[] = {
        {MRR_SHOW_ERROR, true},       {MRR_SERVER_ERROR, true},   {MRR_SUCCESS, false},
        {MRR_SELECT_NOTEBOOK, false}, {MRR_OPEN_NOTEBOOK, false}, {MRR_PROCESS_MESSAGE, false},
    };
    for (const auto& [result, kept] : cases) {
        SCOPED_TRACE(int(result));
        form->SetActiveTab(form->pageSync());
        form->pageSync()->EditSyncAccount->setText(QStringLiteral("reader@example.org"));
        password->setText(QString());
        QTest::keyClicks(password, QStringLiteral("service password"));
        cloud::SignInAnswer answer{result, QStringLiteral("The service says no"), std::nullopt, std::nullopt};
        if (result == MRR_PROCESS_MESSAGE)
            answer = otherAccount();
        if (result == MRR_OPEN_NOTEBOOK)
            answer.notebookId = kNotebookId;
        client.script("login", answer);
        form->DoNetWork(
            cloud::AccountSignIn{QStringLiteral("reader@example.org"), password->text(), QStringLiteral("ABCDE")});
        EXPECT_EQ(password->text().isEmpty(), !kept);
        if (!kept) {
            EXPECT_FALSE(password->isUndoAvailable()) << "undo would bring it back";
        }
    }

    QTest::keyClicks(password, QStringLiteral("service password"));
    form->pageOpenedDb()->ListBoxItemRemoteLogoutClick();
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(password->isUndoAvailable());
}

TEST_F(DispatcherTest, ASignInThatCompletesWhileARecordIsEditedSavesItBeforeTheWindowMovesOnOrSyncs) {
    struct Case {
        int workType;
        MrActionResult result;
        std::string next; // the operation the result starts
    };
    // On a bound database a sign-in syncs; 15 lists the notebooks on their page.
    const Case cases[] = {
        {5, MRR_SUCCESS, "sync"}, {5, MRR_SELECT_NOTEBOOK, "notebooks"}, {4, MRR_SELECT_NOTEBOOK, "notebooks"}};
    int n = 0;
    for (const Case& c : cases) {
        const QString text = QStringLiteral("# Typed while the phone confirmed %1").arg(++n);
        SCOPED_TRACE(text.toStdString());
        form->SetActiveTab(form->pageHome());
        form->pageDetail()->toolAddClick();
        QTest::keyClicks(form->pageDetail()->MemoDoc, text);
        const auto storedCount = [&] {
            return db.FDConnectionData()
                .scalar(QStringLiteral("SELECT count(*) FROM records WHERE doc=:doc"), {{QStringLiteral(":doc"), text}})
                .toLongLong();
        };
        qint64 storedWhenNext = -1;
        client.meanwhile = [&](const std::string& operation) {
            if (operation == c.next)
                storedWhenNext = storedCount();
        };
        client.script(firstOperation(c.workType), c.result);

        form->DoNetWork(requestOf(c.workType, QStringLiteral("0123456789abcdefABCDEF0123456789")));

        EXPECT_EQ(storedWhenNext, 1);
        EXPECT_EQ(storedCount(), 1);
        client.meanwhile = nullptr;
    }
}
