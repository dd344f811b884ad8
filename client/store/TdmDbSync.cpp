// The sync documents: the request that tells the service what changed here since the last sync, and the
// application of the service's response. What the service keeps of a record is encoded under the database's
// client record key, so without a usable key (a mask that unwraps to 43 characters) neither document is
// made or applied: texts, logins and link passwords would otherwise travel and be stored in the clear.
//
// The request changes nothing. Its members stand in this order: "checksum", "synced_at", "id", "uuid",
// "deletes", then "inserts" (records never uploaded) and "updates" (uploaded records changed since, by server
// id), each left out when it holds no record.
//
// Applying a response (SetServerUpdateJsonString):
// (1) The whole document is read before anything is written: every member the apply uses is present with
//     its JSON type, "synced_at" is positive, every server id in "server_deletes", "conflict_records" and
//     "server_updates" is a positive integer (0 would stand for every record never uploaded), no server id
//     repeats in "server_updates", every received value decodes, and the decoded texts together stay within
//     TdmDb::kResponseDecodeBudget (counted as they are decoded, so decoding stops at the first text past
//     it). A document that fails any of this changes nothing. An id pair of "synced_client_records" that is
//     not two positive integers is skipped.
// (2) Every change is made in one transaction, in this order: the server's deletions with their history,
//     the conflict copies, the server's records (merged through the temporary table su_records, which is
//     dropped before it is made and after the merge; a record that arrives locked loses its snapshots in
//     the clear), the server ids of the records uploaded, the emptied tombstones, the in-step flags and the
//     settings row's sync time. Any failure rolls all of it back.
// (3) The result is the server's sync time once the transaction is committed, and 0 for every failure, whose
//     first failing member and cause LastSyncApplyFailure() keeps.
// (4) The data sets bound to the window are detached for the whole operation and read from the file again
//     afterwards, whatever the outcome.
// (5) Values from the document reach SQL only as bound parameters.
// (6) Once committed, the record edit buffer follows its record: it is filled again from the new row when
//     the apply changed the record, and emptied when the record is gone or now locked under a password the
//     buffer does not hold. So the buffer never holds a version older than the file's, and no later save
//     writes one back or brings a deleted record back. A history list of a record the apply changed or
//     deleted is closed, so no snapshot read before the apply is restored after it.
#include "TdmDb.h"

#include "CommaText.h"
#include "ControlTrim.h"
#include "MrEncrypt.h"
#include "ReceivedText.h"
#include "SqlTransaction.h"
#include "StoreError.h"
#include "SyncJson.h"
#include "UserText.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using mirrel::SqlDatabase;
using mirrel::SqlStatement;
using mirrel::SyncDocumentError;
using mirrel::SyncJson;

namespace {

using RequestJson = nlohmann::ordered_json;

constexpr qsizetype kRecordKeyLength = 43;
// The title codec encodes fields of 1 to 999 bytes and hands longer ones back unchanged.
constexpr qsizetype kLongestTitleField = 999;

const QString kRecordColumns = QStringLiteral("id,sid,created_at,favorited,title,url,tags,password_checksum,"
                                              "password_tip,url_account,url_password,doc");
const QString FDQuerySyncAdd =
    QStringLiteral("SELECT ") + kRecordColumns + QStringLiteral(" FROM records WHERE sid=0 and synced=0 ORDER BY id;");
const QString FDQuerySyncUpdate =
    QStringLiteral("SELECT ") + kRecordColumns + QStringLiteral(" FROM records WHERE sid>0 AND synced=0 ORDER BY sid;");

std::string utf8(const QString& text) {
    const QByteArray bytes = mirrel::toUtf8(text);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The sync queries read text without its trailing blanks and line breaks.
QString trimmedText(const SqlStatement& query, int column) {
    return mirrel::trimTrailingControl(query.text(column));
}

// The longest start of text, in whole characters, that the title codec can encode.
QString titleCodecPrefix(const QString& text) {
    const QByteArray bytes = mirrel::toUtf8(text);
    if (bytes.size() <= kLongestTitleField)
        return text;
    qsizetype end = kLongestTitleField;
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return mirrel::fromUtf8(bytes.constData(), end);
}

// A title, link, tag text or hint encoded for the service. A value too long for the title codec is sent cut
// to what it can encode (the local record keeps it whole): the codec would otherwise send it unencoded.
std::string encodedTitleField(const QString& value, const QString& key) {
    if (value.isEmpty())
        return {};
    const QString field = titleCodecPrefix(value);
    const QString encoded = MrEncrypt::EncodeRecordTitle(field, key, true);
    if (encoded == field)
        throw mirrel::StoreError(
            mirrel::userText("a record's title, link, tags or hint cannot be encoded for the sync"));
    return utf8(encoded);
}

std::string encodedContent(const QString& value, const QString& key, bool compressed) {
    if (value.isEmpty())
        return {};
    const QString encoded = MrEncrypt::EncodeRecordContent(value, key, true, compressed);
    if (encoded.isEmpty())
        throw mirrel::StoreError(
            mirrel::userText("a record's text, login or link password cannot be encoded for the sync"));
    return utf8(encoded);
}

void AddDeletesToJson(SqlDatabase& db, RequestJson& document) {
    QStringList sids;
    SqlStatement query = db.prepare(QStringLiteral("SELECT sid FROM deletes"));
    while (query.step())
        sids.append(QString::number(query.int64(0)));
    document["deletes"] = utf8(sids.join(u','));
}

void AddRecordsToJson(SqlDatabase& db, const QString& sql, bool update, const QString& key, RequestJson& document) {
    RequestJson items = RequestJson::array();
    SqlStatement query = db.prepare(sql);
    while (query.step()) {
        RequestJson item = RequestJson::object();
        if (update)
            item["sid"] = query.int64(1);
        item["id"] = query.int64(0);
        item["created_at"] = query.int64(2);
        item["favorited"] = query.int64(3);
        const QString title = trimmedText(query, 4);
        const QString url = trimmedText(query, 5);
        const QString mask = trimmedText(query, 7);
        // Under a record password the text, login and link password are already encoded with it, which the
        // service never learns; they go as stored.
        const bool locked = !mask.isEmpty();
        const auto content = [&](int column, bool compressed) {
            const QString value = trimmedText(query, column);
            return locked ? utf8(value) : encodedContent(value, key, compressed);
        };
        item["title"] = encodedTitleField(title, key);
        item["titleex"] = utf8(MrEncrypt::GetTitleEx(title, key));
        item["url"] = encodedTitleField(url, key);
        item["urlex"] = utf8(MrEncrypt::GetUrlEx(url, key));
        item["tags"] = encodedTitleField(trimmedText(query, 6), key);
        item["password_checksum"] = utf8(mask);
        item["password_tip"] = encodedTitleField(trimmedText(query, 8), key);
        item["url_account"] = content(9, false);
        item["url_password"] = content(10, false);
        item["doc"] = content(11, true);
        items.push_back(std::move(item));
    }
    if (!items.empty())
        document[update ? "updates" : "inserts"] = std::move(items);
}

// --- The response ---

// One item of "server_updates", decoded.
struct ServerRecord {
    qint64 sid = 0;
    qint64 created_at = 0;
    qint64 favorited = 0;
    QString tags;
    QString title;
    QString url;
    QString password_checksum;
    QString password_tip;
    QString url_account;
    QString url_password;
    QString doc;
};

struct SyncResponse {
    qint64 synced_at = 0;
    std::vector<qint64> serverDeletes;
    std::vector<qint64> conflictRecords;
    std::vector<ServerRecord> serverUpdates;
    std::vector<mirrel::IdPair> syncedClientRecords;
};

// What is left of the response's decode budget. Every decoded text is charged to it, so a small document of
// highly compressed texts cannot make the apply hold more than the budget.
class DecodeBudget {
  public:
    explicit DecodeBudget(qint64 bytes) : left_(bytes) {}

    qint64 left() const { return left_; }
    void charge(qint64 bytes, const char* name) {
        if (bytes > left_)
            throw SyncDocumentError(name, "the decoded texts of the response exceed " +
                                              std::to_string(TdmDb::kResponseDecodeBudget >> 20) + " MiB");
        left_ -= bytes;
    }

  private:
    qint64 left_;
};

// The length of text in UTF-8 bytes.
qint64 utf8Length(QStringView text) {
    qint64 bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is one character of four bytes, two for each half.
        bytes += u < 0x80 ? 1 : (u < 0x800 || c.isSurrogate() ? 2 : 3);
    }
    return bytes;
}

// A value that was sent must not arrive as nothing: that is a wrong key or a damaged document, and storing
// the empty text would overwrite the local value with nothing.
void requireDecoded(const QString& received, const QString& decoded, const char* name) {
    if (!received.isEmpty() && decoded.isEmpty())
        throw SyncDocumentError(name, std::string("the received \"") + name + "\" does not decode");
}

QString decodedTitleField(const SyncJson& item, const char* name, const QString& key, DecodeBudget& budget) {
    const QString received = mirrel::textMember(item, name);
    const QString decoded = MrEncrypt::EncodeRecordTitle(received, key, false);
    requireDecoded(received, decoded, name);
    budget.charge(utf8Length(decoded), name);
    return decoded;
}

QString decodedContent(const SyncJson& item, const char* name, const QString& key, bool locked, bool compressed,
                       DecodeBudget& budget) {
    const QString received = mirrel::textMember(item, name);
    if (locked)
        return received;
    MrEncrypt::DecodedContent decoded = MrEncrypt::DecodeRecordContent(received, key, compressed, budget.left());
    // A text too long for what is left of the budget throws here, before anything else is made of it.
    budget.charge(decoded.bytes, name);
    requireDecoded(received, decoded.text, name);
    return std::move(decoded.text);
}

qint64 serverId(const SyncJson& item) {
    const qint64 sid = mirrel::integerMember(item, "sid");
    if (sid <= 0)
        throw SyncDocumentError("sid", "the server id is not positive");
    return sid;
}

ServerRecord readServerRecord(const SyncJson& item, const QString& key, DecodeBudget& budget) {
    if (!item.is_object())
        throw SyncDocumentError("the item is not an object");
    ServerRecord r;
    r.sid = serverId(item);
    r.created_at = mirrel::integerMember(item, "created_at");
    r.favorited = mirrel::integerMember(item, "favorited") != 0 ? 1 : 0;
    r.password_checksum = mirrel::textMember(item, "password_checksum");
    if (!mirrel::isPasswordMaskText(r.password_checksum))
        throw SyncDocumentError("password_checksum", "the password mask is not of the mask's form");
    r.password_tip = decodedTitleField(item, "password_tip", key, budget);
    r.title = decodedTitleField(item, "title", key, budget);
    r.url = decodedTitleField(item, "url", key, budget);
    r.tags = decodedTitleField(item, "tags", key, budget);
    const bool locked = !r.password_checksum.isEmpty();
    r.url_account = decodedContent(item, "url_account", key, locked, false, budget);
    r.url_password = decodedContent(item, "url_password", key, locked, false, budget);
    r.doc = decodedContent(item, "doc", key, locked, true, budget);
    return r;
}

// The error of an item's member as an error of the document: the path and the message name the item.
SyncDocumentError inServerUpdate(const SyncDocumentError& e, std::size_t index) {
    const std::string item = "server_updates[" + std::to_string(index) + "]";
    return SyncDocumentError(e.field().empty() ? item : item + '.' + e.field(),
                             "item " + std::to_string(index) + " of \"server_updates\": " + e.what());
}

SyncResponse readResponse(const QString& json_str, const QString& key) {
    const QByteArray text = mirrel::toUtf8(json_str);
    const SyncJson document = SyncJson::parse(text.cbegin(), text.cend(), nullptr, false);
    if (document.is_discarded())
        throw SyncDocumentError("the response is not JSON");
    if (!document.is_object())
        throw SyncDocumentError("the response is not a JSON object");

    SyncResponse response;
    const bool writeable = mirrel::booleanMember(document, "is_writeable");
    response.synced_at = mirrel::integerMember(document, "synced_at");
    if (response.synced_at <= 0 || response.synced_at > std::numeric_limits<qint32>::max())
        throw SyncDocumentError("synced_at", "the member \"synced_at\" is not a time after 1970 of 32 bits");
    response.serverDeletes = mirrel::serverIdList(mirrel::textMember(document, "server_deletes"), "server_deletes");
    if (writeable)
        response.conflictRecords =
            mirrel::serverIdList(mirrel::textMember(document, "conflict_records"), "conflict_records");
    const SyncJson& updates = mirrel::arrayMember(document, "server_updates");
    std::unordered_set<qint64> seen;
    DecodeBudget budget(TdmDb::kResponseDecodeBudget);
    response.serverUpdates.reserve(updates.size());
    for (std::size_t i = 0; i < updates.size(); ++i) {
        try {
            ServerRecord record = readServerRecord(updates[i], key, budget);
            if (!seen.insert(record.sid).second)
                throw SyncDocumentError("sid", "the server id repeats");
            response.serverUpdates.push_back(std::move(record));
        } catch (const SyncDocumentError& e) {
            throw inServerUpdate(e, i);
        }
    }
    for (const QString& item : mirrel::splitCommaText(mirrel::textMember(document, "synced_client_records")))
        if (const std::optional<mirrel::IdPair> pair = mirrel::ParseIdPair(item))
            response.syncedClientRecords.push_back(*pair);
    return response;
}

void ApplyServerDeletes(SqlDatabase& db, const std::vector<qint64>& sids) {
    if (sids.empty())
        return;
    SqlStatement history =
        db.prepare(QStringLiteral("DELETE FROM record_backups WHERE rid IN (SELECT id FROM records WHERE sid=:sid);"));
    SqlStatement records = db.prepare(QStringLiteral("DELETE FROM records WHERE sid=:sid;"));
    for (const qint64 sid : sids) {
        for (SqlStatement* statement : {&history, &records}) {
            statement->reset();
            statement->bind(1, sid);
            statement->execute();
        }
    }
}

void CopyConflictRecords(SqlDatabase& db, const std::vector<qint64>& sids, const QString& conflictText) {
    if (sids.empty())
        return;
    SqlStatement copy = db.prepare(QStringLiteral(
        "INSERT INTO records  (synced,created_at,visited_at,favorited,tags,title,url,password_checksum,password_tip,"
        "url_account,url_password,doc) SELECT 1,created_at,visited_at,favorited,tags,title || :p1 ,url,"
        "password_checksum,password_tip,url_account,url_password,doc  FROM records WHERE sid =:p2 ;"));
    const QString suffix = mirrel::trimTrailingControl(QStringLiteral(" - ") + conflictText);
    // One copy per record, however often the service names it.
    std::unordered_set<qint64> copied;
    for (const qint64 sid : sids) {
        if (!copied.insert(sid).second)
            continue;
        copy.reset();
        copy.bind(1, suffix);
        copy.bind(2, sid);
        copy.execute();
    }
}

void ApplyServerUpdates(SqlDatabase& db, const std::vector<ServerRecord>& records) {
    if (records.empty())
        return;
    // Qualified, so that only a temporary table of that name is ever dropped.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.su_records;"));
    db.execute(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS su_records ("
                              "sid INTEGER PRIMARY KEY AUTOINCREMENT,"
                              "created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),"
                              "title VARCHAR(300) NOT NULL DEFAULT '',"
                              "url VARCHAR(600) NOT NULL DEFAULT '',"
                              "favorited TINYINT NOT NULL DEFAULT 0,"
                              "password_checksum VARCHAR(22) NOT NULL DEFAULT '',"
                              "password_tip VARCHAR(150) NOT NULL DEFAULT '',"
                              "url_account VARCHAR(150) NOT NULL DEFAULT '',"
                              "url_password VARCHAR(150) NOT NULL DEFAULT '',"
                              "tags VARCHAR(600) NOT NULL DEFAULT '',"
                              "doc TEXT) ;"));
    SqlStatement insert = db.prepare(QStringLiteral(
        "INSERT INTO su_records (sid,created_at,favorited,tags,title,url,password_checksum,password_tip,url_account,"
        "url_password,doc) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8, :p9, :p10, :p11);"));
    for (const ServerRecord& r : records) {
        insert.reset();
        insert.bind(1, r.sid);
        insert.bind(2, r.created_at);
        insert.bind(3, r.favorited);
        // Text reaches the records without its trailing blanks and line breaks.
        int column = 4;
        for (const QString* text : {&r.tags, &r.title, &r.url, &r.password_checksum, &r.password_tip, &r.url_account,
                                    &r.url_password, &r.doc})
            insert.bind(column++, mirrel::trimTrailingControl(*text));
        insert.execute();
    }
    // A record that arrives locked under a record password keeps no snapshot in the clear: this device does
    // not know the password to put them under, and left as they are they would stay readable, and restoring
    // one would unlock the record everywhere. Snapshots under a mask are encoded and stay.
    db.execute(QStringLiteral("DELETE FROM record_backups WHERE password_checksum='' AND rid IN (SELECT r.id FROM "
                              "records r JOIN su_records t ON t.sid = r.sid WHERE t.password_checksum<>'');"));
    QString overwrite = QStringLiteral("UPDATE records SET  ");
    bool first = true;
    for (const char* column : {"favorited", "tags", "title", "url", "password_checksum", "password_tip", "url_account",
                               "url_password", "doc"}) {
        const QString c = QString::fromLatin1(column);
        if (!first)
            overwrite += QLatin1Char(',');
        first = false;
        overwrite += c + QStringLiteral(" = (SELECT t.") + c +
                     QStringLiteral(" FROM su_records t WHERE t.sid = records.sid LIMIT 1)");
    }
    overwrite += QStringLiteral(" WHERE EXISTS (SELECT 1 FROM su_records WHERE sid = records.sid);");
    db.execute(overwrite);
    db.execute(QStringLiteral("INSERT INTO records (sid,created_at,favorited,tags,title,url,password_checksum,"
                              "password_tip,url_account,url_password,doc) "
                              " SELECT sid,created_at,favorited,tags,title,url,password_checksum,password_tip,"
                              "url_account,url_password,doc FROM su_records "
                              "WHERE NOT EXISTS (SELECT 1 FROM records WHERE records.sid = su_records.sid) ;"));
    db.execute(QStringLiteral("DROP TABLE temp.su_records;"));
}

void ApplySyncedClientRecords(SqlDatabase& db, const std::vector<mirrel::IdPair>& pairs) {
    if (pairs.empty())
        return;
    SqlStatement update = db.prepare(QStringLiteral("UPDATE records SET synced=1,sid=:sid WHERE id=:id;"));
    for (const mirrel::IdPair& pair : pairs) {
        update.reset();
        update.bind(1, pair.serverId);
        update.bind(2, pair.localId);
        update.execute();
    }
}

} // namespace

QString TdmDb::GetClientUpdateJsonString() {
    if (!connection_.isOpen() || !FDQueryConfig_.isActive() || FDQueryConfig_.isEmpty())
        throw std::logic_error("no database is open");
    const QString key = GetRecordKey();
    if (key.size() != kRecordKeyLength)
        throw mirrel::StoreError(mirrel::userText("the database has no client record key; nothing can be sent"));
    RequestJson document = RequestJson::object();
    document["checksum"] = utf8(FDQueryConfig_.text(u"mrsession"));
    document["synced_at"] = FDQueryConfig_.integer(u"synced_at");
    document["id"] = FDQueryConfig_.integer(u"notebook_id");
    document["uuid"] = utf8(FDQueryConfig_.text(u"notebook_uuid"));
    AddDeletesToJson(connection_, document);
    AddRecordsToJson(connection_, FDQuerySyncAdd, false, key, document);
    AddRecordsToJson(connection_, FDQuerySyncUpdate, true, key, document);
    return QString::fromStdString(document.dump());
}

int TdmDb::SetServerUpdateJsonString(const QString& json_str) {
    lastSyncApplyFailure_ = SyncApplyFailure{};
    lastSyncEditBufferChange_ = EditBufferChange::None;
    const auto failed = [this](const std::string& field, const char* what) {
        lastSyncApplyFailure_ = SyncApplyFailure{QString::fromStdString(field), QString::fromUtf8(what)};
        DebugLog(QStringLiteral("Sync response not applied: ") + lastSyncApplyFailure_.cause);
    };
    if (!connection_.isOpen() || !FDQueryConfig_.isActive() || FDQueryConfig_.isEmpty()) {
        failed(std::string(), "no database is open");
        return 0;
    }
    int result = 0;
    BeginBulkUpdate();
    try {
        const QString key = GetRecordKey();
        if (key.size() != kRecordKeyLength)
            throw SyncDocumentError("the database has no client record key");
        const SyncResponse response = readResponse(json_str, key);
        // The records the edit buffer holds and the history list shows, as they were before the apply.
        const std::optional<RecordRow> edited = bufferedRecordRow();
        const std::optional<RecordRow> listed = historyRecordRow();

        mirrel::SqlTransaction transaction(connection_);
        ApplyServerDeletes(connection_, response.serverDeletes);
        CopyConflictRecords(connection_, response.conflictRecords, m_ConflictUiText);
        ApplyServerUpdates(connection_, response.serverUpdates);
        ApplySyncedClientRecords(connection_, response.syncedClientRecords);
        connection_.execute(QStringLiteral("DELETE FROM deletes;"));
        connection_.execute(QStringLiteral("UPDATE records SET synced=1 WHERE sid>0;"));
        connection_.execute(QStringLiteral("UPDATE configs SET synced_at=:synced_at,synced=1"),
                            {{QStringLiteral(":synced_at"), response.synced_at}});
        transaction.commit();
        result = int(response.synced_at);

        try {
            // A history list read before the apply may hold snapshots the apply deleted: restoring one would
            // bring back what the server replaced (a version in the clear of a record now locked).
            if (listed) {
                const std::optional<RecordRow> current = FDQueryRecord(listed->id);
                if (!current || !SameRecordContent(*current, *listed))
                    FDQueryHistory_.close();
            }
            if (edited)
                lastSyncEditBufferChange_ = followBufferedRecord(*edited);
        } catch (const std::exception& e) {
            // What cannot be brought up to date must not be saved or restored over the new rows.
            DebugLog(QStringLiteral("The open record could not be read after a sync: ") + QString::fromUtf8(e.what()));
            FDQueryHistory_.close();
            if (edited) {
                dropRecordBuffer();
                lastSyncEditBufferChange_ = EditBufferChange::Dropped;
            }
        }
    } catch (const SyncDocumentError& e) {
        failed(e.field(), e.what());
    } catch (const std::exception& e) {
        failed(std::string(), e.what());
    }
    try {
        EndBulkUpdate();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Reading the records after a sync failed: ") + QString::fromUtf8(e.what()));
    }
    return result;
}
