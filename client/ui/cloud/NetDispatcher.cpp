// Each cloud operation and the reactions to its answer, the sign-in's questions and the wait rules of the dispatcher.
#include "cloud/NetDispatcher.h"

#include "TdmNet.h"
#include "app/EventGuard.h"
#include "cloud/NetClient.h"
#include "data/TdmDb.h"
#include "longwork/ExchangeWaiter.h"
#include "mainform/TFormMain.h"
#include "overlays/LayoutCaptcha.h"
#include "pages/cloud/PageComment.h"
#include "pages/cloud/PageNotebooksSel.h"
#include "pages/cloud/PageSync.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>

namespace {

const QString kUnreadableAnswer = QStringLiteral("The answer of the service could not be read!");
const QString kNotConfigured = QStringLiteral("The cloud service is not configured!");

} // namespace

// The outermost operation holds the background answers and every lock asked for until it ends.
class NetDispatcher::Scope {
  public:
    explicit Scope(NetDispatcher& dispatcher) : d_(dispatcher) {
        if (d_.depth_++ == 0 && d_.client_)
            d_.client_->holdTaskResults(true);
    }
    ~Scope() {
        if (--d_.depth_ == 0)
            Guarded([this] { d_.Finish(); }, &d_.form_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    NetDispatcher& d_;
};

NetDispatcher::NetDispatcher(TFormMain& form, TdmDb& db, TdmNet* net)
    : QObject(&form), form_(form), dmDb(db), dmNet(net) {
    lockWait_ = new QTimer(this);
    lockWait_->setSingleShot(true);
    lockWait_->setInterval(kLockWaitMs);
    // Fires inside the wait for an exchange, where timers run.
    connect(lockWait_, &QTimer::timeout, this, [this] {
        if (!lockPending_ || depth_ == 0)
            return;
        DebugLog(QStringLiteral("The lock cancels the cloud operation"));
        cancelledForLock_ = true;
        if (client_)
            client_->abortExchange();
        // The store's part of the operation (the sync documents) is cancelled with it.
        dmDb.cancelWork();
    });
    if (!dmNet)
        return;
    ownClient_ = std::make_unique<TdmNetClient>(*dmNet);
    client_ = ownClient_.get();
    waiter_ = std::make_unique<ExchangeWaiter>(
        &form_, [this] { return form_.keepsHeldInput(); }, [this] { dmNet->cancelExchanges(); });
    dmNet->setExchangeRunner([this](const std::function<void()>& exchange) { waiter_->run(exchange); });
}

NetDispatcher::~NetDispatcher() {
    // The cloud client outlives the window.
    if (dmNet)
        dmNet->setExchangeRunner(nullptr);
}

void NetDispatcher::setClient(NetClient* client) {
    client_ = client ? client : ownClient_.get();
}

bool NetDispatcher::isConfigured() const {
    return client_ && client_->isConfigured();
}

// --- Running an operation ---

void NetDispatcher::DoNetWork(const NetWork& work) {
    if (lockPending_) {
        // The window locks as soon as the running operation has ended; nothing new starts before.
        DebugLog(QStringLiteral("net work dropped for the lock, type : %1").arg(workCode(work)));
        return;
    }
    if (waiter_ && waiter_->isWaiting()) {
        // Something that the wait let through (the WeChat page) asks for another exchange: after this one.
        DebugLog(QStringLiteral("net work deferred, type : %1").arg(workCode(work)));
        deferred_.push_back(work);
        return;
    }
    if (!isConfigured()) {
        form_.ShowPrompt(form_.GetLocalText(kNotConfigured), false);
        return;
    }
    DebugLog(QStringLiteral("try do net work , type : %1").arg(workCode(work)));
    form_.ShowWaiter(true);
    DoNetWorkProc(work);
}

void NetDispatcher::DoNetWorkProc(const NetWork& work) {
    Scope scope(*this);
    const std::optional<cloud::Answer> answer = std::visit([this](const auto& w) { return Run(w); }, work);
    if (!answer)
        return;
    form_.ShowWaiter(false);
    if (answer->result != MRR_SUCCESS && answer->result != MRR_PROCESS_MESSAGE)
        ShowFailedResult(answer->result, answer->message);
}

// In each operation, a window that closed meanwhile, or locks now, has nobody to show anything to.

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::Sync&) {
    cloud::Answer answer = RunSync();
    if (Abandoned()) {
        NoteCancelledSync(answer.result);
        return std::nullopt;
    }
    ReportSync(answer.result);
    return answer;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::CreateNotebook& work) {
    cloud::Answer answer = client_->CreateNotebook(work.title, work.description);
    if (Abandoned())
        return std::nullopt;
    if (answer.result == MRR_SUCCESS)
        form_.pageNotebooksSel()->showNoNotebooksHint(false);
    return answer;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::ListNotebooks&) {
    cloud::Answer answer = client_->GetNotebooks();
    if (Abandoned())
        return std::nullopt;
    return answer;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::OpenNotebook& work) {
    cloud::Answer answer = client_->OpenNotebook(work.id, work.password);
    if (Abandoned()) {
        NoteCancelledSync(answer.result);
        return std::nullopt;
    }
    if (answer.result == MRR_SUCCESS) {
        form_.SetActiveTab(form_.pageHome());
        answer = RunSync();
        if (Abandoned()) {
            NoteCancelledSync(answer.result);
            return std::nullopt;
        }
    }
    // A database synced with another notebook before gets the sync button's question, whether the opening
    // or the sync says so.
    ReportSync(answer.result);
    return answer;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::AccountSignIn& work) {
    const cloud::SignInAnswer answer = client_->Login(work.account, work.password, work.captcha);
    if (Abandoned())
        return std::nullopt;
    // A sign-in that went through has used the password up; a failed one keeps it for another try.
    if (answer.result == MRR_SUCCESS || answer.result == MRR_PROCESS_MESSAGE || answer.result == MRR_SELECT_NOTEBOOK ||
        answer.result == MRR_OPEN_NOTEBOOK)
        form_.pageSync()->clearPassword();
    form_.layoutCaptcha()->setVisible(false);
    form_.ShowWaiter(false);
    HandleLoginResult(answer);
    return std::nullopt;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::WechatSignIn& work) {
    const cloud::SignInAnswer answer = client_->LoginWechatNative(work.code);
    if (Abandoned())
        return std::nullopt;
    form_.ShowWaiter(false);
    HandleLoginResult(answer);
    return std::nullopt;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::SendComment& work) {
    cloud::Answer answer = client_->SendComments(work.text);
    if (Abandoned())
        return std::nullopt;
    if (answer.result == MRR_SUCCESS)
        form_.pageComment()->AddSentComment(work.text, QDateTime::currentSecsSinceEpoch());
    return answer;
}

std::optional<cloud::Answer> NetDispatcher::Run(const cloud::ListComments&) {
    cloud::Answer answer = client_->GetComments();
    if (Abandoned())
        return std::nullopt;
    return answer;
}

cloud::Answer NetDispatcher::RunSync() {
    form_.DoSyncAnimation(true);
    cloud::Answer answer = client_->DoSync();
    form_.DoSyncAnimation(false);
    return answer;
}

void NetDispatcher::ReportSync(MrActionResult result) {
    if (result == MRR_SUCCESS)
        form_.ShowActionResult(MRR_SUCCESS);
    else if (result == MRR_PROCESS_MESSAGE)
        ConfirmAcceptNotebook();
}

void NetDispatcher::ShowFailedResult(MrActionResult result, const QString& msg) {
    switch (result) {
    case MRR_SHOW_ERROR:
        ShowFailure(msg);
        break;
    case MRR_NEED_RELOGIN:
        dmDb.Logout();
        form_.OnRelogin();
        ShowFailure(msg);
        break;
    default:
        form_.ShowActionResult(result);
        DebugLog(QStringLiteral("Server error : ") + msg);
        break;
    }
}

void NetDispatcher::GetCaptcha(const QString& account, CaptchaImage& image) {
    if (lockPending_ || (waiter_ && waiter_->isWaiting()))
        return;
    if (!isConfigured()) {
        form_.ShowPrompt(form_.GetLocalText(kNotConfigured), false);
        return;
    }
    Scope scope(*this);
    const cloud::Answer answer = client_->GetCaptcha(account, image);
    if (!Abandoned() && answer.result != MRR_SUCCESS)
        ShowFailure(answer.message);
}

// --- Sign-in results and questions ---

void NetDispatcher::SaveEditedRecord() {
    // A sign-in that completes late (the WeChat page confirmed after the user went on) finds the record page
    // edited: what it shows next, or the sync it starts, must not leave the typed text behind.
    auto* detail = qobject_cast<PageDetail*>(form_.TabMain->currentWidget());
    if (detail && !detail->isHelpShown() && form_.isDatabaseOpen())
        detail->SaveCurrentRecord(true);
}

void NetDispatcher::HandleLoginResult(const cloud::SignInAnswer& answer) {
    SaveEditedRecord();
    switch (answer.result) {
    case MRR_SUCCESS:
        form_.toolSyncClick();
        break;
    case MRR_PROCESS_MESSAGE:
        // An answer that does not hold an account has nothing to accept: nothing is asked.
        if (answer.account)
            ConfirmAcceptToken(*answer.account);
        else
            ShowUnreadableAnswer();
        break;
    case MRR_SELECT_NOTEBOOK:
        form_.ShowNotebookSelection();
        break;
    case MRR_OPEN_NOTEBOOK:
        // The database's notebook is opened again and synced; an id that does not read would open notebook 0.
        if (answer.notebookId)
            DoNetWork(cloud::OpenNotebook{*answer.notebookId, QString()});
        else
            ShowUnreadableAnswer();
        break;
    default:
        ShowFailedResult(answer.result, answer.message);
        break;
    }
}

void NetDispatcher::ConfirmAcceptToken(const cloud::AccountToAccept& account) {
    if (!Ask(QStringLiteral("AcceptToken")))
        return;
    dmDb.RenewUserInfo(account.userId, account.nickname, account.token.view().toString());
    form_.ShowNotebookSelection();
}

void NetDispatcher::ConfirmAcceptNotebook() {
    if (!Ask(QStringLiteral("AcceptNotebook")))
        return;
    dmDb.RemoveLoginInfo(false);
    form_.ShowNotebookSelection();
}

bool NetDispatcher::Ask(const QString& key) {
    // The user may be away: a lock asked for before the question runs now, and the question is not asked.
    if (lockPending_) {
        RunPendingLock();
        return false;
    }
    if (form_.isLocked() || form_.isClosing())
        return false;
    form_.ShowWaiter(false);
    asking_ = true;
    const bool yes = form_.AskYesNo(form_.GetLocalText(key));
    asking_ = false;
    return yes;
}

// --- Locks, held answers and deferred work ---

bool NetDispatcher::PostponeLock() {
    if (depth_ == 0 || asking_ || runningLock_)
        return false;
    DebugLog(QStringLiteral("The lock waits for the cloud operation to end"));
    if (!lockPending_)
        lockWait_->start();
    lockPending_ = true;
    return true;
}

void NetDispatcher::NoteCancelledSync(MrActionResult result) {
    if (cancelledForLock_ && result != MRR_SUCCESS)
        form_.noteForUnlock(form_.GetLocalText(QStringLiteral("Sync cancelled by the lock")));
}

bool NetDispatcher::Abandoned() {
    if (!form_.isClosing() && !cancelledForLock_)
        return false;
    form_.ShowWaiter(false);
    return true;
}

void NetDispatcher::RunPendingLock() {
    // What was deferred belonged to the unlocked window.
    lockPending_ = false;
    cancelledForLock_ = false;
    lockWait_->stop();
    deferred_.clear();
    runningLock_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{runningLock_};
    form_.HideMainForm();
}

void NetDispatcher::Finish() {
    if (client_)
        client_->holdTaskResults(false);
    if (form_.isClosing()) {
        lockPending_ = false;
        cancelledForLock_ = false;
        lockWait_->stop();
        deferred_.clear();
        return;
    }
    if (lockPending_) {
        RunPendingLock();
        return;
    }
    std::vector<NetWork> works;
    works.swap(deferred_);
    for (const NetWork& work : works)
        DoNetWork(work);
}

// --- Texts of the service ---

void NetDispatcher::ShowFailure(const QString& serviceText) {
    // The client's own texts are translated; the service's pass as they are.
    form_.ShowPrompt(ToastText(form_.GetMessageText(serviceText)), false);
}

void NetDispatcher::ShowUnreadableAnswer() {
    form_.ShowPrompt(form_.GetLocalText(kUnreadableAnswer), false);
}

QString NetDispatcher::ToastText(const QString& serviceText) {
    // An error page of a proxy or a stack of lines becomes one line; control characters go.
    static const QRegularExpression controls(QStringLiteral("[\\x{0}-\\x{1F}\\x{7F}]"));
    QString text = serviceText.simplified();
    text.remove(controls);
    if (text.size() <= kToastTextLimit)
        return text;
    qsizetype cut = kToastTextLimit - 1;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}
