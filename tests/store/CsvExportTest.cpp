// CSV export: the file's exact bytes, and that writing it never destroys an existing file or leaves its
// link passwords readable by others.
#include "ExchangeFixture.h"
#include "text/Utf8.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so a missing export fails the comparison that
// follows instead of throwing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The QFile closes when it goes out of scope, so the bytes are on disk before the caller goes on.
// The ASSERT only returns from this helper, not from the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Only the permission bits are kept, so the result can be compared with a plain 0600. If the stat
// fails, the check reports it and the zeroed struct yields 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

// Makes every write that would grow a file of this process beyond limit fail with EFBIG.
class FileSizeLimit {
  public:
    // The old limits are saved first, so the destructor can put them back. SIGXFSZ is ignored
    // because its default action ends the process; ignored, an oversized write only fails with
    // EFBIG. The hard limit stays as it was, because an unprivileged process could not raise it
    // again.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit and the handler are put back in the reverse order from the one that set them.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Copying is refused: two objects would each restore the same saved state, and the second
    // restore could undo a later change.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    // Both the soft and the hard limit as they were before the constructor lowered the soft one.
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

using CsvExport = ExchangeTest;

TEST_F(CsvExport, WritesVersionAndHeaderLinesAndOneQuotedEntryPerRecord) {
    notes->put({
        {.created_at = 1700000001,
         .favorited = 1,
         .tags = QStringLiteral("a,\"b c\""),
         .title = QStringLiteral("Say \"hi\" \\"),
         .url = QStringLiteral("https://x.example/q?a=1,2"),
         .password_tip = QStringLiteral("tip  "),
         .url_account = QStringLiteral("alice\t"),
         .url_password = QStringLiteral("p\"w\\"),
         .doc = QStringLiteral("line 1\r\n\"line 2\"\r\nend\\\r\n\r\n")},
        {.created_at = 1700000002,
         .title = QStringLiteral("Locked"),
         .password_checksum = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"),
         .url_account = QStringLiteral("ENCODEDLOGIN"),
         .doc = QStringLiteral("ENCODEDTEXT")},
    });
    const QString path = file(QStringLiteral("out.csv"));
    EXPECT_EQ(notes->db.ExportCsv(path), 2);
    EXPECT_EQ(readFile(path),
              QByteArray("mirrel,version:21, 2 items\r\n"
                         "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n"
                         "\"1700000001\",\"Say \"\"hi\"\" \\ \",\"https://x.example/q?a=1,2\",\"1\",\"\",\"tip\","
                         "\"alice\",\"p\"\"w\\\",\"line 1\r\n\"\"line 2\"\"\r\nend\\ \",\"a,\"\"b c\"\"\"\r\n"
                         "\"1700000002\",\"Locked\",\"\",\"0\",\"AAAAAAAAAAAAAAAAAAAAAA\",\"\",\"ENCODEDLOGIN\",\"\","
                         "\"ENCODEDTEXT\",\"\"\r\n"));
}

// The export copies the bytes SQLite holds where they are well-formed UTF-8; any other stored text (written
// by another program) comes out as the program reads it: each malformed sequence as U+FFFD, a leading byte
// order mark dropped, trailing blanks cut after decoding.
TEST_F(CsvExport, WritesStoredTextAsTheProgramReadsItWhateverItsBytes) {
    // Each sequence is written into the title, the link password and the content with CAST(X'..'
    // AS TEXT), so SQLite holds the bytes as they are, without the program's encoding in between.
    const QList<QByteArray> stored = {
        QByteArray("na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \"q\" \\"),
        QByteArray("\x80"
                   "abc"),                          // a lone continuation byte
        QByteArray("ab\xe2\x82"),                   // a sequence cut short at the end
        QByteArray("\xe2\x82 \t\r\n"),              // ... and before blanks
        QByteArray("\xc0\xaf\xe0\x80\xaf"),         // overlong forms
        QByteArray("\xed\xa0\x80\xed\xbf\xbf"),     // surrogates
        QByteArray("\xf4\x90\x80\x80\xf5\xff\xfe"), // above U+10FFFF, and bytes UTF-8 never uses
        QByteArray("\xef\xbb\xbf"
                   "bom\xef\xbb\xbf"),                          // byte order marks, leading and inside
        QByteArray("\xef\xbf\xbe\xef\xbf\xbf\xf4\x8f\xbf\xbf"), // noncharacters
        QByteArray("a\0b\"", 4),                                // a NUL inside
    };
    // Gives the hex digits for the X'..' blob literal in the UPDATE below.
    const auto hex = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); };
    // Builds the bytes one field should have. It decodes with the program's own reader, cuts
    // trailing characters up to U+0020 (NUL, tab, CR, LF and space), encodes back, doubles the
    // quotes, and for title and content adds a space after a final backslash. For "\xe2\x82
    // \t\r\n", the four blanks are cut, leaving only what the short sequence decodes to.
    const auto field = [](const QByteArray& bytes, bool escaped) {
        QString text = mirrel::fromUtf8(bytes);
        while (!text.isEmpty() && text.back().unicode() <= ' ')
            text.chop(1);
        QByteArray out = mirrel::toUtf8(text).replace("\"", "\"\"");
        if (escaped && out.endsWith('\\'))
            out += ' ';
        return out;
    };
    QByteArray expected;
    for (const QByteArray& bytes : stored) {
        // The record gets no created time of its own, so the expected line assumes it exports as
        // 1700000000.
        const qint64 id = notes->put({.title = QStringLiteral("t"), .doc = QStringLiteral("d")});
        notes->change(QStringLiteral("UPDATE records SET title = CAST(X'%1' AS TEXT), url_password = CAST(X'%1' AS "
                                     "TEXT), doc = CAST(X'%1' AS TEXT) WHERE id = %2;")
                          .arg(hex(bytes))
                          .arg(id));
        // The fields in column order: the title escaped, then empty url, favourite "0", and empty
        // mask, tip and login; the password unescaped, the content escaped, and empty tags.
        expected += "\"1700000000\",\"" + field(bytes, true) + "\",\"\",\"0\",\"\",\"\",\"\",\"" + field(bytes, false) +
                    "\",\"" + field(bytes, true) + "\",\"\"\r\n";
    }
    const QString path = file(QStringLiteral("out.csv"));
    EXPECT_EQ(notes->db.ExportCsv(path), int(stored.size()));
    const QByteArray text = readFile(path);
    // Adding the six bytes of "tags\r\n" skips the version and header lines, so only the entries
    // are compared. The spaced hex makes a mismatch show its byte position.
    const qsizetype rows = text.indexOf("tags\r\n") + 6;
    EXPECT_EQ(text.mid(rows).toHex(' '), expected.toHex(' '));
}

TEST_F(CsvExport, CountsInTheVersionLineEveryEntryItWritesWhateverTheListShows) {
    notes->put({{.title = QStringLiteral("n1"), .doc = QStringLiteral("1")},
                {.title = QStringLiteral("n2"), .doc = QStringLiteral("2")},
                {.tags = QStringLiteral("t"), .title = QStringLiteral("n3"), .doc = QStringLiteral("3")},
                {.title = QStringLiteral("l1"), .url = QStringLiteral("https://a"), .doc = QStringLiteral("4")},
                {.title = QStringLiteral("l2"), .url = QStringLiteral("https://b"), .doc = QStringLiteral("5")}});
    // Nothing resets the list between cases, so each export runs after every earlier narrowing
    // call as well.
    const struct {
        const char* list;
        std::function<void()> narrow;
    } cases[] = {
        {"the whole list", [] {}},
        {"notes only", [&] { notes->db.SaveViewIndex(2); }},
        {"a search that finds nothing", [&] { notes->db.SetSearchFilter(QStringLiteral("nowhere")); }},
        {"a search that finds one", [&] { notes->db.SetSearchFilter(QStringLiteral("l2")); }},
        {"a tag", [&] { notes->db.SetTagFilter(QStringLiteral("t")); }},
    };
    const QString path = file(QStringLiteral("out.csv"));
    for (const auto& c : cases) {
        c.narrow();
        EXPECT_EQ(notes->db.ExportCsv(path), 5) << c.list;
        const QByteArray text = readFile(path);
        EXPECT_TRUE(text.startsWith("mirrel,version:21, 5 items\r\n")) << c.list << ": " << text.left(40).data();
        // Seven line ends: the version line, the header and the five entries, since no field here
        // holds a CR LF.
        EXPECT_EQ(text.count("\r\n"), 7) << c.list;
    }
}

TEST_F(CsvExport, OfAnEmptyDatabaseWritesTheTwoFirstLinesOnly) {
    const QString path = file(QStringLiteral("out.csv"));
    EXPECT_EQ(notes->db.ExportCsv(path), 0);
    EXPECT_EQ(readFile(path), QByteArray("mirrel,version:21, 0 items\r\n"
                                         "created time,title,url,favorited,mask,tip,login,password,content,tags\r\n"));
}

// The old file is 0644, and a umask of 022 would also leave a new file at 0644. So 0600 can only
// come from the export itself. The umask is restored right after the export so later tests keep
// their own.
TEST_F(CsvExport, ReplacesAnExistingFileWithOneOnlyItsOwnerCanRead) {
    const QString path = file(QStringLiteral("out.csv"));
    writeFile(path, "old");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    notes->put(
        {.title = QStringLiteral("t"), .url_password = QStringLiteral("link password"), .doc = QStringLiteral("d")});
    const mode_t previousMask = ::umask(022);
    EXPECT_EQ(notes->db.ExportCsv(path), 1);
    ::umask(previousMask);
    EXPECT_TRUE(readFile(path).contains("link password"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    // Hidden and system files are listed as well, so a leftover temporary file of any name would
    // raise the count above three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3)
        << "the database, its guard and the export";
}

TEST_F(CsvExport, AWriteThatFailsLeavesTheExistingFileAndNoOther) {
    const QString path = file(QStringLiteral("out.csv"));
    writeFile(path, "the previous export");
    // The 20000-character content makes the export larger than the 4096-byte limit set below.
    notes->put({.title = QStringLiteral("big"), .doc = QString(20000, QLatin1Char('x'))});
    {
        // The limit lives only inside this block, so it is lifted before the file is read back and
        // before the fixture tears down.
        const FileSizeLimit limit(4096);
        EXPECT_THROW(notes->db.ExportCsv(path), std::runtime_error);
    }
    EXPECT_EQ(readFile(path), QByteArray("the previous export"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3)
        << "the database, its guard and the export";
}

// The path names a folder that does not exist, so the export can neither write there nor leave
// anything behind.
TEST_F(CsvExport, IntoAMissingFolderFailsAndCreatesNothing) {
    const QString path = file(QStringLiteral("missing/out.csv"));
    EXPECT_THROW(notes->db.ExportCsv(path), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
