// What the cloud client's tests share: a fixture with the fake service, the fake store and a TdmNet pointed at
// the service, a capturing log sink, a captcha control that accepts PNG pictures, a helper that binds the fake
// store to a notebook of the service, and an event pump for the answers the background tasks post back.
#pragma once

#include "FakeNetStore.h"
#include "FakeService.h"
#include "TdmNet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The results by number, so a failing comparison names the member.
inline void PrintTo(MrActionResult result, std::ostream* out) {
    *out << "MrActionResult(" << int(result) << ")";
}

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A port on 127.0.0.1 that nobody listens on.
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The sync request document of a bound fake store, with the given members added.
inline QString syncDocument(const FakeNetStore& of, const FakeService::Json& extra = FakeService::Json::object()) {
    FakeService::Json doc{{"checksum", of.mrsessionValue.toStdString()},
                          {"synced_at", of.syncedAt},
                          {"id", of.notebookId},
                          {"uuid", of.notebookUuid.toStdString()},
                          {"deletes", ""}};
    for (const auto& [key, value] : extra.items())
        doc[key] = value;
    return qs(doc.dump());
}

// Runs the event loop (where background results arrive) until done() holds; false after the timeout.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PngCaptcha : public CaptchaImage {
  public:
    QByteArray shown;
    int loads = 0;

    bool loadPicture(const QByteArray& bytes) override {
        if (!bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
            return false;
        shown = bytes;
        ++loads;
        return true;
    }
};

class LogCapture {
  public:
    void add(const QString& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<QString> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const QString& part) const {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<QString> lines_;
};

class CloudTest : public ::testing::Test {
  protected:
    CloudTest() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "cloud_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        net = makeNet(service.baseUrl());
    }

    std::unique_ptr<TdmNet> makeNet(const std::string& baseUrl) {
        auto made = std::make_unique<TdmNet>(store, ServiceSettings{qs(baseUrl), {}, {}});
        made->setLogSink([this](const QString& line) { log.add(line); });
        return made;
    }

    // Signs the fake store in as a new account of the service, bound to a new notebook of it, in step.
    int bindToNotebook(const std::string& notebookName = "Work") {
        userId = service.addAccount("user" + std::to_string(++accounts), "password", "Nick");
        const int id = service.addNotebook(userId, notebookName, "desc");
        const FakeService::Notebook nb = service.notebook(id);
        store.userId = userId;
        store.nick = QStringLiteral("Nick");
        store.token = qs(service.issueToken(userId, id));
        store.notebookId = id;
        store.notebookUuid = qs(nb.uuid);
        store.mrsessionValue = qs(nb.mrsession);
        store.needsSync = false;
        return id;
    }

    FakeService service;
    FakeNetStore store;
    LogCapture log;
    std::unique_ptr<TdmNet> net;
    int userId = 0;
    int accounts = 0;
};
