// The tag table and the tags of the record being edited: counting, adding and removing with quotes, commas,
// blanks and letter case, the limit of the comma text, and the tags offered for a record.
#include "StoreFixture.h"

#include <QFile>

namespace {

using Rows = std::vector<std::pair<QString, qint64>>;

class Tags : public StoreTest {
  protected:
    Rows rows() {
        Rows out;
        for (int i = 0; i < db.ClientDataSetTags().recordCount(); ++i) {
            const mirrel::MemRow row = db.ClientDataSetTags().row(i);
            out.emplace_back(row.text(u"name"), row.integer(u"number"));
        }
        return out;
    }
    // The count of a tag in the table; 0 when it has no row.
    qint64 count(const QString& tag) {
        for (int i = 0; i < db.ClientDataSetTags().recordCount(); ++i)
            if (db.ClientDataSetTags().row(i).text(u"tag") == tag)
                return db.ClientDataSetTags().row(i).integer(u"number");
        return 0;
    }
    qint64 record(const QString& tags) { return insert({.tags = tags}); }
};

TEST_F(Tags, EmptyDatabaseHasOnlyTheRowForRecordsWithoutTags) {
    ASSERT_EQ(rows(), (Rows{{kNoTags, 0}}));
    EXPECT_EQ(db.ClientDataSetTags().row(0).text(u"tag"), QString());
    EXPECT_EQ(db.ClientDataSetTags().row(0).text(u"number_str"), QStringLiteral("(0)"));
    // A new text is shown from the next rebuild on.
    db.SetUiText(QStringLiteral("Ohne Schlagwort"), QString());
    EXPECT_EQ(rows(), (Rows{{kNoTags, 0}}));
    reopen();
    EXPECT_EQ(rows(), (Rows{{QStringLiteral("Ohne Schlagwort"), 0}}));
}

TEST_F(Tags, CountsEachSpellingInTheOrderTagsFirstAppear) {
    record(QStringLiteral("a,b"));
    record(QStringLiteral("b,c"));
    record(QString());
    record(QStringLiteral("Work,\"x y\""));
    record(QStringLiteral("work, a"));
    reopen();
    EXPECT_EQ(rows(), (Rows{{kNoTags, 1},
                            {QStringLiteral("a"), 2},
                            {QStringLiteral("b"), 2},
                            {QStringLiteral("c"), 1},
                            {QStringLiteral("Work"), 1},
                            {QStringLiteral("x y"), 1},
                            {QStringLiteral("work"), 1}}));
    EXPECT_EQ(db.ClientDataSetTags().row(2).text(u"number_str"), QStringLiteral("(2)"));
}

struct AddCase {
    const char* name;
    QString recordTags;
    QString tag;
    bool added;
    QString bufferTags;
    QString counted; // the tag as the table holds it
};

void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class AddTag : public Tags, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddTag, ChangesTheBufferAndTheCountUntilSaved) {
    const auto c = GetParam();
    const qint64 id = record(c.recordTags);
    reopen();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    const qint64 before = count(c.counted);

    EXPECT_EQ(db.AddRecordTag(c.tag), c.added);
    EXPECT_EQ(buffer().text(u"tags"), c.bufferTags);
    EXPECT_EQ(count(c.counted), before + (c.added ? 1 : 0));
    EXPECT_EQ(stored(id).tags, c.recordTags);

    db.SaveRecord(false);
    reopen();
    EXPECT_EQ(stored(id).tags, c.bufferTags);
    EXPECT_EQ(count(c.counted), c.added || before > 0 ? 1 : 0);
}

const QString kLongTags = QString(245, QLatin1Char('t')) + QStringLiteral(",x");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tags, AddTag, ::testing::Values(
    AddCase{"carried_in_other_case", "Work", "work", false, "Work", "Work"},
    AddCase{"new", "x", "work", true, "x,work", "work"},
    AddCase{"first", "", "work", true, "work", "work"},
    AddCase{"with_comma", "x", "a,b", true, "x,\"a,b\"", "a,b"},
    AddCase{"with_blank", "x", "two words", true, "x,\"two words\"", "two words"},
    AddCase{"with_quotes", "x", "say \"hi\"", true, "x,\"say \"\"hi\"\"\"", "say \"hi\""},
    AddCase{"outer_blanks_dropped", "x", "  padded\t", true, "x,padded", "padded"},
    AddCase{"empty", "x", "", false, "x", ""},
    AddCase{"blank", "x", "   ", false, "x", ""},
    AddCase{"fits_the_limit", kLongTags, "abcdefg", true, kLongTags + ",abcdefg", "abcdefg"},
    AddCase{"beyond_the_limit", kLongTags, "abcdefgh", false, kLongTags, "abcdefgh"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Tags, RemovingLowersOnlyTheCountOfTheTagReallyRemoved) {
    const qint64 id = record(QStringLiteral("Work,b"));
    record(QStringLiteral("b,c"));
    record(QString());
    reopen();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);

    EXPECT_FALSE(db.RemoveRecordTag(QString()));
    EXPECT_FALSE(db.RemoveRecordTag(QStringLiteral("c")));
    EXPECT_EQ(count(QStringLiteral("c")), 1);

    // Removed under the record's own spelling, whatever the letter case asked for.
    EXPECT_TRUE(db.RemoveRecordTag(QStringLiteral("work")));
    EXPECT_EQ(buffer().text(u"tags"), QStringLiteral("b"));
    EXPECT_EQ(rows(), (Rows{{kNoTags, 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 1}}));

    EXPECT_TRUE(db.RemoveRecordTag(QStringLiteral("b")));
    EXPECT_EQ(buffer().text(u"tags"), QString());
    // The row for records without tags follows the file, not the unsaved buffer.
    EXPECT_EQ(rows(), (Rows{{kNoTags, 1}, {QStringLiteral("b"), 1}, {QStringLiteral("c"), 1}}));
}

TEST_F(Tags, RemovingFromATextLongerThanTheLimitCutsNoItem) {
    const QString tags =
        QString(200, QLatin1Char('a')) + QLatin1Char(',') + QString(100, QLatin1Char('b')) + QStringLiteral(",cc");
    const qint64 id = record(tags);
    reopen();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    EXPECT_TRUE(db.RemoveRecordTag(QStringLiteral("cc")));
    EXPECT_EQ(buffer().text(u"tags"), tags.chopped(3));
}

// An empty item is no tag: it must not count against the row for records without tags, whose tag is empty.
TEST_F(Tags, DeletingARecordWithAnEmptyItemKeepsTheRowForRecordsWithoutTags) {
    const qint64 id = record(QStringLiteral("a,,b,"));
    record(QString());
    reopen();
    ASSERT_EQ(rows(), (Rows{{kNoTags, 1}, {QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}}));
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", id));
    db.DeleteRecord();
    EXPECT_EQ(rows(), (Rows{{kNoTags, 1}}));
}

// The row for records without tags moves one by one with every change of the file, never by a count of its
// own; after each kind of change it holds what the file holds, as a rebuild would count it.
TEST_F(Tags, RowForRecordsWithoutTagsFollowsEveryChangeOfTheFile) {
    const auto check = [&](const char* step) {
        EXPECT_EQ(count(QString()), scalar(QStringLiteral("SELECT count(*) FROM records WHERE tags=''"))) << step;
    };
    const qint64 tagged = record(QStringLiteral("a"));
    const qint64 plain = record(QString());
    const qint64 other = record(QString());
    insert({.sid = 6, .synced = 1});
    const qint64 kept = record(QString());
    reopen();
    ASSERT_EQ(count(QString()), 4);

    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", plain));
    db.DeleteRecord();
    check("an untagged record deleted");
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", tagged));
    db.DeleteRecord();
    check("a tagged record deleted");

    const qint64 added = saveNew(QStringLiteral("new, no tags"));
    check("a new record without tags saved");
    saveNew(QStringLiteral("new, tagged"), QStringLiteral("t"));
    check("a new tagged record saved");

    ASSERT_EQ(openRecord(other), MRR_SUCCESS);
    ASSERT_TRUE(db.AddRecordTag(QStringLiteral("x")));
    check("a first tag added, not saved");
    db.SaveRecord(false);
    check("a first tag saved");
    ASSERT_EQ(openRecord(other), MRR_SUCCESS);
    ASSERT_TRUE(db.RemoveRecordTag(QStringLiteral("x")));
    db.SaveRecord(false);
    check("the last tag removed and saved");

    EXPECT_EQ(db.DeleteRecords({added, kept}), 2);
    check("records deleted together");

    const QString csv = dir.filePath(QStringLiteral("in.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mirrel,version:21, 2 items\r\ncreated time,title,url,favorited,mask,tip,login,password,content,tags\r\n"
               "\"1\",\"one\",\"\",\"0\",\"\",\"\",\"\",\"\",\"one\",\"\"\r\n"
               "\"2\",\"two\",\"\",\"0\",\"\",\"\",\"\",\"\",\"two\",\"y\"\r\n");
    file.close();
    ASSERT_EQ(db.ImportCsv(csv), 2);
    check("records imported");

    ASSERT_GT(db.SetServerUpdateJsonString(QStringLiteral(R"({"is_writeable":false,"synced_at":1700000500,)"
                                                          R"("server_deletes":"6","server_updates":[],)"
                                                          R"("synced_client_records":""})")),
              0);
    check("a record deleted by a sync");
    EXPECT_EQ(count(QString()), 2);
}

struct AvailableCase {
    const char* name;
    QString recordTags;
    QString available;
};

void PrintTo(const AvailableCase& c, std::ostream* os) {
    *os << c.name;
}

class AvailableTags : public Tags, public ::testing::WithParamInterface<AvailableCase> {};

// Whole tags are compared, in any letter case: the tag art is offered to a record tagged party.
TEST_P(AvailableTags, AreTheTableTagsTheRecordDoesNotCarry) {
    const qint64 id = record(GetParam().recordTags);
    record(QStringLiteral("party,art"));
    record(QStringLiteral("work,\"x y\""));
    reopen();
    ASSERT_EQ(openRecord(id), MRR_SUCCESS);
    EXPECT_EQ(db.GetRecordAvailableTags(), GetParam().available);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, AvailableTags, ::testing::Values(
    AvailableCase{"party", "party", "art,work,\"x y\""},
    AvailableCase{"other_case", "WORK,Art", "party,\"x y\""},
    AvailableCase{"untagged", "", "party,art,work,\"x y\""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
