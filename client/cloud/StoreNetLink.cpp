// The store's answers to the cloud client.
#include "StoreNetLink.h"

#include "data/TdmDb.h"

// Each method passes its arguments to the same-named TdmDb call and returns that call's result
// unchanged; db_ is a reference, so the TdmDb must outlive this link.
QString StoreNetLink::mrtoken() const {
    return db_.mrtoken();
}

qint64 StoreNetLink::synced_at() const {
    return db_.synced_at();
}

QString StoreNetLink::nickname() const {
    return db_.nickname();
}

quint64 StoreNetLink::DatabaseSession() const {
    return db_.DatabaseSession();
}

bool StoreNetLink::IsNeedGetSyncFlag() const {
    return db_.IsNeedGetSyncFlag();
}

void StoreNetLink::ShowSyncFlag(bool synced) {
    db_.ShowSyncFlag(synced);
}

// msg_str is passed on by reference, so any message TdmDb writes reaches the caller.
MrActionResult StoreNetLink::Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str) {
    return db_.Login(user_id, mrtoken, nickname, msg_str);
}

MrActionResult StoreNetLink::RenewConfig(const QString& mrtoken, const QString& mrsession,
                                         const QString& notebook_title, const QString& uuid, qint64 notebook_id) {
    return db_.RenewConfig(mrtoken, mrsession, notebook_title, uuid, notebook_id);
}

QString StoreNetLink::GetClientUpdateJsonString() {
    return db_.GetClientUpdateJsonString();
}

// The body is moved on, not copied again; TdmNet counts a result above zero as success.
int StoreNetLink::SetServerUpdateJsonString(std::string json_utf8) {
    return db_.SetServerUpdateJsonString(std::move(json_utf8));
}

void StoreNetLink::SetNoNotebooks(bool no_notebooks) {
    db_.SetNoNotebooks(no_notebooks);
}
