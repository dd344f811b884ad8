// The service's ids on the real store: a notebook id beyond 32 bits is opened, kept in the settings row and synced
// whole, and a sync answer that would put two local records under one server id is refused whole: both records
// stay as they were, unsent, and the next deletion of that server id takes nothing local with it.
#include "CloudTestSupport.h"

#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "StoreNetLink.h"
#include "TempHome.h"
#include "data/TdmDb.h"

namespace {

using Json = FakeService::Json;

// 2^32 + 1001: cut to 32 bits, it is notebook 1001.
constexpr long long kWideNotebook = 4294968297LL;
constexpr long long kNarrowNotebook = 1001;

const QString kAlpha = QStringLiteral("Alpha harbour");
const QString kBravo = QStringLiteral("Bravo lantern");

// A record of the service as a sync answer carries it, encoded under the notebook's key.
Json serverRecord(long long sid, const QString& text, const QString& key) {
    return Json{{"sid", sid},
                {"created_at", 1700000000},
                {"favorited", 0},
                {"title", MrEncrypt::EncodeRecordTitle(text, key, true).toStdString()},
                {"url", ""},
                {"tags", ""},
                {"password_checksum", ""},
                {"password_tip", ""},
                {"url_account", ""},
                {"url_password", ""},
                {"doc", MrEncrypt::EncodeRecordContent(text, key, true, true).toStdString()}};
}

class ServiceIds : public ::testing::Test {
  protected:
    ServiceIds() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "cloud_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        net.setLogSink([](const QString&) {});
    }

    void SetUp() override {
        ASSERT_EQ(db.CreateDatabase(GetDataFilePath(QStringLiteral("ids.mrdbx")), QString()), MRR_SUCCESS);
        userId = service.addAccount("alice", "account pw", "Alice");
        QString msg;
        ASSERT_EQ(db.Login(userId, qs(service.issueToken(userId)), QStringLiteral("Alice"), msg), MRR_SELECT_NOTEBOOK);
    }

    void addRecord(const QString& text) {
        db.AddRecord();
        db.ClientDataSetRecord().setValue(u"doc", text);
        db.SaveRecord(false);
    }

    // Bound to a notebook of the service, with the two records written and not yet sent.
    void boundWithTwoNewRecords() {
        const FakeService::Notebook nb = service.notebook(service.addNotebook(userId, "Work", ""));
        ASSERT_EQ(
            db.RenewConfig(qs(service.issueToken(userId, nb.id)), qs(nb.mrsession), qs(nb.name), qs(nb.uuid), nb.id),
            MRR_SUCCESS);
        addRecord(kAlpha);
        addRecord(kBravo);
        key = MrEncrypt::GetClientRecordKeyFromMask(qs(nb.mrsession));
    }

    qint64 idOf(const QString& title) {
        return scalar(QStringLiteral("SELECT id FROM records WHERE title='%1';").arg(title));
    }
    qint64 scalar(const QString& sql) { return db.FDConnectionData().scalar(sql).toLongLong(); }

    static std::string answer(long long syncedAt, const std::string& deletes, const Json& updates,
                              const std::string& pairs) {
        return Json{{"is_writeable", true},   {"synced_at", syncedAt},     {"server_deletes", deletes},
                    {"conflict_records", ""}, {"server_updates", updates}, {"synced_client_records", pairs}}
            .dump();
    }

    TempHome home;
    FakeService service;
    TdmDb db;
    StoreNetLink link{db};
    TdmNet net{link, ServiceSettings{qs(service.baseUrl()), {}, {}}};
    int userId = 0;
    QString key;
};

} // namespace

TEST_F(ServiceIds, ANotebookIdBeyond32BitsIsOpenedStoredAndSyncedWhole) {
    service.addNotebook(userId, "Narrow", "", kNarrowNotebook);
    service.addNotebook(userId, "Wide", "", kWideNotebook);
    QString msg;
    ASSERT_EQ(net.GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
    mirrel::MemTable& listed = net.ClientDataSetNotebooks();
    ASSERT_TRUE(listed.locate(u"name", QStringLiteral("Wide")));
    const qint64 chosen = listed.integer(u"id");
    EXPECT_EQ(chosen, kWideNotebook);

    service.clearRequests();
    ASSERT_EQ(net.OpenNotebook(chosen, QString(), msg), MRR_SUCCESS) << msg.toStdString();
    const FakeService::Request open = service.lastRequest();
    ASSERT_EQ(open.resource, "user/notebooks/open");
    EXPECT_EQ(open.form.front(), std::make_pair(std::string("id"), std::string("4294968297")));
    EXPECT_EQ(db.FDQueryConfig().integer(u"notebook_id"), kWideNotebook);
    EXPECT_EQ(db.FDQueryConfig().text(u"notebook_uuid").toStdString(), service.notebook(kWideNotebook).uuid);

    addRecord(kAlpha);
    addRecord(kBravo);
    ASSERT_EQ(net.DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    EXPECT_EQ(Json::parse(service.lastRequest().body)["id"], kWideNotebook);
    EXPECT_EQ(service.recordCount(kWideNotebook), 2u);
    EXPECT_EQ(service.recordCount(kNarrowNotebook), 0u);
}

namespace {

struct CollisionCase {
    const char* name;
    // The first answer: its server records (under the notebook's key), and its id pairs given the local ids of
    // the two records.
    std::function<Json(const QString& key)> updates;
    std::function<std::string(qint64 alpha, qint64 bravo)> pairs;
    long long deletedNext; // the server id that the next answer deletes
};

void PrintTo(const CollisionCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerIdCollision : public ServiceIds, public ::testing::WithParamInterface<CollisionCase> {};

} // namespace

TEST_P(ServerIdCollision, IsRefusedWholeAndTheNextDeletionTakesNothingLocal) {
    const CollisionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boundWithTwoNewRecords());
    const qint64 alpha = idOf(kAlpha);
    const qint64 bravo = idOf(kBravo);
    ASSERT_GT(alpha, 0);
    ASSERT_GT(bravo, 0);

    service.script("user/records/sync",
                   FakeService::Answer::reply(200, answer(1700000100, "", c.updates(key), c.pairs(alpha, bravo))));
    QString msg;
    EXPECT_EQ(net.DoSync(msg), MRR_SHOW_ERROR);
    EXPECT_EQ(msg, QStringLiteral("The service's answer could not be used; nothing was changed."));
    EXPECT_EQ(db.LastSyncApplyFailure().field, QStringLiteral("synced_client_records"));
    // Nothing applied: the two records are as they were, unsent, and the sync starts from the same time.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records;")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records WHERE sid=0 AND synced=0;")), 2);
    EXPECT_EQ(db.synced_at(), 0);
    EXPECT_TRUE(db.FDQueryConfig().boolean(u"to_sync"));

    service.script("user/records/sync", FakeService::Answer::reply(
                                            200, answer(1700000200, std::to_string(c.deletedNext), Json::array(), "")));
    ASSERT_EQ(net.DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    // The next request sent both records again.
    EXPECT_EQ(Json::parse(service.lastRequest().body)["inserts"].size(), 2u);
    EXPECT_EQ(idOf(kAlpha), alpha);
    EXPECT_EQ(idOf(kBravo), bravo);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records;")), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServerIdCollision,
    ::testing::Values(CollisionCase{
                          "BothRecordsPairedWithTheOneServerRecord",
                          [](const QString& key) {
                              return Json::array({serverRecord(4001, QStringLiteral("From another device"), key)});
                          },
                          [](qint64 a, qint64 b) { return std::to_string(a) + "-4001," + std::to_string(b) + "-4001"; },
                          4001},
                      CollisionCase{"AServerIdPairedTwice", [](const QString&) { return Json::array(); },
                                    [](qint64 a, qint64 b) {
                                        return std::to_string(a) + "-5001," + std::to_string(b) + "-5002," +
                                               std::to_string(a) + "-5002";
                                    },
                                    5002}),
    [](const auto& info) { return std::string(info.param.name); });
