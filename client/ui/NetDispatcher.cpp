// The work codes, the reactions to their results, the sign-in's questions and the wait rules of the dispatcher.
#include "NetDispatcher.h"

#include "CommaText.h"
#include "EventGuard.h"
#include "ExchangeWaiter.h"
#include "NetClient.h"
#include "TFormMain.h"
#include "TdmDb.h"
#include "TdmNet.h"
#include "overlays/LayoutCaptcha.h"
#include "pages/PageComment.h"
#include "pages/PageDetail.h"
#include "pages/PageHome.h"
#include "pages/PageNotebooksSel.h"
#include "pages/PageSync.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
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
        DebugLog(QStringLiteral("net work dropped for the lock, type : %1").arg(work.work_type));
        return;
    }
    if (waiter_ && waiter_->isWaiting()) {
        // Something that the wait let through (the WeChat page) asks for another exchange: after this one.
        DebugLog(QStringLiteral("net work deferred, type : %1").arg(work.work_type));
        deferred_.push_back(work);
        return;
    }
    if (!isConfigured()) {
        form_.ShowPrompt(form_.GetLocalText(kNotConfigured), false);
        return;
    }
    DebugLog(QStringLiteral("try do net work , type : %1").arg(work.work_type));
    form_.ShowWaiter(true);
    DoNetWorkProc(work);
}

void NetDispatcher::DoNetWorkProc(const NetWork& work) {
    Scope scope(*this);
    QString msg;
    // A sign-in by another account hands its token back in the message: it goes with the operation.
    const auto wipeMessage = qScopeGuard([&msg] { mirrel::SecretText::wipe(msg); });
    MrActionResult result = MRR_UNKNOWN_ERROR;
    // A window that closed meanwhile, or locks now, has nobody to show anything to.
    const auto closed = [this] { return Abandoned(); };

    switch (work.work_type) {
    case 0:
        result = RunSync(msg);
        if (closed()) {
            NoteCancelledSync(result);
            return;
        }
        ReportSync(result);
        break;
    case 1:
        result = client_->CreateNotebook(work.str_in_1, work.str_in_2, msg);
        if (closed())
            return;
        if (result == MRR_SUCCESS)
            form_.pageNotebooksSel()->showNoNotebooksHint(false);
        break;
    case 2:
        result = client_->GetNotebooks(msg);
        if (closed())
            return;
        break;
    case 3:
        result = client_->OpenNotebook(work.int_in, work.str_in_1, msg);
        if (closed()) {
            NoteCancelledSync(result);
            return;
        }
        if (result == MRR_SUCCESS) {
            form_.SetActiveTab(form_.pageHome());
            result = RunSync(msg);
            if (closed()) {
                NoteCancelledSync(result);
                return;
            }
        }
        // A database synced with another notebook before gets the sync button's question, whether the opening
        // or the sync says so.
        ReportSync(result);
        break;
    case 4:
        result = client_->Login(work.str_in_1, work.str_in_2, work.str_in_3, msg);
        if (closed())
            return;
        // A sign-in that went through has used the password up; a failed one keeps it for another try.
        if (result == MRR_SUCCESS || result == MRR_PROCESS_MESSAGE || result == MRR_SELECT_NOTEBOOK ||
            result == MRR_OPEN_NOTEBOOK)
            form_.pageSync()->clearPassword();
        form_.layoutCaptcha()->setVisible(false);
        form_.ShowWaiter(false);
        HandleLoginResult(result, msg);
        return;
    case 5:
        result = client_->LoginWechatNative(msg, work.str_in_1);
        if (closed())
            return;
        form_.ShowWaiter(false);
        HandleLoginResult(result, msg);
        return;
    case 8:
        result = client_->SendComments(work.str_in_1, msg);
        if (closed())
            return;
        if (result == MRR_SUCCESS)
            form_.pageComment()->AddSentComment(work.str_in_1, QDateTime::currentSecsSinceEpoch());
        break;
    case 9:
        result = client_->GetComments(msg);
        if (closed())
            return;
        break;
    default:
        DebugLog(QStringLiteral("It would not run here!"));
        result = MRR_UNKNOWN_ERROR;
        break;
    }

    form_.ShowWaiter(false);
    if (result != MRR_SUCCESS && result != MRR_PROCESS_MESSAGE)
        ShowFailedResult(result, msg);
}

MrActionResult NetDispatcher::RunSync(QString& msg) {
    form_.DoSyncAnimation(true);
    const MrActionResult result = client_->DoSync(msg);
    form_.DoSyncAnimation(false);
    return result;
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
    QString msg;
    const MrActionResult result = client_->GetCaptcha(account, image, msg);
    if (!Abandoned() && result != MRR_SUCCESS)
        ShowFailure(msg);
}

// --- Sign-in results and questions ---

void NetDispatcher::SaveEditedRecord() {
    // A sign-in that completes late (the WeChat page confirmed after the user went on) finds the record page
    // edited: what it shows next, or the sync it starts, must not leave the typed text behind.
    auto* detail = qobject_cast<PageDetail*>(form_.TabMain->currentWidget());
    if (detail && !detail->isHelpShown() && form_.isDatabaseOpen())
        detail->SaveCurrentRecord(true);
}

void NetDispatcher::HandleLoginResult(MrActionResult result, const QString& msg) {
    SaveEditedRecord();
    switch (result) {
    case MRR_SUCCESS:
        form_.toolSyncClick();
        break;
    case MRR_PROCESS_MESSAGE:
        ConfirmAcceptToken(msg);
        break;
    case MRR_SELECT_NOTEBOOK:
        form_.ShowNotebookSelection();
        break;
    case MRR_OPEN_NOTEBOOK:
        // The database's notebook is opened again and synced; an id that does not read would open notebook 0.
        if (const std::optional<qint64> id = ReadNotebookId(msg))
            DoNetWork(NetWork{3, QString(), QString(), *id, QString()});
        else
            ShowUnreadableAnswer();
        break;
    default:
        ShowFailedResult(result, msg);
        break;
    }
}

void NetDispatcher::ConfirmAcceptToken(const QString& msg) {
    // Read before asking: a message that does not hold an account has nothing to accept.
    const std::optional<AccountToAccept> account = ReadAccountToAccept(msg);
    if (!account) {
        ShowUnreadableAnswer();
        return;
    }
    if (!Ask(QStringLiteral("AcceptToken")))
        return;
    dmDb.RenewUserInfo(account->userId, account->nickname, account->token.view().toString());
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

std::optional<AccountToAccept> NetDispatcher::ReadAccountToAccept(const QString& msg) {
    QStringList items = mirrel::splitCommaText(msg);
    // The token's copies made here go with the list.
    struct Wipe {
        QStringList& items;
        ~Wipe() {
            for (QString& item : items)
                mirrel::SecretText::wipe(item);
        }
    } wipe{items};
    if (items.size() != 3)
        return std::nullopt;
    bool ok = false;
    const qint64 userId = items[0].toLongLong(&ok);
    if (!ok || userId <= 0)
        return std::nullopt;
    return AccountToAccept{userId, items[1], mirrel::SecretText(items[2])};
}

std::optional<qint64> NetDispatcher::ReadNotebookId(const QString& msg) {
    bool ok = false;
    const qint64 id = msg.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}
