// CSV import of files the export did not write, or wrote and someone edited: the first lines that decide the
// field count, entries skipped on their own, the cut of short fields, what an imported record gets, and a
// database failure that keeps every entry out.
#include "ExchangeFixture.h"

#include "MrEncrypt.h"

#include <QFile>

#include <csignal>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The version line declares nine items, yet the cases import other counts, so the count is not
// checked against the entries.
const QByteArray kVersion = "mirrel,version:21, 9 items\r\n";
// Ten names separated by nine commas: the field count every entry after it is held to.
const QByteArray kHeader = "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n";

// One entry as the export writes it, for fields that need no escaping.
QByteArray entry(const QList<QByteArray>& fields) {
    // Each field is wrapped in quotes and joined with commas, and the entry ends in CR LF. Quotes
    // inside a field are not doubled. For example, {"1", "a"} gives "\"1\",\"a\"\r\n".
    QByteArray line;
    for (const QByteArray& f : fields)
        line += (line.isEmpty() ? "\"" : ",\"") + f + "\"";
    return line + "\r\n";
}

// A title and a text, favourite "0", no mask and the tag "t": an entry that passes every check.
QByteArray good(const QByteArray& title) {
    return entry({"1700000001", title, "", "0", "", "", "", "", title + " text", "t"});
}

class CsvImport : public ExchangeTest {
  protected:
    // Each call overwrites the same in.csv. The file is closed before the import so that every
    // byte is on disk when ImportCsv opens it.
    int import(const QByteArray& bytes) {
        const QString path = file(QStringLiteral("in.csv"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return notes->db.ImportCsv(path);
    }

    QStringList titles() {
        QStringList list;
        for (const RecordRow& r : notes->records())
            list.append(r.title);
        return list;
    }
};

struct FileCase {
    // This name is also the suffix of the test's name, through the lambda of the instantiation, so
    // it may hold only letters, digits and underscores.
    const char* name;
    QByteArray bytes;
    QStringList titles;  // the records imported, in order
    qsizetype entry = 0; // the entry the reason of the failure names; 0: the file as a whole
    const char* cause{}; // a part of that reason; null: nothing was left out
};

// Only the name is printed, so a failure does not dump the file's bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// CsvImport is no TestWithParam, so the parameter comes in through WithParamInterface.
class CsvImportFile : public CsvImport, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CsvImportFile, ImportsExactlyTheWellFormedEntries) {
    const auto& c = GetParam();
    EXPECT_EQ(import(c.bytes), c.titles.size());
    EXPECT_EQ(titles(), c.titles);
    // The caller learns why entries were left out.
    const TdmDb::ImportFailure& failure = notes->db.LastImportFailure();
    // Whether the import counts as failed must match whether the case names a cause. The entry and
    // the cause are checked only when it does.
    EXPECT_EQ(failure.failed(), c.cause != nullptr) << failure.cause.toStdString();
    if (c.cause != nullptr) {
        EXPECT_EQ(failure.entry, c.entry) << failure.cause.toStdString();
        EXPECT_TRUE(failure.cause.contains(QLatin1String(c.cause))) << failure.cause.toStdString();
    }
}

const QStringList kNone;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Csv, CsvImportFile, ::testing::Values(
    FileCase{"export_layout", kVersion + kHeader + good("one") + good("two"), {"one", "two"}},
    // A first line of ten commas is itself the header, of eleven fields.
    FileCase{"header_of_eleven_fields", kHeader.first(kHeader.size() - 2) + ",extra\r\n" +
             entry({"1", "one", "", "0", "", "", "", "", "text", "t", "ignored"}), {"one"}},
    FileCase{"first_line_of_other_comma_count", "a,b,c,d\r\n" + kHeader + good("one"), kNone, 0, "first line"},
    FileCase{"header_of_eight_fields", kVersion + "a,b,c,d,e,f,g,h\r\n" + good("one"), kNone, 0, "fewer than nine fields"},
    FileCase{"empty_file", "", kNone, 0, "first line"},
    FileCase{"byte_order_mark", "\xEF\xBB\xBF" + kVersion + kHeader + good("one"), {"one"}},
    FileCase{"line_feeds_only", "mirrel,version:21, 1 items\n" + kHeader.first(kHeader.size() - 2) + "\n" +
             good("one").replace("\r\n", "\n") + good("two").replace("\r\n", "\n"), {"one", "two"}},
    FileCase{"bare_fields_and_blank_lines", kVersion + kHeader + "\r\n1700000001, one ,,1,,,,,text,t\r\n\r\n" +
             good("two"), {"one", "two"}},
    FileCase{"created_time_not_an_integer", kVersion + kHeader + good("one") +
             entry({"yesterday", "bad", "", "0", "", "", "", "", "x", ""}) + good("two"), {"one", "two"}, 2, "not an integer"},
    FileCase{"favourite_not_an_integer", kVersion + kHeader +
             entry({"1", "bad", "", "yes", "", "", "", "", "x", ""}) + good("two"), {"two"}, 1, "not an integer"},
    FileCase{"text_after_a_closing_quote", kVersion + kHeader +
             "\"1\",\"bad\"x,\"\",\"0\",\"\",\"\",\"\",\"\",\"x\",\"\"\r\n" + good("two"), {"two"}, 1, "CSV form"},
    FileCase{"stray_quote_in_a_bare_field", kVersion + kHeader +
             "1,b\"ad,,0,,,,,x,\r\n" + good("two"), {"two"}, 1, "CSV form"},
    FileCase{"nine_fields_where_ten_are_declared", kVersion + kHeader +
             entry({"1", "bad", "", "0", "", "", "", "", "x"}) + good("two"), {"two"}, 1, "no tags field"},
    FileCase{"eight_fields", kVersion + kHeader + entry({"1", "bad", "", "0", "", "", "", ""}) + good("two"), {"two"}, 1, "fewer than nine fields"},
    FileCase{"nine_fields_declared", kVersion + "a,b,c,d,e,f,g,h,i\r\n" +
             entry({"1", "one", "", "0", "", "", "", "", "x"}) + entry({"2", "two", "", "0", "", "", "", "", "y", "t"}),
             {"one", "two"}},
    FileCase{"mask_of_the_wrong_form", kVersion + kHeader +
             entry({"1", "bad", "", "0", "short", "", "", "", "x", ""}) + good("two"), {"two"}, 1, "mask"},
    FileCase{"neither_text_nor_title", kVersion + kHeader +
             entry({"1", " ", "", "0", "", "", "", "", " \r\n ", ""}) + good("two"), {"two"}, 1, "neither text nor title"},
    FileCase{"locked_without_text", kVersion + kHeader +
             entry({"1", "bad", "", "0", "AAAAAAAAAAAAAAAAAAAAAA", "", "", "", "", ""}) + good("two"), {"two"}, 1, "locked and has no text"},
    FileCase{"unbalanced_quotes", kVersion + kHeader + good("one") +
             "\"1\",\"open title,\"\",\"0\"\r\n" + good("two"), {"one", "two"}, 2, "CSV form"},
    FileCase{"quote_never_closed", kVersion + kHeader + good("one") + "\"1\",\"never closed\r\nmore\r\n", {"one"}, 2, "CSV form"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(CsvImport, GivesEachRecordTheFileValuesANewIdAndTheImportTime) {
    // Fixes the import time that each record's visited time is checked against below.
    clock.set(1710000000);
    // A mask made by the real function, so the locked entry passes the check of the mask's form
    // that rejects "short".
    const QString mask = MrEncrypt::CreatePasswordMask(QStringLiteral("pw"));
    // 100 characters, well past the 63 a plain login is cut to, to show that locked values are
    // kept whole.
    const QByteArray lockedLogin = QByteArray(100, 'L');
    ASSERT_EQ(import(kVersion + kHeader +
                     // A favourite flag of 2, an empty text that takes the title.
                     entry({"1600000000", "Only a title", "https://a", "2", "", "tip", "me", "pw", "", "x"}) +
                     // No title: taken from the text.
                     entry({"1600000001", "", "", "0", "", "", "", "", "# Heading\nbody", ""}) +
                     // Locked: encoded values kept whole, however long; no title stays none.
                     entry({"1600000002", "", "", "0", mask.toLatin1(), "", lockedLogin, "", "ENCODED", ""})),
              3);
    const std::vector<RecordRow> rows = notes->records();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].created_at, 1600000000);
    // The file's favourite flag of 2 is stored as 1.
    EXPECT_EQ(rows[0].favorited, 1);
    EXPECT_EQ(rows[0].doc, QStringLiteral("Only a title"));
    EXPECT_EQ(rows[0].url, QStringLiteral("https://a"));
    EXPECT_EQ(rows[0].url_account, QStringLiteral("me"));
    EXPECT_EQ(rows[0].url_password, QStringLiteral("pw"));
    EXPECT_EQ(rows[0].password_tip, QStringLiteral("tip"));
    EXPECT_EQ(rows[0].tags, QStringLiteral("x"));
    EXPECT_EQ(rows[1].title, MrEncrypt::GetTitleFromDoc(QStringLiteral("# Heading\nbody")));
    EXPECT_FALSE(rows[1].title.isEmpty());
    // The locked entry has no title and gets none, unlike the second entry, whose title is taken
    // from its text.
    EXPECT_EQ(rows[2].title, QString());
    EXPECT_EQ(rows[2].password_checksum, mask);
    EXPECT_EQ(rows[2].url_account, QString::fromLatin1(lockedLogin));
    // Every imported record starts unsynced, with sid 0, and is stamped with the import time, not
    // with its created time.
    for (const RecordRow& r : rows) {
        EXPECT_EQ(r.sid, 0);
        EXPECT_EQ(r.synced, 0);
        EXPECT_EQ(r.visited_at, 1710000000);
    }
    // A synced value of 0 in configs is the raised needs-sync flag.
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT synced FROM configs")), 0) << "the needs-sync flag is raised";
    EXPECT_EQ(notes->db.FDQueryHeaders().recordCount(), 3) << "the record list shows the new records";
}

// The imported records join the list and the tag counts from the values written: the rows, their order and
// the counts are what reading the file again gives, under the window's search and its view.
TEST_F(CsvImport, TheListAndTheTagCountsAreWhatTheFileGivesAfterwards) {
    clock.set(1710000000);
    notes->put({{.created_at = 1600000005, .tags = QStringLiteral("a,b"), .title = QStringLiteral("Old one")},
                {.created_at = 1600000003, .title = QStringLiteral("Old two")},
                {.created_at = 1600000009, .tags = QStringLiteral("z"), .title = QStringLiteral("Hidden")}});
    // The view is set straight in the table, so reopening the database reads the same view back.
    notes->change(QStringLiteral("UPDATE configs SET view_index=5;"));
    notes->db.SetSearchFilter(QStringLiteral("o"));
    // The third entry's tags end in a blank item after the last comma.
    ASSERT_EQ(import(kVersion + kHeader + entry({"1600000004", "New one", "", "1", "", "", "", "", "t", "b,c"}) +
                     entry({"1600000001", "New two", "https://x", "0", "", "tip", "", "", "t", ""}) +
                     entry({"1600000007", QByteArray(200, 'o'), "", "0", "", "", "", "", "t", "c,a, "})),
              3);
    const QStringList list = shownRows(notes->db.FDQueryHeaders());
    const QStringList tags = shownRows(notes->db.ClientDataSetTags());
    // Five of the six records pass the search and view set above.
    ASSERT_EQ(list.size(), 5) << list.join(u'\n').toStdString();

    // After reopening, the list and the tag counts are rebuilt from the stored rows, so the lists
    // kept from just after the import must equal them.
    notes->reopen();
    notes->db.SetSearchFilter(QStringLiteral("o"));
    EXPECT_EQ(shownRows(notes->db.FDQueryHeaders()), list);
    EXPECT_EQ(shownRows(notes->db.ClientDataSetTags()), tags);
}

// The text is 300000 characters, so only the plain fields are cut.
TEST_F(CsvImport, CutsShortPlainFieldsButNeverTheText) {
    const QByteArray longText = QByteArray(300000, 'w');
    ASSERT_EQ(import(kVersion + kHeader +
                     entry({"1", QByteArray(200, 't'), QByteArray(300, 'u'), "0", "", QByteArray(100, 'h'),
                            QByteArray(100, 'l'), QByteArray(100, 'p'), longText, QByteArray(300, 'g')})),
              1);
    const RecordRow r = notes->records().front();
    // Title cut to 127, url and tags to 255, and tip, login and password to 63.
    EXPECT_EQ(r.title.size(), 127);
    EXPECT_EQ(r.url.size(), 255);
    EXPECT_EQ(r.password_tip.size(), 63);
    EXPECT_EQ(r.url_account.size(), 63);
    EXPECT_EQ(r.url_password.size(), 63);
    EXPECT_EQ(r.tags.size(), 255);
    EXPECT_EQ(r.doc.size(), longText.size());
}

TEST_F(CsvImport, CountsTheEntriesSkippedAndNamesTheFirstTen) {
    const QByteArray bad = entry({"x", "bad", "", "0", "", "", "", "", "t", ""});
    const QByteArray short8 = entry({"1", "short", "", "0", "", "", "", "t"});
    // The entries are numbered one, bad, two, blank line, short8, three, so the skipped ones are
    // entries 2 and 5.
    EXPECT_EQ(import(kVersion + kHeader + good("one") + bad + good("two") + "\r\n" + short8 + good("three")), 3);
    const TdmDb::ImportFailure& failure = notes->db.LastImportFailure();
    EXPECT_EQ(failure.skipped, 2) << "a blank line is no entry";
    EXPECT_EQ(failure.entry, 2);
    EXPECT_EQ(failure.cause,
              QStringLiteral("the entry was skipped: its created time or favourite flag is not an integer"));
    ASSERT_EQ(failure.skippedEntries.size(), 2);
    EXPECT_EQ(failure.skippedEntries[0].entry, 2);
    EXPECT_EQ(failure.skippedEntries[0].cause, failure.cause);
    EXPECT_EQ(failure.skippedEntries[1].entry, 5) << "the numbers count the blank line as the reader does";
    EXPECT_EQ(failure.skippedEntries[1].cause, QStringLiteral("the entry was skipped: it has fewer than nine fields"));

    // Past ten the entries skipped are counted only.
    QByteArray many = kVersion + kHeader;
    // The entries with i of 0, 4, 8 and 12 are good, so of the 13 entries four import and the nine
    // at 2, 3, 4, 6, 7, 8, 10, 11 and 12 are skipped.
    for (int i = 0; i < 13; ++i)
        many += i % 4 == 0 ? good("fine") : bad;
    EXPECT_EQ(import(many), 4);
    const TdmDb::ImportFailure& more = notes->db.LastImportFailure();
    EXPECT_EQ(more.skipped, 9);
    // Three more bad entries, 14 to 16, raise the count to 12, but only entry 14 joins the ten
    // named.
    many += bad + bad + bad;
    EXPECT_EQ(import(many), 4);
    // more refers to what LastImportFailure returned, and it shows the second import here without
    // being fetched again.
    EXPECT_EQ(more.skipped, 12);
    ASSERT_EQ(more.skippedEntries.size(), 10);
    const qsizetype named[] = {2, 3, 4, 6, 7, 8, 10, 11, 12, 14};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(more.skippedEntries[i].entry, named[i]) << i;

    // A clean import clears the count and the failure left by the one before.
    EXPECT_EQ(import(kVersion + kHeader + good("four")), 1);
    EXPECT_EQ(notes->db.LastImportFailure().skipped, 0);
    EXPECT_FALSE(notes->db.LastImportFailure().failed());
}

TEST_F(CsvImport, ThatInsertsNothingLeavesTheNeedsSyncFlagDown) {
    // Sets the flag down first, so the check below can only pass if the import left it alone.
    notes->change(QStringLiteral("UPDATE configs SET synced=1;"));
    EXPECT_EQ(import(kVersion + kHeader + entry({"x", "bad", "", "0", "", "", "", "", "t", ""})), 0);
    EXPECT_EQ(notes->scalar(QStringLiteral("SELECT synced FROM configs")), 1);
}

TEST_F(CsvImport, ADatabaseFailureKeepsEveryEntryOut) {
    // A temporary trigger makes the second insert fail inside the import with the message
    // "refused".
    notes->sql().execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.records "
                                        "WHEN NEW.title = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // The failure at the second entry also takes back the first, already inserted: the import
    // gives 0 and no records remain.
    EXPECT_EQ(import(kVersion + kHeader + good("one") + good("boom") + good("three")), 0);
    EXPECT_TRUE(notes->records().empty());
    EXPECT_EQ(notes->db.LastImportFailure().entry, 2);
    EXPECT_TRUE(notes->db.LastImportFailure().cause.contains(QStringLiteral("nothing was imported")));
    EXPECT_TRUE(notes->db.LastImportFailure().cause.contains(QStringLiteral("refused")));

    // Entries skipped before the failure were not what kept the others out.
    const QByteArray bad = entry({"x", "bad", "", "0", "", "", "", "", "t", ""});
    // The bad entry is entry 1 and "boom" is entry 2. Once the database fails, the report names
    // only entry 2 and shows no skipped entries.
    EXPECT_EQ(import(kVersion + kHeader + bad + good("boom")), 0);
    EXPECT_EQ(notes->db.LastImportFailure().skipped, 0);
    EXPECT_TRUE(notes->db.LastImportFailure().skippedEntries.isEmpty());
    EXPECT_EQ(notes->db.LastImportFailure().entry, 2);
}

// A pipe has no size to read by: the import reads it to its end, past the first stretch of its buffer.
TEST_F(CsvImport, ReadsAPipeToItsEnd) {
    const QString path = file(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray bytes = kVersion + kHeader;
    QStringList texts;
    // Entries of about 60 KB are added until the file passes 3 MiB (3145728 bytes), about fifty of
    // them.
    for (int i = 0; bytes.size() < (qsizetype(3) << 20); ++i) {
        texts.append(QString::number(i) + QString(60000, u'x'));
        bytes +=
            entry({"1700000001", "t" + QByteArray::number(i), "", "0", "", "", "", "", texts.back().toLatin1(), ""});
    }
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread while the import reads.
    std::thread writer([&] {
        // A reader that stops early makes the write fail rather than raise SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask is set only in the writer thread, so the rest of the test keeps its own signal
        // handling.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        // The loop goes on after short writes, until all bytes are out or a write fails.
        for (qsizetype at = 0; fd >= 0 && at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + at, std::size_t(bytes.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        if (fd >= 0)
            ::close(fd);
    });
    const int imported = notes->db.ImportCsv(path);
    // The writer is joined only after the import, because until then it may still be blocked in a
    // write.
    writer.join();
    ASSERT_EQ(imported, texts.size());
    QStringList docs;
    for (const RecordRow& r : notes->records())
        docs.append(r.doc);
    EXPECT_EQ(docs, texts);
}

// Opening fails, so the import throws, and the cause it records starts with "cannot open".
TEST_F(CsvImport, OfAMissingFileFails) {
    EXPECT_THROW(notes->db.ImportCsv(file(QStringLiteral("missing.csv"))), std::runtime_error);
    EXPECT_TRUE(notes->db.LastImportFailure().cause.startsWith(QStringLiteral("cannot open")));
}

} // namespace
