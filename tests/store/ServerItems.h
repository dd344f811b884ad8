// Items of a sync response as the service sends them, encoded under a database's client record key, for the
// tests that apply responses.
#pragma once

#include "MrEncrypt.h"

#include <QString>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

struct PlainItem {
    qint64 sid = 0;
    qint64 created_at = 1600000000;
    qint64 favorited = 0;
    QString tags{};
    QString title{};
    QString url{};
    QString password_checksum{};
    QString password_tip{};
    QString url_account{};
    QString url_password{};
    QString doc{};
};

// An item of "server_updates" as the service sends it: encoded under key.
inline Json serverItem(const PlainItem& p, const QString& key) {
    const bool locked = !p.password_checksum.isEmpty();
    const auto t = [&](const QString& v) { return MrEncrypt::EncodeRecordTitle(v, key, true).toStdString(); };
    const auto c = [&](const QString& v, bool z) {
        return (locked ? v : MrEncrypt::EncodeRecordContent(v, key, true, z)).toStdString();
    };
    return Json{{"sid", p.sid},
                {"created_at", p.created_at},
                {"favorited", p.favorited},
                {"title", t(p.title)},
                {"url", t(p.url)},
                {"tags", t(p.tags)},
                {"password_checksum", p.password_checksum.toStdString()},
                {"password_tip", t(p.password_tip)},
                {"url_account", c(p.url_account, false)},
                {"url_password", c(p.url_password, false)},
                {"doc", c(p.doc, true)}};
}

// A response that the store applies as it stands: these deletions and server records, nothing else.
inline Json serverResponse(const Json& updates, const std::string& deletes = std::string(),
                           qint64 syncedAt = 1700000500) {
    return Json{{"is_writeable", false},
                {"synced_at", syncedAt},
                {"server_deletes", deletes},
                {"server_updates", updates},
                {"synced_client_records", ""}};
}
