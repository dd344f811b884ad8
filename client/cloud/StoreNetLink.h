// What the cloud client asks of the store, answered by the store's data module: each call is passed on to the
// TdmDb operation of the same name. The program makes one of these beside dmDb and hands it to dmNet.
#pragma once

#include "NetStore.h"

class TdmDb;

class StoreNetLink final : public NetStore {
  public:
    explicit StoreNetLink(TdmDb& db) : db_(db) {}

    QString mrtoken() const override;
    qint64 synced_at() const override;
    QString nickname() const override;
    quint64 DatabaseSession() const override;
    bool IsNeedGetSyncFlag() const override;
    void ShowSyncFlag(bool synced) override;
    MrActionResult Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str) override;
    MrActionResult RenewConfig(const QString& mrtoken, const QString& mrsession, const QString& notebook_title,
                               const QString& uuid, qint64 notebook_id) override;
    QString GetClientUpdateJsonString() override;
    int SetServerUpdateJsonString(std::string json_utf8) override;
    void SetNoNotebooks(bool no_notebooks) override;

  private:
    TdmDb& db_;
};
