// An in-process stand-in for the Mirrel service, for the cloud client's tests: an HTTP server on 127.0.0.1 and
// a free port that keeps real state. Accounts sign in with password and captcha (each fetch draws a new
// captcha, sent as a real PNG picture) or with a WeChat code, and get tokens longer than 100 characters;
// notebooks carry a real client record key mask; a sync applies deletions, updates and inserts, reports
// conflicts and answers 409 for a database bound to another notebook; the synced count, comments and client
// reports are kept. Scripted answers switch in failures: any status and body, slow answers, answers that
// trickle in byte by byte, connections closed once the request has been read and acted on, bodies that are
// not JSON, oversized or chunked bodies. Every request is recorded with its form fields in the order sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

class FakeService {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Json = nlohmann::ordered_json;

    struct Request {
        std::string method;
        std::string resource; // the path after "/b/"
        Fields form;          // URL-decoded, in the order sent
        Fields headers;
        std::string body;

        bool hasHeader(const std::string& name) const;
        std::string header(const std::string& name) const;
    };

    // A scripted answer for the next request to a resource.
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        Fields headers;
        std::chrono::milliseconds delay{0};   // waited before anything is sent
        bool asService = false;               // after the delay, answer as the service would
        bool chunked = false;                 // send the body without a Content-Length
        std::size_t declaredLength = 0;       // announce this Content-Length and stream zeros
        std::chrono::milliseconds trickle{0}; // send the body one byte at a time, this long apart
        bool closeAfterRead = false;          // act on the request, then close the connection unanswered

        static Answer reply(int status, std::string body, std::string contentType = "application/json") {
            Answer a;
            a.status = status;
            a.body = std::move(body);
            a.contentType = std::move(contentType);
            return a;
        }
        // The service's own answer, sent only after delay.
        static Answer slow(std::chrono::milliseconds delay) {
            Answer a;
            a.delay = delay;
            a.asService = true;
            return a;
        }
        // The service's own answer, held until the test releases it (releaseWaiting).
        static Answer held() { return slow(std::chrono::hours(1)); }
        // The service's own answer, sent one byte every pause.
        static Answer trickling(std::chrono::milliseconds pause) {
            Answer a;
            a.asService = true;
            a.trickle = pause;
            return a;
        }
        // The service acts on the request as usual and then closes the connection without a byte of answer, as
        // a service whose connection died after the request had arrived.
        static Answer closingUnanswered() {
            Answer a;
            a.asService = true;
            a.closeAfterRead = true;
            return a;
        }
        static Answer announcing(std::size_t length) {
            Answer a;
            a.declaredLength = length;
            return a;
        }
        Answer& header(std::string name, std::string value) {
            headers.emplace_back(std::move(name), std::move(value));
            return *this;
        }
        Answer& after(std::chrono::milliseconds wait) {
            delay = wait;
            return *this;
        }
        Answer& inChunks() {
            chunked = true;
            return *this;
        }
        Answer& trickled(std::chrono::milliseconds pause) {
            trickle = pause;
            return *this;
        }
    };

    // Notebook ids are 64 bits, as the service's are.
    struct Notebook {
        long long id = 0;
        int userId = 0;
        std::string name, description, uuid, mrsession;
    };

    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:<port>/b"
    std::string baseUrl() const;
    int port() const { return port_; }

    int addAccount(const std::string& account, const std::string& password, const std::string& nickname);
    // The text of the captcha picture last sent for account; empty when none is pending.
    std::string captchaOf(const std::string& account) const;
    void addWechatCode(const std::string& code, const std::string& account);
    // A token as a sign-in would issue it, bound to notebookId when it is not 0.
    std::string issueToken(int userId, long long notebookId = 0);
    // A token of exactly length characters that the service accepts.
    std::string issueTokenOfLength(int userId, std::size_t length);
    void revokeTokens();

    // A new notebook of the account: under id when it is not 0, else under the next id of the service's own.
    long long addNotebook(int userId, const std::string& name, const std::string& description, long long id = 0);
    Notebook notebook(long long id) const;
    // Stores a new record in a notebook as another device's sync would; its sid.
    long long addRecord(long long notebookId, const Json& item);
    // The stored record under sid (its members as uploaded), or null when there is none.
    Json record(long long notebookId, long long sid) const;
    std::size_t recordCount(long long notebookId) const;
    long long serverTime() const;

    void addComment(int userId, int type, const std::string& text, long long createdAt);
    std::size_t commentCount(int userId) const;

    void script(const std::string& resource, Answer answer);
    // Ends the wait of every answer waiting out its delay now: each is sent at once.
    void releaseWaiting();

    // WeChat's QR sign-in page, served at /connect/qrconnect beside the service: once shown it sends the
    // browser on to its redirect_uri with code and the state, as WeChat does when the user has scanned the QR
    // code. The code signs in account once. Requests for it are recorded as "connect/qrconnect"; requests for
    // the sign-in site's pages under /site/ as "site/<page>".
    // With scanned false the page waits for the phone instead, asking /connect/qrstate (recorded as
    // "connect/qrstate") until confirmWechatScan().
    void serveWechatQrPage(const std::string& code, const std::string& account, bool scanned = true);
    void confirmWechatScan();
    // "http://127.0.0.1:<port>": WeChat's platform as the QR page above stands in for it.
    std::string rootUrl() const;

    std::vector<Request> requests() const;
    Request lastRequest() const;
    std::size_t requestCount() const;
    std::size_t requestCount(const std::string& resource) const;
    void clearRequests();
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A valid PNG picture of kCaptchaWidth by kCaptchaHeight pixels in kCaptchaRgb with white stripes,
    // carrying text in a tEXt chunk.
    static std::string pngPicture(const std::string& text);
    static constexpr int kCaptchaWidth = 96;
    static constexpr int kCaptchaHeight = 36;
    static constexpr unsigned kCaptchaRgb = 0x129A56;

  private:
    struct Session {
        int userId = 0;
        long long notebookId = 0;
    };
    struct Account {
        int userId = 0;
        std::string password, nickname, captcha;
    };
    struct StoredRecord {
        Json item;
        long long updatedAt = 0;
    };
    struct NotebookData {
        Notebook info;
        std::map<long long, StoredRecord> records;
        std::map<long long, long long> tombstones; // sid -> deleted at
    };
    struct Comment {
        int id = 0, userId = 0, type = 0;
        std::string description;
        long long createdAt = 0;
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        Fields headers;
    };

    Reply handle(const Request& request);
    Reply handleSync(const Session& session, const Request& request);
    const Session* sessionOf(const Request& request) const;
    std::string newToken(std::size_t length);
    bool waitStopping(std::chrono::milliseconds delay);
    // Closes the connection of this service that comes from remotePort on 127.0.0.1, without a word.
    void dropConnection(int remotePort) const;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t releases_ = 0;
    std::mt19937_64 random_;
    std::vector<Request> requests_;
    std::map<std::string, std::deque<Answer>> scripts_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> wechatCodes_;
    std::string qrCode_;
    bool qrScanned_ = true;
    std::string qrTarget_;
    std::map<std::string, Session> sessions_;
    std::map<long long, NotebookData> notebooks_;
    std::vector<Comment> comments_;
    int nextUserId_ = 100;
    long long nextNotebookId_ = 500;
    int nextCommentId_ = 1;
    long long nextSid_ = 4000;
    long long clock_ = 1700000000;
};
