// The record list: calculated fields, the views, the title search and the tag filter with the characters
// that filter expressions treat specially, deletion with its tombstones, history and counts, and favourites.
#include "StoreFixture.h"

#include <stdexcept>

namespace {

using Ids = std::vector<qint64>;

// Fixture for the record list tests; its helpers read the store's file through sql() and its
// in-memory tables through db, so each test can check that both sides agree.
class RecordList : public StoreTest {
  protected:
    // Each call adds one more history row for rid, so two calls give a record two snapshots; the
    // deletion tests count these rows to show that only the deleted record's history goes.
    void addSnapshot(qint64 rid) {
        sql().execute(QStringLiteral("INSERT INTO record_backups (rid, doc) VALUES (:rid, 'old text');"),
                      {{QStringLiteral(":rid"), rid}});
    }
    // Returns the query's single value as text; the deletion test uses it to compare group_concat
    // results such as "4,5" as one string.
    QString text(const QString& query) { return sql().scalar(query).toString(); }
    // Reads the count kept in the interface-state row rather than counting the list, so tests can
    // check that the stored count follows each filter and deletion.
    qint64 recordsNumber() { return db.ClientDataSetUi().integer(u"records_number"); }
    // Counts the deletion tombstones in the file.
    qint64 tombstones() { return scalar(QStringLiteral("SELECT count(*) FROM deletes")); }
    // Collects the tag list in its row order as name and count pairs, so one comparison checks the
    // names, their counts and their order together.
    std::vector<std::pair<QString, qint64>> tagRows() {
        std::vector<std::pair<QString, qint64>> rows;
        for (int i = 0; i < db.ClientDataSetTags().recordCount(); ++i) {
            const mirrel::MemRow row = db.ClientDataSetTags().row(i);
            rows.emplace_back(row.text(u"name"), row.integer(u"number"));
        }
        return rows;
    }
};

TEST_F(RecordList, CalculatedFieldsOfEachRow) {
    struct Row {
        const char* url;
        const char* mask;
        int favorited;
        int imageIndex;
    };
    // clang-format off
    const Row rows[] = {
        {"", "", 0, 0}, {"", "", 1, 1}, {"", "mask", 0, 2}, {"", "mask", 1, 3},
        {"https://a", "", 0, 4}, {"https://a", "", 1, 5}, {"https://a", "mask", 0, 6}, {"https://a", "mask", 1, 7},
    };
    // clang-format on
    Ids ids;
    // Records are inserted in table order, so ids[i] belongs to rows[i]; all share one created_at,
    // so the expected created_at_str is the same for every row.
    for (const Row& r : rows)
        ids.push_back(insert({.url = QString::fromLatin1(r.url),
                              .favorited = r.favorited,
                              .created_at = 1700000000,
                              .password_checksum = QString::fromLatin1(r.mask)}));
    // Reopening reloads the list from the file, so the calculated fields checked below come from
    // the opening and not from the inserts.
    reopen();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // ASSERT leaves the test when the row is absent, so the field checks never read whichever
        // row the cursor happened to be on.
        ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", ids[i]));
        EXPECT_EQ(db.FDQueryHeaders().integer(u"image_index"), rows[i].imageIndex);
        EXPECT_EQ(db.FDQueryHeaders().boolean(u"unfavorited"), rows[i].favorited == 0);
        EXPECT_EQ(db.FDQueryHeaders().text(u"created_at_str"), FormatUnixTime(1700000000));
    }
    // Eight records give a count of 8, shown in parentheses.
    EXPECT_EQ(db.ClientDataSetUi().text(u"records_number_str"), QStringLiteral("(8)"));
}

// chosen is passed to SaveViewIndex, stored is the index expected in the settings row and the
// file, ids is the expected list order and recordsNumber the expected stored count.
struct ViewCase {
    int chosen;
    int stored;
    Ids ids;
    qint64 recordsNumber;
};

class View : public RecordList, public ::testing::WithParamInterface<ViewCase> {};

// Every view ends a tag filter but view 5, which keeps the tag's records in its order.
TEST_P(View, OrdersAndFiltersTheList) {
    // Ids 1 to 4 follow insertion order; records 1 and 3 carry tag a, records 2 and 3 are
    // favourites, records 2 and 4 have a url, and record 4 has no visited_at.
    const auto c = GetParam();
    insert({.tags = QStringLiteral("a"), .created_at = 100, .visited_at = 500});
    insert({.url = QStringLiteral("https://x"), .favorited = 1, .created_at = 200, .visited_at = 100});
    insert({.tags = QStringLiteral("a,b"), .favorited = 1, .created_at = 300, .visited_at = 300});
    insert({.url = QStringLiteral("ftp://y"), .created_at = 400});
    reopen();
    // The tag filter is set before the view, so each case shows whether choosing that view keeps
    // it; view 5 lists 3 then 1, the two records tagged a.
    db.SetTagFilter(QStringLiteral("a"));

    // The expected lists trace as follows: view 0 orders by created_at newest first (400, 300,
    // 200, 100 gives 4, 3, 2, 1), view 1 by visited_at with record 4 last, view 3 keeps the url
    // records 4 and 2, view 4 the favourites 3 and 2; an index of 6 is stored as 0 and lists as
    // view 0.
    db.SaveViewIndex(c.chosen);
    EXPECT_EQ(db.FDQueryConfig().integer(u"view_index"), c.stored);
    EXPECT_EQ(scalar(QStringLiteral("SELECT view_index FROM configs")), c.stored);
    EXPECT_EQ(listedIds(), c.ids);
    // The stored count follows the listed rows, e.g. 2 for views 2 to 5, not the four records in
    // the file.
    EXPECT_EQ(recordsNumber(), c.recordsNumber);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Views, View, ::testing::Values(
    ViewCase{0, 0, {4, 3, 2, 1}, 4},
    ViewCase{1, 1, {1, 3, 2, 4}, 4},
    ViewCase{2, 2, {3, 1}, 2},
    ViewCase{3, 3, {4, 2}, 2},
    ViewCase{4, 4, {3, 2}, 2},
    ViewCase{5, 5, {3, 1}, 2},
    ViewCase{6, 0, {4, 3, 2, 1}, 4}));
// clang-format on

TEST_F(RecordList, StoredViewIsAppliedWhenTheDatabaseOpens) {
    // Creation and visit orders disagree, so the list tells the views apart: view 0 would give 2
    // then 1, view 1 gives 1 then 2.
    insert({.created_at = 100, .visited_at = 200});
    insert({.created_at = 200, .visited_at = 100});
    // The index is written straight into the file, bypassing SaveViewIndex, so only the opening
    // can apply it.
    sql().execute(QStringLiteral("UPDATE configs SET view_index=1;"));
    reopen();
    EXPECT_EQ(listedIds(), (Ids{1, 2}));
}

struct SearchCase {
    const char16_t* text;
    Ids ids;
};

class Search : public RecordList, public ::testing::WithParamInterface<SearchCase> {};

// The text is matched literally: quotes, percent signs and underscores are characters like any other.
TEST_P(Search, ListsTitlesHoldingTheTextNewestFirst) {
    // Titles get created_at 10, 20, 30, 40, 50, so ids 1 to 5 list in reverse; "abc" matches
    // "Plain ABC" and "abc lower" regardless of case and lists 5 (50) before 4 (40), and empty
    // text lists all five.
    qint64 created = 0;
    for (const char16_t* title : {u"O'Brien notes", u"100% sure", u"snake_case", u"Plain ABC", u"abc lower"})
        insert({.title = QString::fromUtf16(title), .created_at = created += 10});
    reopen();
    db.SaveViewIndex(1);
    db.SetSearchFilter(QString::fromUtf16(GetParam().text));
    EXPECT_EQ(listedIds(), GetParam().ids);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, Search, ::testing::Values(
    SearchCase{u"'", {1}},
    SearchCase{u"o'b", {1}},
    SearchCase{u"%", {2}},
    SearchCase{u"_", {3}},
    SearchCase{u"abc", {5, 4}},
    SearchCase{u"%%'", {}},
    SearchCase{u"", {5, 4, 3, 2, 1}}));
// clang-format on

TEST_F(RecordList, ChangedRecordEndsASearchInViewsZeroToFour) {
    // Record 1 is the only title holding "abc", and record 2 is newer, so a list of 2 then 1 shows
    // the search has ended and view 0 is shown.
    insert({.title = QStringLiteral("abc"), .created_at = 1});
    insert({.title = QStringLiteral("other"), .created_at = 2});
    reopen();
    db.SetSearchFilter(QStringLiteral("abc"));
    ASSERT_EQ(listedIds(), (Ids{1}));
    markAllSynced();
    db.SetSearchFilter(QStringLiteral("abc"));
    // openRecord loads record 1 into the edit buffer; the test stops if it cannot.
    ASSERT_EQ(openRecord(1), MRR_SUCCESS);
    buffer().setValue(u"doc", QStringLiteral("changed"));
    // Saving the changed doc of a record in step with the server is what ends the search here.
    db.SaveRecord(false);
    EXPECT_EQ(listedIds(), (Ids{2, 1}));
}

struct TagFilterCase {
    const char16_t* tag;
    Ids ids;
};

class TagFilter : public RecordList, public ::testing::WithParamInterface<TagFilterCase> {};

TEST_P(TagFilter, ListsTheRecordsWhoseTagsHoldTheTag) {
    // Record 3 carries two tags and record 4 none; "o'brien" and "work" match regardless of case,
    // "work" matching the second of record 3's tags, and an empty filter lists only the untagged
    // record 4.
    for (const char16_t* tags : {u"O'Brien", u"100%", u"snake_case,Work", u""})
        insert({.tags = QString::fromUtf16(tags)});
    reopen();
    db.SetTagFilter(QString::fromUtf16(GetParam().tag));
    EXPECT_EQ(listedIds(), GetParam().ids);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tags, TagFilter, ::testing::Values(
    TagFilterCase{u"o'brien", {1}},
    TagFilterCase{u"%", {2}},
    TagFilterCase{u"_", {3}},
    TagFilterCase{u"work", {3}},
    TagFilterCase{u"", {4}}));
// clang-format on

// --- Deleting ---

struct DeleteCase {
    // name labels the case in test output, sid is given to the record deleted, tombstones is the
    // expected deletes count and flagAfter the expected configs synced value.
    const char* name;
    qint64 sid;
    qint64 tombstones;
    qint64 flagAfter;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class Deletion : public RecordList, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletion, RemovesTheRecordAndItsHistoryAndLeavesATombstoneOnlyForAnUploadedOne) {
    const auto c = GetParam();
    // The doomed record is newer than the kept one and both start synced; only the kept one has
    // sid 7.
    const qint64 doomed = insert({.sid = c.sid, .synced = 1, .created_at = 2});
    const qint64 kept = insert({.sid = 7, .synced = 1, .created_at = 1});
    addSnapshot(doomed);
    addSnapshot(doomed);
    addSnapshot(kept);
    // The settings row starts in step, so flagAfter 1 shows a never-uploaded deletion leaves
    // nothing to send, while an uploaded one lowers the flag to 0.
    markAllSynced();
    // DeleteRecord acts on the current list row, so the cursor is put on the doomed record first.
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", doomed));

    db.DeleteRecord();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 1);
    EXPECT_EQ(snapshots(doomed), 0);
    EXPECT_EQ(snapshots(kept), 1);
    EXPECT_EQ(tombstones(), c.tombstones);
    // The sid is read only when a tombstone is expected, since with no rows there is no value to
    // compare.
    if (c.tombstones > 0) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT sid FROM deletes")), c.sid);
    }
    EXPECT_EQ(configSynced(), c.flagAfter);
    EXPECT_EQ(listedIds(), (Ids{kept}));
    EXPECT_EQ(recordsNumber(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Records, Deletion, ::testing::Values(
    DeleteCase{"never_uploaded", 0, 0, 1},
    DeleteCase{"uploaded", 42, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Raising the needs-sync flag applies the view again and ends the search while the deletion runs; the
// record deleted is still the one chosen.
TEST_F(RecordList, DeletesExactlyTheChosenRecordsWhileASearchIsShown) {
    // Records 1, 3 and 4 have sids 11, 13 and 14; records 2 and 5 were never uploaded and leave no
    // tombstone.
    insert({.title = QStringLiteral("match 1"), .sid = 11, .created_at = 1});
    insert({.title = QStringLiteral("match 2"), .created_at = 2});
    insert({.title = QStringLiteral("match 3"), .sid = 13, .created_at = 3});
    insert({.title = QStringLiteral("other 4"), .sid = 14, .created_at = 4});
    insert({.title = QStringLiteral("other 5"), .created_at = 5});
    markAllSynced();

    db.SetSearchFilter(QStringLiteral("match"));
    // The search lists 3, 2, 1; record 3 is made current so DeleteRecord takes it, leaving
    // tombstone 13.
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", 3));
    db.DeleteRecord();
    EXPECT_EQ(listedIds(), (Ids{5, 4, 2, 1}));

    // The flag is lowered and the search set again so the batch deletion starts from the same
    // state as the single one.
    markAllSynced();
    db.SetSearchFilter(QStringLiteral("match"));
    // Id 99 matches no record, so the result counts only the two deleted; record 2 had no sid, so
    // the tombstones end as 11 and 13.
    EXPECT_EQ(db.DeleteRecords({1, 2, 99}), 2);
    // Ordering in the subquery fixes the order group_concat joins the ids in.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM records ORDER BY id)")),
              QStringLiteral("4,5"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(sid) FROM (SELECT sid FROM deletes ORDER BY sid)")),
              QStringLiteral("11,13"));
    EXPECT_EQ(configSynced(), 0);
    // The stored count matches the list's own row count after the search has ended.
    EXPECT_EQ(recordsNumber(), db.FDQueryHeaders().recordCount());
}

TEST_F(RecordList, DeletionLowersTheTagCountsOfTheDeletedRecordOnly) {
    insert({.tags = QStringLiteral("a,b"), .created_at = 3});
    insert({.tags = QStringLiteral("b"), .created_at = 2});
    insert({.created_at = 1});
    reopen();
    using Rows = std::vector<std::pair<QString, qint64>>;
    // Record 1 carries a and b, record 2 b, record 3 no tags, giving counts 1, 1 and 2; the
    // untagged row is named kNoTags.
    ASSERT_EQ(tagRows(), (Rows{{kNoTags, 1}, {QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));

    // The list's own delete, as the window's multi-select uses it, runs the same reactions.
    ASSERT_TRUE(db.FDQueryHeaders().locate(u"id", 1));
    // Removing record 1 through the list drops a from the tag list entirely and lowers b to 1,
    // while the kNoTags row later stays with count 0.
    db.FDQueryHeaders().remove();
    EXPECT_EQ(tagRows(), (Rows{{kNoTags, 1}, {QStringLiteral("b"), 1}}));
    // After the removal the cursor stands on record 2.
    EXPECT_EQ(db.FDQueryHeaders().integer(u"id"), 2);

    db.DeleteRecords({3});
    EXPECT_EQ(tagRows(), (Rows{{kNoTags, 0}, {QStringLiteral("b"), 1}}));
    EXPECT_EQ(recordsNumber(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM records")), 1);
}

TEST_F(RecordList, DeletingFromAnEmptyListIsAnError) {
    // With no records there is no current row, and DeleteRecord throws; DeleteRecords instead
    // returns 0 for an id that is not stored.
    EXPECT_THROW(db.DeleteRecord(), std::logic_error);
    EXPECT_EQ(db.DeleteRecords({1}), 0);
}

// --- Favourites ---

TEST_F(RecordList, FavouriteToggleIsWrittenAndMarksTheRecordChanged) {
    // The one record is the current row, so ChangeRecordFavorited toggles it; favourite without
    // mask or url gives image_index 1, as in the first test.
    const qint64 id = insert({.synced = 1});
    markAllSynced();
    db.ChangeRecordFavorited();
    EXPECT_EQ(stored(id).favorited, 1);
    EXPECT_EQ(stored(id).synced, 0);
    EXPECT_EQ(configSynced(), 0);
    EXPECT_EQ(db.FDQueryHeaders().integer(u"image_index"), 1);
    // Toggling back clears favorited but leaves the record out of step, since the file still
    // differs from what the server holds.
    db.ChangeRecordFavorited();
    EXPECT_EQ(stored(id).favorited, 0);
    EXPECT_EQ(stored(id).synced, 0);
}

// The ticked rows' flags change in one piece of work: only a record whose flag changes is out of step.
TEST_F(RecordList, FavouritesOfManyRecordsAreWrittenAndTheListFollows) {
    const qint64 plain = insert({.synced = 1});
    const qint64 already = insert({.favorited = 1, .synced = 1});
    const qint64 untouched = insert({.synced = 1});
    markAllSynced();
    reopen();
    // Id 99 is not stored and is passed over; already keeps synced 1 because its flag does not
    // change, and untouched is not named.
    db.SetRecordsFavorited({plain, already, 99}, true);
    EXPECT_EQ(stored(plain).favorited, 1);
    EXPECT_EQ(stored(plain).synced, 0);
    EXPECT_EQ(stored(already).synced, 1);
    EXPECT_EQ(stored(untouched).favorited, 0);
    EXPECT_EQ(stored(untouched).synced, 1);
    EXPECT_EQ(configSynced(), 0);
    mirrel::MemTable& list = db.FDQueryHeaders();
    ASSERT_TRUE(list.locate(u"id", plain));
    EXPECT_EQ(list.integer(u"favorited"), 1);
    EXPECT_EQ(list.integer(u"synced"), 0);
    EXPECT_EQ(list.integer(u"image_index"), 1);
    ASSERT_TRUE(list.locate(u"id", already));
    EXPECT_EQ(list.integer(u"synced"), 1);

    // Only already changes here, so it alone becomes unsynced.
    db.SetRecordsFavorited({plain, already}, false);
    EXPECT_EQ(stored(already).favorited, 0);
    EXPECT_EQ(stored(already).synced, 0);
    ASSERT_TRUE(list.locate(u"id", already));
    EXPECT_EQ(list.integer(u"favorited"), 0);
}

// The window sets the flags of ticked rows itself and posts them.
TEST_F(RecordList, RowPostedByTheWindowIsWrittenBack) {
    // The second record gets id + 1, used below to show that posting one row leaves its neighbour
    // alone.
    const qint64 id = insert({.synced = 1});
    insert({.synced = 1});
    reopen();
    mirrel::MemTable& list = db.FDQueryHeaders();
    ASSERT_TRUE(list.locate(u"id", id));
    // Editing and posting a list row writes favorited and synced back to the file for that record
    // only.
    list.edit();
    list.setValue(u"favorited", 1);
    list.setValue(u"synced", 0);
    list.post();
    EXPECT_EQ(stored(id).favorited, 1);
    EXPECT_EQ(stored(id).synced, 0);
    EXPECT_EQ(stored(id + 1).synced, 1);
    // The list refuses new rows: posting an appended row throws, and cancel ends the append.
    list.append();
    EXPECT_THROW(list.post(), std::logic_error);
    list.cancel();
}

} // namespace
