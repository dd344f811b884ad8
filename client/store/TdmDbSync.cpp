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
#include "SqlCipher.h"
#include "SqlError.h"
#include "SqlTransaction.h"
#include "StoreError.h"
#include "SyncJson.h"
#include "UserText.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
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

void AddRecordsToJson(SqlDatabase& db, const QString& sql, bool update, const QString& key, RequestJson& document,
                      mirrel::WorkControl& control) {
    RequestJson items = RequestJson::array();
    SqlStatement query = db.prepare(sql);
    while (query.step()) {
        if (items.size() % 64 == 0)
            control.check();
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

// The members of the response other than "server_updates", read by the same typed rules as a parsed object.
struct SyncResponse {
    qint64 synced_at = 0;
    std::vector<qint64> serverDeletes;
    std::vector<qint64> conflictRecords;
    std::vector<mirrel::IdPair> syncedClientRecords;
};

constexpr std::array<const char*, 6> kResponseMembers = {"is_writeable",     "synced_at",      "server_deletes",
                                                         "conflict_records", "server_updates", "synced_client_records"};

// Reads the response as it is parsed, never as a whole tree: each item of "server_updates" is built alone and
// handed to onItem once it is complete, then dropped; the other members the apply uses are kept (without the
// content of one that is an array or object: being of the wrong type is all that matters of it); members the
// apply does not use are skipped. A member the apply uses that appears twice makes the document ambiguous
// and is refused.
class ResponseReader final : public nlohmann::json_sax<SyncJson> {
  public:
    using ItemSink = std::function<void(const SyncJson& item, std::size_t index)>;

    explicit ResponseReader(ItemSink onItem) : onItem_(std::move(onItem)) {}

    // The members kept, as an object for the typed readers; the first failure of an item, if any.
    const SyncJson& members() const { return members_; }
    const std::optional<SyncDocumentError>& itemFailure() const { return itemFailure_; }
    bool topIsObject() const { return topIsObject_; }
    const std::optional<SyncDocumentError>& repeatedMember() const { return repeated_; }
    bool updatesIsArray() const { return updatesIsArray_; }

    bool null() override { return value(SyncJson(nullptr)); }
    bool boolean(bool v) override { return value(SyncJson(v)); }
    bool number_integer(number_integer_t v) override { return value(SyncJson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(SyncJson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(SyncJson(v)); }
    bool string(string_t& v) override { return value(SyncJson(std::move(v))); }
    bool binary(binary_t&) override { return value(SyncJson()); }
    bool start_object(std::size_t) override { return open(SyncJson::object()); }
    bool start_array(std::size_t) override { return open(SyncJson::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            memberName_ = k;
            wanted_ = std::find(kResponseMembers.begin(), kResponseMembers.end(), k) != kResponseMembers.end();
            if (wanted_ && !seen_.insert(k).second && !repeated_)
                repeated_.emplace(k, "the member \"" + k + "\" appears more than once");
        } else if (building()) {
            pendingKey_ = std::move(k);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  private:
    // Whether the current value is part of an item of "server_updates" under construction.
    bool building() const { return !stack_.empty(); }
    bool inUpdates() const { return depth_ >= 2 && updatesIsArray_ && memberName_ == "server_updates" && wanted_; }

    void place(SyncJson&& v, SyncJson** made) {
        SyncJson* top = stack_.back();
        SyncJson* slot = nullptr;
        if (top->is_array()) {
            top->push_back(std::move(v));
            slot = &top->back();
        } else {
            slot = &(*top)[pendingKey_];
            *slot = std::move(v);
        }
        if (made)
            *made = slot;
    }

    bool value(SyncJson&& v) {
        if (depth_ == 0)
            return true; // a document that is no object: only its validity is still of interest
        if (building()) {
            place(std::move(v), nullptr);
            return true;
        }
        if (depth_ == 1 && wanted_) {
            members_[memberName_] = std::move(v);
        } else if (depth_ == 2 && inUpdates()) {
            // An item that is no object is refused by the item's own reader.
            deliver(v);
        }
        return true;
    }

    bool open(SyncJson&& container) {
        if (depth_ == 0) {
            topIsObject_ = container.is_object();
            ++depth_;
            return true;
        }
        ++depth_;
        if (building()) {
            SyncJson* made = nullptr;
            place(std::move(container), &made);
            stack_.push_back(made);
            return true;
        }
        if (depth_ == 2 && wanted_) {
            // A member the apply uses that is a container: its kind is kept, its content skipped, except for the
            // items of "server_updates".
            if (memberName_ == "server_updates")
                updatesIsArray_ = container.is_array() && topIsObject_;
            members_[memberName_] = container.is_array() ? SyncJson::array() : SyncJson::object();
            return true;
        }
        if (depth_ == 3 && inUpdates()) {
            item_ = std::move(container);
            stack_.push_back(&item_);
        }
        return true;
    }

    bool close() {
        if (building()) {
            stack_.pop_back();
            if (stack_.empty()) {
                deliver(item_);
                item_ = SyncJson();
            }
        }
        --depth_;
        return true;
    }

    void deliver(const SyncJson& item) {
        const std::size_t index = items_++;
        // After the first failure the other items are only counted: the document is refused anyway.
        if (itemFailure_)
            return;
        try {
            onItem_(item, index);
        } catch (const SyncDocumentError& e) {
            itemFailure_.emplace(inServerUpdate(e, index));
        }
    }

    ItemSink onItem_;
    SyncJson members_ = SyncJson::object();
    std::unordered_set<std::string> seen_;
    std::optional<SyncDocumentError> repeated_;
    std::optional<SyncDocumentError> itemFailure_;
    std::string memberName_;
    std::string pendingKey_;
    bool wanted_ = false;
    bool topIsObject_ = false;
    bool updatesIsArray_ = false;
    int depth_ = 0;
    std::size_t items_ = 0;
    SyncJson item_;
    std::vector<SyncJson*> stack_;
};

// A byte iterator over the response that keeps how far the parse has read, for the progress.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* begin, const char* at, std::size_t* read) : begin_(begin), at_(at), read_(read) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        // Every 64 KiB: the count is for a person's eyes.
        if (((at_ - begin_) & 0xFFFF) == 0)
            *read_ = std::size_t(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* begin_;
    const char* at_;
    std::size_t* read_;
};

const char* const kCreateStaging = "CREATE TEMPORARY TABLE IF NOT EXISTS su_records ("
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
                                   "doc TEXT) ;";

// The items of "server_updates", decoded and written into su_records one at a time as the parse reaches them.
class UpdateStaging {
  public:
    UpdateStaging(SqlDatabase& db, const QString& key, mirrel::WorkControl& control)
        : db_(db), key_(key), control_(control), budget_(TdmDb::kResponseDecodeBudget) {}

    void add(const SyncJson& item) {
        if (items_ % kItemsBetweenChecks == 0)
            control_.check();
        const ServerRecord r = readServerRecord(item, key_, budget_);
        if (!insert_) {
            // Qualified, so that only a temporary table of that name is ever dropped.
            db_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.su_records;"));
            db_.execute(QString::fromLatin1(kCreateStaging));
            insert_.emplace(db_.prepare(QStringLiteral(
                "INSERT INTO su_records (sid,created_at,favorited,tags,title,url,password_checksum,password_tip,"
                "url_account,url_password,doc) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8, :p9, :p10, :p11);")));
        }
        SqlStatement& insert = *insert_;
        insert.reset();
        insert.bind(1, r.sid);
        insert.bind(2, r.created_at);
        insert.bind(3, r.favorited);
        // Text reaches the records without its trailing blanks and line breaks.
        int column = 4;
        for (const QString* text : {&r.tags, &r.title, &r.url, &r.password_checksum, &r.password_tip, &r.url_account,
                                    &r.url_password, &r.doc})
            insert.bind(column++, mirrel::trimTrailingControl(*text));
        try {
            insert.execute();
        } catch (const mirrel::SqlError& e) {
            // su_records is keyed by the server id.
            if (e.primaryCode() == SQLITE_CONSTRAINT)
                throw SyncDocumentError("sid", "the server id repeats");
            throw;
        }
        ++items_;
    }

    bool any() const { return items_ > 0; }
    qint64 count() const { return items_; }
    // Statements run on the table end the insert first.
    void finish() { insert_.reset(); }

  private:
    static constexpr qint64 kItemsBetweenChecks = 64;
    SqlDatabase& db_;
    const QString& key_;
    mirrel::WorkControl& control_;
    DecodeBudget budget_;
    std::optional<SqlStatement> insert_;
    qint64 items_ = 0;
};

// Parses the response, staging "server_updates" in su_records, and reads the other members; throws
// SyncDocumentError for a document that cannot be applied, with the same first failing member as a check of
// the members in order: "is_writeable", "synced_at", "server_deletes", "conflict_records", "server_updates",
// "synced_client_records".
SyncResponse readAndStage(const std::string& text, UpdateStaging& staging, mirrel::WorkControl& control) {
    std::size_t read = 0;
    const std::size_t size = text.size();
    ResponseReader reader([&](const SyncJson& item, std::size_t) {
        staging.add(item);
        if (staging.count() % 64 == 0) {
            const std::size_t at = std::max<std::size_t>(read, 1);
            // How many there will be, from how far the parse has come.
            control.setProgress(staging.count(), std::max<qint64>(staging.count(), qint64(double(staging.count()) *
                                                                                          double(size) / double(at))));
        }
    });
    const char* begin = text.data();
    const bool parsed = SyncJson::sax_parse(CountingIterator(begin, begin, &read),
                                            CountingIterator(begin, begin + text.size(), &read), &reader);
    control.check();
    if (!parsed)
        throw SyncDocumentError("the response is not JSON");
    if (!reader.topIsObject())
        throw SyncDocumentError("the response is not a JSON object");
    if (reader.repeatedMember())
        throw *reader.repeatedMember();
    const SyncJson& document = reader.members();

    SyncResponse response;
    const bool writeable = mirrel::booleanMember(document, "is_writeable");
    response.synced_at = mirrel::integerMember(document, "synced_at");
    if (response.synced_at <= 0 || response.synced_at > std::numeric_limits<qint32>::max())
        throw SyncDocumentError("synced_at", "the member \"synced_at\" is not a time after 1970 of 32 bits");
    response.serverDeletes = mirrel::serverIdList(mirrel::textMember(document, "server_deletes"), "server_deletes");
    if (writeable)
        response.conflictRecords =
            mirrel::serverIdList(mirrel::textMember(document, "conflict_records"), "conflict_records");
    mirrel::arrayMember(document, "server_updates");
    if (reader.itemFailure())
        throw *reader.itemFailure();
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

// Merges the staged server records into the records; nothing when none was staged.
void ApplyServerUpdates(SqlDatabase& db, UpdateStaging& staging) {
    if (!staging.any())
        return;
    staging.finish();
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
    // Through the index on sid: only the records the service sent are visited.
    overwrite += QStringLiteral(" WHERE sid IN (SELECT sid FROM su_records);");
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
    QString text;
    runWork(mirrel::StoreTask::SyncRequest, [&](mirrel::WorkControl& control) {
        AddDeletesToJson(connection_, document);
        AddRecordsToJson(connection_, FDQuerySyncAdd, false, key, document, control);
        AddRecordsToJson(connection_, FDQuerySyncUpdate, true, key, document, control);
        text = QString::fromStdString(document.dump());
    });
    return text;
}

int TdmDb::SetServerUpdateJsonString(const QString& json_str) {
    const QByteArray bytes = mirrel::toUtf8(json_str);
    return SetServerUpdateJsonString(std::string(bytes.constData(), std::size_t(bytes.size())));
}

int TdmDb::SetServerUpdateJsonString(std::string json_utf8) {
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
    const QString key = GetRecordKey();
    if (key.size() != kRecordKeyLength) {
        failed(std::string(), "the database has no client record key");
        return 0;
    }
    // The records the edit buffer holds and the history list shows, as they were before the apply.
    std::optional<RecordRow> edited;
    std::optional<RecordRow> listed;
    try {
        edited = bufferedRecordRow();
        listed = historyRecordRow();
    } catch (const std::exception& e) {
        failed(std::string(), e.what());
        return 0;
    }
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(true);
    const QString conflictText = m_ConflictUiText;
    qint64 syncedAt = 0;
    bool committed = false;
    bool listRead = false;
    SyncApplyFailure failure;
    try {
        runWork(mirrel::StoreTask::SyncApply, [&](mirrel::WorkControl& control) {
            // The answer is the apply's own: dropped once it has been read, so it is not held through the merge.
            std::string text = std::move(json_utf8);
            try {
                mirrel::SqlTransaction transaction(connection_);
                UpdateStaging staging(connection_, key, control);
                const SyncResponse response = readAndStage(text, staging, control);
                std::string().swap(text);
                ApplyServerDeletes(connection_, response.serverDeletes);
                CopyConflictRecords(connection_, response.conflictRecords, conflictText);
                ApplyServerUpdates(connection_, staging);
                ApplySyncedClientRecords(connection_, response.syncedClientRecords);
                connection_.execute(QStringLiteral("DELETE FROM deletes;"));
                connection_.execute(QStringLiteral("UPDATE records SET synced=1 WHERE sid>0;"));
                connection_.execute(QStringLiteral("UPDATE configs SET synced_at=:synced_at,synced=1"),
                                    {{QStringLiteral(":synced_at"), response.synced_at}});
                control.check();
                transaction.commit();
                committed = true;
                syncedAt = response.synced_at;
            } catch (const SyncDocumentError& e) {
                control.check();
                failure = SyncApplyFailure{QString::fromStdString(e.field()), QString::fromUtf8(e.what())};
                return;
            } catch (const std::exception& e) {
                control.check();
                failure = SyncApplyFailure{QString(), QString::fromUtf8(e.what())};
                return;
            }
            // The answer is in the file now: a cancel from here on only stops reading it into the list, which
            // the window then shows closed until the database is opened again.
            try {
                loadListSnapshot(*snapshot, &control);
                listRead = true;
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Reading the records after a sync stopped: ") + QString::fromUtf8(e.what()));
            }
        });
    } catch (const mirrel::WorkCancelled&) {
        failed(std::string(), "the sync was cancelled");
        return 0;
    } catch (const std::exception& e) {
        failed(std::string(), e.what());
        return 0;
    }
    if (!committed) {
        lastSyncApplyFailure_ = failure;
        DebugLog(QStringLiteral("Sync response not applied: ") + lastSyncApplyFailure_.cause);
        return 0;
    }

    BeginBulkUpdate();
    if (listRead) {
        installListSnapshot(std::move(snapshot));
    } else {
        mirrel::freeRowsApart(FDQueryHeaders_.closeKeepingRows());
        ClientDataSetTags_.emptyTable();
    }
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
    try {
        EndBulkUpdate(nullptr);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Reading the records after a sync failed: ") + QString::fromUtf8(e.what()));
    }
    return int(syncedAt);
}
