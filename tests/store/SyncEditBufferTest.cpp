// Applying a sync response while a record is open in the edit buffer: the buffer follows its record in the
// same call (filled again from the server's version, or emptied when the record is gone or locked under a
// password the buffer does not hold), so a later save never writes the older text back over the newer one,
// nor brings a record deleted on the server back.
#include "ExchangeFixture.h"
#include "ServerItems.h"

#include "MrEncrypt.h"

// Found by argument-dependent lookup, so beside TdmDb in the global namespace.
static void PrintTo(TdmDb::EditBufferChange change, std::ostream* os) {
    switch (change) {
    case TdmDb::EditBufferChange::None:
        *os << "None";
        break;
    case TdmDb::EditBufferChange::Reloaded:
        *os << "Reloaded";
        break;
    case TdmDb::EditBufferChange::Dropped:
        *os << "Dropped";
        break;
    }
}

namespace {

using Change = TdmDb::EditBufferChange;

constexpr qint64 kSid = 10;

class SyncEditBuffer : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        key = notes->recordKey();
    }

    // A record in step with the server, stored under password (none when empty).
    qint64 putSynced(const QString& text, const QString& password = QString()) {
        const bool locked = !password.isEmpty();
        return notes->put({.sid = kSid,
                           .synced = 1,
                           .title = QStringLiteral("Mine"),
                           .password_checksum = locked ? MrEncrypt::CreatePasswordMask(password) : QString(),
                           .doc = locked ? MrEncrypt::EncodeRecordContent(text, password, true, true) : text});
    }

    MrActionResult open(qint64 id, const QString& password = QString()) {
        if (!notes->db.FDQueryHeaders().locate(u"id", id))
            return MRR_INVALID_INPUT;
        return notes->db.GetRecord(password);
    }

    // The server's version of the record: text, stored under password (none when empty).
    Json serverVersion(const QString& text, const QString& password = QString()) const {
        const bool locked = !password.isEmpty();
        return serverItem({.sid = kSid,
                           .title = QStringLiteral("Theirs"),
                           .password_checksum = locked ? MrEncrypt::CreatePasswordMask(password) : QString(),
                           .doc = locked ? MrEncrypt::EncodeRecordContent(text, password, true, true) : text},
                          key);
    }

    int apply(const Json& document) {
        return notes->db.SetServerUpdateJsonString(QString::fromStdString(document.dump()));
    }

    mirrel::MemTable& buffer() { return notes->db.ClientDataSetRecord(); }

    QString key;
};

TEST_F(SyncEditBuffer, TheServersVersionReplacesTheOpenRecordAndASaveKeepsIt) {
    const qint64 id = putSynced(QStringLiteral("old text"));
    ASSERT_EQ(open(id), MRR_SUCCESS);
    buffer().setValue(u"doc", QStringLiteral("typed before the sync"));

    ASSERT_GT(apply(serverResponse(Json::array({serverVersion(QStringLiteral("newer text"))}))), 0);
    EXPECT_EQ(notes->db.LastSyncEditBufferChange(), Change::Reloaded);
    EXPECT_TRUE(buffer().isEditing());
    EXPECT_EQ(buffer().integer(u"id"), id);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("newer text"));

    // As F1 or leaving the program saves it.
    notes->db.SaveRecord(false);
    const RecordRow row = notes->record(id);
    EXPECT_EQ(row.doc, QStringLiteral("newer text"));
    EXPECT_EQ(row.synced, 1) << "nothing of the other device's edit goes back to the server";
    const Json next = Json::parse(notes->db.GetClientUpdateJsonString().toStdString());
    EXPECT_FALSE(next.contains("updates"));
}

TEST_F(SyncEditBuffer, ARecordDeletedOnTheServerIsClosedAndNeverSavedBack) {
    const qint64 id = putSynced(QStringLiteral("old text"));
    ASSERT_EQ(open(id), MRR_SUCCESS);

    ASSERT_GT(apply(serverResponse(Json::array(), std::to_string(kSid))), 0);
    EXPECT_EQ(notes->db.LastSyncEditBufferChange(), Change::Dropped);
    EXPECT_EQ(buffer().text(u"doc"), QString()) << "the buffer keeps no text of the deleted record";
    EXPECT_EQ(buffer().integer(u"id"), 0);

    notes->db.SaveRecord(true);
    buffer().setValue(u"doc", QStringLiteral("typed afterwards"));
    notes->db.SaveRecord(false);
    EXPECT_TRUE(notes->records().empty());
}

struct PasswordCase {
    const char* name;
    const char* openedWith; // the record password the record was opened with; empty: none
    const char* lockedWith; // the record password of the server's version; empty: none
    Change change;
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.name;
}

class SyncEditBufferPassword : public SyncEditBuffer, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(SyncEditBufferPassword, IsReloadedOnlyUnderThePasswordItHolds) {
    const auto c = GetParam();
    const QString openedWith = QString::fromUtf8(c.openedWith);
    const qint64 id = putSynced(QStringLiteral("old text"), openedWith);
    ASSERT_EQ(open(id, openedWith), MRR_SUCCESS);

    ASSERT_GT(apply(serverResponse(
                  Json::array({serverVersion(QStringLiteral("newer text"), QString::fromUtf8(c.lockedWith))}))),
              0);
    EXPECT_EQ(notes->db.LastSyncEditBufferChange(), c.change);
    if (c.change == Change::Reloaded) {
        EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("newer text"));
        EXPECT_EQ(buffer().text(u"password"), QString::fromUtf8(c.lockedWith));
    } else {
        EXPECT_EQ(buffer().text(u"doc"), QString()) << "no plain text of a record this device cannot open";
    }
    const RecordRow before = notes->record(id);
    notes->db.SaveRecord(false);
    const RecordRow after = notes->record(id);
    EXPECT_EQ(after.doc, before.doc);
    EXPECT_EQ(after.synced, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sync, SyncEditBufferPassword, ::testing::Values(
    PasswordCase{"locked_elsewhere", "", "secret", Change::Dropped},
    PasswordCase{"password_changed_elsewhere", "secret", "other", Change::Dropped},
    PasswordCase{"same_password", "secret", "secret", Change::Reloaded},
    PasswordCase{"unlocked_elsewhere", "secret", "", Change::Reloaded}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SyncEditBuffer, AnApplyThatLeavesTheOpenRecordAloneKeepsTheBufferAsItWas) {
    const qint64 id = putSynced(QStringLiteral("mine"));
    ASSERT_EQ(open(id), MRR_SUCCESS);
    buffer().setValue(u"doc", QStringLiteral("typed, not saved"));

    // Another record arrives; this one is only marked in step again.
    ASSERT_GT(
        apply(serverResponse(Json::array({serverItem({.sid = 77, .doc = QStringLiteral("someone else's")}, key)}))), 0);
    EXPECT_EQ(notes->db.LastSyncEditBufferChange(), Change::None);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("typed, not saved"));

    // A response that cannot be applied changes nothing, the buffer included.
    Json spoilt = serverResponse(Json::array({serverVersion(QStringLiteral("newer text"))}));
    spoilt.erase("synced_at");
    EXPECT_EQ(apply(spoilt), 0);
    EXPECT_EQ(notes->db.LastSyncEditBufferChange(), Change::None);
    EXPECT_EQ(buffer().text(u"doc"), QStringLiteral("typed, not saved"));

    notes->db.SaveRecord(false);
    EXPECT_EQ(notes->record(id).doc, QStringLiteral("typed, not saved"));
}

} // namespace
