// Opening an existing encrypted database and closing it again, beside the raw SQLCipher path of open, key
// and first read in the same binary. The key derivation dominates both; the store's open runs the cipher
// test and the schema test on one keyed connection, so it derives the key once, as the raw path does.
#include "SqlCipher.h"
#include "TdmDb.h"
#include "Utf8.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QString kPassword = QStringLiteral("bench pässword");

// One database for the whole run, made by the store itself.
const QString& databasePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        return p;
    }();
    return path;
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

} // namespace
