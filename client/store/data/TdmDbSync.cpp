// The sync documents: the request that tells the service what changed here since the last sync, and the
// application of the service's response. What the service keeps of a record is encoded under the database's
// client record key, so without a usable key (a mask that unwraps to 43 characters) neither document is
// made or applied: texts, logins and link passwords would otherwise travel and be stored in the clear.
//
// The request changes nothing. Its members stand in this order: "checksum", "synced_at", "id", "uuid",
// "deletes", then "inserts" (records never uploaded) and "updates" (uploaded records changed since, by server
// id), each left out when it holds no record.
//
// Applying a response (SetServerUpdateJsonString), beside the window as the store's long work:
// (1) A document is applied whole or not at all: every member the apply uses is present with its JSON type
//     and appears once, "synced_at" is positive, every server id in "server_deletes", "conflict_records" and
//     "server_updates" is a positive integer (0 would stand for every record never uploaded), every received
//     value decodes, and the decoded texts together stay within TdmDb::kResponseDecodeBudget (counted as they
//     are decoded, so decoding stops at the first text past it). A server id names one record: it appears
//     once in "server_updates" and the id pairs of "synced_client_records" together, and no pair gives a
//     record a server id that another local record holds once the server's records are in. A document that
//     fails any of this changes nothing; the first failing member is the one a check in document order
//     ("is_writeable", "synced_at", "server_deletes", "conflict_records", the items of "server_updates",
//     "synced_client_records") meets first. An id pair of "synced_client_records" that is not two positive
//     integers is skipped.
// (2) The document is never held as a tree: a first pass over its text reads every member but the items of
//     "server_updates" and writes nothing; a second pass, inside the transaction, reads the items one at a
//     time and writes each as it comes. So the apply holds the text and one item, not the decoded records.
// (3) Every change is made in one transaction, in this order: the server's deletions with their history,
//     the conflict copies, the server's records (a record that arrives locked loses its snapshots in the
//     clear), the server ids of the records uploaded, the emptied tombstones, the in-step flags and the
//     settings row's sync time. Any failure, and a cancel before the commit, rolls all of it back.
// (4) The result is the server's sync time once the transaction is committed, and 0 for every failure, whose
//     first failing member and cause LastSyncApplyFailure() keeps.
// (5) The data sets bound to the window keep showing the rows from before until the apply has committed and
//     the list has been brought up to date apart (the records the apply wrote read again, the others copied);
//     then they take the new rows in one step. A failed apply leaves them
//     as they were.
// (6) Values from the document reach SQL only as bound parameters.
// (7) Once committed, the record edit buffer follows its record: it is filled again from the new row when
//     the apply changed the record, and emptied when the record is gone or now locked under a password the
//     buffer does not hold. So the buffer never holds a version older than the file's, and no later save
//     writes one back or brings a deleted record back. A history list of a record the apply changed or
//     deleted is closed, so no snapshot read before the apply is restored after it.
#include "data/TdmDb.h"

#include "MrEncrypt.h"
#include "StoreError.h"
#include "data/SyncJson.h"
#include "sql/SqlCipher.h"
#include "sql/SqlError.h"
#include "sql/SqlTransaction.h"
#include "text/CommaText.h"
#include "text/ControlTrim.h"
#include "text/ReceivedText.h"
#include "text/UserText.h"
#include "text/Utf8.h"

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

const QString FDQuerySyncAdd = QStringLiteral("SELECT ") + kRecordRowColumns +
                               QStringLiteral(" FROM records WHERE sid=0 and synced=0 ORDER BY id;");
const QString FDQuerySyncUpdate = QStringLiteral("SELECT ") + kRecordRowColumns +
                                  QStringLiteral(" FROM records WHERE sid>0 AND synced=0 ORDER BY sid;");

std::string utf8(const QString& text) {
    const QByteArray bytes = mirrel::toUtf8(text);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The sync request sends text without its trailing blanks and line breaks.
QString trimmedText(const QString& text) {
    return mirrel::trimTrailingControl(text);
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
        const RecordRow row = ReadRecordRow(query);
        RequestJson item = RequestJson::object();
        if (update)
            item["sid"] = row.sid;
        item["id"] = row.id;
        item["created_at"] = row.created_at;
        item["favorited"] = row.favorited;
        const QString title = trimmedText(row.title);
        const QString url = trimmedText(row.url);
        const QString mask = trimmedText(row.password_checksum);
        // Under a record password the text, login and link password are already encoded with it, which the
        // service never learns; they go as stored.
        const bool locked = !mask.isEmpty();
        const auto content = [&](const QString& stored, bool compressed) {
            const QString value = trimmedText(stored);
            return locked ? utf8(value) : encodedContent(value, key, compressed);
        };
        item["title"] = encodedTitleField(title, key);
        item["titleex"] = utf8(MrEncrypt::GetTitleEx(title, key));
        item["url"] = encodedTitleField(url, key);
        item["urlex"] = utf8(MrEncrypt::GetUrlEx(url, key));
        item["tags"] = encodedTitleField(trimmedText(row.tags), key);
        item["password_checksum"] = utf8(mask);
        item["password_tip"] = encodedTitleField(trimmedText(row.password_tip), key);
        item["url_account"] = content(row.url_account, false);
        item["url_password"] = content(row.url_password, false);
        item["doc"] = content(row.doc, true);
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

// The members of the response other than "server_updates", read by the same typed rules as a parsed object,
// and the number of items "server_updates" holds.
struct SyncResponse {
    qint64 synced_at = 0;
    std::vector<qint64> serverDeletes;
    std::vector<qint64> conflictRecords;
    std::size_t updates = 0;
    SyncJson syncedClientRecords; // read once the items have been applied: it fails after them
};

constexpr std::array<const char*, 6> kResponseMembers = {"is_writeable",     "synced_at",      "server_deletes",
                                                         "conflict_records", "server_updates", "synced_client_records"};

// Reads the response as it is parsed, never as a whole tree, in one of two passes over the same text:
//   Members  the members the apply uses, but for the items of "server_updates", which are only counted; of a
//            member that is an array or an object only its kind is kept; members the apply does not use are
//            skipped. A member the apply uses that appears twice makes the document ambiguous and is refused.
//   Items    each item of "server_updates" is built alone, handed to onItem once it is complete, and dropped;
//            everything else is skipped. The first item that onItem refuses ends the parse.
class ResponseReader final : public nlohmann::json_sax<SyncJson> {
  public:
    enum class Pass { Members, Items };
    using ItemSink = std::function<void(const SyncJson& item, std::size_t index)>;

    explicit ResponseReader(Pass pass, ItemSink onItem = {}) : pass_(pass), onItem_(std::move(onItem)) {}

    const SyncJson& members() const { return members_; }
    bool topIsObject() const { return topIsObject_; }
    const std::optional<SyncDocumentError>& repeatedMember() const { return repeated_; }
    const std::optional<SyncDocumentError>& itemFailure() const { return itemFailure_; }
    std::size_t items() const { return items_; }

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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        parsed_ = false;
        return false;
    }
    // Whether the text was read to its end as JSON; false also when an item was refused.
    bool parsedWhole() const { return parsed_ && !itemFailure_; }

  private:
    bool building() const { return !stack_.empty(); }
    bool inUpdates() const { return updatesIsArray_ && memberName_ == "server_updates" && wanted_; }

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
        if (building()) {
            place(std::move(v), nullptr);
            return true;
        }
        if (depth_ == 1 && wanted_ && pass_ == Pass::Members)
            members_[memberName_] = std::move(v);
        else if (depth_ == 2 && inUpdates())
            // An item that is no object is refused by the item's reader.
            return item(v);
        return true;
    }

    bool open(SyncJson&& container) {
        ++depth_;
        if (depth_ == 1) {
            topIsObject_ = container.is_object();
            return true;
        }
        if (building()) {
            SyncJson* made = nullptr;
            place(std::move(container), &made);
            stack_.push_back(made);
            return true;
        }
        if (depth_ == 2 && wanted_) {
            if (memberName_ == "server_updates")
                updatesIsArray_ = container.is_array() && topIsObject_;
            if (pass_ == Pass::Members)
                members_[memberName_] = container.is_array() ? SyncJson::array() : SyncJson::object();
            return true;
        }
        if (depth_ == 3 && inUpdates()) {
            if (pass_ == Pass::Members) {
                ++items_;
                skipping_ = depth_;
            } else {
                item_ = std::move(container);
                stack_.push_back(&item_);
            }
        }
        return true;
    }

    bool close() {
        bool goOn = true;
        if (building()) {
            stack_.pop_back();
            if (stack_.empty()) {
                goOn = item(item_);
                item_ = SyncJson();
            }
        }
        if (skipping_ == depth_)
            skipping_ = 0;
        --depth_;
        return goOn;
    }

    bool item(const SyncJson& v) {
        const std::size_t index = items_++;
        if (pass_ == Pass::Members)
            return true;
        try {
            onItem_(v, index);
            return true;
        } catch (const SyncDocumentError& e) {
            itemFailure_.emplace(inServerUpdate(e, index));
            return false;
        }
    }

    const Pass pass_;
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
    bool parsed_ = true;
    int depth_ = 0;
    int skipping_ = 0;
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

bool parseResponse(const std::string& text, ResponseReader& reader) {
    std::size_t read = 0;
    const char* begin = text.data();
    return SyncJson::sax_parse(CountingIterator(begin, begin, &read),
                               CountingIterator(begin, begin + text.size(), &read), &reader);
}

// The first pass: every member but the items, checked in the order "is_writeable", "synced_at",
// "server_deletes", "conflict_records", "server_updates"; throws SyncDocumentError for a document that cannot
// be applied. Writes nothing.
SyncResponse readMembers(const std::string& text) {
    ResponseReader reader(ResponseReader::Pass::Members);
    if (!parseResponse(text, reader))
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
    response.updates = reader.items();
    if (const auto pairs = document.find("synced_client_records"); pairs != document.end())
        response.syncedClientRecords[std::string("synced_client_records")] = *pairs;
    else
        response.syncedClientRecords = SyncJson::object();
    return response;
}

// Marks for the list the records that query (bound, selecting id and tags) finds, before the apply changes them:
// each is read again after the commit, its tags as they were counted off once.
void readAgainWithTags(SqlStatement& query, mirrel::ListChanges& changes) {
    while (query.step()) {
        const qint64 id = query.int64(0);
        if (changes.dropped.count(id) == 0) {
            changes.readAgain(id);
            changes.countTags(query.text(1), -1);
        }
    }
}

// "synced_client_records", read after the items: its failure comes after theirs. A server id that a pair
// shares with another pair or with an item of "server_updates" (written: every such id) would leave two
// records under one server id, and the next deletion of it would take both.
std::vector<mirrel::IdPair> readSyncedClientRecords(const SyncResponse& response,
                                                    const std::unordered_set<qint64>& written) {
    std::vector<mirrel::IdPair> pairs;
    std::unordered_set<qint64> paired;
    for (const QString& item :
         mirrel::splitCommaText(mirrel::textMember(response.syncedClientRecords, "synced_client_records"))) {
        const std::optional<mirrel::IdPair> pair = mirrel::ParseIdPair(item);
        if (!pair)
            continue;
        if (!paired.insert(pair->serverId).second)
            throw SyncDocumentError("synced_client_records",
                                    "a server id appears in more than one pair of \"synced_client_records\"");
        if (written.count(pair->serverId) != 0)
            throw SyncDocumentError("synced_client_records",
                                    "a server id of \"synced_client_records\" is also one of \"server_updates\"");
        pairs.push_back(*pair);
    }
    return pairs;
}

// Writes the items of "server_updates" into the records as the second pass reaches them: a record whose server
// id is there already is overwritten in its nine content columns (keeping its id, its creation and visit times
// and its in-step flag), any other is created. Each item is decoded, checked and written alone; nothing of the
// answer but the server ids seen is kept, so the apply holds little more than the answer's text.
class ServerRecordWriter {
  public:
    ServerRecordWriter(SqlDatabase& db, const QString& key, mirrel::WorkControl& control, std::size_t total,
                       mirrel::ListChanges& changes)
        : db_(db), key_(key), control_(control), total_(qint64(total)), changes_(changes),
          budget_(TdmDb::kResponseDecodeBudget),
          held_(db.prepare(QStringLiteral("SELECT id, tags FROM records WHERE sid=:sid;"))),
          clearPlainSnapshots_(db.prepare(QStringLiteral(
              "DELETE FROM record_backups WHERE password_checksum='' AND rid IN (SELECT id FROM records WHERE "
              "sid=:sid);"))),
          overwrite_(db.prepare(QStringLiteral(
              "UPDATE records SET favorited=:p3,tags=:p4,title=:p5,url=:p6,password_checksum=:p7,password_tip=:p8,"
              "url_account=:p9,url_password=:p10,doc=:p11 WHERE sid=:p1;"))),
          create_(db.prepare(QStringLiteral(
              "INSERT INTO records (sid,created_at,favorited,tags,title,url,password_checksum,password_tip,"
              "url_account,url_password,doc) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8, :p9, :p10, :p11);"))) {
        seen_.reserve(total);
    }

    // The server ids of the items written so far.
    const std::unordered_set<qint64>& serverIds() const { return seen_; }

    void add(const SyncJson& item) {
        if (written_ % kItemsBetweenChecks == 0) {
            control_.check();
            control_.setProgress(written_, total_);
        }
        const ServerRecord r = readServerRecord(item, key_, budget_);
        if (!seen_.insert(r.sid).second)
            throw SyncDocumentError("sid", "the server id repeats");
        // A record that arrives locked under a record password keeps no snapshot in the clear: this device does
        // not know the password to put them under, and left as they are they would stay readable, and
        // restoring one would unlock the record everywhere. Snapshots under a mask are encoded and stay.
        if (!r.password_checksum.isEmpty()) {
            clearPlainSnapshots_.reset();
            clearPlainSnapshots_.bind(1, r.sid);
            clearPlainSnapshots_.execute();
        }
        held_.reset();
        held_.bind(1, r.sid);
        readAgainWithTags(held_, changes_);
        overwrite_.reset();
        bindRecord(overwrite_, r, false);
        overwrite_.execute();
        if (db_.changes() == 0) {
            create_.reset();
            bindRecord(create_, r, true);
            create_.execute();
            changes_.readAgain(sqlite3_last_insert_rowid(db_.handle()));
        }
        ++written_;
    }

  private:
    static constexpr qint64 kItemsBetweenChecks = 64;

    static void bindRecord(SqlStatement& statement, const ServerRecord& r, bool created) {
        statement.bind(QStringLiteral(":p1"), r.sid);
        if (created)
            statement.bind(QStringLiteral(":p2"), r.created_at);
        statement.bind(QStringLiteral(":p3"), r.favorited);
        // Text reaches the records without its trailing blanks and line breaks.
        int parameter = 4;
        for (const QString* text : {&r.tags, &r.title, &r.url, &r.password_checksum, &r.password_tip, &r.url_account,
                                    &r.url_password, &r.doc})
            statement.bind(QStringLiteral(":p") + QString::number(parameter++), mirrel::trimTrailingControl(*text));
    }

    SqlDatabase& db_;
    const QString& key_;
    mirrel::WorkControl& control_;
    const qint64 total_;
    mirrel::ListChanges& changes_;
    DecodeBudget budget_;
    std::unordered_set<qint64> seen_;
    SqlStatement held_;
    SqlStatement clearPlainSnapshots_;
    SqlStatement overwrite_;
    SqlStatement create_;
    qint64 written_ = 0;
};

void ApplyServerDeletes(SqlDatabase& db, const std::vector<qint64>& sids, mirrel::ListChanges& changes) {
    if (sids.empty())
        return;
    SqlStatement gone = db.prepare(QStringLiteral("SELECT id, tags FROM records WHERE sid=:sid;"));
    SqlStatement history =
        db.prepare(QStringLiteral("DELETE FROM record_backups WHERE rid IN (SELECT id FROM records WHERE sid=:sid);"));
    SqlStatement records = db.prepare(QStringLiteral("DELETE FROM records WHERE sid=:sid;"));
    for (const qint64 sid : sids) {
        gone.reset();
        gone.bind(1, sid);
        while (gone.step())
            if (changes.dropped.insert(gone.int64(0)).second)
                changes.countTags(gone.text(1), -1);
        for (SqlStatement* statement : {&history, &records}) {
            statement->reset();
            statement->bind(1, sid);
            statement->execute();
        }
    }
}

void CopyConflictRecords(SqlDatabase& db, const std::vector<qint64>& sids, const QString& conflictText,
                         mirrel::ListChanges& changes) {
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
        if (db.changes() == 1)
            changes.readAgain(sqlite3_last_insert_rowid(db.handle()));
        else if (db.changes() > 1)
            changes.whole = true; // a file that holds a server id twice: its copies are found by reading all
    }
}

// The second pass: every item of "server_updates", written as it is read; throws SyncDocumentError for the
// first item that cannot be applied.
void ApplyServerUpdates(const std::string& text, ServerRecordWriter& writer) {
    ResponseReader reader(ResponseReader::Pass::Items, [&](const SyncJson& item, std::size_t) { writer.add(item); });
    parseResponse(text, reader);
    if (reader.itemFailure())
        throw *reader.itemFailure();
}

// Gives the uploaded records their server ids; throws SyncDocumentError when a pair names a server id that
// another local record holds, with the server's records already written.
void ApplySyncedClientRecords(SqlDatabase& db, const std::vector<mirrel::IdPair>& pairs, mirrel::ListChanges& changes) {
    if (pairs.empty())
        return;
    SqlStatement paired = db.prepare(QStringLiteral("SELECT id, tags FROM records WHERE id=:id;"));
    SqlStatement held = db.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM records WHERE sid=:sid AND id<>:id);"));
    SqlStatement update = db.prepare(QStringLiteral("UPDATE records SET synced=1,sid=:sid WHERE id=:id;"));
    for (const mirrel::IdPair& pair : pairs) {
        held.reset();
        held.bind(1, pair.serverId);
        held.bind(2, pair.localId);
        if (held.step() && held.int64(0) != 0)
            throw SyncDocumentError("synced_client_records",
                                    "a pair of \"synced_client_records\" gives a record the server id of another");
        paired.reset();
        paired.bind(1, pair.localId);
        readAgainWithTags(paired, changes);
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
    // The list and the tag counts follow the records the apply wrote, without reading every record again.
    std::vector<std::vector<QVariant>> tagsNow = tags_.rows();
    mirrel::ListChanges changes;
    changes.whole = !FDQueryHeaders_.isActive();
    const QString conflictText = tags_.conflictText();
    qint64 syncedAt = 0;
    bool committed = false;
    bool listRead = false;
    SyncApplyFailure failure;
    try {
        runWork(mirrel::StoreTask::SyncApply, [&](mirrel::WorkControl& control) {
            // The answer is the apply's own: dropped once it has been read, before the list is read again.
            std::string text = std::move(json_utf8);
            try {
                const SyncResponse response = readMembers(text);
                control.check();
                mirrel::SqlTransaction transaction(connection_);
                ApplyServerDeletes(connection_, response.serverDeletes, changes);
                CopyConflictRecords(connection_, response.conflictRecords, conflictText, changes);
                ServerRecordWriter writer(connection_, key, control, response.updates, changes);
                ApplyServerUpdates(text, writer);
                std::string().swap(text);
                ApplySyncedClientRecords(connection_, readSyncedClientRecords(response, writer.serverIds()), changes);
                {
                    SqlStatement unsynced =
                        connection_.prepare(QStringLiteral("SELECT id, tags FROM records WHERE synced=0 AND sid>0;"));
                    readAgainWithTags(unsynced, changes);
                }
                connection_.execute(QStringLiteral("DELETE FROM deletes;"));
                // Through the index of the records out of step: the others need no write.
                connection_.execute(QStringLiteral("UPDATE records SET synced=1 WHERE synced=0 AND sid>0;"));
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
                if (changes.whole)
                    loadListSnapshot(*snapshot, &control);
                else
                    changeListSnapshot(*snapshot, std::move(tagsNow), std::move(changes), &control);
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
        tags_.table().emptyTable();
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
