// The store's long work, cancelled: a cancel that comes while a piece of work writes rolls all of it back and
// leaves the file and the data sets as they were, and work cancelled before it starts changes nothing. Work
// run on another thread keeps the connection to itself until it ends, and the background check's flag waits
// for it. The memory a large sync answer costs stays near the answer's size.
//
// The cancels come from inside the work, at a point the test names (WorkHook.h), so they land midway however
// fast the machine is.
#include "ExchangeFixture.h"
#include "ServerItems.h"
#include "WorkHook.h"

#include "data/StoreWork.h"
#include "sql/SqlCipher.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr qint64 kSyncedAt = 1700000500;

// A CSV export file of count plain entries.
QByteArray csvOf(int count) {
    QByteArray csv = "mirrel,version:21, 0 items\r\n"
                     "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n";
    for (int i = 0; i < count; ++i)
        csv += "\"1600000000\",\"Entry " + QByteArray::number(i) + "\",\"\",\"0\",\"\",\"\",\"\",\"\",\"# Entry " +
               QByteArray::number(i) + "\r\ntext of the entry\",\"work\"\r\n";
    return csv;
}

// A response that creates count new records under key.
std::string newRecordsResponse(int count, const QString& key) {
    Json updates = Json::array();
    for (int i = 0; i < count; ++i)
        updates.push_back(serverItem({.sid = 1000 + i,
                                      .title = QStringLiteral("Server %1").arg(i),
                                      .doc = QStringLiteral("# Server %1\nfrom the service").arg(i)},
                                     key));
    return serverResponse(updates).dump();
}

class StoreWork : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        notes->put({{.sid = 3, .synced = 1, .title = QStringLiteral("Kept A"), .doc = QStringLiteral("alpha")},
                    {.sid = 0, .title = QStringLiteral("Kept B"), .doc = QStringLiteral("beta")}});
        notes->change(QStringLiteral("UPDATE configs SET notebook_id=5;"));
        key = notes->recordKey();
    }

    QString importFile(int entries) {
        const QString path = file(QStringLiteral("import.csv"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(csvOf(entries));
        return path;
    }

    QString key;
};

struct MidwayCase {
    const char* name;
    // Runs the work, which the hook cancels midway; its result.
    int (*run)(StoreWork& test);
    const char* cause;
};

class CancelledMidway : public StoreWork, public ::testing::WithParamInterface<MidwayCase> {
  public:
    static int import(StoreWork& test) {
        auto& self = static_cast<CancelledMidway&>(test);
        return self.notes->db.ImportCsv(self.importFile(3000));
    }
    static int sync(StoreWork& test) {
        auto& self = static_cast<CancelledMidway&>(test);
        return self.notes->db.SetServerUpdateJsonString(newRecordsResponse(400, self.key));
    }
};

TEST_P(CancelledMidway, RollsBackEverythingItWroteAndLeavesTheListAsItWas) {
    const RecordHook hook(notes->sql(), 150, [this] { notes->db.cancelWork(); });
    const QString before = notes->dump();
    EXPECT_EQ(GetParam().run(*this), 0);
    EXPECT_TRUE(notes->db.LastWorkCancelled());
    EXPECT_EQ(notes->dump(), before);
    EXPECT_EQ(notes->db.FDQueryHeaders().recordCount(), 2);
    EXPECT_EQ(notes->sql().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const QString cause = QString::fromLatin1(GetParam().cause);
    EXPECT_TRUE(notes->db.LastImportFailure().cause == cause || notes->db.LastSyncApplyFailure().cause == cause);

    // The connection is whole and free again: the same work, not cancelled, goes through.
    notes->sql().execute(QStringLiteral("DROP TRIGGER temp.hook;"));
    EXPECT_GT(GetParam().run(*this), 0);
    EXPECT_FALSE(notes->db.LastWorkCancelled());
    EXPECT_GT(notes->db.FDQueryHeaders().recordCount(), 300);
}

INSTANTIATE_TEST_SUITE_P(Work, CancelledMidway,
                         ::testing::Values(MidwayCase{"Import", &CancelledMidway::import, "the import was cancelled"},
                                           MidwayCase{"SyncApply", &CancelledMidway::sync, "the sync was cancelled"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A runner that cancels every piece of work before it runs it, as the window's does once a lock has waited long
// enough.
void cancelEveryWork(TdmDb& db) {
    db.setWorkRunner([](mirrel::WorkControl& control, const std::function<void()>& work) {
        control.cancel();
        work();
    });
}

TEST_F(StoreWork, WorkCancelledBeforeItStartsChangesNothing) {
    for (int i = 0; i < 600; ++i)
        notes->sql().execute(QStringLiteral("INSERT INTO records (title, doc) VALUES ('Row %1', 'text');").arg(i));
    notes->reopen();
    const QString before = notes->dump();
    cancelEveryWork(notes->db);

    // An export stops at its first check, and leaves no file behind.
    const QString csv = file(QStringLiteral("export.csv"));
    EXPECT_THROW(notes->db.ExportCsv(csv), mirrel::WorkCancelled);
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("export")).size(), 0);

    EXPECT_EQ(notes->db.ImportCsv(importFile(600)), 0);
    EXPECT_EQ(notes->db.SetServerUpdateJsonString(newRecordsResponse(100, key)), 0);
    EXPECT_THROW(notes->db.GetClientUpdateJsonString(), mirrel::WorkCancelled);
    EXPECT_EQ(notes->db.DeleteRecords({1, 2, 3}), 0);
    EXPECT_THROW(notes->db.SetRecordsFavorited({1, 2, 3}, true), mirrel::WorkCancelled);
    EXPECT_EQ(notes->db.UpdateDatabasePassword(QString(), QStringLiteral("new pw")), MRR_UNKNOWN_ERROR);
    EXPECT_TRUE(notes->db.LastWorkCancelled());
    EXPECT_TRUE(notes->db.CheckPassword(QString())) << "the file keeps its key";
    EXPECT_EQ(notes->dump(), before);

    // An opening that is cancelled leaves no database open.
    EXPECT_NE(notes->db.OpenDatabase(notes->path, QString()), MRR_SUCCESS);
    EXPECT_TRUE(notes->db.LastWorkCancelled());
    EXPECT_FALSE(notes->db.FDConnectionData().isOpen());
    EXPECT_FALSE(notes->db.FDQueryHeaders().isActive());

    notes->db.setWorkRunner(nullptr);
    ASSERT_EQ(notes->db.OpenDatabase(notes->path, QString()), MRR_SUCCESS);
    EXPECT_EQ(notes->dump(), before);
}

// Work on a thread of its own, as the window runs it: the test's thread waits as the window's does.
TEST_F(StoreWork, WorkOnAnotherThreadHasTheConnectionToItselfAndTheFlagWaitsForItsEnd) {
    notes->change(QStringLiteral("UPDATE configs SET synced=1;"));
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    const RecordHook hook(notes->sql(), 10, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    bool sawBusy = false;
    bool refused = false;
    bool flagRefused = false;
    notes->db.setWorkRunner([&](mirrel::WorkControl&, const std::function<void()>& work) {
        std::thread worker(work);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        // The worker holds the connection inside its statement: this thread's use of it is refused.
        sawBusy = notes->db.isBusy();
        try {
            notes->sql().scalar(QStringLiteral("SELECT count(*) FROM records"));
        } catch (const std::logic_error&) {
            refused = true;
        }
        // The background check's answer arrives meanwhile: it waits for the work instead of writing beside it.
        try {
            notes->db.ShowSyncFlag(true);
        } catch (const std::exception&) {
            flagRefused = true;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
        worker.join();
    });
    EXPECT_EQ(notes->db.ImportCsv(importFile(50)), 50);
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(refused) << "the connection was used beside the worker";
    EXPECT_FALSE(notes->db.isBusy());
    EXPECT_EQ(notes->db.FDQueryHeaders().recordCount(), 52);
    EXPECT_FALSE(flagRefused);
    EXPECT_TRUE(notes->db.FDQueryConfig().boolean(u"to_sync"));
}

// --- Memory ---

qint64 statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    return -1;
}

// An answer of about bytes, of a few distinct records repeated under new server ids.
std::string largeResponse(std::size_t bytes, const QString& key) {
    std::vector<std::string> items;
    for (int i = 0; i < 50; ++i) {
        QString doc = QStringLiteral("# Note %1\n\n").arg(i);
        while (doc.size() < 1500)
            doc += QString::number(doc.size() * 7919 + i, 36) + QLatin1Char(' ');
        std::string item = serverItem({.title = QStringLiteral("Note %1").arg(i), .doc = doc}, key).dump();
        item.erase(0, item.find(',') + 1); // the "sid" member, which each copy gets anew
        items.push_back(std::move(item));
    }
    std::string answer = R"({"is_writeable":false,"synced_at":1700000500,"server_deletes":"",)"
                         R"("synced_client_records":"","server_updates":[)";
    for (std::size_t n = 0; answer.size() < bytes; ++n)
        answer += (n > 0 ? ",{\"sid\":" : "{\"sid\":") + std::to_string(n + 1) + ',' + items[n % items.size()];
    return answer + "]}";
}

TEST_F(StoreWork, ALargeSyncAnswerCostsAtMostTwiceItsSizeAboveWhatTheOpenDatabaseHeld) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back";
#endif
    if (statusKiB("VmHWM") < 0)
        GTEST_SKIP() << "no VmHWM in /proc/self/status";
    const qint64 idle = statusKiB("VmRSS");
    std::string answer = largeResponse(std::size_t(24) << 20, key);
    const qint64 answerKiB = qint64(answer.size() / 1024);
    // The high-water mark starts again from what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    ASSERT_EQ(notes->db.SetServerUpdateJsonString(std::move(answer)), kSyncedAt);
    const qint64 peak = statusKiB("VmHWM");
    // The page cache of the connection fills up to its size during any large work; a database in daily use
    // holds it anyway, this small one did not before the answer came.
    constexpr qint64 kPageCacheKiB = 16 * 1024;
    EXPECT_LE(peak - idle, 2 * answerKiB + kPageCacheKiB)
        << "peak " << peak << " KiB, idle " << idle << " KiB, answer " << answerKiB << " KiB";
    EXPECT_GT(notes->db.FDQueryHeaders().recordCount(), 15000);
}

} // namespace
