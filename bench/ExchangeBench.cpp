// The store's exchanges on large data: exporting 100,000 records to CSV (beside the CSV that the sqlcipher
// shell writes of the same rows, and a bare read of them) and importing them into an empty database (beside the
// sqlcipher shell's own import of the same rows into the same table); writing the sync request for 10,000 changed
// records; applying a sync response of 10,000 server records, half of them new.
//
// The databases are generated once per process under the temporary folder and removed at exit. Every
// iteration that changes a database works on a fresh copy, made outside the time measured.
#include "MrEncrypt.h"
#include "data/TdmDb.h"
#include "sql/SqlCipher.h"
#include "sql/SqlDatabase.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <fcntl.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("bench pässword");
constexpr int kCsvRecords = 100000;
constexpr int kSyncRecords = 10000;

QTemporaryDir& benchFolder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/mirrel-exchange-bench-XXXXXX"));
    return dir;
}

QString benchFile(const QString& name) {
    return benchFolder().filePath(name);
}

// A record as a year of use leaves it: a title of a few words, a Markdown text of some hundred characters
// over several lines (some with quotes), a link and login on every fifth, tags on half, a record password on
// one in fifty.
struct Row {
    qint64 created_at = 0;
    qint64 favorited = 0;
    QString tags, title, url, password_checksum, password_tip, url_account, url_password, doc;
};

std::vector<Row> makeRows(int count, unsigned seed) {
    static const char* const syllables[] = {"ka",  "lo",  "mi", "ren", "sul", "ta",  "vo", "zen",
                                            "pri", "dor", "el", "fa",  "gu",  "hin", "jo", "nü"};
    std::mt19937 random(seed);
    const auto word = [&] {
        return QString::fromUtf8(syllables[random() % 16]) + QString::fromUtf8(syllables[random() % 16]);
    };
    const QString lockedMask = MrEncrypt::CreatePasswordMask(QStringLiteral("record pw"));
    std::vector<Row> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.created_at = 1600000000 + i * 300;
        r.favorited = random() % 10 == 0 ? 1 : 0;
        QStringList title;
        for (int w = 3 + int(random() % 5); w > 0; --w)
            title.append(word());
        r.title = title.join(u' ');
        QString doc = QStringLiteral("# ") + r.title + QStringLiteral("\r\n\r\n");
        for (int line = 2 + int(random() % 6); line > 0; --line) {
            QStringList words;
            for (int w = 6 + int(random() % 10); w > 0; --w)
                words.append(random() % 12 == 0 ? QStringLiteral("\"") + word() + QStringLiteral("\"") : word());
            doc += words.join(u' ') + QStringLiteral(",\r\n");
        }
        if (i % 5 == 0) {
            r.url = QStringLiteral("https://") + word() + QStringLiteral(".example/") + word();
            r.url_account = word() + QStringLiteral("@mail.example");
            r.url_password = word() + QString::number(i);
        }
        if (i % 2 == 0)
            r.tags = word() + QLatin1Char(',') + word();
        if (i % 50 == 0) {
            r.password_checksum = lockedMask;
            r.password_tip = QStringLiteral("usual");
            doc = MrEncrypt::EncodeRecordContent(doc, QStringLiteral("record pw"), true, true);
        }
        r.doc = doc;
        rows.push_back(std::move(r));
    }
    return rows;
}

const QString kInsertRow = QStringLiteral(
    "INSERT INTO records (sid,synced,created_at,visited_at,favorited,tags,title,url,password_checksum,password_tip,"
    "url_account,url_password,doc) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13);");

// Inserts rows in one transaction with one prepared statement; sid of row i is firstSid + i (0: none).
void insertRows(mirrel::SqlDatabase& c, const std::vector<Row>& rows, qint64 firstSid, qint64 synced, qint64 now) {
    c.begin();
    mirrel::SqlStatement insert = c.prepare(kInsertRow);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        insert.reset();
        insert.bind(1, firstSid == 0 ? 0 : firstSid + qint64(i));
        insert.bind(2, synced);
        insert.bind(3, r.created_at);
        insert.bind(4, now);
        insert.bind(5, r.favorited);
        insert.bind(6, r.tags);
        insert.bind(7, r.title);
        insert.bind(8, r.url);
        insert.bind(9, r.password_checksum);
        insert.bind(10, r.password_tip);
        insert.bind(11, r.url_account);
        insert.bind(12, r.url_password);
        insert.bind(13, r.doc);
        insert.execute();
    }
    c.commit();
}

const std::vector<Row>& csvRows() {
    static const std::vector<Row> rows = makeRows(kCsvRecords, 42);
    return rows;
}

const QString& emptyDatabasePath() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("empty.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        return p;
    }();
    return path;
}

const QString& csvDatabasePath() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("csv.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        insertRows(db.FDConnectionData(), csvRows(), 0, 1, 1700000000);
        return p;
    }();
    return path;
}

// A copy of a generated database, opened; made while the timer is paused.
void openCopy(TdmDb& db, const QString& from, const QString& name) {
    const QString to = benchFile(name);
    db.CloseDataSet();
    QFile::remove(to);
    if (!QFile::copy(from, to) || db.OpenDatabase(to, kPassword) != MRR_SUCCESS)
        std::abort();
}

void BM_CsvExport_Export(benchmark::State& state) {
    TdmDb db;
    if (db.OpenDatabase(csvDatabasePath(), kPassword) != MRR_SUCCESS)
        std::abort();
    const QString out = benchFile(QStringLiteral("export.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(db.ExportCsv(out));
    state.counters["records"] = kCsvRecords;
}
BENCHMARK(BM_CsvExport_Export)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

// What the sqlcipher shell writes for ".mode csv" and the export's query, on the same connection (so with the
// same key and cipher settings): every column as SQLite's text, quoted with its quotes doubled only when it
// holds a byte the shell quotes for or is empty, through stdio into a file.
void BM_CsvExport_Baseline(benchmark::State& state) {
    TdmDb db;
    if (db.OpenDatabase(csvDatabasePath(), kPassword) != MRR_SUCCESS)
        std::abort();
    static constexpr auto needsQuote = [](unsigned char c) {
        return c < 0x20 || c == ' ' || c == '"' || c == '\'' || c == ',' || c >= 0x7f;
    };
    sqlite3* handle = db.FDConnectionData().handle();
    const QByteArray out = QFile::encodeName(benchFile(QStringLiteral("sqlcipher.csv")));
    for (auto _ : state) {
        std::FILE* file = std::fopen(out.constData(), "w");
        sqlite3_stmt* query = nullptr;
        if (!file || sqlite3_prepare_v2(handle,
                                        "SELECT created_at,title,url,favorited,url_account,url_password,doc,"
                                        "password_checksum,password_tip,tags FROM records ;",
                                        -1, &query, nullptr) != SQLITE_OK)
            std::abort();
        const int columns = sqlite3_column_count(query);
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                const auto* z = reinterpret_cast<const char*>(sqlite3_column_text(query, i));
                if (z) {
                    bool quote = *z == 0; // the shell quotes the empty text, unlike NULL
                    for (const char* c = z; *c && !quote; ++c)
                        quote = needsQuote(static_cast<unsigned char>(*c));
                    if (quote) {
                        char* quoted = sqlite3_mprintf("\"%w\"", z);
                        std::fputs(quoted, file);
                        sqlite3_free(quoted);
                    } else {
                        std::fputs(z, file);
                    }
                }
                std::fputs(i + 1 < columns ? "," : "\r\n", file);
            }
        }
        sqlite3_finalize(query);
        std::fclose(file);
    }
}
BENCHMARK(BM_CsvExport_Baseline)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

// The same rows read as text and nothing written.
void BM_CsvExport_Read(benchmark::State& state) {
    TdmDb db;
    if (db.OpenDatabase(csvDatabasePath(), kPassword) != MRR_SUCCESS)
        std::abort();
    mirrel::SqlDatabase& c = db.FDConnectionData();
    for (auto _ : state) {
        mirrel::SqlStatement query =
            c.prepare(QStringLiteral("SELECT created_at,title,url,favorited,url_account,url_password,doc,"
                                     "password_checksum,password_tip,tags FROM records ;"));
        qint64 sum = 0;
        while (query.step()) {
            sum += query.int64(0) + query.int64(3);
            for (const int column : {1, 2, 4, 5, 6, 7, 8, 9})
                sum += query.text(column).size();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CsvExport_Read)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

const QString& csvFile() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("import.csv"));
        TdmDb db;
        if (db.OpenDatabase(csvDatabasePath(), kPassword) != MRR_SUCCESS || db.ExportCsv(p) != kCsvRecords)
            std::abort();
        return p;
    }();
    return path;
}

// CPU time of this process (all its threads) and of its children that have been waited for, in milliseconds.
double cpuMs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double wallMsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Our import: ImportCsv of the export of csvRows() into a fresh copy of an empty database, opened (and so
// keyed) while the clock stands. It reads the file, parses and checks every entry, inserts the rows with one
// prepared statement in one transaction, and joins them to the open list and the tag counts. Wall time and
// the process's CPU time.
void BM_CsvImport_Import(benchmark::State& state) {
    const QString file = csvFile();
    TdmDb db;
    double cpu = 0;
    for (auto _ : state) {
        openCopy(db, emptyDatabasePath(), QStringLiteral("import.mrdbx"));
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        if (db.ImportCsv(file) != kCsvRecords)
            std::abort();
        state.SetIterationTime(wallMsSince(start) / 1e3);
        cpu += cpuMs(RUSAGE_SELF) - cpuBefore;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CsvImport_Import)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// The sqlcipher shell's own import of the same rows. The rows are those our import stores (read back from a
// database it filled, every column of the table, so the same values land), written by the shell's CSV
// output. The shell runs as a process of its own on a fresh copy of the same empty database (so the same
// table, indexes, cipher and page size), with the connection settings the program uses, and ".import"s the
// file: it reads it, and inserts its rows with one prepared statement in one transaction. The key is given
// raw, derived here beforehand from the file's salt, as our side's database is opened before its clock
// starts: neither side pays the key derivation. The shell's start (exec, loading its libraries, OpenSSL's
// set-up, keying with the raw key) stays in its figure: some 30 ms of wall and 20 ms of CPU time on a loaded
// machine, under 2 % of it, to our side's advantage. Wall time and the CPU time of the shell (waited for, so
// counted in this process's children) and of this process meanwhile.
QByteArray rawKeyOf(const QString& database) {
    QFile file(database);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray salt = file.read(16);
    const QByteArray password = kPassword.toUtf8();
    unsigned char key[32];
    mbedtls_md_context_t md;
    mbedtls_md_init(&md);
    if (salt.size() != 16 || mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1) != 0 ||
        mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(password.constData()),
                                  std::size_t(password.size()), reinterpret_cast<const unsigned char*>(salt.data()), 16,
                                  64000, sizeof key, key) != 0)
        std::abort();
    mbedtls_md_free(&md);
    return QByteArray(reinterpret_cast<const char*>(key), sizeof key).toHex();
}

// The statements that open a database as the program does: its key, cipher settings and connection settings.
QByteArray shellOpening(const QString& database) {
    return "PRAGMA key = \"x'" + rawKeyOf(database) +
           "'\";\n"
           "PRAGMA cipher_compatibility = 3;\nPRAGMA cipher_page_size = 1024;\nPRAGMA kdf_iter = 64000;\n"
           "PRAGMA locking_mode = EXCLUSIVE;\nPRAGMA synchronous = FULL;\nPRAGMA foreign_keys = ON;\n"
           "PRAGMA cache_size = 10000;\nPRAGMA journal_mode = DELETE;\n.bail on\n";
}

// Runs the sqlcipher shell on database with the statements of the file script as its input; its standard
// output goes to output. False when it could not be started or failed.
bool runShell(const QString& database, const QString& script, const QString& output) {
    const QByteArray db = QFile::encodeName(database);
    const QByteArray in = QFile::encodeName(script);
    const QByteArray out = QFile::encodeName(output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>("sqlcipher"), const_cast<char*>("-batch"), const_cast<char*>(db.constData()),
                    nullptr};
    pid_t child = 0;
    const int rc = posix_spawnp(&child, "sqlcipher", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// The rows our import stores, as the shell's CSV (no header line, every column of records in order).
const QString& shellCsvFile() {
    static const QString path = [] {
        const QString filled = benchFile(QStringLiteral("imported.mrdbx"));
        {
            TdmDb db;
            openCopy(db, emptyDatabasePath(), QStringLiteral("imported.mrdbx"));
            if (db.ImportCsv(csvFile()) != kCsvRecords)
                std::abort();
        }
        const QString p = benchFile(QStringLiteral("shell-import.csv"));
        const QString script = benchFile(QStringLiteral("shell-dump.sql"));
        writeFile(script, shellOpening(filled) + ".mode csv\n.output " + QFile::encodeName(p) +
                              "\nSELECT * FROM records ORDER BY id;\n");
        if (!runShell(filled, script, QStringLiteral("/dev/null")))
            std::abort();
        return p;
    }();
    return path;
}

// Both sides' tables hold the same rows.
QByteArray tableDigest(const QString& database) {
    TdmDb db;
    if (db.OpenDatabase(database, kPassword) != MRR_SUCCESS)
        std::abort();
    return db.FDConnectionData()
        .scalar(QStringLiteral("SELECT count(*) || ':' || total(length(doc)) || ':' || total(length(title)) || ':' "
                               "|| total(length(tags)) || ':' || total(favorited) || ':' || total(created_at) || ':' "
                               "|| total(length(url_password)) FROM records;"))
        .toString()
        .toUtf8();
}

void BM_CsvImport_Baseline(benchmark::State& state) {
    const QString csv = shellCsvFile();
    const QString copy = benchFile(QStringLiteral("shell-import.mrdbx"));
    const QString script = benchFile(QStringLiteral("shell-import.sql"));
    writeFile(script,
              shellOpening(emptyDatabasePath()) + ".mode csv\n.import " + QFile::encodeName(csv) + " records\n");
    double cpu = 0;
    for (auto _ : state) {
        QFile::remove(copy);
        if (!QFile::copy(emptyDatabasePath(), copy))
            std::abort();
        const double cpuBefore = cpuMs(RUSAGE_SELF) + cpuMs(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (!runShell(copy, script, QStringLiteral("/dev/null"))) {
            state.SkipWithError("the sqlcipher shell failed or is not installed");
            return;
        }
        state.SetIterationTime(wallMsSince(start) / 1e3);
        cpu += cpuMs(RUSAGE_SELF) + cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    }
    if (tableDigest(copy) != tableDigest(benchFile(QStringLiteral("imported.mrdbx"))))
        state.SkipWithError("the shell's import holds other rows than ours");
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CsvImport_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// 10,000 changed records: half never uploaded, half uploaded and edited since.
const QString& syncRequestDatabasePath() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("request.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        const std::vector<Row> rows = makeRows(kSyncRecords, 7);
        const std::vector<Row> fresh(rows.begin(), rows.begin() + kSyncRecords / 2);
        const std::vector<Row> edited(rows.begin() + kSyncRecords / 2, rows.end());
        insertRows(db.FDConnectionData(), fresh, 0, 0, 1700000000);
        insertRows(db.FDConnectionData(), edited, 1, 0, 1700000000);
        return p;
    }();
    return path;
}

void BM_SyncRequest(benchmark::State& state) {
    TdmDb db;
    if (db.OpenDatabase(syncRequestDatabasePath(), kPassword) != MRR_SUCCESS)
        std::abort();
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = std::size_t(db.GetClientUpdateJsonString().size());
    state.counters["characters"] = double(bytes);
}
BENCHMARK(BM_SyncRequest)->Unit(benchmark::kMillisecond)->MinTime(3);

// A database holding the server records 1 to 5,000, and a response of the server records 1 to 10,000: half
// overwrite local records, half are new.
const QString& syncResponseDatabasePath() {
    static const QString path = [] {
        const QString p = benchFile(QStringLiteral("response.mrdbx"));
        TdmDb db;
        if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
            std::abort();
        insertRows(db.FDConnectionData(), makeRows(kSyncRecords / 2, 11), 1, 1, 1700000000);
        return p;
    }();
    return path;
}

// A "server_updates" item of a row as the service sends it under the account's key: a locked row's texts are
// already encoded under its record password and go as they are.
nlohmann::ordered_json serverItem(const Row& r, qint64 sid, const QString& key) {
    const bool locked = !r.password_checksum.isEmpty();
    const auto title = [&](const QString& v) { return MrEncrypt::EncodeRecordTitle(v, key, true).toStdString(); };
    const auto content = [&](const QString& v, bool z) {
        return (locked ? v : MrEncrypt::EncodeRecordContent(v, key, true, z)).toStdString();
    };
    return {{"sid", sid},
            {"created_at", r.created_at},
            {"favorited", r.favorited},
            {"title", title(r.title)},
            {"url", title(r.url)},
            {"tags", title(r.tags)},
            {"password_checksum", r.password_checksum.toStdString()},
            {"password_tip", title(r.password_tip)},
            {"url_account", content(r.url_account, false)},
            {"url_password", content(r.url_password, false)},
            {"doc", content(r.doc, true)}};
}

QString syncResponse(const QString& key) {
    using Json = nlohmann::ordered_json;
    const std::vector<Row> rows = makeRows(kSyncRecords, 13);
    Json updates = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i)
        updates.push_back(serverItem(rows[i], qint64(i) + 1, key));
    return QString::fromStdString(Json{
        {"is_writeable", true},
        {"synced_at", 1700000500},
        {"server_deletes", ""},
        {"conflict_records", ""},
        {"server_updates", updates},
        {"synced_client_records", ""}}.dump());
}

void BM_SyncResponse(benchmark::State& state) {
    TdmDb db;
    openCopy(db, syncResponseDatabasePath(), QStringLiteral("apply.mrdbx"));
    const QString key = MrEncrypt::GetClientRecordKeyFromMask(
        db.FDConnectionData().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString());
    const QString response = syncResponse(key);
    for (auto _ : state) {
        state.PauseTiming();
        openCopy(db, syncResponseDatabasePath(), QStringLiteral("apply.mrdbx"));
        state.ResumeTiming();
        if (db.SetServerUpdateJsonString(response) != 1700000500)
            std::abort();
    }
    state.counters["characters"] = double(response.size());
}
BENCHMARK(BM_SyncResponse)->Unit(benchmark::kMillisecond)->MinTime(3);

// The sync documents at scale: a database of 1,000 or of 1,000,000 records of which 1,000 changed since the
// last sync (500 never uploaded, 500 uploaded and edited), and a response of 1,000 server records (500
// overwriting uploaded ones, 500 new) with the 500 new local records' server ids. Both documents should cost
// in proportion to the changes, not to the database.
constexpr int kChanged = 1000;

const QString& scaledDatabasePath(int records) {
    static std::map<int, QString> paths;
    auto found = paths.find(records);
    if (found != paths.end())
        return found->second;
    const QString p = benchFile(QStringLiteral("scale-%1.mrdbx").arg(records));
    TdmDb db;
    if (db.CreateDatabase(p, kPassword) != MRR_SUCCESS)
        std::abort();
    mirrel::SqlDatabase& c = db.FDConnectionData();
    // Unchanged uploaded records, in chunks so that the rows are never all in memory.
    constexpr int kChunk = 10000;
    const std::vector<Row> chunk = makeRows(std::min(kChunk, records), 17);
    const int unchanged = records - kChanged;
    for (int done = 0; done < unchanged; done += kChunk) {
        const int n = std::min(kChunk, unchanged - done);
        insertRows(c, std::vector<Row>(chunk.begin(), chunk.begin() + n), 1 + done, 1, 1700000000);
    }
    const std::vector<Row> changed = makeRows(kChanged, 19);
    insertRows(c, std::vector<Row>(changed.begin(), changed.begin() + kChanged / 2), unchanged + 1, 0, 1700000000);
    insertRows(c, std::vector<Row>(changed.begin() + kChanged / 2, changed.end()), 0, 0, 1700000000);
    c.execute(QStringLiteral("UPDATE configs SET synced=0;"));
    return paths.emplace(records, p).first->second;
}

void syncRequestAtScale(benchmark::State& state, int records) {
    TdmDb db;
    if (db.OpenDatabase(scaledDatabasePath(records), kPassword) != MRR_SUCCESS)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.GetClientUpdateJsonString().size());
}

void BM_SyncRequestScale_Records1M(benchmark::State& state) {
    syncRequestAtScale(state, 1000000);
}
BENCHMARK(BM_SyncRequestScale_Records1M)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SyncRequestScale_Baseline(benchmark::State& state) {
    syncRequestAtScale(state, kChanged);
}
BENCHMARK(BM_SyncRequestScale_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2);

QString scaledResponse(int records, const QString& key) {
    using Json = nlohmann::ordered_json;
    const std::vector<Row> rows = makeRows(kChanged, 23);
    const qint64 firstEdited = records - kChanged + 1;
    Json updates = Json::array();
    for (int i = 0; i < kChanged; ++i) {
        // The first half overwrites the uploaded records edited here, the second half is new.
        const qint64 sid = i < kChanged / 2 ? firstEdited + i : 5000000 + i;
        updates.push_back(serverItem(rows[std::size_t(i)], sid, key));
    }
    // The local records never uploaded are the last kChanged / 2 ids.
    QStringList pairs;
    for (int i = 0; i < kChanged / 2; ++i)
        pairs.append(QStringLiteral("%1-%2").arg(records - kChanged / 2 + 1 + i).arg(6000000 + i));
    return QString::fromStdString(Json{{"is_writeable", true},
                                       {"synced_at", 1700000500},
                                       {"server_deletes", ""},
                                       {"conflict_records", ""},
                                       {"server_updates", updates},
                                       {"synced_client_records", pairs.join(u',').toStdString()}}
                                      .dump());
}

void syncApplyAtScale(benchmark::State& state, int records) {
    TdmDb db;
    openCopy(db, scaledDatabasePath(records), QStringLiteral("scale-apply.mrdbx"));
    const QString key = MrEncrypt::GetClientRecordKeyFromMask(
        db.FDConnectionData().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString());
    const QString response = scaledResponse(records, key);
    for (auto _ : state) {
        state.PauseTiming();
        openCopy(db, scaledDatabasePath(records), QStringLiteral("scale-apply.mrdbx"));
        state.ResumeTiming();
        if (db.SetServerUpdateJsonString(response) != 1700000500)
            std::abort();
    }
}

void BM_SyncApplyScale_Records1M(benchmark::State& state) {
    syncApplyAtScale(state, 1000000);
}
BENCHMARK(BM_SyncApplyScale_Records1M)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SyncApplyScale_Baseline(benchmark::State& state) {
    syncApplyAtScale(state, kChanged);
}
BENCHMARK(BM_SyncApplyScale_Baseline)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
