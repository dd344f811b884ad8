// The memory a sync answer costs: the peak resident memory while the store applies an answer of about 200 MB
// (MIRREL_BENCH_ANSWER_MB sets another size), above the resident memory of the open database before the answer
// arrived. The answer is held by the caller until the store takes it over, as the cloud client hands it on.
//
// The answer's items are encoded like the service's, about 1.4 KB each; a few hundred distinct records are
// repeated under new server ids, so making the answer costs seconds, not minutes. The peak is read from the
// kernel's high-water mark (VmHWM), reset just before the apply.
#include "MrEncrypt.h"
#include "data/TdmDb.h"
#include "sql/SqlDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

QTemporaryDir& benchFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/mirrel-memory-bench-XXXXXX"));
    return dir;
}

// A field of /proc/self/status in MiB.
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t answerBytes() {
    const QByteArray mb = qgetenv("MIRREL_BENCH_ANSWER_MB");
    return std::size_t(mb.isEmpty() ? 200 : mb.toULongLong()) << 20;
}

// The encoded items of kDistinct records, each a JSON object without its "sid".
std::vector<std::string> encodedItems(const QString& key) {
    constexpr int kDistinct = 400;
    std::mt19937 random(17);
    const auto word = [&] { return QString::number(random() % 100000, 36); };
    std::vector<std::string> items;
    for (int i = 0; i < kDistinct; ++i) {
        QString doc = QStringLiteral("# Note ") + word() + QStringLiteral("\n\n");
        while (doc.size() < 1600)
            doc += word() + (random() % 9 == 0 ? QStringLiteral("\n") : QStringLiteral(" "));
        const nlohmann::json item{
            {"created_at", 1600000000 + i},
            {"favorited", i % 10 == 0 ? 1 : 0},
            {"title", MrEncrypt::EncodeRecordTitle(QStringLiteral("Note ") + word(), key, true).toStdString()},
            {"url", ""},
            {"tags", MrEncrypt::EncodeRecordTitle(QStringLiteral("work"), key, true).toStdString()},
            {"password_checksum", ""},
            {"password_tip", ""},
            {"url_account", ""},
            {"url_password", ""},
            {"doc", MrEncrypt::EncodeRecordContent(doc, key, true, true).toStdString()}};
        std::string text = item.dump();
        text.erase(0, 1); // the opening brace: "sid" goes first
        items.push_back(std::move(text));
    }
    return items;
}

std::string makeAnswer(const QString& key, std::size_t bytes, qint64& records) {
    const std::vector<std::string> items = encodedItems(key);
    std::string answer;
    answer.reserve(bytes + 4096);
    answer += R"({"is_writeable":true,"synced_at":1700000500,"server_deletes":"","conflict_records":"",)"
              R"("synced_client_records":"","server_updates":[)";
    records = 0;
    while (answer.size() < bytes) {
        if (records > 0)
            answer += ',';
        answer += "{\"sid\":" + std::to_string(records + 1) + ',' + items[std::size_t(records) % items.size()];
        ++records;
    }
    answer += "]}";
    return answer;
}

void BM_SyncApply_PeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = benchFolder().filePath(QStringLiteral("apply.mrdbx"));
        QFile::remove(path);
        TdmDb db;
        if (db.CreateDatabase(path, QStringLiteral("bench")) != MRR_SUCCESS)
            std::abort();
        const QString key = MrEncrypt::GetClientRecordKeyFromMask(
            db.FDConnectionData().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString());
        // Before the answer arrives: what the window holds with the database open.
        const double idle = statusMiB("VmRSS");
        qint64 records = 0;
        std::string answer = makeAnswer(key, answerBytes(), records);
        state.counters["answer_MiB"] = double(answer.size()) / 1048576.0;
        resetPeak();
        state.ResumeTiming();
        if (db.SetServerUpdateJsonString(std::move(answer)) != 1700000500)
            std::abort();
        state.PauseTiming();
        const double peak = statusMiB("VmHWM");
        state.counters["records"] = double(records);
        state.counters["idle_MiB"] = idle;
        state.counters["peak_above_idle_MiB"] = peak - idle;
        state.counters["peak_above_idle_per_answer"] = (peak - idle) / state.counters["answer_MiB"];
        db.CloseDataSet();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncApply_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
