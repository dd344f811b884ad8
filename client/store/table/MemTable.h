// An in-memory table with a current row, in place of the data sets the store and the cloud client publish:
// named typed fields with sizes, calculated fields read on demand, edit, insert, post, cancel and delete
// with before and after hooks, a local sort, a filter given as a predicate, and signals for bound views.
//
// States and their transitions:
//   Inactive --open()--> Browse --edit()--> Edit --post()/cancel()--> Browse
//                        Browse --insert()/append()--> Insert --post()/cancel()--> Browse
//   any --close()--> Inactive (pending edits are dropped, rows are discarded)
//
// Rules:
// (1) While in Edit or Insert, reads and writes of the current row go to an edit buffer; the row itself
//     changes only when post() succeeds. A before-post hook that throws leaves the state and the buffer as
//     they were, so the caller may fix the buffer and post again, or cancel.
// (2) edit() on a table without rows inserts the first row.
// (3) Moving the current row, inserting, and changing the sort or the filter first finish a pending edit:
//     it is posted when a value was set, otherwise cancelled.
// (4) The visible rows are the stored rows that pass the filter (while filtering is on), in sort order; rows
//     that compare equal keep the order in which they were added. Sort and filter are kept up to date: a
//     posted row moves to its place, or leaves the view when it no longer passes the filter.
// (5) A text value longer than its field's size is cut to the size when it is set, never in the middle of
//     a surrogate pair, unless the caller sets it with SizeLimit::Ignore (a value read back from storage,
//     which must stay whole).
// (6) While disableControls() is in force (it counts), no signal is emitted; the last enableControls()
//     emits layoutChanged() once. Hooks run regardless.
// (7) The row that a delete removes is fixed before any hook runs: the current row for remove(), the named
//     row for removeRow(). A before-delete hook may move the current row or change the view; the same row
//     is still the one removed, and deletingRow() reads it in both delete hooks.
// (8) A changed or added row is moved to its place without sorting the table again, a view whose sort,
//     filter key and filtering equal the current ones is not built again, and a row is found by the key
//     field without a scan; so a table of many rows stays cheap to change one row at a time.
#pragma once

#include "table/MemField.h"
#include "table/MemRow.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mirrel {

enum class SizeLimit {
    Apply,  // what a user types: cut to the field's size
    Ignore, // a value read back from storage: kept whole
};

class MemTable : public QObject {
    Q_OBJECT

  public:
    enum class State { Inactive, Browse, Edit, Insert };

    using Hook = std::function<void(MemTable&)>;
    using Predicate = std::function<bool(const MemRow&)>;

    struct SortKey {
        QString field;
        bool descending = false;
        Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;

        bool operator==(const SortKey&) const = default;
    };

    // The table's reactions; each is optional. A hook may throw to stop the operation it precedes.
    struct Hooks {
        Hook beforeEdit, afterEdit;
        Hook beforeInsert, afterInsert;
        Hook beforePost, afterPost;
        Hook beforeCancel, afterCancel;
        Hook beforeDelete, afterDelete;
        Hook afterScroll;
    };

    explicit MemTable(const QString& name = QString(), QObject* parent = nullptr);
    ~MemTable() override;

    const QString& name() const { return name_; }
    Hooks hooks;

    // Fields may be defined while the table holds no rows.
    void addField(const QString& name, FieldType type, int size = 0);
    void addCalculatedField(const QString& name, FieldType type, CalcFunction calc);
    void clearFields();
    int fieldCount() const { return int(fields_.size()); }
    const MemField& field(int index) const { return fields_[std::size_t(index)]; }
    int fieldIndex(QStringView name) const; // -1 when there is none
    int requireField(QStringView name) const;
    bool hasField(QStringView name) const { return fieldIndex(name) >= 0; }

    void open();
    void close();
    bool isActive() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }

    // Replaces all rows at once, without hooks, and makes the first visible row current. Opens the table.
    void loadRows(std::vector<std::vector<QVariant>> rows);

    // A table's rows as storage, given up by it: freeing many of them takes time, which a caller may spend on
    // another thread.
    struct StoredRow;
    using RowStore = std::vector<std::unique_ptr<StoredRow>>;
    // A table of the same fields (calculated ones included) and key field, without rows, hooks or view: for
    // rows loaded apart, on another thread, and handed over with adoptRows().
    std::unique_ptr<MemTable> emptyCopy() const;
    // Takes the rows, the sort and the filter of loaded, a table of the same fields, in one step, as if they
    // had been loaded here: a pending edit is dropped, the first visible row becomes current and bound views
    // hear of it once. Opens the table. loaded is left closed and empty; the rows this table held are returned.
    RowStore adoptRows(MemTable& loaded);
    // Whether mergeRows(changes) may take the rows of changes, a table of the same fields and key field loaded
    // apart and viewed as this one should be: this table is open and not editing, its stored rows stand in the
    // order of their keys, changes has this table's sort, filtering and filter key (a filter without a key
    // does not count as the same), no two rows of changes share a key, and a key of changes that this table
    // does not hold is greater than every key here. Only reads this table.
    bool canMergeRows(const MemTable& changes) const;
    // Takes the rows of changes (canMergeRows must hold) in one step, as a load of the whole table would have
    // them, at a cost of the changes but for one pass over the row pointers: the stored rows whose key is one
    // of dropped or a key of changes leave the table, and the rows of changes take their places; a row that
    // replaces one keeps its place among rows that compare equal, a new row follows every row here. The first
    // visible row becomes current and bound views hear of it once. changes is left closed and empty; the rows
    // that left are returned.
    RowStore mergeRows(MemTable& changes, const std::unordered_set<qint64>& dropped);
    // close(), handing the rows back instead of freeing them.
    RowStore closeKeepingRows();
    // Removes the stored rows whose key (setKeyField) is one of keys, without hooks, in one pass over the table:
    // a pending edit of such a row is dropped, the current row stays current when it remains. Answers the rows
    // removed.
    RowStore dropRows(const std::unordered_set<qint64>& keys);
    // Sets field to value in the stored rows whose key is one of keys, without hooks, then orders and filters the
    // table once; the current row stays current when it remains visible. A pending edit is finished first.
    void setStoredValues(const std::unordered_set<qint64>& keys, QStringView field, const QVariant& value);
    // loadRows in steps, for a large load that should not build its rows twice: beginLoad() drops every row;
    // each appendLoaded() adds a row and gives its cells, one per field, which may still hold old values:
    // the caller sets every one, to a convert()ed value or an empty one (always empty for a calculated
    // field); endLoad() sorts, filters and opens the table. No other call may come between beginLoad() and
    // endLoad().
    void beginLoad(std::size_t expected = 0);
    QVariant* appendLoaded();
    // Between beginLoad() and endLoad(): appends a copy of every stored row of source, a table of the same
    // fields and key field, visible or not, but those whose key is one of without. Only reads source.
    void appendCopiesOf(const MemTable& source, const std::unordered_set<qint64>& without = {});
    // Between beginLoad() and endLoad(): puts the rows loaded so far in the order of their keys, as a load
    // from the file has them, so that rows equal under the sort stand as they would after reading it again.
    void orderLoadedByKey();
    void endLoad();
    // value as the field holds it: of the field's type, a text cut to the field's size; empty for a
    // calculated field.
    QVariant convert(int fieldIndex, QVariant value) const;
    // Removes every row, without hooks.
    void emptyTable();
    // Replaces the values of the stored row whose field equals key (visible or not), or adds the row when
    // there is none; without hooks, as when one row is read again from storage. A pending edit is finished
    // first; the current row stays current. True when a row was added.
    bool putRow(QStringView field, const QVariant& key, std::vector<QVariant> values);

    int recordCount() const { return int(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    // The 1-based position of the current row among the visible rows; 0 when there is none.
    int recNo() const { return current_ + 1; }
    void setRecNo(int recNo);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // Makes the first visible row whose field equals value (exact, case-sensitive) current.
    bool locate(QStringView field, const QVariant& value);
    bool locate(const Predicate& predicate);

    // The current row's value (the edit buffer's while editing); invalid when there is no current row.
    QVariant value(QStringView field) const;
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    qint64 integer(QStringView field) const { return value(field).toLongLong(); }
    bool boolean(QStringView field) const { return value(field).toBool(); }
    QString text(QStringView field) const { return value(field).toString(); }
    // The stored value of the row being edited; invalid while inserting.
    QVariant oldValue(QStringView field) const;
    // Sets a value in the edit buffer; only in Edit or Insert. An invalid QVariant clears the field.
    void setValue(QStringView field, const QVariant& value, SizeLimit limit = SizeLimit::Apply);
    void clearValue(QStringView field) { setValue(field, QVariant()); }
    bool isModified() const { return modified_; }
    // The visible rows as read-only views, in order; for walking without moving the current row.
    MemRow row(int index) const;
    // The row being removed, while a delete hook runs; throws std::logic_error at any other time.
    MemRow deletingRow() const;

    void edit();
    void insert(); // before the current row
    void append(); // after the last row
    void post();
    void cancel();
    void remove();
    // Removes the stored row whose field equals key, visible or not, with the delete hooks. A pending edit of
    // that row is dropped, one of another row finished first. False when there is no such row.
    bool removeRow(QStringView field, const QVariant& key);

    // Makes an integer field the table's key: a row is then found by it without a scan (locate, putRow,
    // removeRow on that field). Its values must be unique.
    void setKeyField(QStringView field);

    void setSort(const std::vector<SortKey>& keys);
    const std::vector<SortKey>& sort() const { return sort_; }
    void setFilter(Predicate predicate);
    void setFiltered(bool filtered);
    bool isFiltered() const { return filtered_; }
    // Sort, filter and filtering in one step, with one rebuild of the view. filterKey names what the
    // predicate tests; when the sort, the filtering and a non-empty key equal the current ones, the view is
    // left as it is. setFilter() forgets the key.
    void setView(const std::vector<SortKey>& keys, Predicate predicate, const QString& filterKey, bool filtered);
    const QString& filterKey() const { return filterKey_; }
    const Predicate& filter() const { return filter_; }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabledControls_ > 0; }

  signals:
    // Rows, their order, the filter or the table's activity changed: bound views read everything again.
    void layoutChanged();
    void currentChanged();
    void stateChanged();
    // A value of the current row changed in the edit buffer.
    void valueChanged(const QString& field);

  private:
    using Values = std::vector<QVariant>;

    void requireActive() const;
    void requireNoRows() const;
    void finishPendingEdit();
    void startInsert(bool atEnd);
    StoredRow* currentRow() const;
    StoredRow* findStored(QStringView field, const QVariant& key) const;
    void indexKey(StoredRow* row);
    void unindexKey(const StoredRow* row);
    void rebuildKeyIndex();
    bool keyAbove(const StoredRow* row, const StoredRow* previous) const;
    bool matches(const MemRow& row, int index, const QVariant& wanted) const;
    void removeStored(StoredRow* doomed);
    void renumber();
    void reorder();
    void refilter(const StoredRow* keep, int fallbackIndex);
    void reposition(StoredRow* row, bool added, const StoredRow* keep, int fallbackIndex);
    void placeCurrent(const StoredRow* keep, int fallbackIndex);
    bool passesFilter(const Values& values) const;
    bool sortsBefore(const StoredRow* a, const StoredRow* b) const;
    QVariant converted(const MemField& field, const QVariant& value, SizeLimit limit = SizeLimit::Apply) const;
    Values convertedRow(std::vector<QVariant>&& values) const;
    void moveTo(int index);
    void notifyLayout();
    void notifyCurrent();
    void notifyState();

    QString name_;
    std::vector<MemField> fields_;
    QHash<QString, int> fieldIndex_;
    std::vector<std::unique_ptr<StoredRow>> rows_;  // in the order they were added, seq ascending
    std::vector<std::unique_ptr<StoredRow>> spare_; // the last load's rows while a load runs
    std::vector<StoredRow*> ordered_;               // every stored row in sort order
    std::vector<StoredRow*> view_;                  // the visible rows: ordered_ filtered
    quint64 nextSeq_ = 0;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Inactive;
    Values buffer_;
    StoredRow* editing_ = nullptr;
    const StoredRow* deleting_ = nullptr;
    std::size_t insertAt_ = 0;
    bool modified_ = false;
    std::vector<SortKey> sort_;
    std::vector<int> sortIndexes_; // field index of each sort key
    Predicate filter_;
    QString filterKey_;
    bool filtered_ = false;
    int disabledControls_ = 0;
    quint64 loads_ = 0; // counts beginLoad(): a reload since a row was picked
    int keyField_ = -1;
    std::unordered_map<qint64, StoredRow*> keyIndex_; // rows by their key, while there is a key field
    bool keysAscend_ = true; // rows_ stands in the strict order of the key field's values, every one set
    bool loadWasActive_ = false;
    bool loadWasEditing_ = false;
};

// Frees rows that a table gave up: many of them on a thread of their own, so the caller does not wait.
void freeRowsApart(MemTable::RowStore rows);

// seq orders rows that compare equal: the order in which they were added.
struct MemTable::StoredRow {
    std::vector<QVariant> values;
    quint64 seq = 0;
};

} // namespace mirrel
