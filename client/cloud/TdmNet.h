// The cloud client's data module: the program's only client of the Mirrel service. It signs in with an
// account and captcha or a WeChat code, lists, creates and opens notebooks, synchronises the open database
// with its notebook, lists and sends comments, and runs the two background operations: the check for new
// server data after a database has been opened, and the client report at start-up. It reaches the store only
// through NetStore and the window only through CaptchaImage and the product name.
//
// The request frame, which every operation follows:
// (1) Without a configured service address the operation answers MRR_SHOW_ERROR and sends nothing.
// (2) A "user/" request carries the token that the store holds at that moment; no other request carries a
//     token, and an empty token sends no Authorization header.
// (3) A request is logged as its method, resource and byte count, its answer as status, elapsed time and byte
//     count. No form value, header or body reaches the log.
// (4) A transport failure, a time-out or an answer with a status of 500 or above ends the operation with
//     MRR_SHOW_ERROR and the error's text; a status that the operation does not handle goes to
//     DoDefaultProcess, which hands the answer's body back as the message.
// (5) Every error inside an operation is caught there: it answers MRR_SHOW_ERROR with the error's text.
//
// Threads: everything runs on the user-interface thread except the HTTP exchanges. Before such a task starts, the
// user-interface thread takes what it needs from the store; the task talks HTTP on a transport of its own and
// posts its answer back, and the user-interface thread applies it. stopTasks() (also run by the destructor)
// cancels the running tasks, waits for them and drops answers still on their way. An interactive operation
// reads the store, hands its exchange to the exchange runner and reads the store again once the runner has
// returned: the runner may run the exchange on another thread, but returns only when it has ended, so the
// store and this object are still touched on the user-interface thread only.
#pragma once

#include "CaptchaImage.h"
#include "MrGlobal.h"
#include "NetHttp.h"
#include "NetRequest.h"
#include "NetStore.h"
#include "NetTasks.h"
#include "ServiceSettings.h"
#include "table/MemTable.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TdmNet : public QObject {
  public:
    using LogSink = std::function<void(const QString&)>;

    TdmNet(NetStore& store, ServiceSettings settings, QObject* parent = nullptr);
    ~TdmNet() override;
    TdmNet(const TdmNet&) = delete;
    TdmNet& operator=(const TdmNet&) = delete;

    const ServiceSettings& serviceSettings() const { return settings_; }
    // The translated product name, shown as the author of the service's own comments.
    void setProductName(const QString& name) { productName_ = name; }
    // Where the diagnostic lines go; DebugLog unless replaced.
    void setLogSink(LogSink sink) { logSink_ = std::move(sink); }

    // How the interactive operations wait for their exchange. The runner must run exchange exactly once and
    // return when it has ended; exchange talks only HTTP, on the user-interface thread's transport, and throws
    // nothing. Without a runner (the default) the exchange runs at once on the calling thread; the window
    // installs one that runs it on a worker while the window keeps painting.
    using ExchangeRunner = std::function<void(const std::function<void()>& exchange)>;
    void setExchangeRunner(ExchangeRunner runner) { exchangeRunner_ = std::move(runner); }
    // Ends the interactive exchange in progress, from any thread, and refuses every later one; for the exit.
    void cancelExchanges();
    // Ends the interactive exchange in progress, if one runs, from any thread: its operation answers
    // MRR_SHOW_ERROR and applies nothing of it. Later exchanges run as usual; for a lock that will not wait.
    void abortExchange() { exchangeCancel_.cancel(); }
    // While held, the answers of the background tasks wait, and releasing applies them in the order they came.
    // The window holds them for the length of an interactive operation, so that a task's answer never lands
    // between a request and the application of its answer.
    void holdTaskResults(bool hold);

    // --- Sign-in and captcha ---
    MrActionResult Login(const QString& account, const QString& password, const QString& captcha, QString& msg);
    MrActionResult LoginWechatNative(QString& msg, const QString& code);
    // Loads the captcha picture for account into image; another status than 200 below 500 leaves the old one.
    MrActionResult GetCaptcha(const QString& account, CaptchaImage& image, QString& msg);

    // --- Notebooks ---
    MrActionResult GetNotebooks(QString& response_msg);
    MrActionResult CreateNotebook(const QString& title, const QString& description, QString& response_msg);
    MrActionResult OpenNotebook(qint64 id, const QString& password, QString& msg);

    // --- Synchronisation ---
    MrActionResult DoSync(QString& response_msg);

    // --- Comments ---
    MrActionResult GetComments(QString& response_msg);
    MrActionResult SendComments(const QString& msg, QString& response_msg);

    // --- Background operations ---
    // Starts the check for new server data when the store says one is due; returns at once.
    void DoGetSyncedFlagTask();
    // Starts the client report with the program's version; returns at once.
    void DoReportTask(const QString& appver);
    // The check and the report themselves, waited for on the calling thread.
    MrActionResult GetSyncedFlag(QString& response_msg);
    MrActionResult Report(const QString& version, QString& response_msg);
    // Background tasks started whose answers have not yet been applied.
    int pendingTasks() const { return pendingTasks_; }
    // Cancels and joins the running tasks; their answers are dropped and no task starts any more. The window
    // calls it at exit before the store goes away.
    void stopTasks();

    // The result for a status that the calling operation does not handle itself; msg := body.
    static MrActionResult DoDefaultProcess(int status, const QString& body, QString& msg);
    // The value of the answer's Authorization header; empty when there is none.
    static QString ReadAuthorizationToken(const mirrel::NetResponse& response);
    // The answer's body as the message of a failed operation: the service's own text (plain text or JSON) as
    // it stands; a page of markup or a body that is no text becomes the status and the words "the service's
    // answer could not be read", with at most a short excerpt of the page's words.
    static QString ServiceAnswerText(int status, const QString& body);

    // The notebooks of the last listing, with those created since at the top: "id", "name", "description".
    mirrel::MemTable& ClientDataSetNotebooks() { return ClientDataSetNotebooks_; }
    // The comments of the last listing: "id", "user_id", "type", "description", "created_at", and the
    // calculated "created_at_str" and "author".
    mirrel::MemTable& ClientDataSetComments() { return ClientDataSetComments_; }

  private:
    // What a background task brings back to the user-interface thread.
    struct TaskResult {
        bool failed = false;
        QString error;
        long status = 0;
        std::string body;
        std::vector<QString> log;
    };
    // What the check for new server data takes before it starts.
    struct SyncedFlagCheck {
        mirrel::NetRequest request;
        quint64 session = 0;
        qint64 syncedAt = 0;
    };

    MrActionResult guarded(const char* operation, QString& msg, const std::function<MrActionResult()>& body);
    mirrel::NetRequest userRequest(const char* method, std::string resource) const;
    static mirrel::NetRequest noAuthRequest(std::string resource,
                                            std::vector<std::pair<std::string, std::string>> form);
    std::string baseUrl() const;
    mirrel::NetResponse execute(const mirrel::NetRequest& request);
    static mirrel::NetResponse exchange(mirrel::NetHttp& http, const std::string& base,
                                        const mirrel::NetRequest& request, const LogSink& log);
    static TaskResult runTask(mirrel::NetHttp& http, const std::string& base, const mirrel::NetRequest& request);
    void startTask(std::function<void(const TaskResult&)> apply, mirrel::NetRequest request);

    MrActionResult HandleLoginResponse(const mirrel::NetResponse& response, QString& msg);
    void AddCreatedNotebook(const mirrel::NetResponse& response);
    SyncedFlagCheck prepareSyncedFlagCheck() const;
    MrActionResult applySyncedFlag(const SyncedFlagCheck& check, const TaskResult& result, QString& msg);
    mirrel::NetRequest prepareReport(const QString& version) const;
    void applyReport(const TaskResult& result);
    QString ClientDataSetCommentsAuthor(const mirrel::MemRow& row) const;
    void log(const QString& line) const;

    NetStore& store_;
    ServiceSettings settings_;
    QString productName_ = QStringLiteral("Mirrel");
    LogSink logSink_;
    ExchangeRunner exchangeRunner_;
    bool exchanging_ = false;
    std::atomic<bool> exchangesClosed_{false};
    mirrel::NetCancel exchangeCancel_;
    mirrel::NetHttp http_{&exchangeCancel_}; // the user-interface thread's transport
    mirrel::NetTasks tasks_;
    int pendingTasks_ = 0;
    bool stopped_ = false;
    bool taskResultsHeld_ = false;
    std::vector<std::function<void()>> heldTaskResults_;
    mirrel::MemTable ClientDataSetNotebooks_{QStringLiteral("ClientDataSetNotebooks")};
    mirrel::MemTable ClientDataSetComments_{QStringLiteral("ClientDataSetComments")};
};
