// The store on a large database, each beside the raw SQLCipher path where there is one: opening an existing
// encrypted database; filling the record list of 100,000 records (beside a bare SELECT of the same columns
// into vectors); a title search; opening a record; saving a changed record with synchronous=FULL; deleting a
// record.
//
// The large database is generated once per process under the temporary folder and removed at exit.
#include "data/TdmDb.h"
#include "sql/SqlCipher.h"
#include "sql/SqlDatabase.h"
#include "table/MemTable.h"
#include "text/Utf8.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("bench pässword");
constexpr int kRecords = 100000;
// One title in about forty holds it.
const QString kSearchWord = QStringLiteral("garden");

QTemporaryDir& benchFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/mirrel-bench-XXXXXX"));
    return dir;
}

// One database for the whole run, made by the store itself.
const QString& databasePath() {
    static const QString path = [] {
        const QString p = benchFolder().filePath(QStringLiteral("bench.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        return p;
    }();
    return path;
}

QStringList vocabulary() {
    static const char* const syllables[] = {"ka",  "lo",  "mi", "ren", "sul", "ta",  "vo", "zen",
                                            "pri", "dor", "el", "fa",  "gu",  "hin", "jo", "nu"};
    QStringList words;
    for (const char* a : syllables)
        for (const char* b : syllables)
            words.append(QString::fromLatin1(a) + QString::fromLatin1(b));
    words.append(QStringLiteral("river"));
    return words; // 257 words; kSearchWord is added to titles on its own
}

// 100,000 records as a year of use leaves them: titles of a few words, texts of some hundred characters,
// a link on every fifth, tags on half, and one history snapshot each.
const QString& largeDatabasePath() {
    static const QString path = [] {
        const QString p = benchFolder().filePath(QStringLiteral("large.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        mirrel::SqlDatabase& c = db.FDConnectionData();
        const QStringList words = vocabulary();
        QStringList tags;
        for (int i = 0; i < 40; ++i)
            tags.append(QStringLiteral("tag%1").arg(i));
        std::mt19937 random(42);
        const auto word = [&] { return words[qsizetype(random() % words.size())]; };
        c.begin();
        mirrel::SqlStatement record = c.prepare(
            QStringLiteral("INSERT INTO records (created_at,visited_at,synced,favorited,tags,title,url,doc) VALUES "
                           "(:created,:visited,1,:favorited,:tags,:title,:url,:doc);"));
        mirrel::SqlStatement snapshot = c.prepare(QStringLiteral(
            "INSERT INTO record_backups (rid,created_at,title,url,doc) VALUES (:rid,:created,:title,:url,:doc);"));
        for (int i = 1; i <= kRecords; ++i) {
            QStringList title;
            for (int w = 3 + int(random() % 6); w > 0; --w)
                title.append(word());
            if (random() % 40 == 0)
                title.insert(qsizetype(random() % title.size()), kSearchWord);
            QString doc = QStringLiteral("# ") + title.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
            while (doc.size() < 300 + int(random() % 400))
                doc += word() + QLatin1Char(' ');
            const QString url = random() % 5 == 0 ? QStringLiteral("https://example.com/") + word() : QString();
            const QString recordTags =
                random() % 2 == 0 ? tags[qsizetype(random() % 40)] + QLatin1Char(',') + tags[qsizetype(random() % 40)]
                                  : QString();
            const qint64 created = 1600000000 + qint64(i) * 300;
            record.reset();
            record.bindAll({{QStringLiteral(":created"), created},
                            {QStringLiteral(":visited"), created + qint64(random() % 1000000)},
                            {QStringLiteral(":favorited"), random() % 10 == 0 ? 1 : 0},
                            {QStringLiteral(":tags"), recordTags},
                            {QStringLiteral(":title"), title.join(QLatin1Char(' '))},
                            {QStringLiteral(":url"), url},
                            {QStringLiteral(":doc"), doc}});
            record.execute();
            snapshot.reset();
            snapshot.bindAll({{QStringLiteral(":rid"), c.lastInsertId()},
                              {QStringLiteral(":created"), created},
                              {QStringLiteral(":title"), title.join(QLatin1Char(' '))},
                              {QStringLiteral(":url"), url},
                              {QStringLiteral(":doc"), doc}});
            snapshot.execute();
        }
        c.commit();
        return p;
    }();
    return path;
}

// The large database, opened once for the benchmarks that work on an open database.
TdmDb& largeDatabase() {
    const QString& path = largeDatabasePath();
    static TdmDb db;
    static const bool opened = db.OpenDatabase(path, kPassword) == MRR_SUCCESS;
    if (!opened)
        std::abort();
    return db;
}

void BM_OpenDatabase_Store(benchmark::State& state) {
    const QString path = databasePath();
    TdmDb db;
    for (auto _ : state) {
        if (db.OpenDatabase(path, kPassword) != MRR_SUCCESS)
            state.SkipWithError("open failed");
        db.CloseDataSet();
    }
}
BENCHMARK(BM_OpenDatabase_Store)->Unit(benchmark::kMillisecond);

void BM_OpenDatabase_Baseline(benchmark::State& state) {
    const QByteArray path = mirrel::toUtf8(databasePath());
    const QByteArray key = mirrel::toUtf8(kPassword);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db, key.constData(), int(key.size()));
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("raw read failed");
        sqlite3_close(db);
    }
}
BENCHMARK(BM_OpenDatabase_Baseline)->Unit(benchmark::kMillisecond);

// Every header row read into the list, sorted for the view, the current record kept.
void BM_RecordList_Store(benchmark::State& state) {
    TdmDb& db = largeDatabase();
    for (auto _ : state) {
        db.RefreshHeaders();
        if (db.FDQueryHeaders().recordCount() != kRecords)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_RecordList_Store)->Unit(benchmark::kMillisecond);

// The same columns straight from SQLite into one vector per column, on the same connection.
void BM_RecordList_Baseline(benchmark::State& state) {
    sqlite3* handle = largeDatabase().FDConnectionData().handle();
    const auto text = [](sqlite3_stmt* s, int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                                 sqlite3_column_bytes(s, column));
    };
    for (auto _ : state) {
        std::vector<qint64> id, sid, favorited, createdAt, visitedAt, synced;
        std::vector<QString> title, url, tags, mask, tip;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle,
                           "SELECT id,sid,title,url,tags,favorited,password_checksum,password_tip,created_at,"
                           "visited_at,synced FROM records ;",
                           -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            id.push_back(sqlite3_column_int64(s, 0));
            sid.push_back(sqlite3_column_int64(s, 1));
            title.push_back(text(s, 2));
            url.push_back(text(s, 3));
            tags.push_back(text(s, 4));
            favorited.push_back(sqlite3_column_int64(s, 5));
            mask.push_back(text(s, 6));
            tip.push_back(text(s, 7));
            createdAt.push_back(sqlite3_column_int64(s, 8));
            visitedAt.push_back(sqlite3_column_int64(s, 9));
            synced.push_back(sqlite3_column_int64(s, 10));
        }
        sqlite3_finalize(s);
        if (id.size() != std::size_t(kRecords))
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(title.data());
    }
}
BENCHMARK(BM_RecordList_Baseline)->Unit(benchmark::kMillisecond);

// A word typed into the search box: every title of the list is tested.
void BM_SearchTitle_Store(benchmark::State& state) {
    TdmDb& db = largeDatabase();
    const QString words[] = {kSearchWord, QStringLiteral("river")};
    int n = 0;
    for (auto _ : state) {
        db.SetSearchFilter(words[n++ % 2]);
        if (db.FDQueryHeaders().recordCount() == 0)
            state.SkipWithError("nothing found");
    }
    db.SetSearchFilter(QString());
}
BENCHMARK(BM_SearchTitle_Store)->Unit(benchmark::kMillisecond);

// A list row opened into the edit buffer: read, decoded, its visit time written.
void BM_OpenRecord_Store(benchmark::State& state) {
    TdmDb& db = largeDatabase();
    int n = 0;
    for (auto _ : state) {
        db.FDQueryHeaders().setRecNo(1 + (n++ * 7919) % kRecords);
        if (db.GetRecord(QString()) != MRR_SUCCESS)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenRecord_Store)->Unit(benchmark::kMillisecond);

// A changed text saved: the row, a snapshot and the list's row, in one transaction written with
// synchronous=FULL.
void BM_SaveRecord_Store(benchmark::State& state) {
    TdmDb& db = largeDatabase();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.FDQueryHeaders().setRecNo(1 + (n * 104729) % kRecords);
        if (db.GetRecord(QString()) != MRR_SUCCESS)
            state.SkipWithError("open failed");
        mirrel::MemTable& buffer = db.ClientDataSetRecord();
        buffer.setValue(u"doc", buffer.text(u"doc") + QStringLiteral("\nedit %1").arg(++n));
        state.ResumeTiming();
        db.SaveRecord(true);
    }
}
BENCHMARK(BM_SaveRecord_Store)->Unit(benchmark::kMillisecond);

// A record deleted from the list: its history and row in one transaction written with synchronous=FULL, then
// the counts of the list and of the tag table. Last, since it shrinks the large database.
void BM_DeleteRecord_Store(benchmark::State& state) {
    TdmDb& db = largeDatabase();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.FDQueryHeaders().setRecNo(1 + (n++ * 7919) % db.FDQueryHeaders().recordCount());
        state.ResumeTiming();
        db.DeleteRecord();
    }
}
BENCHMARK(BM_DeleteRecord_Store)->Unit(benchmark::kMillisecond);

} // namespace
