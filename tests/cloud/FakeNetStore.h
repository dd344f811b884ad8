// A stand-in for the store behind NetStore: the settings row's account, notebook and sync fields as plain
// members, the sign-in and notebook rules of the store, and a record of every call. It also notes any call
// made from another thread than the one that created it, since the cloud client may touch the store only on
// the user-interface thread.
#pragma once

#include "NetStore.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

class FakeNetStore : public NetStore {
  public:
    struct LoginCall {
        qint64 userId;
        QString token, nickname;
    };
    struct RenewCall {
        QString token, mrsession, title, uuid;
        qint64 notebookId;
    };

    // The settings row.
    QString token;
    qint64 syncedAt = 0;
    QString nick;
    qint64 userId = 0;
    qint64 notebookId = 0;
    QString notebookUuid;
    QString mrsessionValue;
    bool needsSync = false; // the needs-sync flag (synced = 0)
    quint64 session = 1;

    // What GetClientUpdateJsonString hands out, and what SetServerUpdateJsonString answers: the answer's own
    // "synced_at" when applyResult is negative.
    QString requestDocument;
    int applyResult = -1;

    std::vector<LoginCall> logins;
    std::vector<RenewCall> renews;
    std::vector<QString> appliedResponses;
    std::vector<bool> noNotebooks;
    int syncFlagRaised = 0;
    mutable std::atomic<int> callsOffThread{0};

    QString mrtoken() const override {
        touch();
        return token;
    }
    qint64 synced_at() const override {
        touch();
        return syncedAt;
    }
    QString nickname() const override {
        touch();
        return nick;
    }
    quint64 DatabaseSession() const override {
        touch();
        return session;
    }

    bool IsNeedGetSyncFlag() const override {
        touch();
        return !needsSync && token.size() > 100 && notebookId > 0;
    }
    void ShowSyncFlag(bool synced) override {
        touch();
        if (synced) {
            needsSync = true;
            ++syncFlagRaised;
        }
    }

    MrActionResult Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str) override {
        touch();
        if (userId > 0 && userId != user_id) {
            msg_str = QStringLiteral("%1,%2,%3").arg(user_id).arg(nickname, mrtoken);
            return MRR_PROCESS_MESSAGE;
        }
        logins.push_back({user_id, mrtoken, nickname});
        userId = user_id;
        token = mrtoken;
        nick = nickname;
        if (notebookId <= 0)
            return MRR_SELECT_NOTEBOOK;
        msg_str = QString::number(notebookId);
        return MRR_OPEN_NOTEBOOK;
    }

    MrActionResult RenewConfig(const QString& mrtoken, const QString& mrsession, const QString& notebook_title,
                               const QString& uuid, qint64 notebook_id) override {
        touch();
        if (!notebookUuid.isEmpty() && notebookUuid != uuid)
            return MRR_PROCESS_MESSAGE;
        renews.push_back({mrtoken, mrsession, notebook_title, uuid, notebook_id});
        token = mrtoken;
        notebookId = notebook_id;
        notebookUuid = uuid;
        mrsessionValue = mrsession;
        return MRR_SUCCESS;
    }

    QString GetClientUpdateJsonString() override {
        touch();
        return requestDocument;
    }

    int SetServerUpdateJsonString(std::string json_utf8) override {
        touch();
        const QString json_str = QString::fromStdString(json_utf8);
        appliedResponses.push_back(json_str);
        if (applyResult >= 0)
            return applyResult;
        const auto answer = nlohmann::json::parse(json_str.toStdString(), nullptr, false);
        const int at = answer.is_object() ? answer.value("synced_at", 0) : 0;
        if (at > 0) {
            syncedAt = at;
            needsSync = false;
        }
        return at;
    }

    void SetNoNotebooks(bool no_notebooks) override {
        touch();
        noNotebooks.push_back(no_notebooks);
    }

  private:
    void touch() const {
        if (std::this_thread::get_id() != owner_)
            ++callsOffThread;
    }

    std::thread::id owner_ = std::this_thread::get_id();
};
