// The window's cloud dispatcher: every interactive cloud operation runs through DoNetWork with its request
// (NetWork.h), behind the busy overlay, and its answer becomes the toast, page or question that the user sees.
// Also the captcha fetch, which has no overlay.
//
// A sign-in can start the opening of a notebook or a listing, and a sign-in's success on a bound database
// starts a sync: operations nest, each run in order on this thread.
//
// Waiting and what may happen meanwhile:
// (1) The HTTP exchange of an operation leaves this thread (through the cloud client's exchange runner), and
//     so does the store's work on the sync documents (through the store's work runner).
// (2) From the start of the outermost operation to its end, a lock asked for (F2, idle time, the tray's
//     "Lock") waits, with the window off the screen already, and the background tasks' answers are held; at
//     the end the held answers are applied first, then the lock runs. A question to the user is the exception: before
//     it is asked a waiting lock runs (and the question is not asked), and a lock asked for while it is open runs at
//     once and closes it.
// (2a) A lock waits at most kLockWaitMs. Then the exchange in flight, or the store's work on its documents, is
//     cancelled, the operation ends without applying or showing anything (a sync says so at the next unlock),
//     no further operation starts, and the lock runs. Nor does any operation start while a lock waits.
// (3) A sign-in asked for while an exchange is in flight (the WeChat page loads meanwhile) runs once the
//     outermost operation has ended, unless a lock came first.
// (4) When the window closes meanwhile, the operation's result is dropped: nothing is shown or asked.
#pragma once

#include "MrGlobal.h"
#include "cloud/NetWork.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CaptchaImage;
class QTimer;
class ExchangeWaiter;
class NetClient;
class TFormMain;
class TdmDb;
class TdmNet;

class NetDispatcher : public QObject {
    Q_OBJECT

  public:
    // With net, the operations go to it and its exchanges run on a worker while the window waits; without,
    // nothing is sent until a client is set.
    NetDispatcher(TFormMain& form, TdmDb& db, TdmNet* net);
    ~NetDispatcher() override;

    // Replaces the cloud client (the tests' scripted one); nullptr goes back to the one made from net.
    void setClient(NetClient* client);
    // Whether operations can be sent: a client for a service whose address is configured.
    bool isConfigured() const;

    void DoNetWork(const NetWork& work);
    void DoNetWorkProc(const NetWork& work);
    // A sign-in's answer: first the record being edited is saved, then the reaction.
    void HandleLoginResult(const cloud::SignInAnswer& answer);
    void ConfirmAcceptToken(const cloud::AccountToAccept& account);
    void ConfirmAcceptNotebook();
    // Loads the captcha picture for account into image; a failure shows its toast.
    void GetCaptcha(const QString& account, CaptchaImage& image);

    // Whether an operation runs; a lock asked for now waits for its end.
    bool isBusy() const { return depth_ > 0; }
    // Called when a lock is asked for: true when it has to wait (it then runs when the operation ends).
    bool PostponeLock();
    bool isLockPending() const { return lockPending_; }
    // Whether a waiting lock has run out of patience and cancelled the operation.
    bool isCancelledForLock() const { return cancelledForLock_; }
    // The longest a lock waits for an operation before it cancels it.
    static constexpr int kLockWaitMs = 2000;

    // A text of the service as the toast shows it: one line of plain text, cut to a readable length.
    static QString ToastText(const QString& serviceText);
    static constexpr int kToastTextLimit = 72;

  private:
    class Scope;

    // Each operation, run; the answer for the common reaction to a failure, or none when the operation has
    // reacted to everything itself (a sign-in) or nobody is there to see it.
    std::optional<cloud::Answer> Run(const cloud::Sync& work);
    std::optional<cloud::Answer> Run(const cloud::CreateNotebook& work);
    std::optional<cloud::Answer> Run(const cloud::ListNotebooks& work);
    std::optional<cloud::Answer> Run(const cloud::OpenNotebook& work);
    std::optional<cloud::Answer> Run(const cloud::AccountSignIn& work);
    std::optional<cloud::Answer> Run(const cloud::WechatSignIn& work);
    std::optional<cloud::Answer> Run(const cloud::SendComment& work);
    std::optional<cloud::Answer> Run(const cloud::ListComments& work);

    // Saves the record being edited on the record page, keeping it in edit mode.
    void SaveEditedRecord();
    cloud::Answer RunSync();
    // What a sync's result shows: the success toast, or the question of a database synced with another notebook.
    void ReportSync(MrActionResult result);
    // The answer to a failed operation: the service's text, a new sign-in, or the result's own message.
    void ShowFailedResult(MrActionResult result, const QString& msg);
    bool Ask(const QString& key);
    void ShowFailure(const QString& serviceText);
    void ShowUnreadableAnswer();
    void RunPendingLock();
    void Finish();
    // Whether the operation's result has nobody to be shown to: the window closes, or a lock cancelled it.
    bool Abandoned();
    // A sync that a lock cancelled is told at the next unlock.
    void NoteCancelledSync(MrActionResult result);

    TFormMain& form_;
    TdmDb& dmDb;
    TdmNet* dmNet;
    std::unique_ptr<NetClient> ownClient_;
    std::unique_ptr<ExchangeWaiter> waiter_;
    NetClient* client_ = nullptr;
    int depth_ = 0;
    bool asking_ = false;
    bool lockPending_ = false;
    bool runningLock_ = false;
    bool cancelledForLock_ = false;
    QTimer* lockWait_ = nullptr;
    std::vector<NetWork> deferred_;
};
