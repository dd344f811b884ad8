// The fake Mirrel service: routing, state and the sync rules.
#include "FakeService.h"

#include "MrEncrypt.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

// Header names are matched without regard to case, as HTTP requires, so "authorization" finds
// "Authorization". The lengths are compared first, so a prefix such as "Auth" never matches.
bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// A '+' becomes a space, and a '%' followed by two hex digits becomes that byte. A '%' without two
// hex digits after it, as in "%4" or "%zz", is kept literally.
std::string urlDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
                   std::isxdigit((unsigned char)text[i + 2])) {
            // The two hex digits are read in base 16, so "%2F" gives 47, which is '/'. The i += 2
            // step skips those digits, and the loop's ++i then moves past them.
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits the body on '&' and each pair on its first '='; both halves are decoded. A pair without
// '=' gets an empty value, and an empty pair, as in "a=1&&b=2", yields an entry with an empty
// name. Repeated names are all kept, in the body's order.
FakeService::Fields parseForm(const std::string& body) {
    FakeService::Fields fields;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            fields.emplace_back(urlDecode(pair), "");
        else
            fields.emplace_back(urlDecode(pair.substr(0, eq)), urlDecode(pair.substr(eq + 1)));
        // When the last pair ends at the body's end, start passes size() and the loop stops. A
        // trailing '&' therefore adds no entry.
        start = end + 1;
    }
    return fields;
}

// The first field with the name wins. A missing field reads as an empty string, so the handlers
// cannot tell it from a field sent empty.
std::string field(const FakeService::Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Writes the value big-endian, as PNG requires: 300 (0x12C) becomes the bytes 00 00 01 2C. Each
// char conversion keeps only the low byte of the shifted value.
void appendBe32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// A PNG chunk is the length of the data alone, then the type and data, then a CRC-32 computed over
// the type and data together. The CRC therefore covers typed, not data.
void appendChunk(std::string& png, const std::string& type, const std::string& data) {
    appendBe32(png, std::uint32_t(data.size()));
    const std::string typed = type + data;
    png += typed;
    appendBe32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// Joins the ids with commas, e.g. {3, 7} gives "3,7". An empty list gives an empty string, which
// the sync answer sends as is.
std::string joinSids(const std::vector<long long>& sids) {
    std::string out;
    for (const long long sid : sids) {
        if (!out.empty())
            out += ',';
        out += std::to_string(sid);
    }
    return out;
}

// The inverse of joinSids. Empty items are skipped, so "3,,7" gives {3, 7} and "" gives no ids. An
// item that is not a number makes stoll throw.
std::vector<long long> splitSids(const std::string& text) {
    std::vector<long long> sids;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty())
            sids.push_back(std::stoll(item));
    }
    return sids;
}

// The members a server update carries, in the order the client writes them.
const char* const kUpdateMembers[] = {"title",        "url",         "tags",         "password_checksum",
                                      "password_tip", "url_account", "url_password", "doc"};

} // namespace

// Uses the same case-blind comparison as header(), so a test can ask for a header in any case.
bool FakeService::Request::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalNoCase(h.first, name); });
}

// Returns the first header of that name, or an empty string when there is none.
std::string FakeService::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name))
            return value;
    }
    return {};
}

// Registers the routes, binds a free port on the loopback address and serves from its own thread.
// The constructor returns only once the server runs, so a test can send its first request right
// away. The token and captcha generator is seeded from std::random_device, so tokens differ from
// run to run.
FakeService::FakeService() : server_(std::make_unique<httplib::Server>()), random_(std::random_device{}()) {
    // Every request under /b/ comes through here. It is recorded, matched against the scripted
    // answers, optionally delayed, and then answered by the script or by handle() with the
    // service's rules.
    const auto route = [this](const httplib::Request& req, httplib::Response& res) {
        Request request;
        request.method = req.method;
        // The regex capture is the path after "/b/": "/b/user/notebooks" gives "user/notebooks",
        // which is the resource that scripts and handle() match on.
        request.resource = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
        for (const auto& [name, value] : req.headers) {
            // The server library files the connection's addresses among the headers.
            if (name != "LOCAL_ADDR" && name != "LOCAL_PORT" && name != "REMOTE_ADDR" && name != "REMOTE_PORT")
                request.headers.emplace_back(name, value);
        }
        request.body = req.body;
        // Only url-encoded bodies are parsed into form fields. The media type is lowercased first,
        // so "Application/X-WWW-Form-Urlencoded; charset=UTF-8" is parsed too.
        if (lower(req.get_header_value("Content-Type")).starts_with("application/x-www-form-urlencoded"))
            request.form = parseForm(req.body);

        Answer scripted;
        bool hasScript = false;
        {
            std::lock_guard lock(mutex_);
            // The request is recorded before any delay or dropped connection. That way
            // waitForRequests and requests() see it even when its answer is held back or never
            // sent.
            requests_.push_back(request);
            for (auto& [key, queue] : scripts_) {
                // A script key matches its resource exactly, or as a prefix followed by '/'. The
                // key "user/records/synced" matches "user/records/synced/5" but not
                // "user/records/syncedX". The first non-empty matching queue in scripts_' order is
                // used, and each scripted answer serves one request only.
                if (!queue.empty() && (request.resource == key || request.resource.starts_with(key + "/"))) {
                    scripted = queue.front();
                    queue.pop_front();
                    hasScript = true;
                    break;
                }
            }
        }
        // Wakes waitForRequests, which waits on the same condition for the request count to grow.
        changed_.notify_all();
        // The delay is waited out without the lock, so other requests are served meanwhile.
        // releaseWaiting() ends it early and the answer still goes out; only shutdown drops it.
        if (hasScript && scripted.delay.count() > 0 && !waitStopping(scripted.delay))
            return; // shutting down: drop the answer
        Reply reply;
        // A script marked asService only adds delivery effects, such as a delay or a dropped
        // connection, while the body comes from handle(). handle() touches the shared state, so it
        // runs under the lock.
        if (!hasScript || scripted.asService) {
            std::lock_guard lock(mutex_);
            reply = handle(request);
        } else {
            reply.status = scripted.status;
            reply.body = scripted.body;
            reply.contentType = scripted.contentType;
            reply.headers = scripted.headers;
        }
        if (hasScript && scripted.closeAfterRead) {
            // The server library writes an answer after every handler; on a connection shut here it reaches
            // no one.
            dropConnection(req.remote_port);
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.c_str(), value);
        // Sends the declared number of bytes, all zero, whatever the scripted body is. Each call
        // writes at most 64 KiB from one shared buffer of zeros, so the offset does not matter.
        if (hasScript && scripted.declaredLength > 0) {
            res.set_content_provider(scripted.declaredLength, reply.contentType,
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         static const std::string zeros(64 * 1024, '\0');
                                         (void)offset;
                                         return sink.write(zeros.data(), std::min(length, zeros.size()));
                                     });
        } else if (hasScript && scripted.trickle.count() > 0) {
            // Sends the body one byte per call, with a pause before every byte but the first; a
            // 10-byte body with a 50 ms pause takes about 450 ms. Sharing the body keeps it alive
            // after the handler returns, because the provider runs later.
            auto body = std::make_shared<std::string>(reply.body);
            const auto pause = scripted.trickle;
            res.set_content_provider(body->size(), reply.contentType,
                                     [this, body, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // On shutdown the provider returns false, which stops the
                                         // body mid-way, so the server can stop without waiting
                                         // out the remaining pauses.
                                         if (offset > 0 && !waitStopping(pause))
                                             return false;
                                         return sink.write(body->data() + offset, 1);
                                     });
        } else if (hasScript && scripted.chunked) {
            auto body = std::make_shared<std::string>(reply.body);
            // Sends the body in chunks of at most 16 KiB and then ends the stream. An empty body
            // ends it on the first call.
            res.set_chunked_content_provider(reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min<std::size_t>(16 * 1024, body->size() - offset);
                return sink.write(body->data() + offset, n);
            });
        } else {
            res.set_content(reply.body, reply.contentType);
        }
    };
    // GET and POST share one handler; handle() tells them apart by method.
    server_->Get(R"(/b/(.*))", route);
    server_->Post(R"(/b/(.*))", route);
    // Pages for a browser: WeChat's QR page and the sign-in site.
    const auto page = [this](const httplib::Request& req, httplib::Response& res) {
        Request request;
        request.method = req.method;
        // Drops the leading '/', so "/site/login" is recorded as "site/login" and
        // "/connect/qrconnect" as "connect/qrconnect".
        request.resource = req.path.substr(1);
        std::string code;
        bool scanned = true;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            code = qrCode_;
            scanned = qrScanned_;
        }
        changed_.notify_all();
        // Any page but the QR page, and the QR page before serveWechatQrPage has set a code, gets
        // a plain placeholder.
        if (request.resource != "connect/qrconnect" || code.empty()) {
            res.set_content("<html><body>Mirrel</body></html>", "text/html");
            return;
        }
        // The redirect carries the code and echoes the state back: redirect_uri "R", code "abc"
        // and state "s1" give "R?code=abc&state=s1".
        std::string target =
            req.get_param_value("redirect_uri") + "?code=" + code + "&state=" + req.get_param_value("state");
        if (!scanned) {
            // As WeChat's page does: it asks the platform until the phone has confirmed, then goes on.
            {
                std::lock_guard lock(mutex_);
                // Kept so that the qrstate poll can hand the address to the page once
                // confirmWechatScan() runs.
                qrTarget_ = target;
            }
            res.set_content("<html><body><p>Scan the QR code</p><script>"
                            "function ask() { fetch('/connect/qrstate').then(function (r) { return r.text(); })"
                            ".then(function (t) { if (t) location.href = t; else ask(); })"
                            ".catch(function () { setTimeout(ask, 100); }); }"
                            "ask();</script></body></html>",
                            "text/html");
            return;
        }
        std::string escaped;
        for (const char c : target)
            escaped += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
        // Already scanned: the page itself moves to the target after 0.3 seconds, with no polling.
        res.set_content("<html><head><meta http-equiv=\"refresh\" content=\"0.3;url=" + escaped +
                            "\"></head><body><p>Scan the QR code</p></body></html>",
                        "text/html");
    };
    server_->Get("/connect/qrconnect", page);
    // The QR page's question whether the phone has confirmed: answered with the page's next address once it has,
    // or empty after a while.
    server_->Get("/connect/qrstate", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        // The poll is recorded and announced at once, before it waits, so a test can wait for the
        // page's first poll and then confirm the scan.
        requests_.push_back(Request{"GET", "connect/qrstate", {}, {}, {}});
        changed_.notify_all();
        // Waits at most 2 seconds; the lock is released while waiting. confirmWechatScan() or the
        // destructor wakes it. On timeout the answer is empty, and the page asks again.
        changed_.wait_for(lock, std::chrono::seconds(2), [this] { return qrScanned_ || stopping_; });
        res.set_content(qrScanned_ ? qrTarget_ : std::string(), "text/plain");
    });
    server_->Get(R"(/site/(.*))", page);
    // Asks for any free port on the loopback address only. A value of zero or less means binding
    // failed, and the constructor throws instead of leaving a service that nobody can reach.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the fake service could not bind to 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls every millisecond, so no request can reach the port before the server is serving.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set and announced before the server stops. This ends scripted delays, trickle
// pauses and qrstate polls that are still waiting, so their handlers return and the join can
// finish.
FakeService::~FakeService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

// Returns true when the delay ran out or releaseWaiting() was called during it, and false only on
// shutdown. The release counter is read first, so a release made before the wait began does not
// cut this one short.
bool FakeService::waitStopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    const std::size_t released = releases_;
    changed_.wait_for(lock, delay, [&] { return stopping_ || releases_ != released; });
    return !stopping_;
}

// Ends every delay and trickle pause waiting right now. Waits that start later still run their
// full time.
void FakeService::releaseWaiting() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    changed_.notify_all();
}

// Finds the socket by scanning this process's descriptors, and only on Linux-style /proc; if the
// directory cannot be opened, nothing is dropped.
void FakeService::dropConnection(int remotePort) const {
    // The server library does not hand its handlers the socket: it is the one of this process whose ends are
    // this service's port and the client's.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams and the descriptor of the directory being read.
        if (fd <= 2 || fd == dirfd(fds))
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Keeps only IPv4 sockets whose local port is this service's. Among those, the peer port
        // picks out the one client connection.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != port_)
            continue;
        // shutdown ends the connection both ways without closing the descriptor, which the server
        // library still holds and will close itself.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && ntohs(peer.sin_port) == remotePort)
            ::shutdown(fd, SHUT_RDWR);
    }
    closedir(fds);
}

// The /b prefix matches the route the service answers on.
std::string FakeService::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/b";
}

std::string FakeService::rootUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Sets the one code that the QR page shows and registers it for wxlogin under the account. A
// second call replaces the page's code and scan state, but the earlier code still signs in.
void FakeService::serveWechatQrPage(const std::string& code, const std::string& account, bool scanned) {
    std::lock_guard lock(mutex_);
    qrCode_ = code;
    qrScanned_ = scanned;
    wechatCodes_[code] = account;
}

// Wakes a qrstate poll that is waiting, so the page moves on at once instead of after its 2-second
// timeout.
void FakeService::confirmWechatScan() {
    {
        std::lock_guard lock(mutex_);
        qrScanned_ = true;
    }
    changed_.notify_all();
}

// The alphabet has exactly 64 symbols before its terminating NUL, so random_() % 64 never picks
// the NUL.
std::string FakeService::newToken(std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    for (std::size_t i = 0; i < length; ++i)
        token += kAlphabet[random_() % 64];
    return token;
}

// Ids rise from nextUserId_. Adding a name that exists replaces the account, with a new id and no
// captcha.
int FakeService::addAccount(const std::string& account, const std::string& password, const std::string& nickname) {
    std::lock_guard lock(mutex_);
    const int id = nextUserId_++;
    accounts_[account] = Account{id, password, nickname, {}};
    return id;
}

// Empty for an unknown account, and also before any captcha was issued or after a login attempt
// used it up.
std::string FakeService::captchaOf(const std::string& account) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(account);
    return it == accounts_.end() ? std::string() : it->second.captcha;
}

void FakeService::addWechatCode(const std::string& code, const std::string& account) {
    std::lock_guard lock(mutex_);
    wechatCodes_[code] = account;
}

// The token names a notebook, as one from user/notebooks/open does. A notebookId of 0 makes it a
// plain sign-in token.
std::string FakeService::issueToken(int userId, long long notebookId) {
    std::lock_guard lock(mutex_);
    const std::string token = newToken(140);
    sessions_[token] = Session{userId, notebookId};
    return token;
}

std::string FakeService::issueTokenOfLength(int userId, std::size_t length) {
    std::lock_guard lock(mutex_);
    const std::string token = newToken(length);
    sessions_[token] = Session{userId, 0};
    return token;
}

// Every token fails from now on with 403, including those that login and open handed out.
void FakeService::revokeTokens() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

long long FakeService::addNotebook(int userId, const std::string& name, const std::string& description, long long id) {
    // Made outside the lock: the codec is not needed under it.
    const std::string uuid = MrEncrypt::CreateUuidBase64().toStdString();
    const std::string mask = MrEncrypt::CreateClientRecordKeyMask().toStdString();
    std::lock_guard lock(mutex_);
    if (id == 0)
        id = nextNotebookId_++;
    notebooks_[id].info = Notebook{id, userId, name, description, uuid, mask};
    return id;
}

FakeService::Notebook FakeService::notebook(long long id) const {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an id that has no notebook.
    return notebooks_.at(id).info;
}

// Server ids come from one counter shared by all notebooks. The record is stamped with ++clock_,
// so it counts as a server change for any client whose synced_at is older.
long long FakeService::addRecord(long long notebookId, const Json& item) {
    std::lock_guard lock(mutex_);
    const long long sid = nextSid_++;
    notebooks_.at(notebookId).records[sid] = StoredRecord{item, ++clock_};
    return sid;
}

// Gives a null Json when the record does not exist, as after a deletion.
FakeService::Json FakeService::record(long long notebookId, long long sid) const {
    std::lock_guard lock(mutex_);
    const auto& records = notebooks_.at(notebookId).records;
    const auto it = records.find(sid);
    return it == records.end() ? Json() : it->second.item;
}

std::size_t FakeService::recordCount(long long notebookId) const {
    std::lock_guard lock(mutex_);
    return notebooks_.at(notebookId).records.size();
}

// clock_ is a counter, not wall time. Records added by tests, each sync and each posted comment
// advance it by one.
long long FakeService::serverTime() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

// The creation time is the one the test gives, and the server clock is not advanced.
void FakeService::addComment(int userId, int type, const std::string& text, long long createdAt) {
    std::lock_guard lock(mutex_);
    comments_.push_back(Comment{nextCommentId_++, userId, type, text, createdAt});
}

std::size_t FakeService::commentCount(int userId) const {
    std::lock_guard lock(mutex_);
    return std::size_t(
        std::count_if(comments_.begin(), comments_.end(), [&](const Comment& c) { return c.userId == userId; }));
}

// Answers for one resource are queued and used in the order they were added, one per request.
void FakeService::script(const std::string& resource, Answer answer) {
    std::lock_guard lock(mutex_);
    scripts_[resource].push_back(std::move(answer));
}

std::vector<FakeService::Request> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Throws when nothing has arrived since construction or the last clearRequests().
FakeService::Request FakeService::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty())
        throw std::logic_error("the fake service has received no request");
    return requests_.back();
}

std::size_t FakeService::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// Compares whole resources exactly, unlike script matching, which also accepts deeper paths.
std::size_t FakeService::requestCount(const std::string& resource) const {
    std::lock_guard lock(mutex_);
    return std::size_t(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.resource == resource; }));
}

void FakeService::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Counts every request since the last clearRequests(), not only those after the call. To wait for
// one more request, pass requestCount() + 1.
bool FakeService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// Builds a complete PNG: the signature, the header, a text chunk that carries the captcha under
// the keyword "Captcha", the compressed pixels and the end chunk.
std::string FakeService::pngPicture(const std::string& text) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBe32(header, kCaptchaWidth);
    appendBe32(header, kCaptchaHeight);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "tEXt", std::string("Captcha") + '\0' + text);
    // The captcha colour with white diagonal stripes, so that a screenshot shows where the picture is.
    std::string pixels;
    for (int y = 0; y < kCaptchaHeight; ++y) {
        pixels += '\0'; // no filter
        for (int x = 0; x < kCaptchaWidth; ++x) {
            // Three of every twelve diagonals are white: x + y from 0 to 2 is white, and 3 to 11
            // takes the colour.
            const bool stripe = (x + y) % 12 < 3;
            // kCaptchaRgb holds the colour as 0xRRGGBB; the shifts take out its red, green and
            // blue bytes.
            pixels += stripe ? '\xff' : char(kCaptchaRgb >> 16);
            pixels += stripe ? '\xff' : char((kCaptchaRgb >> 8) & 0xff);
            pixels += stripe ? '\xff' : char(kCaptchaRgb & 0xff);
        }
    }
    // compressBound gives the worst-case size. compress then sets size to the real length, and the
    // string is cut to it.
    uLongf size = compressBound(uLong(pixels.size()));
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(pixels.data()),
             uLong(pixels.size()));
    compressed.resize(size);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}

// The whole Authorization value is the token, with no scheme prefix. The pointer refers into
// sessions_ and holds only while the lock stays held and sessions_ is unchanged.
const FakeService::Session* FakeService::sessionOf(const Request& request) const {
    const auto it = sessions_.find(request.header("Authorization"));
    return it == sessions_.end() ? nullptr : &it->second;
}

// Runs with mutex_ held, as route takes it first. The noauth resources need no token, while every
// user/ resource needs a session token in Authorization.
FakeService::Reply FakeService::handle(const Request& request) {
    const auto json = [](int status, const Json& body) { return Reply{status, body.dump(), "application/json", {}}; };
    const auto text = [](int status, const std::string& body) { return Reply{status, body, "text/plain", {}}; };
    const std::string& r = request.resource;
    const bool post = request.method == "POST";

    if (post && r == "noauth/captcha") {
        auto it = accounts_.find(field(request.form, "account"));
        if (it == accounts_.end())
            return text(404, "No such account");
        std::string code;
        // Five symbols from an alphabet of 32 without I, O, 0 and 1. A new captcha replaces the
        // account's previous one.
        for (int i = 0; i < 5; ++i)
            code += "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[random_() % 32];
        it->second.captcha = code;
        return Reply{200, pngPicture(code), "image/png", {}};
    }
    if (post && (r == "noauth/login" || r == "noauth/wxlogin")) {
        Account* account = nullptr;
        if (r == "noauth/login") {
            auto it = accounts_.find(field(request.form, "account"));
            // A wrong account or password is refused before the captcha is looked at, so the
            // captcha stays valid for the next attempt.
            if (it == accounts_.end() || it->second.password != field(request.form, "password"))
                return text(406, "Wrong account or password");
            const std::string expected = it->second.captcha;
            it->second.captcha.clear(); // a captcha answers one attempt
            // The answer is compared case-blind, and it fails when no captcha was issued. The
            // captcha was cleared just before, so a second try needs a new one.
            if (expected.empty() || lower(expected) != lower(field(request.form, "captcha")))
                return text(400, "Wrong captcha");
            account = &it->second;
        } else {
            const auto code = wechatCodes_.find(field(request.form, "code"));
            if (code == wechatCodes_.end())
                return text(400, "Unknown WeChat code");
            account = &accounts_.at(code->second);
            // A WeChat code signs in once and is then erased.
            wechatCodes_.erase(code);
        }
        const std::string token = newToken(140);
        sessions_[token] = Session{account->userId, 0};
        // A password sign-in answers 202 and WeChat answers 200. Both carry the new token in the
        // Authorization header, bound to no notebook.
        Reply reply =
            json(r == "noauth/login" ? 202 : 200, Json{{"nickname", account->nickname}, {"user_id", account->userId}});
        reply.headers.emplace_back("Authorization", token);
        return reply;
    }
    if (post && r == "noauth/client")
        return text(200, "ok");

    // Paths outside noauth and user/ get 404 without a token check. A user/ path gets 403 without
    // a valid token even if no such resource exists.
    if (!r.starts_with("user/"))
        return text(404, "Not found");
    const Session* session = sessionOf(request);
    if (!session)
        return text(403, "The sign-in is no longer valid");

    if (!post && r == "user/notebooks/list/client") {
        Json list = Json::array();
        // Lists only the caller's notebooks, in notebooks_' order.
        for (const auto& [id, data] : notebooks_) {
            if (data.info.userId == session->userId)
                list.push_back(Json{{"id", id}, {"name", data.info.name}, {"description", data.info.description}});
        }
        return json(200, Json{{"notebooks", list}});
    }
    if (post && r == "user/notebooks") {
        const long long id = nextNotebookId_++;
        notebooks_[id].info = Notebook{id,
                                       session->userId,
                                       field(request.form, "name"),
                                       field(request.form, "desc"),
                                       newToken(22),
                                       MrEncrypt::CreateClientRecordKeyMask().toStdString()};
        const Notebook& nb = notebooks_[id].info;
        return json(200, Json{{"id", id}, {"name", nb.name}, {"description", nb.description}});
    }
    if (post && r == "user/notebooks/open") {
        // The whole id the client sent: a client that cuts it opens another notebook, or none.
        const std::string sent = field(request.form, "id");
        char* end = nullptr;
        // The end check refuses a partly numeric id: "12abc" and "" find no notebook rather than
        // notebook 12.
        const long long id = std::strtoll(sent.c_str(), &end, 10);
        const auto it = sent.empty() || *end != '\0' ? notebooks_.end() : notebooks_.find(id);
        if (it == notebooks_.end() || it->second.info.userId != session->userId)
            return text(404, "No such notebook");
        const Notebook& nb = it->second.info;
        // The new token is bound to this notebook. The token used for the request stays valid.
        const std::string token = newToken(150);
        sessions_[token] = Session{session->userId, nb.id};
        Reply reply = json(202, Json{{"mrsession", nb.mrsession}, {"name", nb.name}, {"uuid", nb.uuid}, {"id", nb.id}});
        reply.headers.emplace_back("Authorization", token);
        return reply;
    }
    if (post && r == "user/records/sync")
        return handleSync(*session, request);
    if (!post && r.starts_with("user/records/synced/")) {
        const auto it = notebooks_.find(session->notebookId);
        if (it == notebooks_.end())
            return text(404, "No notebook is open");
        // The suffix must be a number; otherwise stoll throws.
        const long long since = std::stoll(r.substr(std::string("user/records/synced/").size()));
        long long counts = 0;
        // Counts server changes after since: with since 5, records stamped 3 and 7 and a tombstone
        // stamped 6 give 2.
        for (const auto& [sid, stored] : it->second.records)
            counts += stored.updatedAt > since ? 1 : 0;
        for (const auto& [sid, at] : it->second.tombstones)
            counts += at > since ? 1 : 0;
        return json(200, Json{{"counts", counts}});
    }
    if (!post && r == "user/comments/") {
        Json list = Json::array();
        for (const Comment& c : comments_) {
            if (c.userId == session->userId)
                list.push_back(Json{{"id", c.id},
                                    {"user_id", c.userId},
                                    {"type", c.type},
                                    {"description", c.description},
                                    {"created_at", c.createdAt}});
        }
        return json(200, Json{{"data", list}});
    }
    if (post && r == "user/comments/") {
        // A posted comment gets type 0 and the next clock value as its time.
        comments_.push_back(
            Comment{nextCommentId_++, session->userId, 0, field(request.form, "description"), ++clock_});
        return json(200, Json{{"id", comments_.back().id}});
    }
    return text(404, "Not found");
}

// Applies a client's sync against one notebook: first the deletes, then the updates, then the
// inserts. It then reports the server's changes since the client's last sync. Runs under the lock,
// from handle().
FakeService::Reply FakeService::handleSync(const Session& session, const Request& request) {
    const auto text = [](int status, const std::string& body) { return Reply{status, body, "text/plain", {}}; };
    // Parsing without exceptions; bad JSON comes back discarded and is answered with 400.
    const Json doc = Json::parse(request.body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("id") || !doc.contains("synced_at"))
        return text(400, "Bad sync request");
    const auto it = notebooks_.find(doc.value("id", 0LL));
    if (it == notebooks_.end() || it->second.info.userId != session.userId)
        return text(404, "No such notebook");
    NotebookData& nb = it->second;
    // The token names the notebook that was opened; the document names the one the database is bound to.
    if ((session.notebookId != 0 && session.notebookId != nb.info.id) || doc.value("uuid", "") != nb.info.uuid ||
        doc.value("checksum", "") != nb.info.mrsession)
        return text(409, "This database was synced to another notebook before");

    // All writes of this sync share the stamp now, which the answer returns as synced_at. A client
    // that sends it next time sees only later changes.
    const long long since = doc.value("synced_at", 0LL);
    const long long now = ++clock_;
    std::vector<long long> written, conflicts, deletedHere;
    for (const long long sid : splitSids(doc.value("deletes", ""))) {
        // Only sids that exist get a tombstone, and unknown ones are ignored. They are remembered
        // so that they are not reported back to the same client as server deletions.
        if (nb.records.erase(sid) > 0) {
            nb.tombstones[sid] = now;
            deletedHere.push_back(sid);
        }
    }
    for (const Json& item : doc.value("updates", Json::array())) {
        const long long sid = item.value("sid", 0LL);
        auto stored = nb.records.find(sid);
        if (stored == nb.records.end())
            continue; // deleted on the server: the deletion wins
        // With since 10, a record stamped 12 is a conflict and stays unchanged; one stamped 8 is
        // overwritten and stamped now.
        if (stored->second.updatedAt > since) {
            conflicts.push_back(sid); // changed on both sides: the server's version wins, the client keeps a copy
            continue;
        }
        // The stored item is replaced whole, not merged. The client's local id and the server id
        // are not stored in it.
        Json kept = item;
        kept.erase("sid");
        kept.erase("id");
        stored->second = StoredRecord{kept, now};
        written.push_back(sid);
    }
    std::string pairs;
    for (const Json& item : doc.value("inserts", Json::array())) {
        const long long sid = nextSid_++;
        Json kept = item;
        kept.erase("id");
        nb.records[sid] = StoredRecord{kept, now};
        written.push_back(sid);
        if (!pairs.empty())
            pairs += ',';
        // Pairs the client's local id with its new server id: ids 4 and 5 given sids 20 and 21
        // give "4-20,5-21".
        pairs += std::to_string(item.value("id", 0LL)) + "-" + std::to_string(sid);
    }

    Json updates = Json::array();
    for (const auto& [sid, stored] : nb.records) {
        // Skips what this sync wrote. Conflicted records are not in written and are stamped after
        // since, so their server version is sent here.
        if (stored.updatedAt <= since || std::find(written.begin(), written.end(), sid) != written.end())
            continue;
        // Only these members and kUpdateMembers go back. titleex and urlex are stored but never
        // returned, and a missing member is sent as an empty string.
        Json out{{"sid", sid},
                 {"created_at", stored.item.value("created_at", 0LL)},
                 {"favorited", stored.item.value("favorited", 0)}};
        for (const char* name : kUpdateMembers)
            out[name] = stored.item.value(name, "");
        updates.push_back(out);
    }
    std::vector<long long> serverDeletes;
    // Tombstones after since, minus those this request made, are deletions the client has not
    // seen.
    for (const auto& [sid, at] : nb.tombstones) {
        if (at > since && std::find(deletedHere.begin(), deletedHere.end(), sid) == deletedHere.end())
            serverDeletes.push_back(sid);
    }
    // Every sync answer reports the notebook as writeable.
    const Json answer{{"is_writeable", true},
                      {"synced_at", now},
                      {"server_deletes", joinSids(serverDeletes)},
                      {"conflict_records", joinSids(conflicts)},
                      {"server_updates", updates},
                      {"synced_client_records", pairs}};
    return Reply{200, answer.dump(), "application/json", {}};
}
