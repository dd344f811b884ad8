// Every file the export writes imports back into a new database as the same records, whatever their texts
// hold, and a locked record opens there with the password it was exported under.
#include "ExchangeFixture.h"

#include "MrEncrypt.h"

namespace {

// The values both databases must agree on. The id, sid, synced and visited fields are left out,
// because the import sets those anew.
struct Stored {
    qint64 created_at;
    qint64 favorited;
    QString tags, title, url, password_checksum, password_tip, url_account, url_password, doc;

    // The defaulted comparison compares each member in the order they are declared.
    bool operator==(const Stored&) const = default;
};

// Aggregate initialisation by position, so this order must follow the order of the members in
// Stored.
Stored storedForm(const RecordRow& r) {
    return {r.created_at,        r.favorited,    r.tags,        r.title,        r.url,
            r.password_checksum, r.password_tip, r.url_account, r.url_password, r.doc};
}

// Prints the title and only the first 80 characters of the text with its length, so a
// 300000-character text does not flood the output.
void PrintTo(const Stored& s, std::ostream* os) {
    *os << s.title.toStdString() << " | " << s.doc.left(80).toStdString() << " (" << s.doc.size() << " characters)";
}

using CsvRoundTrip = ExchangeTest;

TEST_F(CsvRoundTrip, GivesBackTheSameRecords) {
    const QString password = QStringLiteral("exported-pw");
    const QString mask = MrEncrypt::CreatePasswordMask(password);
    // Encodes a value under the export password. Only the text passes true as its last argument.
    const auto lock = [&](const QString& v, bool z) { return MrEncrypt::EncodeRecordContent(v, password, true, z); };
    // 20000 copies of quote, CR, LF: 60000 characters that escape to twice as many quotes.
    QString manyQuotes;
    for (int i = 0; i < 20000; ++i)
        manyQuotes += QStringLiteral("\"\r\n");
    // clang-format off
    const std::vector<RecordValues> records = {
        {.created_at = 1, .title = QStringLiteral("Quotes \"inside\""), .doc = QStringLiteral("She said \"hi\" and \"\"bye\"\"")},
        {.created_at = 2, .favorited = 1, .tags = QStringLiteral("a,\"b c\",d"), .title = QStringLiteral("a, b, c"),
         .url = QStringLiteral("https://e.example/?q=1,2"), .doc = QStringLiteral("x,y,,z")},
        {.created_at = 3, .title = QStringLiteral("Lines"), .doc = QStringLiteral("one\r\ntwo\n\nthree\rfour")},
        // The ends of the lines that a split at quote, CR LF, quote would cut.
        {.created_at = 4, .title = QStringLiteral("Quoted lines"), .doc = QStringLiteral("say \"this\"\r\n\"that\" was said\r\n\"\"\r\n\"")},
        {.created_at = 5, .title = QStringLiteral("C:\\folder\\"), .password_tip = QStringLiteral("ends \\"),
         .url_account = QStringLiteral("dom\\"), .url_password = QStringLiteral("pass\\"), .doc = QStringLiteral("path\\")},
        {.created_at = 6, .tags = QStringLiteral("日本,Ελλάδα"), .title = QStringLiteral("Grüße 東京 🙂"),
         .password_tip = QStringLiteral("ß"), .url_account = QStringLiteral("zoë"), .url_password = QStringLiteral("пароль"),
         .doc = QStringLiteral("Grüße 東京 🙂\n\u00a0non-breaking")},
        {.created_at = 7, .title = QStringLiteral("Long"), .doc = QString(300000, QLatin1Char('L')) + QStringLiteral("\r\nend")},
        {.created_at = 8, .title = QStringLiteral("Indented"), .doc = QStringLiteral("    code block\n\ttabbed")},
        {.created_at = 9, .title = QStringLiteral("Quotes only"), .doc = manyQuotes + QStringLiteral("x")},
        {.created_at = 10, .title = QStringLiteral("Locked"), .password_checksum = mask, .password_tip = QStringLiteral("usual"),
         .url_account = lock(QStringLiteral("a long login that encodes beyond sixty-three characters"), false),
         .url_password = lock(QStringLiteral("link \"pw\"\\"), false), .doc = lock(QStringLiteral("secret\r\n\"text\""), true)},
    };
    // clang-format on
    notes->put(records);
    const QString path = file(QStringLiteral("all.csv"));
    ASSERT_EQ(notes->db.ExportCsv(path), int(records.size()));

    // A second, separate database, so the import cannot find the exported rows already there.
    const auto copy = newNotes(QStringLiteral("copy.mrdbx"));
    ASSERT_EQ(copy->db.ImportCsv(path), int(records.size()));
    const std::vector<RecordRow> before = notes->records();
    const std::vector<RecordRow> after = copy->records();
    ASSERT_EQ(after.size(), before.size());
    // Compared by position, which assumes that both databases list the records in the same order.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(storedForm(after[i]), storedForm(before[i])) << "record " << i + 1;

    // The locked record is the last one; it is located in the header list so that GetRecord acts
    // on it.
    const qint64 locked = after.back().id;
    ASSERT_TRUE(copy->db.FDQueryHeaders().locate(u"id", locked));
    // The wrong password is refused; the export password then gives back the text and link
    // password as they were before encoding.
    EXPECT_EQ(copy->db.GetRecord(QStringLiteral("wrong")), MRR_INVALID_PWD);
    ASSERT_EQ(copy->db.GetRecord(password), MRR_SUCCESS);
    EXPECT_EQ(copy->db.ClientDataSetRecord().text(u"doc"), QStringLiteral("secret\r\n\"text\""));
    EXPECT_EQ(copy->db.ClientDataSetRecord().text(u"url_password"), QStringLiteral("link \"pw\"\\"));
}

} // namespace
