// The libcurl transport: options, the answer's collection, the idle window, the cap and the cancel.
#include "NetHttp.h"

#include "NetCancel.h"
#include "NetError.h"
#include "text/SecretBytes.h"
#include "text/UserText.h"

#include "CurlLibrary.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <strings.h>

namespace mirrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Mirrel Client/1.0";
constexpr const char* kAccept = "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,";
constexpr const char* kAcceptCharset = "Accept-Charset: utf-8, *;q=0.8";
constexpr const char* kListAccept = "Accept: */*";
constexpr const char* kListEncodings = "gzip, deflate";
// How often a waiting transfer looks at its idle window; a cancel wakes it at once.
constexpr int kPollMs = 50;

// The error of a request that went wrong on the way, with the reason (a user text) filled in.
NetError requestFailed(const std::string& reason, std::string detail = {}) {
    return NetError(userText("REST request failed: %1", {reason}), std::move(detail));
}

// What the user is told about a libcurl failure; libcurl's own text goes to the log only.
std::string curlReason(CURLcode code, long connectTimeoutMs) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return userText("the name of the service's host could not be looked up");
    case CURLE_COULDNT_CONNECT:
        return userText("the service could not be reached");
    case CURLE_OPERATION_TIMEDOUT:
        // The read time-out and the deadline are kept by the transfer loop: only the connection is libcurl's.
        return userText("no connection to the service within %1 ms (time-out)", {std::to_string(connectTimeoutMs)});
    case CURLE_GOT_NOTHING:
        return userText("the connection was closed without an answer");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return userText("the connection broke off");
    case CURLE_SSL_CONNECT_ERROR:
        return userText("the secure connection could not be set up");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return userText("the service's certificate could not be verified");
    case CURLE_WEIRD_SERVER_REPLY:
        return userText("the answer is not HTTP");
    case CURLE_BAD_CONTENT_ENCODING:
        return userText("the answer's compression could not be read");
    case CURLE_OUT_OF_MEMORY:
        return userText("out of memory");
    default:
        return userText("transfer error %1", {std::to_string(int(code))});
    }
}

// libcurl's memory is wiped when libcurl frees it: its request buffers hold the token and, at a sign-in, the
// password, and a freed block keeps its bytes until it is used again.
void wipingFree(void* block) {
    if (block == nullptr)
        return;
    wipeMemory(block, malloc_usable_size(block));
    std::free(block);
}

void* wipingRealloc(void* block, std::size_t size) {
    if (block == nullptr)
        return std::malloc(size);
    const std::size_t usable = malloc_usable_size(block);
    if (size <= usable && size > 0)
        return block;
    // A block that moves leaves no copy behind.
    void* moved = std::malloc(size > 0 ? size : 1);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min(usable, size));
    wipingFree(block);
    return moved;
}

char* wipingStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// The library, loaded and set up once; throws NetError when it cannot be loaded.
const CurlLibrary& setUpCurl() {
    const CurlLibrary& lib = curlLibrary();
    static std::once_flag once;
    std::call_once(once, [&lib] {
        lib.global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, wipingFree, wipingRealloc, wipingStrdup, std::calloc);
    });
    return lib;
}

struct Transfer {
    NetResponse response;
    std::size_t maxBytes = 0;
    bool overflow = false;
    bool connected = false;        // the request is about to go out on an open connection
    std::size_t receivedBytes = 0; // headers and body, for the idle window
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length > t->maxBytes - std::min(t->maxBytes, t->response.body.size())) {
        t->overflow = true;
        return 0; // anything but length ends the transfer
    }
    t->response.body.append(data, length);
    t->receivedBytes += length;
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    t->receivedBytes += length;
    const std::string_view line = trimmed(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new answer (an interim 1xx answer comes before the real one).
        t->response.statusLine = std::string(line);
        t->response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        t->response.headers.emplace_back(std::string(name), std::string(value));
        // A large answer is received into room made once: grown step by step, a body of N bytes would for a
        // moment hold twice as much. The room is never more than the answer may hold.
        if (name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0) {
            std::size_t announced = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), announced);
            if (error == std::errc() && end == value.data() + value.size() && announced <= t->maxBytes &&
                t->response.body.empty())
                t->response.body.reserve(announced);
        }
    }
    return length;
}

int onPrerequest(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curlLibrary().url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* p) const { curlLibrary().free(p); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* l) const { curlLibrary().slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

std::string urlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curlLibrary().url_get(url, part, &raw, 0) != CURLUE_OK || !raw)
        return {};
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

bool isLoopbackHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool headerValueIsSafe(const std::string& value) {
    // A line break in a value would start a header of the value's choosing.
    return std::none_of(value.begin(), value.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

void append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curlLibrary().slist_append(list.get(), line.c_str());
    if (!grown)
        throw requestFailed(userText("out of memory"));
    list.release();
    list.reset(grown);
}

std::string joinUrl(const std::string& base, const std::string& resource) {
    std::string url = base;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + '/' + resource;
}

// Removes the easy handle from the multi handle whatever way a transfer ends.
struct Attached {
    CURLM* multi;
    CURL* easy;
    ~Attached() { curlLibrary().multi_remove_handle(multi, easy); }
};

} // namespace

void NetRequest::wipeForm() {
    for (auto& [name, value] : form)
        wipeMemory(value.data(), value.size());
    form.clear();
}

std::string NetResponse::header(std::string_view name, bool* found) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
            })) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}

NetHttp::NetHttp(NetCancel* cancel, std::size_t maxAnswerBytes)
    : easy_(nullptr), multi_(nullptr), cancel_(cancel), maxAnswerBytes_(maxAnswerBytes) {}

NetHttp::~NetHttp() {
    if (cancel_)
        cancel_->detach();
    // Handles exist only once the library has been loaded.
    if (multi_)
        curlLibrary().multi_cleanup(static_cast<CURLM*>(multi_));
    if (easy_)
        curlLibrary().easy_cleanup(static_cast<CURL*>(easy_));
}

std::string NetHttp::addressProblem(const std::string& url) {
    const std::string refused = userText("The service address must begin with https:// "
                                         "(plain http is accepted only to a loopback address).");
    std::unique_ptr<CURLU, UrlDeleter> parsed(curlLibrary().url());
    if (!parsed || curlLibrary().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return userText("The service address is not a valid address.");
    const std::string scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(parsed.get(), CURLUPART_HOST);
    if (host.empty())
        return userText("The service address is not a valid address.");
    if (scheme == "https")
        return {};
    if (scheme == "http" && isLoopbackHost(host))
        return {};
    return refused;
}

namespace {

bool sentAsIs(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

} // namespace

std::size_t NetHttp::formBodySize(const std::vector<std::pair<std::string, std::string>>& fields) {
    // "=" in each field and "&" between them.
    std::size_t length = fields.empty() ? 0 : 2 * fields.size() - 1;
    for (const auto& [name, value] : fields)
        for (const std::string* text : {&name, &value})
            for (const unsigned char c : *text)
                length += sentAsIs(c) ? 1 : 3;
    return length;
}

std::string NetHttp::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto encode = [](std::string& out, const std::string& text) {
        for (const unsigned char c : text) {
            if (sentAsIs(c)) {
                out += char(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    std::string body;
    // The room is made once: a body grown step by step would leave its earlier copies (a password) behind in
    // freed memory.
    body.reserve(formBodySize(fields));
    for (const auto& [name, value] : fields) {
        if (!body.empty())
            body += '&';
        encode(body, name);
        body += '=';
        encode(body, value);
    }
    return body;
}

NetResponse NetHttp::execute(const std::string& baseUrl, const NetRequest& request) {
    const CurlLibrary& lib = setUpCurl();
    if (!easy_)
        easy_ = lib.easy_init();
    if (!multi_) {
        multi_ = lib.multi_init();
        if (cancel_ && multi_)
            cancel_->attach(multi_);
    }
    auto* easy = static_cast<CURL*>(easy_);
    auto* multi = static_cast<CURLM*>(multi_);
    if (!easy || !multi)
        throw requestFailed(userText("the transport could not be set up"));

    const std::string url = joinUrl(baseUrl, request.resource);
    if (const std::string problem = addressProblem(url); !problem.empty())
        throw NetError(problem);
    const bool https = url.size() >= 6 && std::equal(url.begin(), url.begin() + 6, "https:", [](char a, char b) {
                           return std::tolower((unsigned char)a) == b;
                       });
    if (!headerValueIsSafe(request.authorization))
        throw NetError(userText("The stored sign-in token is not valid; sign in again."));
    if (cancel_ && cancel_->cancelled())
        throw requestFailed(userText("the request was cancelled"));

    // Over https libcurl keeps what it sent in the upload buffer of its handle, which only a later upload
    // overwrites: after a form with a password the handle is made anew, and the old one's memory wiped.
    struct RenewHandle {
        NetHttp& http;
        bool secret;
        ~RenewHandle() {
            if (!secret)
                return;
            curlLibrary().easy_cleanup(static_cast<CURL*>(http.easy_));
            http.easy_ = curlLibrary().easy_init();
        }
    } renewHandle{*this, request.secretForm};

    Transfer transfer;
    const std::size_t maxBytes =
        request.maxAnswerBytes > 0 ? std::min(request.maxAnswerBytes, maxAnswerBytes_) : maxAnswerBytes_;
    transfer.maxBytes = maxBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    lib.easy_reset(easy);
    lib.easy_setopt(easy, CURLOPT_URL, url.c_str());
    lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    lib.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    lib.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The program reads no environment, and a proxy from it would see every token.
    lib.easy_setopt(easy, CURLOPT_PROXY, "");
    lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer that ends (cancel, time-out) while the threaded resolver is still looking the name up leaves
    // the look-up to finish on its own thread; without this, removing the handle waits for the look-up.
    lib.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.changesServiceState()) {
        // libcurl sends a request again on a new connection when a reused one turns out to be closed before
        // any answer came; the service may have acted on the first one (a sync stored twice). A request of its
        // own connection is never resent, and its connection carries nothing after it.
        lib.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        lib.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    lib.easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    lib.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    lib.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    lib.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    lib.easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    lib.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(easy, CURLOPT_PREREQFUNCTION, onPrerequest);
    lib.easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

    HeaderList headers;
    if (request.kind == NetRequest::Kind::List) {
        append(headers, kListAccept);
        lib.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kListEncodings);
    } else {
        append(headers, kAccept);
        append(headers, kAcceptCharset);
    }
    if (!request.authorization.empty())
        append(headers, "Authorization: " + request.authorization);
    append(headers, "Expect:");

    std::string body;
    struct WipeBody {
        std::string& body;
        bool secret;
        ~WipeBody() {
            if (secret)
                wipeMemory(body.data(), body.size());
        }
    } wipeBody{body, request.secretForm};
    if (request.method == "GET") {
        lib.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.hasJsonBody) {
            body = request.jsonBody;
            append(headers, "Content-Type: application/json");
        } else {
            body = formBody(request.form);
            append(headers, "Content-Type: application/x-www-form-urlencoded");
        }
        lib.easy_setopt(easy, CURLOPT_POST, 1L);
        lib.easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        lib.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        if (request.method != "POST")
            lib.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    lib.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    transfer.response.sentBytes = body.size();

    const auto started = Clock::now();
    if (lib.multi_add_handle(multi, easy) != CURLM_OK)
        throw requestFailed(userText("the transport could not be set up"));
    const Attached attached{multi, easy};

    const auto readWindow = std::chrono::milliseconds(request.readTimeoutMs);
    const long deadlineMs = request.deadlineMs(body.size());
    const auto deadline = started + std::chrono::milliseconds(deadlineMs);
    auto lastActivity = started;
    std::size_t seenBytes = 0;
    curl_off_t seenUpload = 0;
    for (;;) {
        int running = 0;
        if (const CURLMcode code = lib.multi_perform(multi, &running); code != CURLM_OK)
            throw requestFailed(userText("the transfer failed"), lib.multi_strerror(code));
        if (running == 0)
            break;
        if (cancel_ && cancel_->cancelled())
            throw requestFailed(userText("the request was cancelled"));
        const auto now = Clock::now();
        // Data that trickles in keeps the idle window open, but not the exchange as a whole.
        if (now >= deadline)
            throw requestFailed(
                userText("no complete answer from the server within %1 ms (time-out)", {std::to_string(deadlineMs)}));
        curl_off_t uploaded = 0;
        lib.easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        if (!transfer.connected) {
            // Until the connection stands, the connect time-out is libcurl's to keep.
            lastActivity = now;
        } else if (transfer.receivedBytes != seenBytes || uploaded != seenUpload) {
            seenBytes = transfer.receivedBytes;
            seenUpload = uploaded;
            lastActivity = now;
        } else if (now - lastActivity >= readWindow) {
            throw requestFailed(
                userText("no data from the server for %1 ms (time-out)", {std::to_string(request.readTimeoutMs)}));
        }
        if (const CURLMcode code = lib.multi_poll(multi, nullptr, 0, kPollMs, nullptr); code != CURLM_OK)
            throw requestFailed(userText("the transfer failed"), lib.multi_strerror(code));
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = lib.multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    }
    if (transfer.overflow || result == CURLE_FILESIZE_EXCEEDED)
        throw requestFailed(userText("the answer is larger than %1 bytes", {std::to_string(maxBytes)}));
    if (result != CURLE_OK)
        throw requestFailed(curlReason(result, request.connectTimeoutMs),
                            errorText[0] ? std::string(errorText) : std::string(lib.easy_strerror(result)));

    lib.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    transfer.response.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    return std::move(transfer.response);
}

} // namespace mirrel
