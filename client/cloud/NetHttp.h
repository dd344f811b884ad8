// The transport of the cloud client: one libcurl easy handle, driven through a multi handle of its own so that
// a wait on the network can be cancelled from another thread and the read time-out can be kept as an idle
// window. Each thread that talks to the service owns its own NetHttp; the handle is reset before every
// request, so nothing of one request's settings reaches the next. libcurl itself is loaded, and the handles made,
// at the first request (CurlLibrary.h): a library that cannot be loaded fails that request like any transport
// failure.
//
// Every request goes out over HTTP/1.1 with an empty Expect header, certificate and host verification on,
// no redirects followed and no proxy taken from the environment. Only https is used, except plain http to a
// loopback address; answers larger than the cap end the transfer. A cancel or a time-out ends the request at
// once, even while the host name is still being looked up. Besides the idle window, each exchange has a
// deadline as a whole (NetRequest::deadlineMs), so an answer that trickles in cannot hold the caller longer.
// A request that changes the service's state goes out on a connection of its own, so the transport never sends
// it twice.
#pragma once

#include "NetRequest.h"

#include <cstddef>
#include <string>

namespace mirrel {

class NetCancel;

class NetHttp {
  public:
    static constexpr std::size_t kMaxAnswerBytes = std::size_t(256) << 20;

    explicit NetHttp(NetCancel* cancel = nullptr, std::size_t maxAnswerBytes = kMaxAnswerBytes);
    ~NetHttp();
    NetHttp(const NetHttp&) = delete;
    NetHttp& operator=(const NetHttp&) = delete;

    // Sends request to baseUrl, a slash and request.resource, and waits for the whole answer. Any status comes
    // back as it is; a refused address, a transport failure, a time-out, a cancel or an answer over the cap
    // throws NetError, whose text begins "REST request failed: " for everything that went wrong on the way.
    NetResponse execute(const std::string& baseUrl, const NetRequest& request);

    // Why url may not be used, or the empty text when it may: https to any host, http only to a loopback
    // address (127.0.0.0/8 or ::1, written as such, so no name look-up can lead elsewhere). libcurl parses it:
    // throws NetError when libcurl cannot be loaded.
    static std::string addressProblem(const std::string& url);

    // The application/x-www-form-urlencoded text of the fields, in their order, and its length.
    static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
    static std::size_t formBodySize(const std::vector<std::pair<std::string, std::string>>& fields);

  private:
    void* easy_;
    void* multi_;
    NetCancel* cancel_;
    std::size_t maxAnswerBytes_;
};

} // namespace mirrel
