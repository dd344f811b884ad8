// The cloud client on the real store: two encrypted note databases, each with its own data module, store link
// and client, share a notebook of the fake service. What one uploads the other downloads and decodes (record
// passwords, logins and link passwords included), a change on both sides leaves a conflict copy, deletions
// travel, a database bound to another notebook gets the service's refusal, and the background check raises the
// needs-sync flag of the database it asked about only while that database is still open and unsynced.
#include "CloudTestSupport.h"

#include "MrGlobal.h"
#include "StoreNetLink.h"
#include "TempHome.h"
#include "data/TdmDb.h"

using namespace std::chrono_literals;

namespace {

using Json = FakeService::Json;

// One program on one machine: its data module on its own database, and its cloud client.
struct Device {
    Device(const QString& file, const QString& password, const std::string& baseUrl)
        : path(GetDataFilePath(file)), dbPassword(password), net(link, ServiceSettings{qs(baseUrl), {}, {}}) {
        db.SetUiText(QStringLiteral("Items without tag"), QStringLiteral("Conflicted item"));
        net.setLogSink([](const QString&) {});
    }

    QString path;
    QString dbPassword;
    TdmDb db;
    StoreNetLink link{db};
    TdmNet net;
};

const QString kGroceries = QStringLiteral("# Groceries\n\nmilk \"2%\", bread\r\nGrüße 🙂");
const QString kBank = QStringLiteral("# Bank\nhttps://bank.example/login");
const QString kDiary = QStringLiteral("# Diary\nprivate words");

class StoreRoundTrip : public ::testing::Test {
  protected:
    StoreRoundTrip() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "cloud_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        a = std::make_unique<Device>(QStringLiteral("a.mrdbx"), QStringLiteral("pw of A"), service.baseUrl());
        b = std::make_unique<Device>(QStringLiteral("b.mrdbx"), QStringLiteral("pw of B"), service.baseUrl());
        for (Device* d : {a.get(), b.get()}) {
            ASSERT_EQ(d->db.CreateDatabase(d->path, d->dbPassword), MRR_SUCCESS);
            ASSERT_TRUE(d->db.DatabaseIsEncrypted());
        }
        service.addAccount("alice", "account pw", "Alice");
    }

    void TearDown() override {
        a.reset();
        b.reset();
    }

    // Sign-in with account, password and the captcha the service drew for it.
    MrActionResult signIn(Device& d) {
        PngCaptcha picture;
        QString msg;
        EXPECT_EQ(d.net.GetCaptcha(QStringLiteral("alice"), picture, msg), MRR_SUCCESS) << msg.toStdString();
        EXPECT_EQ(picture.loads, 1);
        return d.net.Login(QStringLiteral("alice"), QStringLiteral("account pw"), qs(service.captchaOf("alice")), msg);
    }

    // The id of the listed notebook with this name; 0 when it is not listed.
    static int listedNotebook(Device& d, const QString& name) {
        mirrel::MemTable& list = d.net.ClientDataSetNotebooks();
        for (int i = 0; i < list.recordCount(); ++i)
            if (list.row(i).text(u"name") == name)
                return int(list.row(i).integer(u"id"));
        return 0;
    }

    // A signs in, creates the notebook and opens it; B signs in, lists the notebooks and opens the same one.
    void bothOnOneNotebook() {
        QString msg;
        ASSERT_EQ(signIn(*a), MRR_SELECT_NOTEBOOK);
        ASSERT_EQ(a->net.CreateNotebook(QStringLiteral("Shared"), QStringLiteral("both devices"), msg), MRR_SUCCESS)
            << msg.toStdString();
        notebook = listedNotebook(*a, QStringLiteral("Shared"));
        ASSERT_GT(notebook, 0);
        ASSERT_EQ(a->net.OpenNotebook(notebook, QString(), msg), MRR_SUCCESS) << msg.toStdString();

        ASSERT_EQ(signIn(*b), MRR_SELECT_NOTEBOOK);
        ASSERT_EQ(b->net.GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
        ASSERT_EQ(listedNotebook(*b, QStringLiteral("Shared")), notebook);
        ASSERT_EQ(b->net.OpenNotebook(notebook, QString(), msg), MRR_SUCCESS) << msg.toStdString();
        for (Device* d : {a.get(), b.get()})
            ASSERT_EQ(d->db.GetServerLoginState(), MrServerLoginedAndSelectedNotebook);
    }

    // A note, a link with login and link password, and a note under a record password, saved in A.
    void writeThreeRecordsInA() {
        save(*a, kGroceries);
        a->db.AddRecord();
        mirrel::MemTable& buffer = a->db.ClientDataSetRecord();
        buffer.setValue(u"doc", kBank);
        buffer.setValue(u"url", QStringLiteral("https://bank.example/login"));
        buffer.setValue(u"url_account", QStringLiteral("alice@bank"));
        buffer.setValue(u"url_password", QStringLiteral("s3cret\\\"x"));
        a->db.SaveRecord(false);
        a->db.AddRecord();
        a->db.ClientDataSetRecord().setValue(u"doc", kDiary);
        ASSERT_EQ(a->db.ResetRecordPassword(QStringLiteral("diary pw"), QStringLiteral("the usual")), MRR_SUCCESS);
        a->db.SaveRecord(false);
    }

    static void save(Device& d, const QString& doc) {
        d.db.AddRecord();
        d.db.ClientDataSetRecord().setValue(u"doc", doc);
        d.db.SaveRecord(false);
    }

    static void sync(Device& d) {
        QString msg;
        ASSERT_EQ(d.net.DoSync(msg), MRR_SUCCESS) << msg.toStdString();
    }

    // Both databases hold the three records, in step with the service.
    void bothInStep() {
        ASSERT_NO_FATAL_FAILURE(bothOnOneNotebook());
        ASSERT_NO_FATAL_FAILURE(writeThreeRecordsInA());
        ASSERT_NO_FATAL_FAILURE(sync(*a));
        ASSERT_NO_FATAL_FAILURE(sync(*b));
    }

    static qint64 idOfTitle(Device& d, const QString& title) {
        return d.db.FDConnectionData()
            .scalar(QStringLiteral("SELECT id FROM records WHERE title=:t;"), {{QStringLiteral(":t"), title}})
            .toLongLong();
    }

    static qint64 count(Device& d, const QString& sql) { return d.db.FDConnectionData().scalar(sql).toLongLong(); }

    static MrActionResult open(Device& d, qint64 id, const QString& password = QString()) {
        if (!d.db.FDQueryHeaders().locate(u"id", id))
            return MRR_INVALID_INPUT;
        return d.db.GetRecord(password);
    }

    // Opens a record, gives it a new text and saves it.
    static void edit(Device& d, const QString& title, const QString& doc) {
        ASSERT_EQ(open(d, idOfTitle(d, title)), MRR_SUCCESS);
        d.db.ClientDataSetRecord().setValue(u"doc", doc);
        d.db.SaveRecord(false);
    }

    static bool flagRaised(TdmDb& db) { return db.FDQueryConfig().integer(u"synced") == 0; }

    TempHome home; // the databases lie in the data folder under it
    FakeService service;
    std::unique_ptr<Device> a, b;
    int notebook = 0;
};

TEST_F(StoreRoundTrip, WhatOneDeviceUploadsTheOtherDownloadsAndDecodes) {
    ASSERT_NO_FATAL_FAILURE(bothOnOneNotebook());
    ASSERT_NO_FATAL_FAILURE(writeThreeRecordsInA());
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    EXPECT_EQ(count(*a, QStringLiteral("SELECT count(*) FROM records WHERE sid>0 AND synced=1")), 3);
    EXPECT_FALSE(flagRaised(a->db));

    // The service holds the records only in their encoded forms.
    ASSERT_EQ(service.recordCount(notebook), 3u);
    for (long long sid = 4000; sid < 4003; ++sid) {
        const Json item = service.record(notebook, sid);
        ASSERT_FALSE(item.is_null()) << sid;
        for (const char* name : {"title", "url", "url_account", "url_password", "doc"})
            for (const char* plain : {"Groceries", "milk", "bank.example", "alice@bank", "s3cret", "private"})
                EXPECT_EQ(item.value(name, "").find(plain), std::string::npos) << sid << ' ' << name;
    }

    ASSERT_NO_FATAL_FAILURE(sync(*b));
    EXPECT_EQ(count(*b, QStringLiteral("SELECT count(*) FROM records WHERE sid>0 AND synced=1")), 3);
    ASSERT_EQ(open(*b, idOfTitle(*b, QStringLiteral("Groceries"))), MRR_SUCCESS);
    EXPECT_EQ(b->db.ClientDataSetRecord().text(u"doc"), kGroceries);

    ASSERT_EQ(open(*b, idOfTitle(*b, QStringLiteral("Bank"))), MRR_SUCCESS);
    const mirrel::MemTable& bank = b->db.ClientDataSetRecord();
    EXPECT_EQ(bank.text(u"doc"), kBank);
    EXPECT_EQ(bank.text(u"url"), QStringLiteral("https://bank.example/login"));
    EXPECT_EQ(bank.text(u"url_account"), QStringLiteral("alice@bank"));
    EXPECT_EQ(bank.text(u"url_password"), QStringLiteral("s3cret\\\"x"));

    const qint64 diary = idOfTitle(*b, QStringLiteral("Diary"));
    ASSERT_GT(diary, 0);
    EXPECT_EQ(open(*b, diary), MRR_INVALID_PWD);
    EXPECT_EQ(open(*b, diary, QStringLiteral("wrong")), MRR_INVALID_PWD);
    ASSERT_EQ(open(*b, diary, QStringLiteral("diary pw")), MRR_SUCCESS);
    EXPECT_EQ(b->db.ClientDataSetRecord().text(u"doc"), kDiary);
    EXPECT_EQ(b->db.ClientDataSetRecord().text(u"password_tip"), QStringLiteral("the usual"));
}

TEST_F(StoreRoundTrip, AChangeOnBothSidesLeavesAConflictCopy) {
    ASSERT_NO_FATAL_FAILURE(bothInStep());
    ASSERT_NO_FATAL_FAILURE(edit(*a, QStringLiteral("Groceries"), QStringLiteral("# Groceries\nfrom A")));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(edit(*b, QStringLiteral("Groceries"), QStringLiteral("# Groceries\nfrom B")));
    ASSERT_NO_FATAL_FAILURE(sync(*b));

    // The service keeps A's version; B takes it and keeps its own as a copy.
    ASSERT_EQ(open(*b, idOfTitle(*b, QStringLiteral("Groceries"))), MRR_SUCCESS);
    EXPECT_EQ(b->db.ClientDataSetRecord().text(u"doc"), QStringLiteral("# Groceries\nfrom A"));
    const qint64 copy = idOfTitle(*b, QStringLiteral("Groceries - Conflicted item"));
    ASSERT_GT(copy, 0);
    ASSERT_EQ(open(*b, copy), MRR_SUCCESS);
    EXPECT_EQ(b->db.ClientDataSetRecord().text(u"doc"), QStringLiteral("# Groceries\nfrom B"));
    EXPECT_EQ(count(*b, QStringLiteral("SELECT count(*) FROM records")), 4);
}

TEST_F(StoreRoundTrip, ADeletionOnOneDeviceArrivesAtTheOther) {
    ASSERT_NO_FATAL_FAILURE(bothInStep());
    ASSERT_TRUE(a->db.FDQueryHeaders().locate(u"id", idOfTitle(*a, QStringLiteral("Bank"))));
    a->db.DeleteRecord();
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    EXPECT_EQ(service.recordCount(notebook), 2u);

    ASSERT_NO_FATAL_FAILURE(sync(*b));
    EXPECT_EQ(idOfTitle(*b, QStringLiteral("Bank")), 0);
    EXPECT_EQ(count(*b, QStringLiteral("SELECT count(*) FROM records")), 2);
    EXPECT_FALSE(b->db.FDQueryHeaders().locate(u"title", QStringLiteral("Bank")));
}

TEST_F(StoreRoundTrip, ADatabaseBoundToAnotherNotebookIsRefusedAndKeepsItsState) {
    ASSERT_NO_FATAL_FAILURE(bothInStep());
    // Alice opened another notebook since; the token B holds now names that one, while B is still bound to
    // "Shared" and has a change to send.
    const int user = int(b->db.FDQueryConfig().integer(u"user_id"));
    const int other = service.addNotebook(user, "Other", "");
    b->db.SaveLogin(user, b->db.nickname(), qs(service.issueToken(user, other)));
    ASSERT_NO_FATAL_FAILURE(edit(*b, QStringLiteral("Groceries"), QStringLiteral("# Groceries\nfrom B")));
    const qint64 syncedAt = b->db.synced_at();

    QString msg;
    EXPECT_EQ(b->net.DoSync(msg), MRR_PROCESS_MESSAGE);
    EXPECT_EQ(msg, QStringLiteral("This database was synced to another notebook before"));
    EXPECT_EQ(b->db.synced_at(), syncedAt);
    EXPECT_TRUE(flagRaised(b->db));
    EXPECT_EQ(count(*b, QStringLiteral("SELECT count(*) FROM records WHERE synced=0")), 1);
    EXPECT_EQ(b->db.FDQueryConfig().integer(u"notebook_id"), notebook);
    EXPECT_EQ(service.recordCount(other), 0u);

    // Nothing of B's change reached the notebook.
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_EQ(open(*a, idOfTitle(*a, QStringLiteral("Groceries"))), MRR_SUCCESS);
    EXPECT_EQ(a->db.ClientDataSetRecord().text(u"doc"), kGroceries);
}

// The background check, with A's program as the window: it asks about A, and before the slow answer arrives
// the window does something else. B has synced a change after A, so the service has news for A.
struct MeanwhileCase {
    const char* name;
    std::function<void(Device& window, Device& b)> meanwhile;
    bool raisedOnA;
};

void PrintTo(const MeanwhileCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckAnsweredLater : public StoreRoundTrip, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(CheckAnsweredLater, RaisesTheFlagOnlyOnTheDatabaseStillOpenAndUnsynced) {
    ASSERT_NO_FATAL_FAILURE(bothInStep());
    ASSERT_NO_FATAL_FAILURE(edit(*b, QStringLiteral("Bank"), QStringLiteral("# Bank\nnew branch")));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    ASSERT_FALSE(flagRaised(a->db));
    ASSERT_FALSE(flagRaised(b->db));
    ASSERT_TRUE(a->db.IsNeedGetSyncFlag());
    b->db.CloseDataSet(); // B's program ends; its file is free for the window to open

    service.script("user/records/synced", FakeService::Answer::slow(300ms));
    service.clearRequests();
    a->net.DoGetSyncedFlagTask();
    ASSERT_EQ(a->net.pendingTasks(), 1);
    ASSERT_TRUE(service.waitForRequests(1, 5s));
    ASSERT_NO_FATAL_FAILURE(GetParam().meanwhile(*a, *b));
    ASSERT_TRUE(pumpUntil([&] { return a->net.pendingTasks() == 0; }, 10s));

    // Each file as the window finds it when it opens the file again.
    ASSERT_EQ(a->db.OpenDatabase(a->path, a->dbPassword), MRR_SUCCESS);
    EXPECT_EQ(flagRaised(a->db), GetParam().raisedOnA);
    ASSERT_EQ(a->db.OpenDatabase(b->path, b->dbPassword), MRR_SUCCESS);
    EXPECT_FALSE(flagRaised(a->db));
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, CheckAnsweredLater,
                         ::testing::Values(MeanwhileCase{"NothingChanged", [](Device&, Device&) {}, true},
                                           MeanwhileCase{"SwitchedToB",
                                                         [](Device& window, Device& b) {
                                                             ASSERT_EQ(window.db.OpenDatabase(b.path, b.dbPassword),
                                                                       MRR_SUCCESS);
                                                             ASSERT_TRUE(window.db.IsNeedGetSyncFlag());
                                                         },
                                                         false},
                                           MeanwhileCase{"SyncedMeanwhile",
                                                         [](Device& window, Device&) {
                                                             QString msg;
                                                             ASSERT_EQ(window.net.DoSync(msg), MRR_SUCCESS)
                                                                 << msg.toStdString();
                                                         },
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
