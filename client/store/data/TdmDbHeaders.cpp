// The record list: its query, the views with their orders and filters, the title search and the tag filter,
// deleting records, the favourite toggle, the interface-state row and the bulk-update bracket.
//
// Views (the settings row's view_index):
//   0 All: created_at newest first, no filter      3 Links: created_at, url not empty
//   1 Visited: visited_at most recent first        4 Favorites: created_at, favorited = 1
//   2 Notes: created_at, url empty                 5 Tags: created_at, the tag filter stays
// (1) Search and tag filters are literal substring tests without regard to case, given to the list as
//     predicates: no filter expression is ever built from the user's text.
// (2) A deletion names its record by id before any reaction runs. The tombstone (only for a record that
//     reached the server), every history snapshot and the row leave the file in one transaction; the tag
//     counts, the record counts and the needs-sync flag follow once the row is gone, so no reaction moves
//     the list while the row is being removed.
// (3) Rows changed by the store itself (a save, a history restore) are read again one by one; the whole list
//     is read again only when a database is opened or every row changed.
#include "data/TdmDb.h"

#include "sql/SqlTransaction.h"
#include "table/ChangedColumns.h"
#include "table/ListChanges.h"
#include "table/MemTableLoader.h"
#include "text/CommaText.h"

#include <QStringMatcher>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

using mirrel::MemRow;
using mirrel::MemTable;

namespace {

const QString kHeaderColumns =
    QStringLiteral("id,sid,title,url,tags,favorited,password_checksum,password_tip,created_at,visited_at,synced");
constexpr int kHeaderColumnCount = 11;

constexpr int kViewVisited = 1;
constexpr int kViewNotes = 2;
constexpr int kViewLinks = 3;
constexpr int kViewFavorites = 4;
constexpr int kViewTags = 5;

std::vector<MemTable::SortKey> newestFirst(const char* field) {
    return {MemTable::SortKey{QString::fromLatin1(field), true}};
}

// The order and filter of view filter_type on list; view 5 keeps the list's own filter.
void applyView(MemTable& list, int filter_type) {
    // Only view 1 sorts by visited_at; every other view, including 5 and any unknown number, sorts
    // by created_at.
    const auto order = newestFirst(filter_type == kViewVisited ? "visited_at" : "created_at");
    // Field indexes are looked up once and captured by value, so each row test reads a column by
    // position rather than by name.
    const int url = list.fieldIndex(u"url");
    const int favorited = list.fieldIndex(u"favorited");
    switch (filter_type) {
    // Views 0 and 1 pass no predicate, an empty key and false, which also drops any search or tag
    // filter that was set before.
    case 0:
    case kViewVisited:
        list.setView(order, nullptr, QString(), false);
        break;
    case kViewNotes:
        list.setView(
            order, [url](const MemRow& row) { return row.textView(url).isEmpty(); }, QStringLiteral("view:notes"),
            true);
        break;
    case kViewLinks:
        list.setView(
            order, [url](const MemRow& row) { return !row.textView(url).isEmpty(); }, QStringLiteral("view:links"),
            true);
        break;
    case kViewFavorites:
        list.setView(
            order, [favorited](const MemRow& row) { return row.stored(favorited).toLongLong() == 1; },
            QStringLiteral("view:favorites"), true);
        break;
    // View 5 and any number outside 0–4 land here: only the sort is replaced, so the filter
    // already on the list stays.
    default:
        list.setSort(order);
        break;
    }
}

// Restores the views of data sets detached for a bulk update, however the update ends.
class ControlsGuard {
  public:
    explicit ControlsGuard(std::initializer_list<MemTable*> tables) : tables_(tables) {}
    // The tables are re-enabled when the guard dies, so an exception thrown while installing a
    // snapshot still leaves their controls enabled.
    ~ControlsGuard() {
        for (MemTable* table : tables_)
            table->enableControls();
    }
    // Copying is forbidden so a single set of tables is never re-enabled twice by two guards.
    ControlsGuard(const ControlsGuard&) = delete;
    ControlsGuard& operator=(const ControlsGuard&) = delete;

  private:
    std::vector<MemTable*> tables_;
};

} // namespace

// Replaces the live list's rows with every row of the records table in place; TextTrim::Keep
// leaves surrounding whitespace in the text.
void TdmDb::loadHeaders() {
    mirrel::SqlStatement query =
        connection_.prepare(QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(" FROM records ;"));
    mirrel::loadTable(FDQueryHeaders_, query, mirrel::TextTrim::Keep);
}

// Must run before the background work starts, since it reads the live list: it takes an empty
// table with the same fields and, when asked, the live filter predicate, its key and its on/off
// flag.
std::unique_ptr<TdmDb::ListSnapshot> TdmDb::prepareListSnapshot(bool keepFilter) {
    auto snapshot = std::make_unique<ListSnapshot>();
    snapshot->headers = FDQueryHeaders_.emptyCopy();
    snapshot->keepFilter = keepFilter;
    if (keepFilter) {
        snapshot->filter = FDQueryHeaders_.filter();
        snapshot->filterKey = FDQueryHeaders_.filterKey();
        snapshot->filtered = FDQueryHeaders_.isFiltered();
    }
    return snapshot;
}

// The view number is read from the file, not from the in-memory config. The kept filter is set
// first, with the list's current sort, so that view 5 (which only changes the sort) keeps it while
// views 0–4 replace it.
void TdmDb::viewListSnapshot(ListSnapshot& snapshot, mirrel::WorkControl* control) {
    if (control)
        control->check();
    const int view = int(connection_.scalar(QStringLiteral("SELECT view_index FROM configs LIMIT 1;")).toLongLong());
    MemTable& list = *snapshot.headers;
    if (snapshot.keepFilter)
        list.setView(list.sort(), snapshot.filter, snapshot.filterKey, snapshot.filtered);
    applyView(list, view);
    if (control)
        control->check();
}

// The query lives only in the inner block, so its statement is finished before the config query
// and the tag read run on the same connection.
void TdmDb::loadListSnapshot(ListSnapshot& snapshot, mirrel::WorkControl* control) {
    MemTable& list = *snapshot.headers;
    {
        mirrel::SqlStatement query =
            connection_.prepare(QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(" FROM records ;"));
        mirrel::loadTable(list, query, mirrel::TextTrim::Keep);
    }
    viewListSnapshot(snapshot, control);
    snapshot.tags = tags_.rowsOf(connection_);
}

// Builds rows for newly added records from the caller's values, without reading the file: each
// gets sid 0, synced 0 and the one visitedAt time shared by all of them.
void TdmDb::addToListSnapshot(ListSnapshot& snapshot, std::vector<std::vector<QVariant>> tagsNow,
                              const std::vector<AddedRecord>& added, qint64 visitedAt, mirrel::WorkControl* control) {
    MemTable& list = *snapshot.headers;
    const auto column = [&list](QStringView name) { return list.requireField(name); };
    const int id = column(u"id"), sid = column(u"sid"), title = column(u"title"), url = column(u"url"),
              tags = column(u"tags"), favorited = column(u"favorited"), mask = column(u"password_checksum"),
              tip = column(u"password_tip"), created = column(u"created_at"), visited = column(u"visited_at"),
              synced = column(u"synced");
    // A text longer than its column is held cut, as a load from the file holds it.
    const auto text = [&list](int index, const QString& value) {
        // A size of zero or less is treated as unlimited; for example, with size 5, "abcdefg" goes
        // through convert while "abc" is kept as it is.
        const int size = list.field(index).size;
        return size <= 0 || value.size() <= size ? QVariant(value) : list.convert(index, QVariant(value));
    };
    // endLoad has to run on both paths, so a failure part way through closes the load and then
    // rethrows.
    list.beginLoad(added.size());
    try {
        for (const AddedRecord& r : added) {
            QVariant* cells = list.appendLoaded();
            // Cells are cleared first, so any field other than the eleven set below holds null.
            for (int i = 0; i < list.fieldCount(); ++i)
                cells[i] = QVariant();
            cells[id] = r.id;
            cells[sid] = qint64(0);
            cells[title] = text(title, r.title);
            cells[url] = text(url, r.url);
            cells[tags] = text(tags, r.tags);
            cells[favorited] = r.favorited;
            cells[mask] = text(mask, r.mask);
            cells[tip] = text(tip, r.tip);
            cells[created] = r.created;
            cells[visited] = visitedAt;
            cells[synced] = qint64(0);
        }
    } catch (...) {
        list.endLoad();
        throw;
    }
    list.endLoad();
    // An empty dropped set is passed because an addition removes no row from the live list.
    completeListSnapshot(snapshot, {}, control);

    mirrel::ListChanges changes;
    for (const AddedRecord& r : added)
        changes.countTags(r.tags, 1);
    // Each added record adds 1 to every tag in its text, applied on top of the tag rows the caller
    // read.
    snapshot.tags = tags_.changed(std::move(tagsNow), changes);
}

void TdmDb::changeListSnapshot(ListSnapshot& snapshot, std::vector<std::vector<QVariant>> tagsNow,
                               mirrel::ListChanges changes, mirrel::WorkControl* control) {
    // Position of tags in kHeaderColumns; it has to follow that list's order.
    constexpr int kTagsColumn = 4;
    // The cancel check runs at rows 0, 256, 512 and so on.
    constexpr std::size_t kRowsBetweenChecks = 256;
    MemTable& list = *snapshot.headers;
    mirrel::SqlStatement query =
        connection_.prepare(QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(" FROM records WHERE id=:id;"));
    mirrel::LoadedRows read(list, query, mirrel::TextTrim::Keep);
    list.beginLoad(changes.reread.size());
    try {
        for (std::size_t i = 0; i < changes.reread.size(); ++i) {
            if (control && i % kRowsBetweenChecks == 0)
                control->check();
            query.reset();
            query.bind(1, changes.reread[i]);
            // An id no longer in the file is skipped: its row is not read again and its tags are
            // not counted.
            if (!query.step())
                continue;
            read.appendCurrent();
            changes.countTags(query.text(kTagsColumn), 1);
        }
    } catch (...) {
        list.endLoad();
        throw;
    }
    list.endLoad();
    // The tag rows are computed before changes.dropped is moved out below.
    snapshot.tags = tags_.changed(std::move(tagsNow), changes);
    completeListSnapshot(snapshot, std::move(changes.dropped), control);
}

void TdmDb::completeListSnapshot(ListSnapshot& snapshot, std::unordered_set<qint64> dropped,
                                 mirrel::WorkControl* control) {
    // The view is applied before the merge test, so the test sees the snapshot with its final
    // order and filter.
    viewListSnapshot(snapshot, control);
    // When the live list can take the rows in place, only the merge mark and the ids to drop are
    // kept for installListSnapshot.
    if (FDQueryHeaders_.canMergeRows(*snapshot.headers)) {
        snapshot.merge = true;
        snapshot.dropped = std::move(dropped);
        return;
    }
    // The list's view changes, or its rows are not as a load has them: it is built whole, in key order.
    std::unique_ptr<MemTable> written = std::move(snapshot.headers);
    snapshot.headers = written->emptyCopy();
    MemTable& list = *snapshot.headers;
    // Capacity is the live count plus the new rows; for example, 500 live rows and 3 new ones
    // reserve 503.
    list.beginLoad(std::size_t(FDQueryHeaders_.isActive() ? FDQueryHeaders_.recordCount() : 0) +
                   std::size_t(written->recordCount()));
    try {
        if (FDQueryHeaders_.isActive())
            list.appendCopiesOf(FDQueryHeaders_, dropped);
        list.appendCopiesOf(*written);
        list.orderLoadedByKey();
    } catch (...) {
        list.endLoad();
        throw;
    }
    list.endLoad();
    // The table was replaced, so the view is set again on the new one.
    viewListSnapshot(snapshot, control);
}

// Runs on the calling side once the work is done. The tags are adopted before the count is set
// because view 5 counts tag rows.
void TdmDb::installListSnapshot(std::unique_ptr<ListSnapshot> snapshot) {
    if (snapshot->merge)
        mirrel::freeRowsApart(FDQueryHeaders_.mergeRows(*snapshot->headers, snapshot->dropped));
    else
        mirrel::freeRowsApart(FDQueryHeaders_.adoptRows(*snapshot->headers));
    tags_.adopt(std::move(snapshot->tags));
    reloadConfig();
    SetRecordsNumber(viewIndex());
}

// If the work throws, the snapshot is freed and the live list stays as it was.
void TdmDb::reloadDataSets(mirrel::StoreTask task) {
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(true);
    runWork(task, [&](mirrel::WorkControl& control) { loadListSnapshot(*snapshot, &control); });
    installListSnapshot(std::move(snapshot));
}

// The current id is remembered across the reload. If the cursor lands elsewhere and the id can't
// be found, it goes to the first row; with no current row before the reload, the cursor stays
// where the load put it.
void TdmDb::RefreshHeaders() {
    const QVariant current = FDQueryHeaders_.value(u"id");
    loadHeaders();
    if (current.isValid() && FDQueryHeaders_.value(u"id") != current && !FDQueryHeaders_.locate(u"id", current))
        FDQueryHeaders_.first();
}

// Does nothing when the list is closed or the id is not in the file.
void TdmDb::refreshHeaderRow(qint64 id) {
    if (!FDQueryHeaders_.isActive())
        return;
    mirrel::SqlStatement query =
        connection_.prepare(QStringLiteral("SELECT ") + kHeaderColumns + QStringLiteral(" FROM records WHERE id=:id;"));
    query.bind(QStringLiteral(":id"), id);
    if (!query.step())
        return;
    // The list's stored fields are the query's columns, in the same order.
    std::vector<QVariant> values;
    values.reserve(kHeaderColumnCount);
    for (int c = 0; c < kHeaderColumnCount; ++c)
        values.push_back(query.value(c));
    // The stored values of the row keyed by id are replaced with the values just read.
    FDQueryHeaders_.putRow(u"id", id, std::move(values));
}

// Only edits of existing rows reach the file from here; an insert through the list throws. The
// statement targets the old id, so the UPDATE still finds the row even if id itself was changed.
void TdmDb::FDQueryHeadersBeforePost(MemTable& list) {
    if (list.state() != MemTable::State::Edit)
        throw std::logic_error("records are added through the record edit buffer, not the record list");
    mirrel::SqlParams params{{QStringLiteral(":key_id"), list.oldValue(u"id")}};
    const QString assignments = mirrel::changedAssignments(list, params, u"id");
    // With no changed columns there is no UPDATE and the untagged count is left alone.
    if (assignments.isEmpty())
        return;
    connection_.execute(QStringLiteral("UPDATE records SET ") + assignments + QStringLiteral(" WHERE id=:key_id;"),
                        params);
    // The untagged count moves only when the tags text switches between empty and not: "" to "a"
    // gives -1, "a" to "" gives +1, "a" to "b" leaves it.
    const bool wasUntagged = list.oldValue(u"tags").toString().isEmpty();
    const bool isUntagged = list.text(u"tags").isEmpty();
    if (wasUntagged != isUntagged)
        changeUntaggedCount(isUntagged ? 1 : -1);
}

void TdmDb::FilterHeaders(int filter_type) {
    // View 5 keeps the tag filter that the window set.
    applyView(FDQueryHeaders_, filter_type);
}

void TdmDb::SaveViewIndex(int index) {
    // Numbers above 5 become 0; negative numbers are passed on unchanged and reach applyView's
    // default branch.
    const int view = index > kViewTags ? 0 : index;
    // A file that can only be read keeps its stored view; the one chosen shows all the same.
    if (connection_.isReadOnly()) {
        // Applied to the list at once, since no config row is written in this branch.
        FilterHeaders(view);
        return;
    }
    // On a writable file only the config row's value is set here; FilterHeaders is not called in
    // this branch.
    postConfig([view](MemTable& c) { c.setValue(u"view_index", view); });
}

// Always sorts by created_at, even in view 1. Empty text removes every filter, a view filter such
// as Favorites included.
void TdmDb::SetSearchFilter(const QString& filter_str) {
    const auto order = newestFirst("created_at");
    if (filter_str.isEmpty()) {
        FDQueryHeaders_.setView(order, nullptr, QString(), false);
        return;
    }
    const int title = FDQueryHeaders_.fieldIndex(u"title");
    // The matcher is copied into the predicate, so it lives as long as the view does.
    const QStringMatcher matcher(filter_str, Qt::CaseInsensitive);
    FDQueryHeaders_.setView(
        order, [title, matcher](const MemRow& row) { return matcher.indexIn(row.textView(title)) >= 0; },
        QStringLiteral("search:") + filter_str, true);
}

// Keeps the list's current sort. An empty tag shows only rows whose tags text is empty; otherwise
// the tag is found anywhere in the comma text, so "art" matches "smart,cars".
void TdmDb::SetTagFilter(const QString& tag) {
    const int tags = FDQueryHeaders_.fieldIndex(u"tags");
    if (tag.isEmpty()) {
        FDQueryHeaders_.setView(
            FDQueryHeaders_.sort(), [tags](const MemRow& row) { return row.textView(tags).isEmpty(); },
            QStringLiteral("tag:"), true);
        return;
    }
    const QStringMatcher matcher(tag, Qt::CaseInsensitive);
    FDQueryHeaders_.setView(
        FDQueryHeaders_.sort(), [tags, matcher](const MemRow& row) { return matcher.indexIn(row.textView(tags)) >= 0; },
        QStringLiteral("tag:") + tag, true);
}

// After the config row is posted, the stored view is read back and both the filter and the count
// follow it.
void TdmDb::FDQueryConfigAfterPost(MemTable&) {
    const int view = viewIndex();
    FilterHeaders(view);
    SetRecordsNumber(view);
}

// Edit, set and post form one step; any throw cancels the edit and rethrows, so the ui row is not
// left in edit state.
void TdmDb::postUi(const std::function<void(MemTable&)>& set) {
    ClientDataSetUi_.edit();
    try {
        set(ClientDataSetUi_);
        ClientDataSetUi_.post();
    } catch (...) {
        ClientDataSetUi_.cancel();
        throw;
    }
}

void TdmDb::SetRecordsNumber(int view) {
    // In view 5 the count is the tag rows less one, never below zero: 4 rows give 3 and 0 rows
    // give 0.
    const qint64 count =
        view == kViewTags ? std::max(0, tags_.table().recordCount() - 1) : FDQueryHeaders_.recordCount();
    postUi([count](MemTable& ui) { ui.setValue(u"records_number", count); });
}

void TdmDb::SetNoNotebooks(bool no_notebooks) {
    postUi([no_notebooks](MemTable& ui) { ui.setValue(u"no_notebooks", no_notebooks); });
}

void TdmDb::DeleteRecord() {
    // recNo 0 is taken to mean there is no current row.
    if (!FDQueryHeaders_.isActive() || FDQueryHeaders_.recNo() == 0)
        throw std::logic_error("the record list has no current row");
    FDQueryHeaders_.removeRow(u"id", FDQueryHeaders_.value(u"id"));
}

// Returns how many records were actually removed. Ids missing from the file are skipped, so a
// duplicate id counts once: by the time it comes up again, its row is already deleted in the same
// transaction.
int TdmDb::DeleteRecords(const QList<qint64>& ids) {
    if (!FDQueryHeaders_.isActive() || ids.isEmpty())
        return 0;
    // What each removal needs once the file has changed: the id to drop from the list, the sid for
    // the sync flag and the tags for the counts.
    struct Gone {
        qint64 id = 0;
        qint64 sid = 0;
        QString tags;
    };
    std::vector<Gone> gone;
    try {
        runWork(mirrel::StoreTask::Records, [&](mirrel::WorkControl& control) {
            constexpr qsizetype kRecordsBetweenChecks = 256;
            mirrel::SqlTransaction transaction(connection_);
            mirrel::SqlStatement read =
                connection_.prepare(QStringLiteral("SELECT sid, tags FROM records WHERE id=:id;"));
            mirrel::SqlStatement tombstone =
                connection_.prepare(QStringLiteral("INSERT INTO deletes (sid) VALUES (:sid);"));
            mirrel::SqlStatement history =
                connection_.prepare(QStringLiteral("DELETE FROM record_backups WHERE rid=:id;"));
            mirrel::SqlStatement record = connection_.prepare(QStringLiteral("DELETE FROM records WHERE id=:id;"));
            for (qsizetype i = 0; i < ids.size(); ++i) {
                if (i % kRecordsBetweenChecks == 0) {
                    control.check();
                    control.setProgress(i, ids.size());
                }
                read.reset();
                read.bind(1, ids[i]);
                if (!read.step())
                    continue;
                // Reads the file's own sid and tags, not the list's copy.
                Gone g{ids[i], read.int64(0), read.text(1)};
                // Only a record that reached the server leaves a tombstone; the history goes whatever the sid.
                if (g.sid > 0) {
                    tombstone.reset();
                    tombstone.bind(1, g.sid);
                    tombstone.execute();
                }
                // The history snapshots are deleted before the record row, with the same id bound
                // positionally to both statements.
                for (mirrel::SqlStatement* statement : {&history, &record}) {
                    statement->reset();
                    statement->bind(1, g.id);
                    statement->execute();
                }
                gone.push_back(std::move(g));
            }
            // A cancel after the last batch of checks still throws before commit, so nothing is
            // removed.
            control.check();
            transaction.commit();
        });
    } catch (const mirrel::WorkCancelled&) {
        // Only a cancel is swallowed here, and then the list and the counts are left untouched;
        // any other exception reaches the caller.
        return 0;
    }
    if (gone.empty())
        return 0;

    // The rows leave the list in one step, and the counts follow.
    std::unordered_set<qint64> doomed;
    doomed.reserve(gone.size());
    QHash<QString, qint64> lost;
    qint64 untagged = 0;
    bool reachedServer = false;
    for (const Gone& g : gone) {
        doomed.insert(g.id);
        reachedServer = reachedServer || g.sid > 0;
        // Counted as LoadTagsList counts: a text of empty items (",") is not empty.
        if (g.tags.isEmpty())
            ++untagged;
        // Empty items are skipped: "a,,b" takes one each from a and b.
        for (const QString& tag : mirrel::splitCommaText(g.tags))
            if (!tag.isEmpty())
                ++lost[tag];
    }
    // Every doomed row leaves the list in one call.
    mirrel::freeRowsApart(FDQueryHeaders_.dropRows(doomed));
    tags_.takeFrom(lost, untagged);
    // The history table shows a single record's snapshots; row 0's rid names that record, and the
    // view is closed if the record is gone.
    if (FDQueryHistory_.isActive() && FDQueryHistory_.recordCount() > 0 &&
        doomed.count(FDQueryHistory_.row(0).integer(u"rid")) > 0)
        FDQueryHistory_.close();
    SetRecordsNumber(viewIndex());
    // The sync flag is raised only when at least one tombstone was written.
    if (reachedServer)
        ShowSyncFlag(true);
    return int(gone.size());
}

void TdmDb::SetRecordsFavorited(const QList<qint64>& ids, bool favorited) {
    if (!FDQueryHeaders_.isActive() || ids.isEmpty())
        return;
    // A cancel thrown from the work is not caught here; the exception reaches the caller and the
    // list is left as it was.
    runWork(mirrel::StoreTask::Records, [&](mirrel::WorkControl& control) {
        constexpr qsizetype kRecordsBetweenChecks = 256;
        mirrel::SqlTransaction transaction(connection_);
        mirrel::SqlStatement update = connection_.prepare(QStringLiteral(
            "UPDATE records SET favorited=:favorited, synced=0 WHERE id=:id AND favorited<>:favorited;"));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (i % kRecordsBetweenChecks == 0) {
                control.check();
                control.setProgress(i, ids.size());
            }
            update.reset();
            update.bind(QStringLiteral(":favorited"), favorited ? 1 : 0);
            update.bind(QStringLiteral(":id"), ids[i]);
            update.execute();
        }
        control.check();
        transaction.commit();
    });
    // The same rule is applied in memory: only rows whose flag differs from the new value are
    // changed.
    std::unordered_set<qint64> changed(ids.begin(), ids.end());
    // A record whose flag was already so keeps its in-step flag; the list follows the file.
    std::unordered_set<qint64> flipped;
    const int id = FDQueryHeaders_.fieldIndex(u"id");
    const int flag = FDQueryHeaders_.fieldIndex(u"favorited");
    for (int i = 0; i < FDQueryHeaders_.recordCount(); ++i) {
        const MemRow row = FDQueryHeaders_.row(i);
        const qint64 key = row.integer(id);
        if (changed.count(key) > 0 && (row.integer(flag) != 0) != favorited)
            flipped.insert(key);
    }
    // Controls are disabled around both writes, so bound views are refreshed once rather than once
    // per column.
    FDQueryHeaders_.disableControls();
    FDQueryHeaders_.setStoredValues(flipped, u"synced", 0);
    FDQueryHeaders_.setStoredValues(flipped, u"favorited", favorited ? 1 : 0);
    FDQueryHeaders_.enableControls();
    // Raised even when no row's flag actually changed.
    ShowSyncFlag(true);
}

// The file's sid and tags are read first; if the row is missing from the file, the list's values
// are used. The tombstone, the history and the row go in one transaction, and the details are kept
// for FDQueryHeadersAfterDelete.
void TdmDb::FDQueryHeadersBeforeDelete(MemTable& list) {
    const MemRow row = list.deletingRow();
    PendingDelete doomed{row.integer(u"id"), row.integer(u"sid"), row.text(u"tags")};
    // The file's own sid and tags: the list's copy may be older.
    {
        mirrel::SqlStatement query = connection_.prepare(QStringLiteral("SELECT sid, tags FROM records WHERE id=:id;"));
        query.bind(QStringLiteral(":id"), doomed.id);
        if (query.step()) {
            doomed.sid = query.int64(0);
            doomed.tags = query.text(1);
        }
    }
    const mirrel::SqlParams id{{QStringLiteral(":id"), doomed.id}};
    mirrel::SqlTransaction transaction(connection_);
    if (doomed.sid > 0)
        connection_.execute(QStringLiteral("INSERT INTO deletes (sid) VALUES (:sid);"),
                            {{QStringLiteral(":sid"), doomed.sid}});
    // The history goes whatever the sid: no record can reach it again, and it holds the record's text.
    connection_.execute(QStringLiteral("DELETE FROM record_backups WHERE rid=:id;"), id);
    connection_.execute(QStringLiteral("DELETE FROM records WHERE id=:id;"), id);
    transaction.commit();
    // Stored only after the commit, so a failed delete leaves no pending entry behind.
    pendingDelete_ = doomed;
}

void TdmDb::FDQueryHeadersAfterDelete(MemTable&) {
    // std::exchange clears the pending entry, so a later call with no matching BeforeDelete sees
    // an empty one.
    const PendingDelete deleted = std::exchange(pendingDelete_, PendingDelete{});
    for (const QString& tag : mirrel::splitCommaText(deleted.tags))
        tags_.decrement(tag);
    // Counted as LoadTagsList counts: a text of empty items (",") is not empty.
    if (deleted.tags.isEmpty())
        changeUntaggedCount(-1);
    // The history view is closed when row 0's rid matches the deleted id.
    if (FDQueryHistory_.isActive() && FDQueryHistory_.recordCount() > 0 &&
        FDQueryHistory_.row(0).integer(u"rid") == deleted.id)
        FDQueryHistory_.close();
    SetRecordsNumber(viewIndex());
    if (deleted.sid > 0)
        ShowSyncFlag(true);
}

// A value above 0 becomes 0 and anything else becomes 1; synced is reset so the record is sent
// again. A failed post cancels the edit and rethrows.
void TdmDb::ChangeRecordFavorited() {
    if (!FDQueryHeaders_.isActive() || FDQueryHeaders_.recNo() == 0)
        throw std::logic_error("the record list has no current row");
    FDQueryHeaders_.edit();
    try {
        FDQueryHeaders_.setValue(u"favorited", FDQueryHeaders_.integer(u"favorited") > 0 ? 0 : 1);
        FDQueryHeaders_.setValue(u"synced", 0);
        FDQueryHeaders_.post();
    } catch (...) {
        FDQueryHeaders_.cancel();
        throw;
    }
    ShowSyncFlag(true);
}

// Calls nest: the counter rises by one each time, and each of the five tables is disabled on every
// call.
void TdmDb::BeginBulkUpdate() {
    ++bulkUpdates_;
    for (MemTable* table :
         {&FDQueryHeaders_, &FDQueryConfig_, &tags_.table(), &ClientDataSetUi_, &ClientDataSetRecord_})
        table->disableControls();
}

// Controls are re-enabled only while the counter is above 0, so an extra End call doesn't
// re-enable anything. The guard is built before the snapshot is installed, so the tables come back
// on after installation, even if it throws.
void TdmDb::EndBulkUpdate(std::unique_ptr<ListSnapshot> snapshot) {
    std::optional<ControlsGuard> attach;
    if (bulkUpdates_ > 0) {
        --bulkUpdates_;
        attach.emplace(std::initializer_list<MemTable*>{&FDQueryHeaders_, &FDQueryConfig_, &ClientDataSetUi_,
                                                        &tags_.table(), &ClientDataSetRecord_});
    }
    if (snapshot)
        installListSnapshot(std::move(snapshot));
}
