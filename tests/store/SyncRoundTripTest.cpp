// Two databases bound to one notebook, synchronised through a stand-in for the service that keeps the
// records it is sent: what one database uploads, the other downloads and decodes, record passwords included,
// and changes and deletions travel back.
#include "ExchangeFixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

using Json = nlohmann::ordered_json;

// Splits comma text into sids, skipping empty items, so "" and ",," both give an empty list.
std::vector<qint64> sidList(const std::string& text) {
    std::vector<qint64> sids;
    for (const QString& item : QString::fromStdString(text).split(u',', Qt::SkipEmptyParts))
        sids.push_back(item.toLongLong());
    return sids;
}

// Joins sids back into comma text: {4000, 4001} gives "4000,4001", and an empty list gives "".
std::string joined(const std::vector<qint64>& sids) {
    std::string text;
    for (const qint64 sid : sids)
        text += (text.empty() ? "" : ",") + std::to_string(sid);
    return text;
}

// The service's side of a sync, as a function from request to response. It never decodes anything: it only
// stores the items as they come, which is all the real service can do with them.
class NotebookService {
  public:
    // The steps run in a fixed order: deletes, updates, inserts, then the reply. Each call
    // advances the clock by one, so every write in one call shares the time `now`, and that time
    // comes back as the next request's synced_at.
    std::string sync(const QString& requestText) {
        const Json request = Json::parse(requestText.toStdString());
        const qint64 since = request.at("synced_at");
        const qint64 now = ++clock_;
        std::vector<qint64> written, deletedNow, conflicts;
        // A sid the service does not hold is ignored. A tombstone is kept only for a record that
        // was really erased.
        for (const qint64 sid : sidList(request.at("deletes"))) {
            if (records_.erase(sid) > 0) {
                tombstones_[sid] = now;
                deletedNow.push_back(sid);
            }
        }
        // An update for an unknown sid is dropped. An update is refused as a conflict when the
        // record was written after the client's last sync. For example, the client synced at
        // 1700000002 and the record was then rewritten at 1700000003.
        for (const Json& item : request.value("updates", Json::array())) {
            const qint64 sid = item.at("sid");
            const auto stored = records_.find(sid);
            if (stored == records_.end())
                continue;
            if (stored->second.second > since) {
                conflicts.push_back(sid);
                continue;
            }
            // The sent item replaces the stored one whole, and its time becomes this call's.
            stored->second = {item, now};
            written.push_back(sid);
        }
        std::string pairs;
        for (const Json& item : request.value("inserts", Json::array())) {
            // Sids are handed out from 4000 upwards. Each insert is answered as "clientid-sid" so
            // the client can record which sid its row received.
            const qint64 sid = nextSid_++;
            records_[sid] = {item, now};
            written.push_back(sid);
            pairs +=
                (pairs.empty() ? "" : ",") + std::to_string(item.at("id").get<qint64>()) + "-" + std::to_string(sid);
        }
        // Sends back everything written since the client's last sync, except what this very
        // request wrote. The inserting client's local "id" is removed, and the item is tagged with
        // its sid instead.
        Json updates = Json::array();
        for (const auto& [sid, stored] : records_) {
            if (stored.second <= since || std::find(written.begin(), written.end(), sid) != written.end())
                continue;
            Json out = stored.first;
            out.erase("id");
            out["sid"] = sid;
            updates.push_back(out);
        }
        // Tombstones are never dropped, so every later sync of a client that has not yet seen a
        // deletion reports it. Deletions made by this request are not echoed back.
        std::vector<qint64> serverDeletes;
        for (const auto& [sid, at] : tombstones_)
            if (at > since && std::find(deletedNow.begin(), deletedNow.end(), sid) == deletedNow.end())
                serverDeletes.push_back(sid);
        return Json{{"is_writeable", true},
                    {"synced_at", now},
                    {"server_deletes", joined(serverDeletes)},
                    {"conflict_records", joined(conflicts)},
                    {"server_updates", updates},
                    {"synced_client_records", pairs}}
            .dump();
    }

    std::size_t size() const { return records_.size(); }
    std::vector<Json> items() const {
        std::vector<Json> all;
        for (const auto& [sid, stored] : records_)
            all.push_back(stored.first);
        return all;
    }

  private:
    std::map<qint64, std::pair<Json, qint64>> records_; // sid -> item, time written
    std::map<qint64, qint64> tombstones_;               // sid -> time deleted
    // Times start from a fixed value and only grow, so each sync's synced_at is later than every
    // earlier one.
    qint64 clock_ = 1700000000;
    qint64 nextSid_ = 4000;
};

class SyncRoundTrip : public ExchangeTest {
  protected:
    // Gives the second database the first one's key mask, notebook id and identifier. This lets it
    // decode what the first uploads.
    void SetUp() override {
        ExchangeTest::SetUp();
        other = newNotes(QStringLiteral("other.mrdbx"));
        // Both databases opened the same notebook: its key mask, id and identifier.
        const QString mask = notes->sql().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString();
        for (NoteFile* n : {notes.get(), other.get()})
            n->change(QStringLiteral("UPDATE configs SET mrsession='%1', notebook_id=8, "
                                     "notebook_uuid='notebook-uuid-00000000';")
                          .arg(mask));
    }

    // Sends the database's pending changes and applies the service's reply. The test fails unless
    // applying the reply returns a positive result.
    void sync(NoteFile& n) {
        const QString request = n.db.GetClientUpdateJsonString();
        ASSERT_GT(n.db.SetServerUpdateJsonString(QString::fromStdString(service.sync(request))), 0);
    }

    // Moves the header cursor to the record first, because GetRecord opens whichever record the
    // cursor is on. An id with no row yields MRR_INVALID_INPUT.
    MrActionResult open(NoteFile& n, qint64 id, const QString& password = QString()) {
        if (!n.db.FDQueryHeaders().locate(u"id", id))
            return MRR_INVALID_INPUT;
        return n.db.GetRecord(password);
    }

    // Gives 0 when no record has the title. The deletion check below relies on this.
    static qint64 idOfTitle(NoteFile& n, const QString& title) {
        return n.sql()
            .scalar(QStringLiteral("SELECT id FROM records WHERE title=:t;"), {{QStringLiteral(":t"), title}})
            .toLongLong();
    }

    NotebookService service;
    std::unique_ptr<NoteFile> other;
};

TEST_F(SyncRoundTrip, WhatOneDatabaseUploadsAnotherDownloadsAndDecodes) {
    const QString note = QStringLiteral("# Groceries\n\nmilk \"2%\", bread\r\nGrüße 🙂");
    notes->save(note);
    const qint64 link = notes->save(QStringLiteral("# Bank"), QString(), QStringLiteral("https://bank.example/login"));
    notes->db.FDQueryHeaders().locate(u"id", link);
    ASSERT_EQ(notes->db.GetRecord(QString()), MRR_SUCCESS);
    notes->db.ClientDataSetRecord().setValue(u"url_account", QStringLiteral("alice"));
    notes->db.ClientDataSetRecord().setValue(u"url_password", QStringLiteral("s3cret\\"));
    notes->db.SaveRecord(false);
    notes->save(QStringLiteral("# Diary\nprivate words"), QStringLiteral("diary-pw"));

    sync(*notes);
    // All three records must now have a sid from the service and be marked synced.
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT count(*) FROM records WHERE sid>0 AND synced=1")), 3);
    ASSERT_EQ(service.size(), 3u);
    // The service holds only what was sent. The diary's plain words must not appear in any text
    // field.
    for (const Json& item : service.items())
        for (const char* name : {"title", "doc", "url_account", "url_password"})
            EXPECT_EQ(item.at(name).get<std::string>().find("private"), std::string::npos) << name;

    sync(*other);
    ASSERT_EQ(other->records().size(), 3u);
    const RecordRow groceries = other->record(idOfTitle(*other, QStringLiteral("Groceries")));
    EXPECT_EQ(groceries.doc, note);
    const RecordRow bank = other->record(idOfTitle(*other, QStringLiteral("Bank")));
    EXPECT_EQ(bank.url, QStringLiteral("https://bank.example/login"));
    EXPECT_EQ(bank.url_account, QStringLiteral("alice"));
    EXPECT_EQ(bank.url_password, QStringLiteral("s3cret\\"));
    const qint64 diary = idOfTitle(*other, QStringLiteral("Diary"));
    // The downloaded diary still needs its own password. Opening it without one is refused.
    EXPECT_EQ(open(*other, diary), MRR_INVALID_PWD);
    ASSERT_EQ(open(*other, diary, QStringLiteral("diary-pw")), MRR_SUCCESS);
    EXPECT_EQ(other->db.ClientDataSetRecord().text(u"doc"), QStringLiteral("# Diary\nprivate words"));

    // Changes and deletions travel back.
    ASSERT_EQ(open(*other, idOfTitle(*other, QStringLiteral("Groceries"))), MRR_SUCCESS);
    other->db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Groceries\n\nmilk only"));
    other->db.SaveRecord(false);
    ASSERT_TRUE(other->db.FDQueryHeaders().locate(u"id", idOfTitle(*other, QStringLiteral("Bank"))));
    other->db.DeleteRecord();
    // The edit goes up as an update and the deletion as a tombstone, both stamped after the first
    // database's last sync.
    sync(*other);

    // The first database receives both changes as server updates and server deletes.
    sync(*notes);
    EXPECT_EQ(notes->records().size(), 2u);
    EXPECT_EQ(idOfTitle(*notes, QStringLiteral("Bank")), 0);
    EXPECT_EQ(notes->record(idOfTitle(*notes, QStringLiteral("Groceries"))).doc,
              QStringLiteral("# Groceries\n\nmilk only"));
}

TEST_F(SyncRoundTrip, ALocalChangeMetByAServerChangeKeepsBothVersions) {
    const qint64 mine = notes->save(QStringLiteral("# Shared\nfirst"));
    sync(*notes);
    sync(*other);
    const qint64 theirs = idOfTitle(*other, QStringLiteral("Shared"));
    ASSERT_EQ(open(*other, theirs), MRR_SUCCESS);
    other->db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Shared\nfrom the other side"));
    other->db.SaveRecord(false);
    sync(*other);

    ASSERT_EQ(open(*notes, mine), MRR_SUCCESS);
    notes->db.ClientDataSetRecord().setValue(u"doc", QStringLiteral("# Shared\nfrom this side"));
    notes->db.SaveRecord(false);
    // This update carries a synced_at older than the other database's write, so the service
    // reports it as a conflict instead of storing it.
    sync(*notes);

    // The server's version wins in the original record. The local text survives in a separate copy
    // titled with the conflict suffix.
    EXPECT_EQ(notes->record(mine).doc, QStringLiteral("# Shared\nfrom the other side"));
    const RecordRow copy = notes->record(idOfTitle(*notes, QStringLiteral("Shared - Conflicted item")));
    EXPECT_EQ(copy.doc, QStringLiteral("# Shared\nfrom this side"));
}

} // namespace
