// One exchange with the service as the transport sees it: what to send (method, resource, form fields in
// order or a JSON body, the token, the kind of request that decides its headers, the time-outs) and what came
// back (status line, headers, body, elapsed time).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirrel {

struct NetRequest {
    enum class Kind {
        Plain, // Accept and Accept-Charset of the client, no compression
        List,  // Accept */*, no Accept-Charset, gzip or deflate decoded
    };

    std::string method = "POST";
    std::string resource;                                  // relative to the base address, never with a leading slash
    std::vector<std::pair<std::string, std::string>> form; // sent URL-encoded, in this order
    std::string jsonBody;                                  // sent as application/json when hasJsonBody
    bool hasJsonBody = false;
    std::string authorization; // the token; empty: no Authorization header
    Kind kind = Kind::Plain;
    long connectTimeoutMs = 5000;
    long readTimeoutMs = 5000;      // the longest time without any byte moving once connected
    std::size_t maxAnswerBytes = 0; // the largest answer taken; 0: the client's own limit
    // The form carries a password: the transport wipes its copies of the body once the exchange has ended, and
    // the owner of the request calls wipeForm() when it is done with it.
    bool secretForm = false;

    // Overwrites the form's values with zeros and empties the form.
    void wipeForm();

    // The margin of the deadline beyond the two time-outs, and the slowest upload of the body it allows for.
    static constexpr long kDeadlineMarginMs = 2000;
    static constexpr std::size_t kSlowestUploadBytesPerMs = 16;

    // The longest the whole exchange may take, however slowly its data moves: the connect and read time-outs,
    // the margin, and the time to send bodyBytes at the slowest upload allowed.
    long deadlineMs(std::size_t bodyBytes) const {
        return connectTimeoutMs + readTimeoutMs + kDeadlineMarginMs + long(bodyBytes / kSlowestUploadBytesPerMs);
    }
    // Whether the service may act on the request (everything but GET): such a request is sent at most once.
    bool changesServiceState() const { return method != "GET"; }
};

struct NetResponse {
    long status = 0;
    std::string statusLine; // protocol version, status code and reason phrase
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long long elapsedMs = 0;
    std::size_t sentBytes = 0;

    // The value of the first header named name (any letter case); found tells whether there was one.
    std::string header(std::string_view name, bool* found = nullptr) const;
};

} // namespace mirrel
