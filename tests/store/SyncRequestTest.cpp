// The sync request document: its members and their order, which records it carries and how each value is
// encoded under the client record key, and its refusal to carry anything without a usable key.
#include "ClientItems.h"
#include "ExchangeFixture.h"

#include "MrEncrypt.h"
#include "StoreError.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Converts a Qt string to the UTF-8 std::string form that the parsed document's string members
// hold, so that encoded values can be compared with them directly.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// Compares two documents member by member, names and their order included, so that a failure names the
// member that differs.
void expectSameDocument(const Json& actual, const Json& expected, const std::string& where = "document") {
    // The trace carries the path that the recursion builds, for example
    // "document.inserts[1].title", so that any failure below names the exact member.
    SCOPED_TRACE(where);
    // Numbers compare by value: the parser reads positive ones as unsigned.
    ASSERT_EQ(actual.is_object(), expected.is_object());
    ASSERT_EQ(actual.is_array(), expected.is_array());
    // For objects, the member names are compared first as ordered lists, since ordered_json keeps
    // the order in which they were parsed; a missing, extra or reordered member fails here. An
    // ASSERT in this void helper ends only this call, not the whole test.
    if (expected.is_object()) {
        std::vector<std::string> actualNames, expectedNames;
        for (const auto& [name, value] : actual.items())
            actualNames.push_back(name);
        for (const auto& [name, value] : expected.items())
            expectedNames.push_back(name);
        ASSERT_EQ(actualNames, expectedNames);
        // Values are compared only after the two name lists matched, so each lookup in actual
        // finds an existing member.
        for (const auto& [name, value] : expected.items())
            expectSameDocument(actual[name], value, where + "." + name);
    } else if (expected.is_array()) {
        // Arrays must have the same length before their elements are compared, each one with its
        // index added to the path.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectSameDocument(actual[i], expected[i], where + "[" + std::to_string(i) + "]");
    } else {
        // Leaves use the json library's equality, which compares numbers by value as the comment
        // above notes.
        EXPECT_EQ(actual, expected);
    }
}

// The fixture reads the request exactly as the service receives it, by parsing the text the
// database produces.
class SyncRequest : public ExchangeTest {
  protected:
    // The parse throws on malformed text, which fails the test. Ordered parsing keeps the
    // database's member order for expectSameDocument.
    Json request() { return Json::parse(notes->db.GetClientUpdateJsonString().toStdString()); }

    // What the service must receive for a stored value, under the database's key.
    std::string title(const QString& plain) {
        // Expected values come from the same codec and the same key as the database uses. The test
        // therefore checks which members are encoded, and with which codec, rather than the
        // cipher's bytes.
        return utf8(MrEncrypt::EncodeRecordTitle(plain, notes->recordKey(), true));
    }
    // The compressed flag separates the two uses below: record texts are expected compressed,
    // logins and link passwords uncompressed.
    std::string content(const QString& plain, bool compressed) {
        return utf8(MrEncrypt::EncodeRecordContent(plain, notes->recordKey(), true, compressed));
    }
};

TEST_F(SyncRequest, CarriesTombstonesNewAndChangedRecordsEncodedUnderTheRecordKey) {
    // These values are made under the record password "secret", not the record key. The request
    // must pass them through unchanged.
    const QString mask = MrEncrypt::CreatePasswordMask(QStringLiteral("secret"));
    const QString lockedDoc =
        MrEncrypt::EncodeRecordContent(QStringLiteral("hidden"), QStringLiteral("secret"), true, true);
    const QString lockedLogin =
        MrEncrypt::EncodeRecordContent(QStringLiteral("bob"), QStringLiteral("secret"), true, false);
    // put returns the local ids in the order the records are listed, so ids[0] to ids[3] match the
    // first four entries below.
    const std::vector<qint64> ids = notes->put({
        // New, plain; stored values with trailing blanks and line breaks.
        {.created_at = 1700000001,
         .favorited = 1,
         .tags = QStringLiteral("work,\"two words\""),
         .title = QStringLiteral("Plan"),
         .url = QStringLiteral("https://example.org/a/b"),
         .url_account = QStringLiteral("alice  "),
         .url_password = QStringLiteral("pw\t"),
         .doc = QStringLiteral("# Plan\r\nline\r\n\r\n")},
        // New, with a record password: text, login and link password go as stored.
        {.created_at = 1700000002,
         .title = QStringLiteral("Locked"),
         .password_checksum = mask,
         .password_tip = QStringLiteral("the usual"),
         .url_account = lockedLogin,
         .doc = lockedDoc},
        // Uploaded and changed since, written before one with a lower server id.
        {.sid = 42, .created_at = 1700000003, .title = QStringLiteral("Zeta"), .doc = QStringLiteral("z")},
        {.sid = 17, .created_at = 1700000004, .title = QStringLiteral("Über"), .doc = QStringLiteral("ü")},
        // In step with the server, and a conflict copy: in neither array.
        {.sid = 7, .synced = 1, .title = QStringLiteral("Steady"), .doc = QStringLiteral("s")},
        {.sid = 0, .synced = 1, .title = QStringLiteral("Copy - Conflicted item"), .doc = QStringLiteral("c")},
    });
    // Tombstones are inserted as 9 and then 5, and "deletes" is expected as "9,5", not in sorted
    // order. The settings row supplies synced_at, id and uuid.
    notes->change(QStringLiteral("INSERT INTO deletes (sid) VALUES (9); INSERT INTO deletes (sid) VALUES (5);"
                                 "UPDATE configs SET synced_at=1700000100, notebook_id=77,"
                                 " notebook_uuid='nb-uuid-0000000000000';"));
    const QString K = notes->recordKey();
    ASSERT_EQ(K.size(), 43);
    // The checksum member is expected to be the stored mrsession value as it stands.
    const QString checksum = notes->sql().scalar(QStringLiteral("SELECT mrsession FROM configs")).toString();
    // An uploaded plain note with nothing but a title and a text.
    const auto changedNote = [&](qint64 sid, qint64 id, qint64 created, const QString& t, const QString& doc) {
        // Changed notes carry sid and titleex; only title and doc are set, so url and urlex stay
        // unset.
        return clientItem({.sid = sid,
                           .id = id,
                           .created_at = created,
                           .title = title(t),
                           .titleex = utf8(MrEncrypt::GetTitleEx(t, K)),
                           .doc = content(doc, true)});
    };

    // Trailing blanks and line breaks are trimmed before encoding: "alice  " becomes "alice" and
    // "# Plan\r\nline\r\n\r\n" becomes "# Plan\r\nline". Title, url, tags and password_tip use the
    // title codec. Updates are ordered by server id, 17 before 42.
    const Json expected = {
        {"checksum", utf8(checksum)},
        {"synced_at", 1700000100},
        {"id", 77},
        {"uuid", "nb-uuid-0000000000000"},
        {"deletes", "9,5"},
        {"inserts", Json::array({
                        clientItem({.id = ids[0],
                                    .created_at = 1700000001,
                                    .favorited = 1,
                                    .title = title(QStringLiteral("Plan")),
                                    .titleex = utf8(MrEncrypt::GetTitleEx(QStringLiteral("Plan"), K)),
                                    .url = title(QStringLiteral("https://example.org/a/b")),
                                    .urlex = utf8(MrEncrypt::GetUrlEx(QStringLiteral("https://example.org/a/b"), K)),
                                    .tags = title(QStringLiteral("work,\"two words\"")),
                                    .url_account = content(QStringLiteral("alice"), false),
                                    .url_password = content(QStringLiteral("pw"), false),
                                    .doc = content(QStringLiteral("# Plan\r\nline"), true)}),
                        clientItem({.id = ids[1],
                                    .created_at = 1700000002,
                                    .title = title(QStringLiteral("Locked")),
                                    .titleex = utf8(MrEncrypt::GetTitleEx(QStringLiteral("Locked"), K)),
                                    .password_checksum = utf8(mask),
                                    .password_tip = title(QStringLiteral("the usual")),
                                    .url_account = utf8(lockedLogin),
                                    .doc = utf8(lockedDoc)}),
                    })},
        {"updates", Json::array({changedNote(17, ids[3], 1700000004, QStringLiteral("Über"), QStringLiteral("ü")),
                                 changedNote(42, ids[2], 1700000003, QStringLiteral("Zeta"), QStringLiteral("z"))})},
    };
    // Comparing dumps taken before and after shows that building the request writes nothing to the
    // file.
    const QString before = notes->dump();
    expectSameDocument(request(), expected);
    EXPECT_EQ(notes->dump(), before) << "writing the request changes nothing";
}

TEST_F(SyncRequest, WithNothingToSendHoldsExactlyTheFiveSettingsMembers) {
    // A record that is already synced gives nothing to send. The document then has no inserts or
    // updates members at all, rather than empty arrays.
    notes->put({.sid = 3, .synced = 1, .title = QStringLiteral("In step"), .doc = QStringLiteral("x")});
    const Json document = request();
    std::vector<std::string> names;
    for (const auto& [name, value] : document.items())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"checksum", "synced_at", "id", "uuid", "deletes"}));
    // Without tombstones, deletes is an empty string, and synced_at is 0 because no sync time has
    // been stored.
    EXPECT_EQ(document["deletes"], "");
    EXPECT_EQ(document["synced_at"], 0);
}

TEST_F(SyncRequest, SendsAValueTooLongForTheTitleCodecEncodedNeverInTheClear) {
    // 600 two-byte characters: 1200 bytes, beyond the 999 the title codec encodes.
    const QString longTags = QString(600, QChar(u'é'));
    // 'é' takes two bytes in UTF-8, so the 600 characters make 1200 bytes.
    const qint64 id = notes->put({.tags = longTags, .title = QStringLiteral("t"), .doc = QStringLiteral("d")});
    const Json item = request()["inserts"][0];
    const std::string sent = item["tags"];
    // 998 bytes are 499 two-byte characters, so the cut falls on a character boundary rather than
    // at 999.
    EXPECT_EQ(sent.size(), 2u * 998) << "cut to 499 whole characters, two hex digits a byte";
    // Calling the title codec with false on the sent hex gives back the plain text: the first 499
    // characters.
    EXPECT_EQ(MrEncrypt::EncodeRecordTitle(QString::fromStdString(sent), notes->recordKey(), false),
              longTags.first(499));
    EXPECT_EQ(notes->record(id).tags, longTags) << "the local record keeps the whole value";
}

// name becomes the test's suffix; mrsession is the raw value written into the settings row.
struct KeyCase {
    const char* name;
    const char* mrsession;
};

class SyncRequestWithoutKey : public SyncRequest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SyncRequestWithoutKey, RefusesToWriteAnyDocument) {
    notes->put({.title = QStringLiteral("Secret plan"),
                .url_account = QStringLiteral("alice"),
                .doc = QStringLiteral("the text")});
    // The value is placed inside a SQL literal, which works because none of the cases contains a
    // quote.
    notes->change(QStringLiteral("UPDATE configs SET mrsession='%1', notebook_id=77;")
                      .arg(QString::fromLatin1(GetParam().mrsession)));
    const QString before = notes->dump();
    // Without a usable key the database throws StoreError instead of writing a document, and the
    // unchanged dump shows that the throw leaves the file as it was.
    EXPECT_THROW(notes->db.GetClientUpdateJsonString(), mirrel::StoreError);
    EXPECT_EQ(notes->dump(), before);
}

// The name generator turns each case's name into the instance name, for example
// Sync/SyncRequestWithoutKey.RefusesToWriteAnyDocument/short.
INSTANTIATE_TEST_SUITE_P(Sync, SyncRequestWithoutKey,
                         ::testing::Values(KeyCase{"empty", ""}, KeyCase{"short", "abc"},
                                           // 43 characters, but "!" ends the base64url text early.
                                           KeyCase{"not_base64url", "AAAAAAAAAAAAAAAAAAAA!AAAAAAAAAAAAAAAAAAAAAA"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
