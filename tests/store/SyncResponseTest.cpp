// Applying a sync response: what a good document does to the records, the tombstones, the history and the
// settings row, and that every document that cannot be applied whole (malformed members, server ids that are
// not positive, SQL in an id list, values that do not decode under the database's key, a server id that would
// name two records, texts that decode past the response's budget, a failure midway) changes nothing and leaves
// the reason for the caller.
#include "ExchangeFixture.h"
#include "ServerItems.h"

#include "MrEncrypt.h"
#include "data/SyncJson.h"

#include <mrencrypt.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr qint64 kSyncedAt = 1700000500;

// Two hex digits that the title codec decodes to a NUL byte under key, that is to the empty text.
std::string titleDecodingToNothing(const QString& key) {
    const int keyByte = MrEncrypt::EncodeRecordTitle(QStringLiteral("A"), key, true).toInt(nullptr, 16) ^ 0x41;
    return QStringLiteral("%1").arg(keyByte, 2, 16, QLatin1Char('0')).toUpper().toStdString();
}

// A record text that decodes under key to kHugeDocBytes although it is sent in some 11,000 characters: one
// Zstandard frame of run-length blocks, written by hand, since compressing that much text here would cost
// what the test is about. Its last byte is its only NUL, which the codec's export supplies itself as the
// terminator of the text it encrypts.
constexpr int kHugeBlocks = 2049;
constexpr std::uint32_t kHugeBlockSize = 131000;
constexpr qint64 kHugeDocBytes = qint64(kHugeBlocks) * kHugeBlockSize;

std::string compactHugeDoc(const QString& key) {
    // Magic number; a single segment with a 4-byte content size of 0x0FFFFFFF.
    std::string frame = {'\x28', '\xB5', '\x2F', '\xFD', '\xA0', '\xFF', '\xFF', '\xFF', '\x0F'};
    const auto rleBlock = [&frame](std::uint32_t size, bool last) {
        const std::uint32_t header = size << 3 | 1u << 1 | (last ? 1u : 0u);
        frame += char(header & 0xFF);
        frame += char(header >> 8 & 0xFF);
        frame += char(header >> 16 & 0xFF);
    };
    for (int i = 0; i < kHugeBlocks; ++i) {
        rleBlock(kHugeBlockSize, false);
        frame += 'x';
    }
    rleBlock(0x0FFFFFFF - kHugeDocBytes, true); // of NUL bytes: the terminator is its byte
    const QByteArray k = key.toUtf8();
    char* encoded = ::EncodeRecordContent(frame.c_str(), k.constData(), 1, 0);
    const std::string text = encoded != nullptr ? encoded : "";
    ReleaseStringBuffer(encoded);
    return text;
}

class SyncResponse : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        ids = notes->put({
            {.sid = 3, .synced = 1, .title = QStringLiteral("A"), .doc = QStringLiteral("alpha")},
            {.sid = 4, .synced = 1, .title = QStringLiteral("B"), .doc = QStringLiteral("beta")},
            {.sid = 10,
             .synced = 0,
             .created_at = 1650000000,
             .visited_at = 1690000000,
             .tags = QStringLiteral("x"),
             .title = QStringLiteral("Local C"),
             .doc = QStringLiteral("local c")},
            {.sid = 0, .synced = 0, .title = QStringLiteral("New D"), .doc = QStringLiteral("new d")},
        });
        notes->change(QStringLiteral("INSERT INTO record_backups (rid,doc) VALUES (%1,'a1'),(%1,'a2'),(%2,'b1');"
                                     "INSERT INTO deletes (sid) VALUES (77);"
                                     "UPDATE configs SET synced_at=1700000100, synced=0, notebook_id=5;")
                          .arg(ids[0])
                          .arg(ids[1]));
        key = notes->recordKey();
    }

    // A response that touches every part of the apply.
    Json goodResponse() const {
        return Json{{"is_writeable", true},
                    {"synced_at", kSyncedAt},
                    {"server_deletes", "3"},
                    {"conflict_records", "10"},
                    {"server_updates", Json::array({serverItem({.sid = 10,
                                                                .favorited = 2,
                                                                .tags = QStringLiteral("y,z"),
                                                                .title = QStringLiteral("Server C"),
                                                                .url_account = QStringLiteral("carol"),
                                                                .doc = QStringLiteral("server c\r\n\r\n")},
                                                               key),
                                                    serverItem({.sid = 500,
                                                                .created_at = 1600000500,
                                                                .title = QStringLiteral("Brand new"),
                                                                .url = QStringLiteral("https://example.org"),
                                                                .url_password = QStringLiteral("p@ss"),
                                                                .doc = QStringLiteral("from another device")},
                                                               key)})},
                    {"synced_client_records", QStringLiteral("%1-900,abc,-3,7-").arg(ids[3]).toStdString()}};
    }

    int apply(const Json& document) { return apply(QString::fromStdString(document.dump())); }
    int apply(const QString& text) { return notes->db.SetServerUpdateJsonString(text); }

    qint64 idOfSid(qint64 sid) {
        return notes->sql()
            .scalar(QStringLiteral("SELECT id FROM records WHERE sid=:sid;"), {{QStringLiteral(":sid"), sid}})
            .toLongLong();
    }

    std::vector<qint64> ids;
    QString key;
};

TEST_F(SyncResponse, AppliesDeletionsConflictsUpdatesAndServerIdsAndRecordsTheSyncTime) {
    ASSERT_EQ(apply(goodResponse()), kSyncedAt);

    // Deleted on the server: the record and its history; the other history stays.
    EXPECT_EQ(notes->record(ids[0]).id, 0);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=%1").arg(ids[0])), 0);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=%1").arg(ids[1])), 1);

    // In conflict: a copy of the local version, not to be uploaded until changed.
    const qint64 copyId = notes->scalar(QStringLiteral("SELECT id FROM records WHERE title LIKE 'Local C%'"));
    const RecordRow copy = notes->record(copyId);
    EXPECT_EQ(copy.title, QStringLiteral("Local C - Conflicted item"));
    EXPECT_EQ(copy.doc, QStringLiteral("local c"));
    EXPECT_EQ(copy.tags, QStringLiteral("x"));
    EXPECT_EQ(copy.sid, 0);
    EXPECT_EQ(copy.synced, 1);

    // Overwritten by the server's version: content decoded and trimmed at the end, local id and times kept.
    const RecordRow c = notes->record(ids[2]);
    EXPECT_EQ(c.sid, 10);
    EXPECT_EQ(c.title, QStringLiteral("Server C"));
    EXPECT_EQ(c.tags, QStringLiteral("y,z"));
    EXPECT_EQ(c.url_account, QStringLiteral("carol"));
    EXPECT_EQ(c.doc, QStringLiteral("server c"));
    EXPECT_EQ(c.favorited, 1);
    EXPECT_EQ(c.created_at, 1650000000);
    EXPECT_EQ(c.visited_at, 1690000000);
    EXPECT_EQ(c.synced, 1);

    // Created from the server.
    const RecordRow created = notes->record(idOfSid(500));
    EXPECT_EQ(created.title, QStringLiteral("Brand new"));
    EXPECT_EQ(created.url, QStringLiteral("https://example.org"));
    EXPECT_EQ(created.url_password, QStringLiteral("p@ss"));
    EXPECT_EQ(created.doc, QStringLiteral("from another device"));
    EXPECT_EQ(created.created_at, 1600000500);
    EXPECT_EQ(created.visited_at, 0);
    EXPECT_EQ(created.synced, 1);

    // Uploaded: only the valid pair took effect.
    EXPECT_EQ(notes->record(ids[3]).sid, 900);
    EXPECT_EQ(notes->record(ids[3]).synced, 1);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM records WHERE synced=0")), 0);

    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM deletes")), 0);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT synced_at FROM configs")), kSyncedAt);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT synced FROM configs")), 1);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE name='su_records'")), 0);

    // The data sets were read again from the file.
    EXPECT_EQ(notes->db.synced_at(), kSyncedAt);
    EXPECT_FALSE(notes->db.FDQueryConfig().boolean(u"to_sync"));
    EXPECT_EQ(notes->db.FDQueryHeaders().recordCount(), 5);

    // Nothing is left to send: the conflict copy waits for a change.
    const Json next = Json::parse(notes->db.GetClientUpdateJsonString().toStdString());
    EXPECT_FALSE(next.contains("inserts"));
    EXPECT_FALSE(next.contains("updates"));
}

// The list and the tag counts follow the records the apply wrote without reading every record again: the
// rows, their order (records of one creation time too) and the counts are what reading the file again gives.
TEST_F(SyncResponse, TheListAndTheTagCountsAreWhatTheFileGivesAfterwards) {
    notes->change(QStringLiteral("UPDATE records SET tags='x,w' WHERE id=%1; UPDATE records SET tags='w' WHERE id=%2;")
                      .arg(ids[1])
                      .arg(ids[0]));
    notes->put({.sid = 0, .tags = QStringLiteral("y"), .title = QStringLiteral("Untouched E")});
    const auto sortedTags = [this] {
        QStringList tags = shownRows(notes->db.ClientDataSetTags());
        tags.sort();
        return tags;
    };
    ASSERT_EQ(apply(goodResponse()), kSyncedAt);
    const QStringList list = shownRows(notes->db.FDQueryHeaders());
    const QStringList tags = sortedTags();

    notes->reopen();
    EXPECT_EQ(shownRows(notes->db.FDQueryHeaders()), list);
    EXPECT_EQ(sortedTags(), tags);
}

// The same under the window's tag filter, under a stored view that filters, and under a view the file does not
// hold, which the list leaves for the stored one: after the apply the list shows what a fresh read under that
// filter or view shows.
struct ListView {
    const char* name;
    std::function<void(TdmDb&)> before; // before the apply
    std::function<void(TdmDb&)> again;  // after the file is opened again
};

class SyncResponseListView : public SyncResponse, public ::testing::WithParamInterface<ListView> {};

TEST_P(SyncResponseListView, TheListIsWhatTheFileGivesAfterwards) {
    notes->put({.sid = 0, .tags = QStringLiteral("y"), .title = QStringLiteral("Untouched E")});
    GetParam().before(notes->db);
    ASSERT_EQ(apply(goodResponse()), kSyncedAt);
    const QStringList list = shownRows(notes->db.FDQueryHeaders());

    notes->reopen();
    GetParam().again(notes->db);
    EXPECT_EQ(shownRows(notes->db.FDQueryHeaders()), list);
}

INSTANTIATE_TEST_SUITE_P(Views, SyncResponseListView,
                         ::testing::Values(ListView{"TagFilter",
                                                    [](TdmDb& db) {
                                                        db.SaveViewIndex(5);
                                                        db.SetTagFilter(QStringLiteral("y"));
                                                    },
                                                    [](TdmDb& db) { db.SetTagFilter(QStringLiteral("y")); }},
                                           ListView{"StoredNotesView", [](TdmDb& db) { db.SaveViewIndex(2); },
                                                    [](TdmDb& db) { db.FilterHeaders(2); }},
                                           ListView{"UnstoredLinksView", [](TdmDb& db) { db.FilterHeaders(3); },
                                                    [](TdmDb&) {}}),
                         [](const ::testing::TestParamInfo<ListView>& info) { return std::string(info.param.name); });

TEST_F(SyncResponse, WithoutWriteAccessMakesNoConflictCopiesAndNeedsNoConflictList) {
    Json document = goodResponse();
    document["is_writeable"] = false;
    document.erase("conflict_records");
    ASSERT_EQ(apply(document), kSyncedAt);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM records WHERE title LIKE '%Conflicted%'")), 0);
    EXPECT_EQ(notes->record(ids[2]).title, QStringLiteral("Server C"));
}

TEST_F(SyncResponse, ATemporaryTableLeftBehindNeitherStopsTheApplyNorIsTouched) {
    notes->sql().execute(QStringLiteral("CREATE TEMPORARY TABLE su_records (unrelated TEXT);"));
    ASSERT_EQ(apply(goodResponse()), kSyncedAt);
    EXPECT_EQ(notes->record(ids[2]).title, QStringLiteral("Server C"));
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE name='su_records'")), 1);
}

TEST_F(SyncResponse, AFailureInTheLastStepRollsBackEveryEarlierOne) {
    // Writing the settings row is the transaction's last statement.
    notes->sql().execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.configs "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString before = notes->dump();
    EXPECT_EQ(apply(goodResponse()), 0);
    EXPECT_EQ(notes->dump(), before);
    EXPECT_EQ(notes->db.LastSyncApplyFailure().field, QString()) << "no member is to blame";
    EXPECT_TRUE(notes->db.LastSyncApplyFailure().cause.contains(QStringLiteral("refused")));

    // The next apply that succeeds leaves no reason behind.
    notes->sql().execute(QStringLiteral("DROP TRIGGER temp.refuse;"));
    EXPECT_EQ(apply(goodResponse()), kSyncedAt);
    EXPECT_FALSE(notes->db.LastSyncApplyFailure().failed());
}

// Each text within what the codec decodes, together past the response's budget: the apply stops at the text
// that passes it, before that text becomes a string, and nothing changes.
TEST_F(SyncResponse, TextsThatDecodePastTheBudgetTogetherAreRefusedWhole) {
    Json document = goodResponse();
    document["server_updates"][0] = serverItem({.sid = 10, .doc = QString(65536, QLatin1Char('a'))}, key);
    document["server_updates"][1]["doc"] = compactHugeDoc(key);
    ASSERT_LT(document.dump().size(), 200000u);
    ASSERT_LE(kHugeDocBytes, TdmDb::kResponseDecodeBudget);
    ASSERT_GT(kHugeDocBytes + 65536, TdmDb::kResponseDecodeBudget);

    const QString before = notes->dump();
    EXPECT_EQ(apply(document), 0);
    EXPECT_EQ(notes->dump(), before);
    EXPECT_EQ(notes->db.LastSyncApplyFailure().field, QStringLiteral("server_updates[1].doc"));
    EXPECT_TRUE(notes->db.LastSyncApplyFailure().cause.contains(QStringLiteral("256 MiB")))
        << notes->db.LastSyncApplyFailure().cause.toStdString();
}

struct SnapshotCase {
    const char* name;
    bool snapshotLocked; // the record's snapshot is stored under an earlier record password
    bool serverLocks;    // the server's version arrives under a record password
    bool kept;
};

void PrintTo(const SnapshotCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncSnapshots : public SyncResponse, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SyncSnapshots, ARecordLockedElsewhereKeepsNoSnapshotInTheClear) {
    const auto c = GetParam();
    const QString earlier =
        c.snapshotLocked ? MrEncrypt::EncodeRecordContent(QStringLiteral("earlier"), QStringLiteral("old"), true, true)
                         : QStringLiteral("earlier");
    notes->sql().execute(
        QStringLiteral("INSERT INTO record_backups (rid,password_checksum,doc) VALUES (:rid,:mask,:doc);"),
        {{QStringLiteral(":rid"), ids[2]},
         {QStringLiteral(":mask"), c.snapshotLocked ? MrEncrypt::CreatePasswordMask(QStringLiteral("old")) : QString()},
         {QStringLiteral(":doc"), earlier}});
    // The record is open with its history listed, as the detail page shows it during the sync.
    notes->reopen();
    ASSERT_TRUE(notes->db.FDQueryHeaders().locate(u"id", ids[2]));
    ASSERT_EQ(notes->db.GetRecord(QString()), MRR_SUCCESS);
    ASSERT_EQ(notes->db.LocateHistoryRecord(), 1);

    const QString mask = c.serverLocks ? MrEncrypt::CreatePasswordMask(QStringLiteral("new")) : QString();
    const QString doc = c.serverLocks
                            ? MrEncrypt::EncodeRecordContent(QStringLiteral("now"), QStringLiteral("new"), true, true)
                            : QStringLiteral("now");
    ASSERT_EQ(apply(serverResponse(Json::array({serverItem({.sid = 10, .password_checksum = mask, .doc = doc}, key)}))),
              kSyncedAt);

    const auto snapshotsOf = [&](qint64 id) {
        return notes->scalar(QStringLiteral("SELECT count(*) FROM record_backups WHERE rid=%1").arg(id));
    };
    EXPECT_EQ(snapshotsOf(ids[2]), c.kept ? 1 : 0);
    EXPECT_EQ(snapshotsOf(ids[0]), 2) << "other records keep theirs";
    // The list read before the sync is gone with what it showed: nothing of it is restored over the new row.
    notes->db.RestoreFromBackups(1);
    EXPECT_EQ(notes->record(ids[2]).password_checksum, mask);
    EXPECT_EQ(notes->record(ids[2]).doc, doc);
    if (c.serverLocks) {
        // Opened with the password set elsewhere, the record offers no version to restore without it.
        ASSERT_TRUE(notes->db.FDQueryHeaders().locate(u"id", ids[2]));
        ASSERT_EQ(notes->db.GetRecord(QStringLiteral("new")), MRR_SUCCESS);
        EXPECT_EQ(notes->db.LocateHistoryRecord(), c.kept ? 1 : 0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sync, SyncSnapshots, ::testing::Values(
    SnapshotCase{"plain_snapshot_of_a_record_locked_elsewhere", false, true, false},
    SnapshotCase{"plain_snapshot_of_a_record_still_plain", false, false, true},
    SnapshotCase{"locked_snapshot_of_a_record_locked_elsewhere", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct BadDocument {
    const char* name;
    const char* field; // the member the apply names as the first that failed
    // Spoils a good document; key is the database's record key.
    std::function<void(Json&, const QString& key)> spoil;
};

void PrintTo(const BadDocument& c, std::ostream* os) {
    *os << c.name;
}

class SyncResponseRejected : public SyncResponse, public ::testing::WithParamInterface<BadDocument> {};

Json& firstItem(Json& d) {
    return d["server_updates"][0];
}

// clang-format off
const BadDocument kBadDocuments[] = {
    {"sql_in_server_deletes", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = "0) OR (1=1"; }},
    {"server_delete_of_id_0", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = "3,0"; }},
    {"negative_server_delete", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = "-4"; }},
    {"empty_item_in_server_deletes", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = "3,,4"; }},
    {"fraction_in_server_deletes", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = "3.5"; }},
    {"server_deletes_as_number", "server_deletes", [](Json& d, const QString&) { d["server_deletes"] = 3; }},
    {"conflict_of_id_0", "conflict_records", [](Json& d, const QString&) { d["conflict_records"] = "0"; }},
    {"sql_in_conflict_records", "conflict_records", [](Json& d, const QString&) { d["conflict_records"] = "10 OR 1=1"; }},
    {"writeable_without_conflict_records", "conflict_records", [](Json& d, const QString&) { d.erase("conflict_records"); }},
    {"is_writeable_as_text", "is_writeable", [](Json& d, const QString&) { d["is_writeable"] = "true"; }},
    {"synced_at_missing", "synced_at", [](Json& d, const QString&) { d.erase("synced_at"); }},
    {"synced_at_0", "synced_at", [](Json& d, const QString&) { d["synced_at"] = 0; }},
    {"synced_at_negative", "synced_at", [](Json& d, const QString&) { d["synced_at"] = -1700000500; }},
    {"synced_at_beyond_32_bits", "synced_at", [](Json& d, const QString&) { d["synced_at"] = 4294967296LL; }},
    {"synced_at_fraction", "synced_at", [](Json& d, const QString&) { d["synced_at"] = 1700000500.0; }},
    {"synced_at_as_text", "synced_at", [](Json& d, const QString&) { d["synced_at"] = "1700000500"; }},
    {"synced_at_as_boolean", "synced_at", [](Json& d, const QString&) { d["synced_at"] = true; }},
    {"server_updates_missing", "server_updates", [](Json& d, const QString&) { d.erase("server_updates"); }},
    {"server_updates_as_object", "server_updates", [](Json& d, const QString&) { d["server_updates"] = Json::object(); }},
    {"item_not_an_object", "server_updates[2]", [](Json& d, const QString&) { d["server_updates"].push_back(12); }},
    {"item_sid_0", "server_updates[0].sid", [](Json& d, const QString&) { firstItem(d)["sid"] = 0; }},
    {"item_sid_negative", "server_updates[0].sid", [](Json& d, const QString&) { firstItem(d)["sid"] = -10; }},
    {"item_sid_as_text", "server_updates[0].sid", [](Json& d, const QString&) { firstItem(d)["sid"] = "10"; }},
    {"item_favorited_as_boolean", "server_updates[0].favorited", [](Json& d, const QString&) { firstItem(d)["favorited"] = true; }},
    {"item_created_at_fraction", "server_updates[0].created_at", [](Json& d, const QString&) { firstItem(d)["created_at"] = 1.5; }},
    {"item_title_as_number", "server_updates[0].title", [](Json& d, const QString&) { firstItem(d)["title"] = 5; }},
    {"item_doc_missing", "server_updates[0].doc", [](Json& d, const QString&) { firstItem(d).erase("doc"); }},
    {"item_doc_in_the_clear", "server_updates[0].doc", [](Json& d, const QString&) { firstItem(d)["doc"] = "what the service should have encoded"; }},
    {"item_login_in_the_clear", "server_updates[0].url_account", [](Json& d, const QString&) { firstItem(d)["url_account"] = "carol"; }},
    {"item_mask_of_the_wrong_form", "server_updates[0].password_checksum", [](Json& d, const QString&) { firstItem(d)["password_checksum"] = "short"; }},
    {"item_title_decoding_to_nothing", "server_updates[0].title", [](Json& d, const QString& key) { firstItem(d)["title"] = titleDecodingToNothing(key); }},
    {"repeated_server_id", "server_updates[2].sid", [](Json& d, const QString& key) {
        d["server_updates"].push_back(serverItem({.sid = 10, .doc = QStringLiteral("again")}, key)); }},
    {"encoded_under_another_key", "server_updates[0].doc", [](Json& d, const QString&) {
        const QString other = MrEncrypt::GetClientRecordKeyFromMask(MrEncrypt::CreateClientRecordKeyMask());
        firstItem(d) = serverItem({.sid = 10, .doc = QStringLiteral("x")}, other); }},
    {"synced_client_records_as_array", "synced_client_records", [](Json& d, const QString&) { d["synced_client_records"] = Json::array(); }},
    // A server id names one record: two records under it would both go with its next deletion.
    {"two_records_paired_with_one_server_id", "synced_client_records", [](Json& d, const QString&) { d["synced_client_records"] = "3-900,4-900"; }},
    {"a_server_id_paired_again", "synced_client_records", [](Json& d, const QString&) { d["synced_client_records"] = "3-5001,4-5002,3-5002"; }},
    {"a_pair_naming_a_server_update", "synced_client_records", [](Json& d, const QString&) { d["synced_client_records"] = "4-500"; }},
    {"a_pair_naming_a_server_id_held_locally", "synced_client_records", [](Json& d, const QString&) { d["synced_client_records"] = "4-4"; }},
};
// clang-format on

TEST_P(SyncResponseRejected, ChangesNothingAndGivesZero) {
    Json document = goodResponse();
    GetParam().spoil(document, key);
    const QString before = notes->dump();
    EXPECT_EQ(apply(document), 0);
    EXPECT_EQ(notes->dump(), before);
    // The reason names the member, never what it held.
    const TdmDb::SyncApplyFailure& failure = notes->db.LastSyncApplyFailure();
    EXPECT_EQ(failure.field.toStdString(), GetParam().field) << failure.cause.toStdString();
    EXPECT_FALSE(failure.cause.isEmpty());
    for (const char* content : {"what the service", "carol", "server c", "another device", "again"})
        EXPECT_FALSE(failure.cause.contains(QLatin1String(content))) << failure.cause.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncResponseRejected, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadText {
    const char* name;
    const char* text;
};

class SyncResponseNotADocument : public SyncResponse, public ::testing::WithParamInterface<BadText> {};

TEST_P(SyncResponseNotADocument, ChangesNothingAndGivesZero) {
    const QString before = notes->dump();
    EXPECT_EQ(apply(QString::fromUtf8(GetParam().text)), 0);
    EXPECT_EQ(notes->dump(), before);
    EXPECT_EQ(notes->db.FDQueryHeaders().recordCount(), 4) << "the record list is attached again";
    EXPECT_EQ(notes->db.LastSyncApplyFailure().field, QString());
    EXPECT_FALSE(notes->db.LastSyncApplyFailure().cause.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncResponseNotADocument,
                         ::testing::Values(BadText{"empty", ""}, BadText{"cut_short", "{\"is_writeable\": tr"},
                                           BadText{"array", "[]"}, BadText{"number", "1700000500"},
                                           BadText{"html_error_page", "<html>Bad gateway</html>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncResponse, WithoutAUsableRecordKeyChangesNothing) {
    const Json document = goodResponse();
    notes->change(QStringLiteral("UPDATE configs SET mrsession='';"));
    const QString before = notes->dump();
    EXPECT_EQ(apply(document), 0);
    EXPECT_EQ(notes->dump(), before);
}

struct PairCase {
    const char* text;
    qint64 localId;
    qint64 serverId;
};

class SyncIdPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(SyncIdPair, AcceptsOnlyTwoPositiveIntegers) {
    const auto pair = mirrel::ParseIdPair(QString::fromLatin1(GetParam().text));
    if (GetParam().localId == 0) {
        EXPECT_FALSE(pair.has_value());
        return;
    }
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->localId, GetParam().localId);
    EXPECT_EQ(pair->serverId, GetParam().serverId);
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncIdPair,
                         ::testing::Values(PairCase{"17-4032", 17, 4032}, PairCase{"abc", 0, 0}, PairCase{"-3", 0, 0},
                                           PairCase{"7-", 0, 0}, PairCase{"0-5", 0, 0}, PairCase{"5-0", 0, 0},
                                           PairCase{"5--3", 0, 0}, PairCase{"5-9x", 0, 0}, PairCase{"5 -9", 0, 0},
                                           PairCase{"", 0, 0}, PairCase{"99999999999999999999-1", 0, 0}));

} // namespace
