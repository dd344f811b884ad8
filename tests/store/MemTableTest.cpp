// The in-memory table: the edit buffer and its hooks, field sizes, calculated fields, sort and filter kept
// up to date, navigation, and the signals to bound views.
#include "table/MemTable.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using mirrel::FieldType;
using mirrel::MemRow;
using mirrel::MemTable;

namespace {

// A small record list: id, title of at most 8 units, a favourite flag, a creation time and two calculated
// fields.
class Table : public ::testing::Test {
  protected:
    // Fields are declared before open(). The label field reads the unfavorited calculated field,
    // so one calculated field depends on another.
    Table() {
        t.addField(QStringLiteral("id"), FieldType::Integer);
        t.addField(QStringLiteral("title"), FieldType::Text, 8);
        t.addField(QStringLiteral("favorited"), FieldType::Boolean);
        t.addField(QStringLiteral("created_at"), FieldType::Integer);
        t.addCalculatedField(QStringLiteral("unfavorited"), FieldType::Boolean,
                             [](const MemRow& row) { return QVariant(!row.boolean(u"favorited")); });
        t.addCalculatedField(QStringLiteral("label"), FieldType::Text, [](const MemRow& row) {
            return QVariant(row.text(u"title") + QLatin1String(row.boolean(u"unfavorited") ? "" : " *"));
        });
        t.open();
    }

    // Goes through append, setValue and post, so the insert and post hooks run for every row added
    // this way.
    void add(int id, const QString& title, bool favorited, int createdAt) {
        t.append();
        t.setValue(u"id", id);
        t.setValue(u"title", title);
        t.setValue(u"favorited", favorited);
        t.setValue(u"created_at", createdAt);
        t.post();
    }

    // Reads the visible rows in view order through row(i) and leaves the current row where it is.
    std::vector<qint64> ids() const {
        std::vector<qint64> out;
        for (int i = 0; i < t.recordCount(); ++i)
            out.push_back(t.row(i).integer(u"id"));
        return out;
    }

    MemTable t{QStringLiteral("records")};
};

// While editing, text() reads the buffer, while oldValue() and row(0) still read the stored row.
// Cancel drops the buffer, and after post the stored row changes and isModified() is false.
TEST_F(Table, EditGoesToTheBufferUntilPosted) {
    add(1, QStringLiteral("one"), false, 10);
    t.edit();
    t.setValue(u"title", QStringLiteral("changed"));
    EXPECT_EQ(t.text(u"title"), QStringLiteral("changed"));
    EXPECT_EQ(t.oldValue(u"title").toString(), QStringLiteral("one"));
    EXPECT_EQ(t.row(0).text(u"title"), QStringLiteral("one"));

    t.cancel();
    EXPECT_EQ(t.state(), MemTable::State::Browse);
    EXPECT_EQ(t.text(u"title"), QStringLiteral("one"));

    t.edit();
    t.setValue(u"title", QStringLiteral("changed"));
    t.post();
    EXPECT_EQ(t.row(0).text(u"title"), QStringLiteral("changed"));
    EXPECT_FALSE(t.isModified());
}

TEST_F(Table, FailingBeforePostKeepsTheEditAndTheRow) {
    add(1, QStringLiteral("one"), false, 10);
    // A throwing beforePost leaves the table in Edit with the stored row untouched, so the value
    // can be corrected and posted again.
    t.hooks.beforePost = [](MemTable& table) {
        if (table.text(u"title").isEmpty())
            throw std::runtime_error("empty title");
    };
    t.edit();
    t.setValue(u"title", QString());
    EXPECT_THROW(t.post(), std::runtime_error);
    EXPECT_EQ(t.state(), MemTable::State::Edit);
    EXPECT_EQ(t.row(0).text(u"title"), QStringLiteral("one"));

    t.setValue(u"title", QStringLiteral("fixed"));
    t.post();
    EXPECT_EQ(t.row(0).text(u"title"), QStringLiteral("fixed"));
}

TEST_F(Table, BeforePostMayFillTheBuffer) {
    // Only in Insert does the hook overwrite id, so the 0 passed by add() is stored as 42.
    t.hooks.beforePost = [](MemTable& table) {
        if (table.state() == MemTable::State::Insert)
            table.setValue(u"id", 42);
    };
    add(0, QStringLiteral("new"), false, 1);
    EXPECT_EQ(t.integer(u"id"), 42);
}

struct HookCase {
    const char* name;
    std::function<void(MemTable&)> action;
    std::vector<std::string> expected;
};

void PrintTo(const HookCase& c, std::ostream* os) {
    *os << c.name;
}

class HookOrder : public Table, public ::testing::WithParamInterface<HookCase> {};

// The row is added before the hooks are set, so add()'s own hooks do not appear in the log.
TEST_P(HookOrder, RunsAroundEachOperation) {
    add(1, QStringLiteral("one"), false, 10);
    std::vector<std::string> log;
    // note() builds a hook that captures log by reference and the name by value.
    const auto note = [&log](const char* what) { return [&log, what](MemTable&) { log.push_back(what); }; };
    t.hooks.beforeEdit = note("beforeEdit");
    t.hooks.afterEdit = note("afterEdit");
    t.hooks.beforeInsert = note("beforeInsert");
    t.hooks.afterInsert = note("afterInsert");
    t.hooks.beforePost = note("beforePost");
    t.hooks.afterPost = note("afterPost");
    t.hooks.beforeCancel = note("beforeCancel");
    t.hooks.afterCancel = note("afterCancel");
    t.hooks.beforeDelete = note("beforeDelete");
    t.hooks.afterDelete = note("afterDelete");
    GetParam().action(t);
    // The cases show that removing while inserting cancels the insert instead of deleting, and
    // that moving away posts a changed edit but cancels an unchanged one.
    EXPECT_EQ(log, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Operations, HookOrder, ::testing::Values(
    HookCase{"edit_post", [](MemTable& t) { t.edit(); t.setValue(u"id", 2); t.post(); },
             {"beforeEdit", "afterEdit", "beforePost", "afterPost"}},
    HookCase{"append_cancel", [](MemTable& t) { t.append(); t.cancel(); },
             {"beforeInsert", "afterInsert", "beforeCancel", "afterCancel"}},
    HookCase{"delete", [](MemTable& t) { t.remove(); }, {"beforeDelete", "afterDelete"}},
    HookCase{"delete_while_inserting_cancels", [](MemTable& t) { t.append(); t.remove(); },
             {"beforeInsert", "afterInsert", "beforeCancel", "afterCancel"}},
    HookCase{"moving_posts_a_changed_edit", [](MemTable& t) { t.edit(); t.setValue(u"id", 3); t.first(); },
             {"beforeEdit", "afterEdit", "beforePost", "afterPost"}},
    HookCase{"moving_cancels_an_unchanged_edit", [](MemTable& t) { t.edit(); t.last(); },
             {"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Table, EditOnAnEmptyTableMakesItsFirstRow) {
    // edit() on an empty table switches to Insert with default values: 0 for integers and false
    // for booleans.
    t.edit();
    EXPECT_EQ(t.state(), MemTable::State::Insert);
    EXPECT_EQ(t.integer(u"id"), 0);
    EXPECT_FALSE(t.boolean(u"favorited"));
    t.setValue(u"title", QStringLiteral("first"));
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
}

struct CutCase {
    QString in;
    QString stored;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.in.size() << " units";
}

class TextSize : public Table, public ::testing::WithParamInterface<CutCase> {};

// The title holds 8 UTF-16 units, and a surrogate pair is never split. "1234567😀" is 9 units, and
// cutting at 8 would split the emoji, so 7 units are kept. In "123456😀x" the first 8 units end
// after the pair, so the emoji stays.
TEST_P(TextSize, LongerTextIsCutWhenSet) {
    t.append();
    t.setValue(u"title", GetParam().in);
    EXPECT_EQ(t.text(u"title"), GetParam().stored);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Titles, TextSize, ::testing::Values(
    CutCase{QStringLiteral("12345678"), QStringLiteral("12345678")},
    CutCase{QStringLiteral("123456789"), QStringLiteral("12345678")},
    CutCase{QStringLiteral("1234567😀"), QStringLiteral("1234567")},
    CutCase{QStringLiteral("123456😀x"), QStringLiteral("123456😀")}));
// clang-format on

TEST_F(Table, CalculatedFieldsFollowTheBufferAndCannotBeSet) {
    // favorited set to true makes unfavorited false, so label gains " *". After cancel both follow
    // the stored row again.
    add(1, QStringLiteral("one"), false, 10);
    EXPECT_TRUE(t.boolean(u"unfavorited"));
    t.edit();
    t.setValue(u"favorited", true);
    EXPECT_FALSE(t.boolean(u"unfavorited"));
    EXPECT_EQ(t.text(u"label"), QStringLiteral("one *"));
    EXPECT_THROW(t.setValue(u"unfavorited", true), std::logic_error);
    t.cancel();
    EXPECT_TRUE(t.boolean(u"unfavorited"));
}

// Covers setValue and post outside an edit, remove on an empty table, an unknown field name
// (invalid_argument), addField once rows exist, and edit after close.
TEST_F(Table, MisuseIsRefused) {
    EXPECT_THROW(t.setValue(u"title", QStringLiteral("x")), std::logic_error);
    EXPECT_THROW(t.post(), std::logic_error);
    EXPECT_THROW(t.remove(), std::logic_error);
    EXPECT_THROW(t.value(u"nope"), std::invalid_argument);
    add(1, QStringLiteral("one"), false, 10);
    EXPECT_THROW(t.addField(QStringLiteral("late"), FieldType::Integer), std::logic_error);
    t.close();
    EXPECT_THROW(t.edit(), std::logic_error);
}

// Descending by created_at with 2 and 4 tied at 30: ties keep insertion order. Moving row 1 to 25
// puts it third, so recNo (1-based) is 3. A new row at 99 goes first, at recNo 1.
TEST_F(Table, SortDescendingKeepsTiesInOrderAndFollowsPostedRows) {
    add(1, QStringLiteral("a"), false, 10);
    add(2, QStringLiteral("b"), false, 30);
    add(3, QStringLiteral("c"), false, 20);
    add(4, QStringLiteral("d"), false, 30);
    t.setSort({{QStringLiteral("created_at"), true}});
    EXPECT_EQ(ids(), (std::vector<qint64>{2, 4, 3, 1}));

    ASSERT_TRUE(t.locate(u"id", 1));
    t.edit();
    t.setValue(u"created_at", 25);
    t.post();
    EXPECT_EQ(ids(), (std::vector<qint64>{2, 4, 1, 3}));
    EXPECT_EQ(t.integer(u"id"), 1);
    EXPECT_EQ(t.recNo(), 3);

    t.append();
    t.setValue(u"id", 5);
    t.setValue(u"created_at", 99);
    t.post();
    EXPECT_EQ(ids().front(), 5);
    EXPECT_EQ(t.recNo(), 1);
}

// Case-insensitive sorting keeps b (id 1) before B (id 3) by insertion order. Case-sensitive
// sorting compares code units, where 'B' (66) comes before 'a' (97) and 'b' (98), giving 3, 2, 1.
// Descending reverses that.
TEST_F(Table, SortByTextCanIgnoreCase) {
    add(1, QStringLiteral("b"), false, 0);
    add(2, QStringLiteral("a"), false, 0);
    add(3, QStringLiteral("B"), false, 0);
    t.setSort({{QStringLiteral("title"), false, Qt::CaseInsensitive}});
    EXPECT_EQ(ids(), (std::vector<qint64>{2, 1, 3}));
    t.setSort({{QStringLiteral("title"), false, Qt::CaseSensitive}});
    EXPECT_EQ(ids(), (std::vector<qint64>{3, 2, 1}));
    t.setSort({{QStringLiteral("title"), true, Qt::CaseSensitive}});
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3}));
}

TEST_F(Table, FilterAppliesOnlyWhileOnAndIsKeptUpToDate) {
    add(1, QStringLiteral("a"), true, 10);
    add(2, QStringLiteral("b"), false, 20);
    add(3, QStringLiteral("c"), true, 30);
    // setFilter alone hides nothing; rows disappear only after setFiltered(true).
    t.setFilter([](const MemRow& row) { return row.boolean(u"favorited"); });
    EXPECT_EQ(t.recordCount(), 3);

    t.setFiltered(true);
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 3}));

    // A posted row that no longer passes leaves the view; the next row becomes current.
    t.first();
    // Row 1 stops passing on post and leaves the view, so the current row moves to 3.
    t.edit();
    t.setValue(u"favorited", false);
    t.post();
    EXPECT_EQ(ids(), (std::vector<qint64>{3}));
    EXPECT_EQ(t.integer(u"id"), 3);

    // A filter on a calculated field.
    t.setFilter([](const MemRow& row) { return row.boolean(u"unfavorited"); });
    // setFilter while filtering is on applies at once. Row 1 is now unfavorited, so 1 and 2 pass.
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2}));

    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 3);
}

TEST_F(Table, WalkAndDelete) {
    for (int id = 1; id <= 3; ++id)
        add(id, QString::number(id), false, id);
    std::vector<qint64> walked;
    for (t.first(); !t.eof(); t.next())
        walked.push_back(t.integer(u"id"));
    EXPECT_EQ(walked, (std::vector<qint64>{1, 2, 3}));

    // recNo is 1-based. Removing moves to the following row, or to the previous one when the last
    // row goes: removing 2 lands on 3, removing 3 lands on 1, and removing 1 empties the table,
    // giving recNo 0, eof and an invalid value.
    t.setRecNo(2);
    t.remove();
    EXPECT_EQ(t.integer(u"id"), 3);
    t.remove();
    EXPECT_EQ(t.integer(u"id"), 1);
    t.remove();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.recNo(), 0);
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.value(u"id").isValid());
}

TEST_F(Table, InsertGoesBeforeTheCurrentRow) {
    add(1, QStringLiteral("a"), false, 0);
    add(2, QStringLiteral("b"), false, 0);
    t.setRecNo(2);
    // The new row goes in at the current position, so with 2 current the order becomes 1, 9, 2.
    t.insert();
    t.setValue(u"id", 9);
    t.post();
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 9, 2}));
}

TEST_F(Table, ViewsHearNothingWhileControlsAreDisabled) {
    int layouts = 0;
    int values = 0;
    QObject::connect(&t, &MemTable::layoutChanged, [&layouts] { ++layouts; });
    QObject::connect(&t, &MemTable::valueChanged, [&values](const QString&) { ++values; });

    add(1, QStringLiteral("a"), false, 0);
    EXPECT_GT(layouts, 0);
    // One valueChanged per setValue in add(): four.
    EXPECT_EQ(values, 4);

    layouts = values = 0;
    // Disabling nests: only the last of two enables sends the single layoutChanged. The value
    // changes made while disabled are never sent afterwards.
    t.disableControls();
    t.disableControls();
    add(2, QStringLiteral("b"), false, 0);
    t.enableControls();
    EXPECT_EQ(layouts, 0);
    t.enableControls();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(values, 0);
}

TEST_F(Table, LoadAndEmptyRunNoHooks) {
    int hooks = 0;
    t.hooks.beforeInsert = t.hooks.beforePost = t.hooks.beforeDelete = [&hooks](MemTable&) { ++hooks; };
    // Values are given by position in field order. They are cut to the field size ("a long t") and
    // run no hooks. The first loaded row becomes current.
    t.loadRows({{1, QStringLiteral("a long title"), 1, 5}, {2, QStringLiteral("b"), 0, 6}});
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.text(u"title"), QStringLiteral("a long t"));
    EXPECT_TRUE(t.boolean(u"favorited"));
    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(hooks, 0);
}

// --- Deleting a fixed row, putting rows from storage, views set in one step ---

TEST_F(Table, DeleteRemovesTheRowChosenWhateverTheBeforeHookDoes) {
    // Even ids are favourites. Newest first gives 4, 3, 2, 1, and locate makes 3 current.
    for (int id = 1; id <= 4; ++id)
        add(id, QString::number(id), id % 2 == 0, id);
    t.setSort({{QStringLiteral("created_at"), true}});
    ASSERT_TRUE(t.locate(u"id", 3));
    std::vector<qint64> seen;
    // The hook changes the view, which moves the current row, yet deletingRow() names row 3 in
    // both hooks and row 3 is the one removed. Outside a delete, deletingRow() throws.
    t.hooks.beforeDelete = [&seen](MemTable& table) {
        seen.push_back(table.deletingRow().integer(u"id"));
        // Another view, as when a reaction applies a stored view again: the current row moves.
        table.setSort({{QStringLiteral("created_at"), false}});
        table.setFilter([](const MemRow& row) { return row.boolean(u"favorited"); });
        table.setFiltered(true);
        table.first();
    };
    t.hooks.afterDelete = [&seen](MemTable& table) { seen.push_back(table.deletingRow().integer(u"id")); };
    t.remove();
    EXPECT_EQ(seen, (std::vector<qint64>{3, 3}));
    t.setFiltered(false);
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 4}));
    EXPECT_THROW(t.deletingRow(), std::logic_error);
}

// removeRow finds row 2 even though the filter hides it, runs beforeDelete once, and keeps 3
// current. An id that is missing returns false and runs no hook.
TEST_F(Table, RemoveRowFindsHiddenRowsAndKeepsTheCurrentOne) {
    for (int id = 1; id <= 3; ++id)
        add(id, QString::number(id), id == 2, id);
    t.setFilter([](const MemRow& row) { return !row.boolean(u"favorited"); });
    t.setFiltered(true);
    ASSERT_TRUE(t.locate(u"id", 3));
    int deletes = 0;
    t.hooks.beforeDelete = [&deletes](MemTable&) { ++deletes; };
    EXPECT_TRUE(t.removeRow(u"id", 2));
    EXPECT_FALSE(t.removeRow(u"id", 9));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(t.integer(u"id"), 3);
    t.setFiltered(false);
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 3}));
}

TEST_F(Table, PutRowReplacesOrAddsWithoutHooksAndMovesTheRowToItsPlace) {
    for (int id = 1; id <= 3; ++id)
        add(id, QString::number(id), false, id * 10);
    t.setSort({{QStringLiteral("created_at"), true}});
    ASSERT_TRUE(t.locate(u"id", 2));
    int hooks = 0;
    t.hooks.beforePost = t.hooks.beforeInsert = [&hooks](MemTable&) { ++hooks; };

    // Replacing returns false and adding returns true. Row 1 at 99 moves to the top while id 2
    // stays current, and the label is recalculated for the stored values.
    EXPECT_FALSE(t.putRow(u"id", 1, {1, QStringLiteral("moved up"), true, 99}));
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 3, 2}));
    EXPECT_EQ(t.integer(u"id"), 2);
    EXPECT_EQ(t.row(0).text(u"label"), QStringLiteral("moved up *"));

    // Row 4 at 15 sorts after row 2 at 20. No hook has run for either putRow.
    EXPECT_TRUE(t.putRow(u"id", 4, {4, QStringLiteral("new"), false, 15}));
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 3, 2, 4}));
    EXPECT_EQ(hooks, 0);
}

TEST_F(Table, ViewWithTheSameKeyIsNotBuiltAgain) {
    for (int id = 1; id <= 3; ++id)
        add(id, QString::number(id), id != 2, id);
    int layouts = 0;
    QObject::connect(&t, &MemTable::layoutChanged, [&layouts] { ++layouts; });
    const auto favourites = [](const MemRow& row) { return row.boolean(u"favorited"); };
    const std::vector<MemTable::SortKey> newest{{QStringLiteral("created_at"), true}};

    // The filter key stands for the filter function. A call with the same sort, key and flag
    // changes nothing and sends no layoutChanged.
    t.setView(newest, favourites, QStringLiteral("favourites"), true);
    EXPECT_EQ(ids(), (std::vector<qint64>{3, 1}));
    EXPECT_EQ(layouts, 1);
    t.setView(newest, favourites, QStringLiteral("favourites"), true);
    EXPECT_EQ(layouts, 1);

    t.setView(
        newest, [](const MemRow& row) { return row.integer(u"id") == 2; }, QStringLiteral("two"), true);
    EXPECT_EQ(ids(), (std::vector<qint64>{2}));
    EXPECT_EQ(layouts, 2);
    t.setView(newest, nullptr, QString(), false);
    EXPECT_EQ(ids(), (std::vector<qint64>{3, 2, 1}));
    // A filter set through setFilter carries no key, so filterKey() becomes empty.
    t.setFilter(favourites);
    EXPECT_EQ(t.filterKey(), QString());
}

TEST_F(Table, ValueFromStorageIsNotCut) {
    t.append();
    // SizeLimit::Ignore keeps a value from storage whole, past the 8-unit limit.
    t.setValue(u"title", QStringLiteral("a long stored title"), mirrel::SizeLimit::Ignore);
    t.post();
    EXPECT_EQ(t.text(u"title"), QStringLiteral("a long stored title"));
}

TEST_F(Table, KeyFieldFindsRowsAndFollowsTheirChanges) {
    // With a key field, locate finds only visible rows: 2 is hidden, so it fails. The key lookup
    // follows an edit from 3 to 30, putRow and removeRow on that key, and a reload. setKeyField
    // refuses "title" with invalid_argument.
    t.setKeyField(u"id");
    for (int id = 1; id <= 3; ++id)
        add(id, QString::number(id), id == 2, id);
    t.setFilter([](const MemRow& row) { return !row.boolean(u"favorited"); });
    t.setFiltered(true);
    EXPECT_FALSE(t.locate(u"id", 2));
    ASSERT_TRUE(t.locate(u"id", 3));

    t.edit();
    t.setValue(u"id", 30);
    t.post();
    EXPECT_FALSE(t.locate(u"id", 3));
    EXPECT_TRUE(t.locate(u"id", 30));
    EXPECT_FALSE(t.putRow(u"id", 30, {30, QStringLiteral("thirty"), false, 3}));
    EXPECT_EQ(t.text(u"title"), QStringLiteral("thirty"));

    EXPECT_TRUE(t.removeRow(u"id", 2));
    EXPECT_FALSE(t.removeRow(u"id", 2));
    t.loadRows({{7, QStringLiteral("seven"), false, 1}});
    EXPECT_TRUE(t.locate(u"id", 7));
    EXPECT_FALSE(t.locate(u"id", 30));
    EXPECT_THROW(t.setKeyField(u"title"), std::invalid_argument);
}

// Rows merged into a table stand, visible or not, as a load of the whole table in key order puts them under the
// same view: a row that moves, one that leaves the filter, one dropped, a new one equal under the sort to older
// ones, and one that replaces a row among its equals.
class Merge : public Table {
  protected:
    using Rows = std::vector<std::vector<QVariant>>;

    // newest first; when filtered, only favourites.
    static void view(MemTable& table, bool filtered) {
        // Sets the key field and then the view: newest first, with a "favourites" filter that
        // applies only when filtered is true.
        table.setKeyField(u"id");
        table.setView(
            {{QStringLiteral("created_at"), true}}, [](const MemRow& row) { return row.boolean(u"favorited"); },
            QStringLiteral("favourites"), filtered);
    }

    // emptyCopy gives a table with the same fields; loading and the same view make it comparable
    // to t.
    std::unique_ptr<MemTable> loaded(const Rows& rows, bool filtered) const {
        std::unique_ptr<MemTable> table = t.emptyCopy();
        table->loadRows(rows);
        view(*table, filtered);
        return table;
    }

    // Every visible row, as id:title.
    static QStringList shown(const MemTable& table) {
        QStringList rows;
        for (int i = 0; i < table.recordCount(); ++i)
            rows.append(QString::number(table.row(i).integer(u"id")) + u':' + table.row(i).text(u"title"));
        return rows;
    }
};

class MergeRows : public Merge, public ::testing::WithParamInterface<bool> {};

// t is loaded in key order and then merged: id 9 is new, 2 moves up, 4 leaves the filter, 3
// replaces a row among equals, and 5, 6 and 2 are dropped. 2 is both dropped and replaced, and 77
// was never held.
TEST_P(MergeRows, GiveWhatALoadOfTheWholeTableGives) {
    const bool filtered = GetParam();
    t.setKeyField(u"id");
    t.loadRows({{1, QStringLiteral("one"), true, 20},
                {2, QStringLiteral("two"), true, 10},
                {3, QStringLiteral("three"), true, 20},
                {4, QStringLiteral("four"), true, 30},
                {5, QStringLiteral("five"), false, 20},
                {6, QStringLiteral("six"), true, 20}});
    view(t, filtered);
    int layouts = 0;
    QObject::connect(&t, &MemTable::layoutChanged, [&layouts] { ++layouts; });
    std::unique_ptr<MemTable> changes = loaded({{9, QStringLiteral("nine"), true, 20},
                                                {2, QStringLiteral("two'"), true, 40},
                                                {4, QStringLiteral("four'"), false, 30},
                                                {3, QStringLiteral("three'"), true, 20}},
                                               filtered);
    ASSERT_TRUE(t.canMergeRows(*changes));
    // gone holds the rows replaced (2, 3, 4) and the rows dropped (5, 6). The merge sends one
    // layoutChanged, makes the first row current, and leaves changes inactive.
    const MemTable::RowStore gone = t.mergeRows(*changes, {5, 6, 2, 77});

    const std::unique_ptr<MemTable> whole = loaded({{1, QStringLiteral("one"), true, 20},
                                                    {2, QStringLiteral("two'"), true, 40},
                                                    {3, QStringLiteral("three'"), true, 20},
                                                    {4, QStringLiteral("four'"), false, 30},
                                                    {9, QStringLiteral("nine"), true, 20}},
                                                   filtered);
    EXPECT_EQ(shown(t), shown(*whole));
    EXPECT_EQ(gone.size(), 5u) << "the rows replaced and the rows dropped, not an id the table never held";
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_FALSE(changes->isActive());
    t.setFiltered(false);
    whole->setFiltered(false);
    EXPECT_EQ(shown(t), shown(*whole)) << "the rows the filter hides";
    EXPECT_TRUE(t.locate(u"id", 4));
    EXPECT_FALSE(t.locate(u"id", 6));

    // The merged table merges again, and follows later changes as a loaded one does.
    changes = loaded({{10, QStringLiteral("ten"), true, 20}}, false);
    ASSERT_TRUE(t.canMergeRows(*changes));
    t.mergeRows(*changes, {1});
    ASSERT_TRUE(t.locate(u"id", 3));
    t.edit();
    t.setValue(u"created_at", 5);
    t.post();
    EXPECT_EQ(shown(t), (QStringList{QStringLiteral("2:two'"), QStringLiteral("4:four'"), QStringLiteral("9:nine"),
                                     QStringLiteral("10:ten"), QStringLiteral("3:three'")}));
}

INSTANTIATE_TEST_SUITE_P(Views, MergeRows, ::testing::Values(false, true));

// Where a merge could not give what a load gives, the table refuses it and stays as it was.
TEST_F(Merge, AreRefusedWhereTheViewOrTheOrderOfKeysDiffers) {
    // Each refusal below is checked: another filtering, another filter key, filters without keys,
    // a new key (3) below a held key (5), a key added out of order by putRow, and a key changed by
    // an edit. Replacing held key 1 is accepted. A refused merge throws logic_error and leaves the
    // rows as they were.
    t.setKeyField(u"id");
    t.loadRows({{1, QStringLiteral("one"), true, 20}, {5, QStringLiteral("five"), true, 10}});
    view(t, true);
    const std::unique_ptr<MemTable> unfiltered = loaded({{6, QStringLiteral("six"), true, 1}}, false);
    EXPECT_FALSE(t.canMergeRows(*unfiltered)) << "another filtering";
    const std::unique_ptr<MemTable> other = loaded({{6, QStringLiteral("six"), true, 1}}, true);
    other->setView(
        other->sort(), [](const MemRow&) { return true; }, QStringLiteral("all"), true);
    EXPECT_FALSE(t.canMergeRows(*other)) << "another filter";
    other->setFilter([](const MemRow&) { return true; });
    t.setFilter([](const MemRow&) { return true; });
    EXPECT_FALSE(t.canMergeRows(*other)) << "a filter without a key";
    view(t, true);
    EXPECT_FALSE(t.canMergeRows(*loaded({{3, QStringLiteral("three"), true, 1}}, true))) << "a new key below one held";
    EXPECT_TRUE(t.canMergeRows(*loaded({{1, QStringLiteral("one'"), true, 1}}, true)));
    EXPECT_THROW(t.mergeRows(*unfiltered, {}), std::logic_error);
    EXPECT_EQ(shown(t), (QStringList{QStringLiteral("1:one"), QStringLiteral("5:five")}));

    t.putRow(u"id", 2, {2, QStringLiteral("two"), true, 1});
    EXPECT_FALSE(t.canMergeRows(*loaded({{6, QStringLiteral("six"), true, 1}}, true)))
        << "a row added out of key order";
    // Loading again puts the keys back in order, so merging is accepted again.
    t.loadRows({{1, QStringLiteral("one"), true, 20}, {5, QStringLiteral("five"), true, 10}});
    ASSERT_TRUE(t.canMergeRows(*loaded({{6, QStringLiteral("six"), true, 1}}, true)));
    ASSERT_TRUE(t.locate(u"id", 5));
    t.edit();
    t.setValue(u"id", 0);
    t.post();
    EXPECT_FALSE(t.canMergeRows(*loaded({{6, QStringLiteral("six"), true, 1}}, true))) << "a key changed";
}

} // namespace
