// Items of the sync request's "inserts" and "updates" as the client sends them: every member in the request's
// order, the values as they go over the wire (a test that checks the encoding encodes them itself).
#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

struct ClientItem {
    // Only a record the service holds already (an update) names its server id.
    std::optional<qint64> sid{};
    qint64 id = 0;
    qint64 created_at = 1700000000;
    qint64 favorited = 0;
    std::string title{};
    std::string titleex{};
    std::string url{};
    std::string urlex{};
    std::string tags{};
    std::string password_checksum{};
    std::string password_tip{};
    std::string url_account{};
    std::string url_password{};
    std::string doc{};
};

inline nlohmann::ordered_json clientItem(const ClientItem& c) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    if (c.sid)
        item["sid"] = *c.sid;
    item["id"] = c.id;
    item["created_at"] = c.created_at;
    item["favorited"] = c.favorited;
    item["title"] = c.title;
    item["titleex"] = c.titleex;
    item["url"] = c.url;
    item["urlex"] = c.urlex;
    item["tags"] = c.tags;
    item["password_checksum"] = c.password_checksum;
    item["password_tip"] = c.password_tip;
    item["url_account"] = c.url_account;
    item["url_password"] = c.url_password;
    item["doc"] = c.doc;
    return item;
}
