// The request frame and every operation of the cloud client.
#include "TdmNet.h"

#include "MrEncrypt.h"
#include "NetError.h"
#include "NetJson.h"
#include "text/SecretBytes.h"
#include "text/UserText.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

#include <exception>
#include <memory>

using mirrel::FieldType;
using mirrel::Json;
using mirrel::NetError;
using mirrel::NetHttp;
using mirrel::NetRequest;
using mirrel::NetResponse;

namespace {

const QString kNotConfigured = QString::fromStdString(mirrel::userText(
    "The cloud service is not configured: set BaseUrl in the [Service] section of the settings file."));
const QString kUnusableSyncAnswer =
    QString::fromStdString(mirrel::userText("The service's answer could not be used; nothing was changed."));
// How much of an answer that is no text of the service's the user is shown, in code units.
constexpr qsizetype kExcerptLength = 40;
constexpr qsizetype kExcerptSource = 64 * 1024;
// The largest answer to a request whose answer is a count or nothing at all.
constexpr std::size_t kSmallAnswerBytes = 64 * 1024;
// What a failed sync apply shows of the answer is read from its first bytes; the rest is the store's.
constexpr std::size_t kAnswerHeadBytes = 64 * 1024;

// The first bytes of body up to limit, never ending inside a UTF-8 sequence.
QString bodyHead(const std::string& body, std::size_t limit) {
    std::size_t end = std::min(body.size(), limit);
    if (end < body.size())
        while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80)
            --end;
    return QString::fromUtf8(body.data(), qsizetype(end));
}

QString bodyText(const NetResponse& response) {
    return QString::fromUtf8(response.body.data(), qsizetype(response.body.size()));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

bool isSuccess(long status) {
    return status >= 200 && status <= 299;
}

} // namespace

TdmNet::TdmNet(NetStore& store, ServiceSettings settings, QObject* parent)
    : QObject(parent), store_(store), settings_(std::move(settings)),
      logSink_([](const QString& line) { DebugLog(line); }) {
    ClientDataSetNotebooks_.addField(QStringLiteral("id"), FieldType::Integer);
    ClientDataSetNotebooks_.addField(QStringLiteral("name"), FieldType::Text, 65);
    ClientDataSetNotebooks_.addField(QStringLiteral("description"), FieldType::Text, 255);
    ClientDataSetNotebooks_.open();

    ClientDataSetComments_.addField(QStringLiteral("id"), FieldType::Integer);
    ClientDataSetComments_.addField(QStringLiteral("user_id"), FieldType::Integer);
    ClientDataSetComments_.addField(QStringLiteral("type"), FieldType::Integer);
    ClientDataSetComments_.addField(QStringLiteral("description"), FieldType::Text, 255);
    ClientDataSetComments_.addField(QStringLiteral("created_at"), FieldType::Integer);
    ClientDataSetComments_.addCalculatedField(
        QStringLiteral("created_at_str"), FieldType::Text,
        [](const mirrel::MemRow& row) { return QVariant(FormatUnixTime(quint32(row.integer(u"created_at")))); });
    ClientDataSetComments_.addCalculatedField(
        QStringLiteral("author"), FieldType::Text,
        [this](const mirrel::MemRow& row) { return QVariant(ClientDataSetCommentsAuthor(row)); });
    ClientDataSetComments_.open();
}

TdmNet::~TdmNet() {
    stopTasks();
}

void TdmNet::cancelExchanges() {
    exchangesClosed_ = true;
    exchangeCancel_.cancel();
}

void TdmNet::log(const QString& line) const {
    if (logSink_)
        logSink_(line);
}

std::string TdmNet::baseUrl() const {
    return utf8(settings_.baseUrl.trimmed());
}

// --- The request frame ---

MrActionResult TdmNet::guarded(const char* operation, QString& msg, const std::function<MrActionResult()>& body) {
    if (!settings_.isConfigured()) {
        log(QLatin1String(operation) + QStringLiteral(" not sent: the cloud service is not configured"));
        msg = kNotConfigured;
        return MRR_SHOW_ERROR;
    }
    try {
        return body();
    } catch (const NetError& e) {
        const QString text = QString::fromUtf8(e.what());
        const QString detail =
            e.detail().empty() ? QString() : QStringLiteral(" (") + QString::fromStdString(e.detail()) + u')';
        log(QLatin1String(operation) + QStringLiteral(" occures error : ") + text + detail);
        msg = text;
    } catch (const std::exception& e) {
        // Our own errors and the store's carry texts without request or answer data.
        const QString text = QString::fromUtf8(e.what());
        log(QLatin1String(operation) + QStringLiteral(" occures error : ") + text);
        msg = text;
    } catch (...) {
        log(QLatin1String(operation) + QStringLiteral(" occures error : unknown error"));
        msg = QStringLiteral("Unknown error!");
    }
    return MRR_SHOW_ERROR;
}

NetRequest TdmNet::userRequest(const char* method, std::string resource) const {
    NetRequest request;
    request.method = method;
    request.resource = std::move(resource);
    // Read fresh for every request: a sign-out or a new sign-in counts from the next request on.
    request.authorization = utf8(store_.mrtoken());
    return request;
}

NetRequest TdmNet::noAuthRequest(std::string resource, std::vector<std::pair<std::string, std::string>> form) {
    NetRequest request;
    request.method = "POST";
    request.resource = std::move(resource);
    request.form = std::move(form);
    return request;
}

NetResponse TdmNet::execute(const NetRequest& request) {
    // One transport, one exchange at a time: a second one asked for while the runner waits must not share it.
    if (exchanging_)
        throw NetError(
            mirrel::userText("Another request to the service is still running; try again when it has ended."));
    exchanging_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{exchanging_};

    // A cancel for a lock ended the one exchange it met; the exit's cancel stays in force.
    exchangeCancel_.reset();
    if (exchangesClosed_)
        exchangeCancel_.cancel();

    const std::string base = baseUrl();
    std::vector<QString> lines;
    NetResponse response;
    std::exception_ptr error;
    bool ran = false;
    const std::function<void()> run = [&] {
        ran = true;
        try {
            response = exchange(http_, base, request, [&lines](const QString& line) { lines.push_back(line); });
        } catch (...) {
            error = std::current_exception();
        }
    };
    if (exchangeRunner_)
        exchangeRunner_(run);
    else
        run();
    // The log sink belongs to this thread: the lines are handed over once the exchange has ended.
    for (const QString& line : lines)
        log(line);
    if (!ran)
        throw NetError(mirrel::userText("REST request failed: %1", {mirrel::userText("the request was not sent")}));
    if (error)
        std::rethrow_exception(error);
    return response;
}

NetResponse TdmNet::exchange(NetHttp& http, const std::string& base, const NetRequest& request, const LogSink& log) {
    const std::size_t sending =
        request.method == "GET" ? 0
                                : (request.hasJsonBody ? request.jsonBody.size() : NetHttp::formBodySize(request.form));
    const QString what = QString::fromStdString(request.method + ' ' + request.resource);
    log(QStringLiteral("%1: sending %2 bytes").arg(what).arg(sending));
    const NetResponse response = http.execute(base, request);
    log(QStringLiteral("%1: status %2 after %3 ms, %4 bytes")
            .arg(what)
            .arg(response.status)
            .arg(response.elapsedMs)
            .arg(response.body.size()));
    if (response.status >= 500)
        throw NetError(response.statusLine.empty()
                           ? mirrel::userText("HTTP status %1", {std::to_string(response.status)})
                           : response.statusLine);
    return response;
}

MrActionResult TdmNet::DoDefaultProcess(int status, const QString& body, QString& msg) {
    msg = ServiceAnswerText(status, body);
    switch (status) {
    case 400:
    case 406:
    case 409:
        return MRR_SHOW_ERROR;
    case 403:
        return MRR_NEED_RELOGIN;
    default:
        return MRR_SERVER_ERROR;
    }
}

QString TdmNet::ReadAuthorizationToken(const NetResponse& response) {
    return QString::fromStdString(response.header("Authorization"));
}

QString TdmNet::ServiceAnswerText(int status, const QString& body) {
    const QString trimmed = body.trimmed();
    const bool markup = trimmed.startsWith(u'<');
    // Bytes that were no UTF-8 became U+FFFD; control characters other than line breaks and tabs mean a body of
    // another kind.
    const bool binary = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c == QChar::ReplacementCharacter || (c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') ||
               c.unicode() == 0x7f;
    });
    if (!markup && !binary)
        return body;
    // A page of a proxy or a gateway: its words, without the markup, may tell the user where the request went.
    QString excerpt;
    if (markup && !binary) {
        static const QRegularExpression code(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
                                             QRegularExpression::DotMatchesEverythingOption |
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tags(QStringLiteral("<[^>]*>?"));
        // The words sought stand at the page's start; a page of megabytes is not searched to its end.
        excerpt = trimmed.left(kExcerptSource).replace(code, QStringLiteral(" ")).replace(tags, QStringLiteral(" "));
        excerpt = excerpt.simplified();
        if (excerpt.size() > kExcerptLength) {
            qsizetype cut = kExcerptLength - 1;
            if (excerpt.at(cut - 1).isHighSurrogate())
                --cut;
            excerpt = excerpt.left(cut) + QChar(0x2026);
        }
    }
    const std::string code = std::to_string(status);
    return QString::fromStdString(
        excerpt.isEmpty()
            ? mirrel::userText("HTTP %1: the service's answer could not be read.", {code})
            : mirrel::userText("HTTP %1: the service's answer could not be read (%2).", {code, excerpt.toStdString()}));
}

// --- Sign-in and captcha ---

MrActionResult TdmNet::Login(const QString& account, const QString& password, const QString& captcha, QString& msg) {
    return guarded("Login", msg, [&] {
        NetRequest request = noAuthRequest("noauth/login", {});
        // The password is written straight into its field and wiped there once the exchange has ended: it leaves
        // no copy on the way (a converted text, a field moved into place, a body grown step by step).
        request.secretForm = true;
        const auto wipe = qScopeGuard([&request] { request.wipeForm(); });
        request.form.reserve(4);
        request.form.emplace_back("account", utf8(account));
        request.form.emplace_back("password", std::string());
        {
            const mirrel::SecretBytes bytes = mirrel::SecretBytes::utf8(password);
            request.form.back().second.assign(bytes.data(), std::size_t(bytes.size()));
        }
        request.form.emplace_back("captcha", utf8(captcha));
        request.form.emplace_back("from", "10");
        const NetResponse answer = execute(request);
        if (answer.status == 202)
            return HandleLoginResponse(answer, msg);
        return DoDefaultProcess(int(answer.status), bodyText(answer), msg);
    });
}

MrActionResult TdmNet::LoginWechatNative(QString& msg, const QString& code) {
    return guarded("LoginWechatNative", msg, [&] {
        const NetResponse answer = execute(noAuthRequest("noauth/wxlogin", {{"code", utf8(code)}, {"state", "10"}}));
        if (answer.status == 202 || answer.status == 200)
            return HandleLoginResponse(answer, msg);
        return DoDefaultProcess(int(answer.status), bodyText(answer), msg);
    });
}

MrActionResult TdmNet::HandleLoginResponse(const NetResponse& response, QString& msg) {
    const QString token = ReadAuthorizationToken(response);
    const Json object = mirrel::parseAnswerObject(response.body);
    const QString nickname = mirrel::readText(object, "nickname");
    const qint64 userId = mirrel::readInt64(object, "user_id");
    return store_.Login(userId, token, nickname, msg);
}

MrActionResult TdmNet::GetCaptcha(const QString& account, CaptchaImage& image, QString& msg) {
    return guarded("GetCaptcha", msg, [&] {
        const NetResponse answer = execute(noAuthRequest("noauth/captcha", {{"account", utf8(account)}}));
        if (answer.status == 200) {
            if (!image.loadPicture(QByteArray(answer.body.data(), qsizetype(answer.body.size()))))
                throw NetError(mirrel::userText("The captcha from the service is not a picture."));
        } else {
            log(QStringLiteral("Get captcha faild with code : %1").arg(answer.status));
        }
        return MRR_SUCCESS;
    });
}

// --- Notebooks ---

MrActionResult TdmNet::GetNotebooks(QString& response_msg) {
    return guarded("GetNotebooks", response_msg, [&] {
        NetRequest request = userRequest("GET", "user/notebooks/list/client");
        request.kind = NetRequest::Kind::List;
        const NetResponse answer = execute(request);
        // An error answer is no list: an expired sign-in must ask for a new one, not show an empty page.
        if (!isSuccess(answer.status))
            return DoDefaultProcess(int(answer.status), bodyText(answer), response_msg);
        mirrel::loadTableFromAnswer(ClientDataSetNotebooks_, answer.body, "notebooks");
        store_.SetNoNotebooks(ClientDataSetNotebooks_.recordCount() < 1);
        return MRR_SUCCESS;
    });
}

MrActionResult TdmNet::CreateNotebook(const QString& title, const QString& description, QString& response_msg) {
    return guarded("CreateNotebook", response_msg, [&] {
        NetRequest request = userRequest("POST", "user/notebooks");
        request.form = {{"name", utf8(title)}, {"desc", utf8(description)}};
        const NetResponse answer = execute(request);
        if (answer.status != 200)
            return DoDefaultProcess(int(answer.status), bodyText(answer), response_msg);
        AddCreatedNotebook(answer);
        return MRR_SUCCESS;
    });
}

void TdmNet::AddCreatedNotebook(const NetResponse& response) {
    // The notebook exists on the service whatever happens here; a row that cannot be shown is only logged.
    try {
        const Json object = mirrel::parseAnswerObject(response.body);
        const qint64 id = mirrel::readInt64(object, "id");
        const QString name = mirrel::readText(object, "name");
        const QString description = mirrel::readText(object, "description");
        mirrel::MemTable& table = ClientDataSetNotebooks_;
        table.first();
        table.insert();
        table.setValue(u"id", id);
        table.setValue(u"name", name);
        table.setValue(u"description", description);
        table.post();
    } catch (const std::exception& e) {
        if (ClientDataSetNotebooks_.isEditing())
            ClientDataSetNotebooks_.cancel();
        log(QStringLiteral("Excpetion occures : ") + QString::fromUtf8(e.what()));
    }
}

MrActionResult TdmNet::OpenNotebook(qint64 id, const QString& password, QString& msg) {
    return guarded("OpenNotebook", msg, [&] {
        NetRequest request = userRequest("POST", "user/notebooks/open");
        request.form = {{"id", std::to_string(id)}, {"password", utf8(password)}};
        const NetResponse answer = execute(request);
        if (answer.status == 202) {
            const QString token = ReadAuthorizationToken(answer);
            const Json object = mirrel::parseAnswerObject(answer.body);
            const QString mrsession = mirrel::readText(object, "mrsession");
            const QString name = mirrel::readText(object, "name");
            const QString uuid = mirrel::readText(object, "uuid");
            const qint64 notebookId = mirrel::readInt64(object, "id");
            // A mask that yields no key would bind the database to a notebook it can never sync with.
            if (MrEncrypt::GetClientRecordKeyFromMask(mrsession).isEmpty())
                throw NetError(
                    mirrel::userText("The service sent a notebook key that cannot be read; nothing was changed."));
            return store_.RenewConfig(token, mrsession, name, uuid, notebookId);
        }
        if (answer.status == 200)
            return MRR_SUCCESS;
        return DoDefaultProcess(int(answer.status), bodyText(answer), msg);
    });
}

// --- Synchronisation ---

MrActionResult TdmNet::DoSync(QString& response_msg) {
    return guarded("DoSync", response_msg, [&] {
        const Json document = Json::parse(utf8(store_.GetClientUpdateJsonString()), nullptr, false);
        if (document.is_discarded() || !document.is_object())
            throw NetError(mirrel::userText("The sync request is not a JSON object; nothing was sent."));
        // Without a notebook or its key the service cannot place the records, and what it sends back could
        // not be decoded: refuse before anything leaves the program.
        const auto notebook = document.find("id");
        if (notebook == document.end() || !notebook->is_number_integer() || notebook->get<qint64>() <= 0)
            throw NetError(mirrel::userText("This database is not bound to a notebook; nothing was sent."));
        const auto checksum = document.find("checksum");
        if (checksum == document.end() || !checksum->is_string() ||
            MrEncrypt::GetClientRecordKeyFromMask(QString::fromStdString(checksum->get<std::string>())).isEmpty())
            throw NetError(mirrel::userText("This database has no record key for its notebook; nothing was sent."));

        NetRequest request = userRequest("POST", "user/records/sync");
        request.readTimeoutMs = 6000;
        request.hasJsonBody = true;
        request.jsonBody = document.dump(-1, ' ', false, Json::error_handler_t::replace);
        NetResponse answer = execute(request);
        if (answer.status == 200) {
            // The store takes the answer over, which can be large; what a failure shows of it is its start.
            const QString head = bodyHead(answer.body, kAnswerHeadBytes);
            if (store_.SetServerUpdateJsonString(std::move(answer.body)) > 0)
                return MRR_SUCCESS;
            // A page of a gateway is described as one; an answer of the service's that the store refused (a
            // member missing, two records under one server id) is no text for the user to read.
            const QString described = ServiceAnswerText(int(answer.status), head);
            response_msg = described != head ? described : kUnusableSyncAnswer;
            return MRR_SHOW_ERROR;
        }
        if (answer.status == 409) {
            response_msg = bodyText(answer);
            return MRR_PROCESS_MESSAGE;
        }
        return DoDefaultProcess(int(answer.status), bodyText(answer), response_msg);
    });
}

// --- Comments ---

MrActionResult TdmNet::GetComments(QString& response_msg) {
    return guarded("GetComments", response_msg, [&] {
        NetRequest request = userRequest("GET", "user/comments/");
        request.kind = NetRequest::Kind::List;
        const NetResponse answer = execute(request);
        if (!isSuccess(answer.status))
            return DoDefaultProcess(int(answer.status), bodyText(answer), response_msg);
        mirrel::loadTableFromAnswer(ClientDataSetComments_, answer.body, "data");
        return MRR_SUCCESS;
    });
}

MrActionResult TdmNet::SendComments(const QString& msg, QString& response_msg) {
    return guarded("SendComments", response_msg, [&] {
        NetRequest request = userRequest("POST", "user/comments/");
        request.form = {{"description", utf8(msg)}};
        const NetResponse answer = execute(request);
        if (!isSuccess(answer.status))
            return DoDefaultProcess(int(answer.status), bodyText(answer), response_msg);
        return MRR_SUCCESS;
    });
}

QString TdmNet::ClientDataSetCommentsAuthor(const mirrel::MemRow& row) const {
    // Read when the row is shown, so a new sign-in renames the user's existing comments.
    return row.integer(u"type") == 1 ? productName_ : store_.nickname();
}

// --- Background operations ---

TdmNet::TaskResult TdmNet::runTask(NetHttp& http, const std::string& base, const NetRequest& request) {
    TaskResult result;
    try {
        NetResponse answer =
            exchange(http, base, request, [&result](const QString& line) { result.log.push_back(line); });
        result.status = answer.status;
        result.body = std::move(answer.body);
    } catch (const std::exception& e) {
        result.failed = true;
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

void TdmNet::startTask(std::function<void(const TaskResult&)> apply, NetRequest request) {
    auto shared = std::make_shared<const NetRequest>(std::move(request));
    const std::string base = baseUrl();
    ++pendingTasks_;
    const bool started = tasks_.start([this, shared, base, apply = std::move(apply)](mirrel::NetCancel& cancel) {
        // Only HTTP here, on the task's own transport; this object is touched on its own thread only, through
        // the posted call below.
        NetHttp http(&cancel);
        TaskResult result = runTask(http, base, *shared);
        if (cancel.cancelled())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, apply, result = std::move(result)] {
                if (taskResultsHeld_ && !stopped_) {
                    heldTaskResults_.push_back([this, apply, result] {
                        --pendingTasks_;
                        if (!stopped_)
                            apply(result);
                    });
                    return;
                }
                --pendingTasks_;
                if (!stopped_)
                    apply(result);
            },
            Qt::QueuedConnection);
    });
    if (!started)
        --pendingTasks_;
}

void TdmNet::stopTasks() {
    stopped_ = true;
    tasks_.cancelAndJoin();
    pendingTasks_ -= int(heldTaskResults_.size());
    heldTaskResults_.clear();
}

void TdmNet::holdTaskResults(bool hold) {
    taskResultsHeld_ = hold;
    if (hold)
        return;
    std::vector<std::function<void()>> ready;
    ready.swap(heldTaskResults_);
    for (const auto& apply : ready)
        apply();
}

TdmNet::SyncedFlagCheck TdmNet::prepareSyncedFlagCheck() const {
    SyncedFlagCheck check;
    check.syncedAt = store_.synced_at();
    check.session = store_.DatabaseSession();
    check.request = userRequest("GET", "user/records/synced/" + std::to_string(check.syncedAt));
    // The answer is one count: anything larger is no answer to this question, and is not read.
    check.request.maxAnswerBytes = kSmallAnswerBytes;
    return check;
}

MrActionResult TdmNet::applySyncedFlag(const SyncedFlagCheck& check, const TaskResult& result, QString& msg) {
    for (const QString& line : result.log)
        log(line);
    return guarded("GetSyncedFlag", msg, [&] {
        if (result.failed)
            throw NetError(result.error.toStdString());
        if (result.status != 200)
            return MRR_SUCCESS;
        const qint64 counts = mirrel::readInt64(mirrel::parseAnswerObject(result.body), "counts");
        if (counts <= 0)
            return MRR_SUCCESS;
        // The answer counts changes since the sync time it was asked about, in the database it was asked for:
        // after a switch of database or a sync meanwhile it says nothing about what is open now.
        if (store_.DatabaseSession() != check.session || store_.synced_at() != check.syncedAt ||
            !store_.IsNeedGetSyncFlag()) {
            log(QStringLiteral("GetSyncedFlag answer dropped: the database changed meanwhile"));
            return MRR_SUCCESS;
        }
        store_.ShowSyncFlag(true);
        return MRR_SUCCESS;
    });
}

MrActionResult TdmNet::GetSyncedFlag(QString& response_msg) {
    if (!settings_.isConfigured())
        return guarded("GetSyncedFlag", response_msg, [] { return MRR_SUCCESS; });
    const SyncedFlagCheck check = prepareSyncedFlagCheck();
    return applySyncedFlag(check, runTask(http_, baseUrl(), check.request), response_msg);
}

void TdmNet::DoGetSyncedFlagTask() {
    if (stopped_)
        return;
    if (!settings_.isConfigured()) {
        log(QStringLiteral("GetSyncedFlag not started: the cloud service is not configured"));
        return;
    }
    if (!store_.IsNeedGetSyncFlag())
        return;
    auto check = std::make_shared<const SyncedFlagCheck>(prepareSyncedFlagCheck());
    startTask(
        [this, check](const TaskResult& result) {
            QString msg;
            applySyncedFlag(*check, result, msg);
        },
        check->request);
}

NetRequest TdmNet::prepareReport(const QString& version) const {
    // The machine identifier is made here, on the user-interface thread, so the task only talks HTTP.
    NetRequest request = noAuthRequest("noauth/client", {{"uuid", utf8(MrEncrypt::GetMachineId())},
                                                         {"version", utf8(version)},
                                                         {"from", "10"},
                                                         {"os", std::to_string(GetOsCode())}});
    // Only the status of the answer is looked at.
    request.maxAnswerBytes = kSmallAnswerBytes;
    return request;
}

void TdmNet::applyReport(const TaskResult& result) {
    for (const QString& line : result.log)
        log(line);
    if (result.failed)
        log(QStringLiteral("Report occures error : ") + result.error);
    else if (result.status == 200)
        log(QStringLiteral("Report sent"));
}

MrActionResult TdmNet::Report(const QString& version, QString& response_msg) {
    Q_UNUSED(response_msg);
    if (!settings_.isConfigured()) {
        log(QStringLiteral("Report not sent: the cloud service is not configured"));
        return MRR_SUCCESS;
    }
    applyReport(runTask(http_, baseUrl(), prepareReport(version)));
    return MRR_SUCCESS;
}

void TdmNet::DoReportTask(const QString& appver) {
    if (stopped_)
        return;
    if (!settings_.isConfigured()) {
        log(QStringLiteral("Report not sent: the cloud service is not configured"));
        return;
    }
    startTask([this](const TaskResult& result) { applyReport(result); }, prepareReport(appver));
}
