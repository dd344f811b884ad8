// The in-memory table: storage, the sorted and the visible order, the edit buffer and the signals to bound
// views.
#include "table/MemTable.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace mirrel {
namespace {

// Field names are indexed in lower case, so lookups ignore case, and "Title" and "title" count as
// duplicates in addField.
QString fieldKey(QStringView name) {
    return name.toString().toLower();
}

// Cuts text to at most size UTF-16 units without splitting a surrogate pair. For example, with
// size 3 and "ab" followed by an emoji, the units are a, b, high, low; unit 2 is a high surrogate,
// so length drops to 2 and the result is "ab".
QString cutText(const QString& text, int size) {
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype length = size;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// Returns a negative, zero or positive value. Integers compare as 64-bit values, Booleans with
// false before true, and text with the given case sensitivity.
int compareValues(const QVariant& a, const QVariant& b, FieldType type, Qt::CaseSensitivity cs) {
    // An empty value sorts before every other value.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    switch (type) {
    case FieldType::Integer: {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case FieldType::Text:
        return QString::compare(a.toString(), b.toString(), cs);
    }
    return 0;
}

// Only the first occurrence is removed; an absent item changes nothing.
template <typename T> void eraseValue(std::vector<T*>& list, const T* item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end())
        list.erase(found);
}

} // namespace

// The store is taken by value, so a small one is freed here in the caller's thread when the
// parameter goes out of scope. For example, 19999 rows are freed here, while 20000 rows are moved
// into a detached thread that frees them while the caller goes on.
void freeRowsApart(MemTable::RowStore rows) {
    // Below this a thread costs more than the freeing.
    constexpr std::size_t kRowsWorthAThread = 20000;
    if (rows.size() < kRowsWorthAThread)
        return;
    std::thread([doomed = std::move(rows)]() mutable { doomed.clear(); }).detach();
}

MemTable::MemTable(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

MemTable::~MemTable() = default;

void MemTable::requireActive() const {
    if (state_ == State::Inactive)
        throw std::logic_error("table " + name_.toStdString() + " is not open");
}

// Every row's values are indexed by field position, so the field list changes only while no row
// and no edit buffer exist.
void MemTable::requireNoRows() const {
    if (!rows_.empty() || isEditing())
        throw std::logic_error("fields of table " + name_.toStdString() + " change only while it holds no rows");
}

void MemTable::addField(const QString& name, FieldType type, int size) {
    requireNoRows();
    if (hasField(name))
        throw std::invalid_argument("duplicate field " + name.toStdString());
    // The index entry is the position the field takes once pushed. Calculated fields also pass
    // through here, so they get a slot in every row.
    fieldIndex_.insert(fieldKey(name), int(fields_.size()));
    fields_.push_back(MemField{name, type, size, {}});
}

void MemTable::addCalculatedField(const QString& name, FieldType type, CalcFunction calc) {
    // The function is checked before addField, so a missing function adds no field at all.
    if (!calc)
        throw std::invalid_argument("calculated field " + name.toStdString() + " needs a function");
    addField(name, type);
    fields_.back().calc = std::move(calc);
}

void MemTable::clearFields() {
    requireNoRows();
    fields_.clear();
    fieldIndex_.clear();
    // The sort keys hold field indexes, which no longer mean anything once the fields are gone.
    sort_.clear();
    sortIndexes_.clear();
}

int MemTable::fieldIndex(QStringView name) const {
    return fieldIndex_.value(fieldKey(name), -1);
}

int MemTable::requireField(QStringView name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw std::invalid_argument("table " + name_.toStdString() + " has no field " + name.toString().toStdString());
    return index;
}

// The rows already held are ordered and filtered, and the first visible row becomes current (no
// row to keep, fallback 0).
void MemTable::open() {
    if (isActive())
        return;
    state_ = State::Browse;
    reorder();
    refilter(nullptr, 0);
    notifyState();
    notifyLayout();
}

// Fields, key field, sort and filter survive a close, so the table can be reopened or reloaded
// with the same layout.
void MemTable::close() {
    if (!isActive())
        return;
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    rows_.clear();
    ordered_.clear();
    view_.clear();
    keyIndex_.clear();
    keysAscend_ = true;
    current_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
    notifyState();
    notifyLayout();
}

// Missing trailing values stay empty and surplus ones are ignored; the slots of calculated fields
// stay empty.
MemTable::Values MemTable::convertedRow(std::vector<QVariant>&& given) const {
    Values values(fields_.size());
    for (std::size_t i = 0; i < fields_.size() && i < given.size(); ++i)
        if (!fields_[i].calculated())
            values[i] = convert(int(i), std::move(given[i]));
    return values;
}

// The value is taken by value and moved in, so a value that fits is returned without a copy.
QVariant MemTable::convert(int fieldIndex, QVariant value) const {
    const MemField& f = fields_[std::size_t(fieldIndex)];
    if (f.calculated() || !value.isValid())
        return QVariant();
    // A value that already has the field's type and fits is kept as it is: a large load copies nothing.
    const QMetaType type = value.metaType();
    // For example, a qint64 in an Integer field is kept as it is, while an int, or a QString
    // holding a number, goes through converted(). Text longer than the field's size also goes
    // through converted().
    const bool fits = (f.type == FieldType::Integer && type == QMetaType::fromType<qint64>()) ||
                      (f.type == FieldType::Boolean && type == QMetaType::fromType<bool>()) ||
                      (f.type == FieldType::Text && type == QMetaType::fromType<QString>() &&
                       (f.size <= 0 || static_cast<const QString*>(value.constData())->size() <= f.size));
    return fits ? value : converted(f, value);
}

// A load runs as beginLoad, then appendLoaded or appendCopiesOf once for each row, then endLoad.
// Until endLoad, ordered_ and view_ are empty and no row is current. A pending edit is discarded,
// not posted. loads_ rises so that removeStored can tell a hook has reloaded the table.
void MemTable::beginLoad(std::size_t expected) {
    ++loads_;
    // These let endLoad emit stateChanged only when the state really changes: from inactive, or
    // from an edit to browse.
    loadWasActive_ = isActive();
    loadWasEditing_ = isEditing();
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    ordered_.clear();
    view_.clear();
    current_ = -1;
    // The rows of the last load are reused for this one: a reload of a large table allocates nothing new.
    spare_ = std::move(rows_);
    rows_.clear();
    keyIndex_.clear();
    // The reservation covers at least the old row count, so a reload of the same size never grows
    // rows_.
    rows_.reserve(std::max(expected, spare_.size()));
}

// The returned cells belong to a heap-held StoredRow, so the pointer stays valid when rows_ later
// reallocates. Seqs rise with each call, which keeps rows_ in seq order; mergeRows' binary search
// depends on that.
QVariant* MemTable::appendLoaded() {
    std::unique_ptr<StoredRow> row;
    if (!spare_.empty()) {
        // Its old values are overwritten by the caller, which touches each of them once.
        row = std::move(spare_.back());
        spare_.pop_back();
    } else {
        row = std::make_unique<StoredRow>();
    }
    // A reused row keeps its old values until the caller overwrites them; the resize only matches
    // its length to the field count.
    row->values.resize(fields_.size());
    row->seq = nextSeq_++;
    rows_.push_back(std::move(row));
    return rows_.back()->values.data();
}

// The source rows' values are copied, not moved, through appendLoaded, so ordered_ and the view
// are left alone, as they are in a load. A row whose key is empty is always copied. without can
// only be applied with a key field, which is why a non-empty set without one throws.
void MemTable::appendCopiesOf(const MemTable& source, const std::unordered_set<qint64>& without) {
    if (source.fields_.size() != fields_.size() || source.keyField_ != keyField_ || (!without.empty() && keyField_ < 0))
        throw std::logic_error("table " + name_.toStdString() + " copies rows of other fields");
    rows_.reserve(rows_.size() + source.rows_.size());
    for (const auto& row : source.rows_) {
        if (!without.empty()) {
            const QVariant& key = row->values[std::size_t(keyField_)];
            if (key.isValid() && without.count(key.toLongLong()) > 0)
                continue;
        }
        QVariant* cells = appendLoaded();
        std::copy(row->values.begin(), row->values.end(), cells);
    }
}

// Empty keys read as 0 here. The already-sorted check spares the sort and the renumbering in the
// usual case.
void MemTable::orderLoadedByKey() {
    if (keyField_ < 0)
        throw std::logic_error("table " + name_.toStdString() + " has no key field");
    const auto key = [this](const std::unique_ptr<StoredRow>& row) {
        return row->values[std::size_t(keyField_)].toLongLong();
    };
    if (std::is_sorted(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); }))
        return;
    // The stable sort keeps rows with equal keys in load order. Fresh seqs then put rows_ back in
    // seq order. For example, keys 3, 1, 2 with seqs 0, 1, 2 and nextSeq_ 3 end as 1, 2, 3 with
    // seqs 3, 4, 5.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    for (const auto& row : rows_)
        row->seq = nextSeq_++;
}

void MemTable::endLoad() {
    spare_.clear();
    spare_.shrink_to_fit();
    // Rebuilding the index also recomputes keysAscend_, which decides whether later merges are
    // possible.
    rebuildKeyIndex();
    state_ = State::Browse;
    reorder();
    refilter(nullptr, 0);
    if (!loadWasActive_ || loadWasEditing_)
        notifyState();
    notifyLayout();
    notifyCurrent();
}

// A row shorter than the field list is padded with empty values.
void MemTable::loadRows(std::vector<std::vector<QVariant>> rows) {
    beginLoad(rows.size());
    for (auto& values : rows) {
        QVariant* cells = appendLoaded();
        for (std::size_t i = 0; i < fields_.size(); ++i)
            cells[i] = i < values.size() ? convert(int(i), std::move(values[i])) : QVariant();
    }
    endLoad();
}

// The copy gets the layout only: fields, field index and key field. It has no parent, no rows,
// sort, filter or hooks, and it is inactive.
std::unique_ptr<MemTable> MemTable::emptyCopy() const {
    auto copy = std::make_unique<MemTable>(name_);
    copy->fields_ = fields_;
    copy->fieldIndex_ = fieldIndex_;
    copy->keyField_ = keyField_;
    return copy;
}

// Rows, both orders, key index, sort and filter are taken wholesale from loaded, so the view shows
// what loaded had built under its own sort and filter. The previous rows are returned for the
// caller to free, for instance with freeRowsApart. loaded is left inactive with its fields intact.
// A pending edit here is discarded, and the first visible row becomes current.
MemTable::RowStore MemTable::adoptRows(MemTable& loaded) {
    if (loaded.fields_.size() != fields_.size() || loaded.keyField_ != keyField_)
        throw std::logic_error("table " + name_.toStdString() + " adopts rows of other fields");
    const bool wasActive = isActive();
    const bool wasEditing = isEditing();
    ++loads_;
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    RowStore previous = std::move(rows_);
    rows_ = std::move(loaded.rows_);
    ordered_ = std::move(loaded.ordered_);
    view_ = std::move(loaded.view_);
    keyIndex_ = std::move(loaded.keyIndex_);
    keysAscend_ = loaded.keysAscend_;
    nextSeq_ = loaded.nextSeq_;
    sort_ = std::move(loaded.sort_);
    sortIndexes_ = std::move(loaded.sortIndexes_);
    filter_ = std::move(loaded.filter_);
    filterKey_ = std::move(loaded.filterKey_);
    filtered_ = loaded.filtered_;
    // A moved-from vector is valid but of unspecified content, so loaded's containers are cleared
    // explicitly.
    loaded.rows_.clear();
    loaded.ordered_.clear();
    loaded.view_.clear();
    loaded.keyIndex_.clear();
    loaded.current_ = -1;
    loaded.eof_ = loaded.bof_ = true;
    loaded.state_ = State::Inactive;
    state_ = State::Browse;
    placeCurrent(nullptr, 0);
    if (!wasActive || wasEditing)
        notifyState();
    notifyLayout();
    notifyCurrent();
    return previous;
}

// A merge needs rows_ in strictly ascending key order (keysAscend_). Every change row must have a
// distinct valid key, since an empty or repeated key leaves the index smaller than the row count.
// Sort and filter must match, and a filter can be compared only through a non-empty filterKey.
bool MemTable::canMergeRows(const MemTable& changes) const {
    if (!isActive() || isEditing() || keyField_ < 0 || !keysAscend_ || changes.fields_.size() != fields_.size() ||
        changes.keyField_ != keyField_ || changes.keyIndex_.size() != changes.rows_.size())
        return false;
    if (changes.sort_ != sort_ || changes.filtered_ != filtered_ ||
        (filtered_ && (filterKey_.isEmpty() || changes.filterKey_ != filterKey_ || !changes.filter_ != !filter_)))
        return false;
    const StoredRow* last = rows_.empty() ? nullptr : rows_.back().get();
    for (const auto& row : changes.rows_) {
        const QVariant& key = row->values[std::size_t(keyField_)];
        if (!key.isValid())
            return false;
        // Each change row must either replace an existing key or lie above the last row's key. New
        // seqs then keep rows_ in key order. For example, with keys 1 to 10, changes keyed 5 and
        // 11 merge, but 0 does not.
        if (keyIndex_.count(key.toLongLong()) == 0 && !keyAbove(row.get(), last))
            return false;
    }
    return true;
}

namespace {

// Puts items, each already in order under less, into list, in order under less: one pass over list.
template <typename T, typename Less> void mergeSorted(std::vector<T>& list, std::vector<T>& items, Less less) {
    // Each search starts where the last item went, so list is walked once, at a cost of O(n + k
    // log n). An item goes before list elements it ties with.
    if (items.empty())
        return;
    std::vector<T> merged;
    merged.reserve(list.size() + items.size());
    auto from = list.begin();
    for (T& item : items) {
        const auto at = std::lower_bound(from, list.end(), item, less);
        std::move(from, at, std::back_inserter(merged));
        merged.push_back(std::move(item));
        from = at;
    }
    std::move(from, list.end(), std::back_inserter(merged));
    list = std::move(merged);
}

// The position of item in list, which is in order under less, or none.
template <typename T, typename Less>
std::optional<std::size_t> positionIn(const std::vector<T>& list, const T& item, Less less) {
    // The pointer comparison is correct only because less is a strict total order over distinct
    // rows, which sortsBefore guarantees with its seq tie-break.
    const auto at = std::lower_bound(list.begin(), list.end(), item, less);
    if (at == list.end() || *at != item)
        return std::nullopt;
    return std::size_t(at - list.begin());
}

} // namespace

// The rows whose keys are in dropped or in changes leave. The rows of changes are then merged into
// rows_, ordered_ and view_ without a full re-sort. The removed rows are returned for the caller
// to free, changes is closed, and the first visible row becomes current.
MemTable::RowStore MemTable::mergeRows(MemTable& changes, const std::unordered_set<qint64>& dropped) {
    if (!canMergeRows(changes))
        throw std::logic_error("table " + name_.toStdString() + " cannot merge these rows");
    ++loads_;
    const auto keyOf = [this](const StoredRow* row) { return row->values[std::size_t(keyField_)].toLongLong(); };
    const auto before = [this](const StoredRow* a, const StoredRow* b) { return sortsBefore(a, b); };
    const auto earlier = [](const std::unique_ptr<StoredRow>& a, const std::unique_ptr<StoredRow>& b) {
        return a->seq < b->seq;
    };

    // The rows that leave, found through the key index and, in each order, by a search: nothing is scanned.
    std::unordered_map<qint64, StoredRow*> leaving;
    // Keys that are not in the table are ignored.
    for (const qint64 key : dropped)
        if (const auto found = keyIndex_.find(key); found != keyIndex_.end())
            leaving.emplace(key, found->second);
    // A change row whose key already exists replaces the stored row. emplace leaves an entry that
    // came from dropped untouched.
    for (const auto& row : changes.rows_)
        if (const auto found = keyIndex_.find(keyOf(row.get())); found != keyIndex_.end())
            leaving.emplace(found->first, found->second);
    // Positions are collected first and nulled afterwards, so the searches still run over intact
    // vectors.
    std::vector<std::size_t> inRows, inOrdered, inView;
    for (const auto& [key, row] : leaving) {
        // rows_ stands in seq order; a probe of it holds no row, only the seq to look for.
        const auto at = std::lower_bound(rows_.begin(), rows_.end(), row->seq,
                                         [](const std::unique_ptr<StoredRow>& r, quint64 seq) { return r->seq < seq; });
        if (at == rows_.end() || at->get() != row)
            throw std::logic_error("table " + name_.toStdString() + " lost the order of its rows");
        inRows.push_back(std::size_t(at - rows_.begin()));
        // Every row is in ordered_, so a failed search means the invariant broke. A row missing
        // from view_ is only one that is filtered out.
        const std::optional<std::size_t> ordered = positionIn(ordered_, row, before);
        if (!ordered)
            throw std::logic_error("table " + name_.toStdString() + " lost the order of its rows");
        inOrdered.push_back(*ordered);
        if (const std::optional<std::size_t> shown = positionIn(view_, row, before))
            inView.push_back(*shown);
    }
    RowStore gone;
    gone.reserve(leaving.size());
    // Moving out leaves a null in each slot, so one std::erase pass removes every gone row and
    // keeps the order of the rest.
    for (const std::size_t at : inRows)
        gone.push_back(std::move(rows_[at]));
    std::erase(rows_, nullptr);
    for (const std::size_t at : inOrdered)
        ordered_[at] = nullptr;
    std::erase(ordered_, nullptr);
    for (const std::size_t at : inView)
        view_[at] = nullptr;
    std::erase(view_, nullptr);
    for (const auto& row : gone)
        unindexKey(row.get());

    // A row that replaces one takes its seq, so it stands where a load in key order puts it; a new row follows.
    std::vector<std::unique_ptr<StoredRow>> incoming = std::move(changes.rows_);
    // Sorted by key first, so new rows take ascending seqs in key order. For example, new keys 12
    // and 11 with nextSeq_ 50 get 11 → 50 and 12 → 51.
    std::sort(incoming.begin(), incoming.end(),
              [&](const auto& a, const auto& b) { return keyOf(a.get()) < keyOf(b.get()); });
    for (auto& row : incoming) {
        const auto replaced = leaving.find(keyOf(row.get()));
        row->seq = replaced != leaving.end() ? replaced->second->seq : nextSeq_++;
    }
    // Back in seq order, as mergeSorted requires for rows_.
    std::sort(incoming.begin(), incoming.end(), earlier);
    std::vector<StoredRow*> ordered;
    std::vector<StoredRow*> shown;
    ordered.reserve(incoming.size());
    for (const auto& row : incoming) {
        indexKey(row.get());
        ordered.push_back(row.get());
    }
    // Sorted in view order, and shown filtered in that same order, because mergeSorted needs items
    // already ordered.
    std::sort(ordered.begin(), ordered.end(), before);
    for (StoredRow* row : ordered)
        if (passesFilter(row->values))
            shown.push_back(row);
    mergeSorted(rows_, incoming, earlier);
    mergeSorted(ordered_, ordered, before);
    mergeSorted(view_, shown, before);

    // The rows of changes are moved away by now; closing resets its state to inactive.
    changes.close();
    placeCurrent(nullptr, 0);
    notifyLayout();
    notifyCurrent();
    return gone;
}

// The rows are taken before close() runs, so close clears only the orders, the index and the
// state, and the caller owns and frees the rows.
MemTable::RowStore MemTable::closeKeepingRows() {
    RowStore rows = std::move(rows_);
    rows_.clear();
    close();
    return rows;
}

// An edit of a dropped row is discarded; any other pending edit is posted or cancelled first. The
// current row stays current when it survives. Otherwise the row that moves into its position does.
// The dropped rows are returned. When no key matches, nothing is re-sorted or signalled.
MemTable::RowStore MemTable::dropRows(const std::unordered_set<qint64>& keys) {
    requireActive();
    if (keyField_ < 0)
        throw std::logic_error("table " + name_.toStdString() + " has no key field");
    const auto doomed = [&](const StoredRow* row) {
        const QVariant& key = row->values[std::size_t(keyField_)];
        return key.isValid() && keys.count(key.toLongLong()) > 0;
    };
    if (state_ == State::Edit && doomed(editing_)) {
        buffer_.clear();
        editing_ = nullptr;
        modified_ = false;
        state_ = State::Browse;
        notifyState();
    } else {
        finishPendingEdit();
    }
    const StoredRow* current = currentRow();
    const StoredRow* keep = current != nullptr && !doomed(current) ? current : nullptr;
    // After the dropped rows are erased, this index holds the row that followed the old current
    // one, clamped to the last row.
    const int fallback = std::max(current_, 0);
    RowStore dropped;
    RowStore kept;
    kept.reserve(rows_.size());
    // One pass splits the rows, keeping their order, so rows_ remains in seq order.
    for (auto& row : rows_) {
        if (doomed(row.get())) {
            unindexKey(row.get());
            dropped.push_back(std::move(row));
        } else {
            kept.push_back(std::move(row));
        }
    }
    if (dropped.empty())
        return dropped;
    rows_ = std::move(kept);
    std::erase_if(ordered_, doomed);
    std::erase_if(view_, doomed);
    placeCurrent(keep, fallback);
    notifyLayout();
    notifyCurrent();
    return dropped;
}

// Writes one value straight into every row with one of keys, past the edit buffer and the hooks.
// The key index is rebuilt only when the key field changes, and the rows are re-sorted only when
// the field is a sort key. The filter is always re-run, since it may read any field.
void MemTable::setStoredValues(const std::unordered_set<qint64>& keys, QStringView field, const QVariant& value) {
    requireActive();
    if (keyField_ < 0)
        throw std::logic_error("table " + name_.toStdString() + " has no key field");
    const int index = requireField(field);
    finishPendingEdit();
    // SizeLimit::Ignore keeps text whole even beyond the field's size.
    const QVariant stored = converted(fields_[std::size_t(index)], value, SizeLimit::Ignore);
    bool changed = false;
    for (const auto& row : rows_) {
        const QVariant& key = row->values[std::size_t(keyField_)];
        if (key.isValid() && keys.count(key.toLongLong()) > 0) {
            row->values[std::size_t(index)] = stored;
            changed = true;
        }
    }
    if (!changed)
        return;
    if (index == keyField_)
        rebuildKeyIndex();
    const StoredRow* keep = currentRow();
    if (std::find(sortIndexes_.begin(), sortIndexes_.end(), index) != sortIndexes_.end())
        reorder();
    refilter(keep, std::max(current_, 0));
    notifyLayout();
    notifyCurrent();
}

// Goes through loadRows, so fields stay and the usual load signals are sent.
void MemTable::emptyTable() {
    requireActive();
    loadRows({});
}

MemTable::StoredRow* MemTable::currentRow() const {
    return current_ >= 0 ? view_[std::size_t(current_)] : nullptr;
}

// The key is converted to the field's type first, so QString "42" finds integer key 42. The key
// field with a valid key goes through the hash. Everything else is a linear scan of rows_ in seq
// order that returns the first match. Rows filtered out of the view are searched too.
MemTable::StoredRow* MemTable::findStored(QStringView field, const QVariant& key) const {
    const int index = requireField(field);
    const MemField& f = fields_[std::size_t(index)];
    const QVariant wanted = converted(f, key, SizeLimit::Ignore);
    if (index == keyField_ && wanted.isValid()) {
        const auto found = keyIndex_.find(wanted.toLongLong());
        return found != keyIndex_.end() ? found->second : nullptr;
    }
    for (const auto& stored : rows_) {
        const MemRow row(*this, stored->values.data());
        if (matches(row, index, wanted))
            return stored.get();
    }
    return nullptr;
}

// Two empty values match; an empty and a filled one never do. Text compares case-sensitively.
bool MemTable::matches(const MemRow& row, int index, const QVariant& wanted) const {
    const MemField& f = fields_[std::size_t(index)];
    // A stored value is compared where it lies; copying it would cost more than the comparison.
    if (!f.calculated()) {
        const QVariant& have = row.stored(index);
        return have.isValid() == wanted.isValid() && compareValues(have, wanted, f.type, Qt::CaseSensitive) == 0;
    }
    const QVariant have = row.value(index);
    return have.isValid() == wanted.isValid() && compareValues(have, wanted, f.type, Qt::CaseSensitive) == 0;
}

// Adds a row, or replaces every value of the row that matches key. Returns true when a row was
// added. An added row keeps keysAscend_ only when its key lies above the previous last row's key:
// with keys 1 and 2, adding 5 keeps it, while adding 0 clears it.
bool MemTable::putRow(QStringView field, const QVariant& key, std::vector<QVariant> values) {
    requireActive();
    finishPendingEdit();
    StoredRow* stored = findStored(field, key);
    const StoredRow* keep = currentRow();
    const bool added = stored == nullptr;
    if (added) {
        rows_.push_back(std::make_unique<StoredRow>(StoredRow{convertedRow(std::move(values)), nextSeq_++}));
        stored = rows_.back().get();
        if (keyField_ >= 0)
            keysAscend_ = keysAscend_ && keyAbove(stored, rows_.size() > 1 ? rows_[rows_.size() - 2].get() : nullptr);
    } else {
        // The row is unindexed before its values change, because unindexKey finds the entry
        // through the old key.
        unindexKey(stored);
        const QVariant oldKey = keyField_ >= 0 ? stored->values[std::size_t(keyField_)] : QVariant();
        stored->values = convertedRow(std::move(values));
        // A replaced row that changes its key clears keysAscend_ without checking the new order.
        if (keyField_ >= 0 && stored->values[std::size_t(keyField_)] != oldKey)
            keysAscend_ = false;
    }
    indexKey(stored);
    reposition(stored, added, keep, std::max(current_, 0));
    notifyLayout();
    notifyCurrent();
    return added;
}

MemRow MemTable::row(int index) const {
    // view_.at throws std::out_of_range for an index outside the view.
    return MemRow(*this, view_.at(std::size_t(index))->values.data());
}

// deleting_ is set only while removeStored runs the delete hooks, so this works only from inside
// them.
MemRow MemTable::deletingRow() const {
    if (deleting_ == nullptr)
        throw std::logic_error("table " + name_.toStdString() + " is not deleting a row");
    return MemRow(*this, deleting_->values.data());
}

// Clamped to the view: with 10 rows, -5 goes to 0 and 100 goes to 9. afterScroll runs even when
// the position does not change. An empty view sends no signal.
void MemTable::moveTo(int index) {
    requireActive();
    finishPendingEdit();
    if (view_.empty()) {
        current_ = -1;
        eof_ = bof_ = true;
        return;
    }
    current_ = std::clamp(index, 0, int(view_.size()) - 1);
    eof_ = bof_ = false;
    if (hooks.afterScroll)
        hooks.afterScroll(*this);
    notifyCurrent();
}

// Record numbers count from 1.
void MemTable::setRecNo(int recNo) {
    moveTo(recNo - 1);
}

void MemTable::first() {
    moveTo(0);
}

void MemTable::last() {
    moveTo(int(view_.size()) - 1);
}

void MemTable::next() {
    requireActive();
    finishPendingEdit();
    // At the last row, only eof_ is set; the position stays and no signal is sent.
    if (current_ + 1 >= int(view_.size())) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1);
}

void MemTable::prior() {
    requireActive();
    finishPendingEdit();
    // At the first row, only bof_ is set, as next() does at the end.
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    moveTo(current_ - 1);
}

bool MemTable::locate(QStringView field, const QVariant& value) {
    const int index = requireField(field);
    const QVariant wanted = converted(fields_[std::size_t(index)], value, SizeLimit::Ignore);
    // A key field first finds the row anywhere in the table and then needs a linear search for its
    // position in the view. A row that is filtered out counts as not found.
    if (index == keyField_ && wanted.isValid()) {
        requireActive();
        finishPendingEdit();
        const StoredRow* row = findStored(field, wanted);
        const auto visible = row != nullptr ? std::find(view_.begin(), view_.end(), row) : view_.end();
        if (visible == view_.end())
            return false;
        moveTo(int(visible - view_.begin()));
        return true;
    }
    return locate([&](const MemRow& row) { return matches(row, index, wanted); });
}

// The first match in view order becomes current; without a match the position stays.
bool MemTable::locate(const Predicate& predicate) {
    requireActive();
    finishPendingEdit();
    for (std::size_t i = 0; i < view_.size(); ++i) {
        if (predicate(MemRow(*this, view_[i]->values.data()))) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

QVariant MemTable::value(QStringView field) const {
    const int index = requireField(field);
    // While editing, the buffer is read, so the values set in this edit show before they are
    // posted.
    if (isEditing())
        return MemRow(*this, buffer_.data()).value(index);
    if (current_ < 0)
        return QVariant();
    return MemRow(*this, view_[std::size_t(current_)]->values.data()).value(index);
}

// In an edit this is the row as stored before the edit; in an insert there is no old row, so it is
// empty; in browse it equals value(). A field set to an equal value compares equal here.
QVariant MemTable::oldValue(QStringView field) const {
    const int index = requireField(field);
    if (state_ == State::Edit)
        return MemRow(*this, editing_->values.data()).value(index);
    if (state_ == State::Insert)
        return QVariant();
    return value(field);
}

// QVariant's conversions apply: text "abc" in an Integer field becomes 0, and in a Boolean field
// it becomes true.
QVariant MemTable::converted(const MemField& field, const QVariant& value, SizeLimit limit) const {
    if (!value.isValid())
        return QVariant();
    switch (field.type) {
    case FieldType::Integer:
        return QVariant(value.toLongLong());
    case FieldType::Boolean:
        return QVariant(value.toBool());
    case FieldType::Text:
        return QVariant(limit == SizeLimit::Apply ? cutText(value.toString(), field.size) : value.toString());
    }
    return value;
}

// modified_ is set even when the value does not change. valueChanged is not sent while controls
// are disabled, and enableControls does not replay it.
void MemTable::setValue(QStringView field, const QVariant& value, SizeLimit limit) {
    const int index = requireField(field);
    const MemField& f = fields_[std::size_t(index)];
    if (!isEditing())
        throw std::logic_error("table " + name_.toStdString() + " is not in edit or insert state");
    if (f.calculated())
        throw std::logic_error("field " + f.name.toStdString() + " is calculated");
    buffer_[std::size_t(index)] = converted(f, value, limit);
    modified_ = true;
    if (!controlsDisabled())
        emit valueChanged(f.name);
}

// Edit on an empty view starts an append instead. beforeEdit runs before any state changes, so a
// throwing hook leaves the table in browse. The buffer is a copy of the current row.
void MemTable::edit() {
    requireActive();
    if (isEditing())
        return;
    if (view_.empty()) {
        startInsert(true);
        return;
    }
    if (hooks.beforeEdit)
        hooks.beforeEdit(*this);
    editing_ = view_[std::size_t(current_)];
    buffer_ = editing_->values;
    modified_ = false;
    state_ = State::Edit;
    if (hooks.afterEdit)
        hooks.afterEdit(*this);
    notifyState();
}

// The new row goes before the current row in load order (rows_), not in sort order; append puts it
// last.
void MemTable::insert() {
    requireActive();
    finishPendingEdit();
    startInsert(false);
}

void MemTable::append() {
    requireActive();
    finishPendingEdit();
    startInsert(true);
}

// insertAt_ is a position in rows_. It defaults to the end when the row should go last or no row
// is current.
void MemTable::startInsert(bool atEnd) {
    if (hooks.beforeInsert)
        hooks.beforeInsert(*this);
    insertAt_ = rows_.size();
    if (!atEnd && current_ >= 0) {
        const StoredRow* before = view_[std::size_t(current_)];
        const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == before; });
        insertAt_ = std::size_t(found - rows_.begin());
    }
    buffer_.assign(fields_.size(), QVariant());
    editing_ = nullptr;
    modified_ = false;
    state_ = State::Insert;
    if (hooks.afterInsert)
        hooks.afterInsert(*this);
    notifyState();
}

// In an edit, the row takes the buffer as its values. In an insert, a new row is placed at
// insertAt_. Either way the row is indexed, re-sorted into place, stays current and the table
// returns to browse.
void MemTable::post() {
    if (!isEditing())
        throw std::logic_error("table " + name_.toStdString() + " is not in edit or insert state");
    if (hooks.beforePost)
        hooks.beforePost(*this);
    // A before-post hook may have cancelled or posted on its own.
    if (!isEditing())
        return;
    StoredRow* kept = nullptr;
    const bool added = state_ == State::Insert;
    if (!added) {
        unindexKey(editing_);
        if (keyField_ >= 0 && editing_->values[std::size_t(keyField_)] != buffer_[std::size_t(keyField_)])
            keysAscend_ = false;
        editing_->values = std::move(buffer_);
        kept = editing_;
    } else {
        auto row = std::make_unique<StoredRow>(StoredRow{std::move(buffer_), nextSeq_++});
        kept = row.get();
        // Clamped so that a position past the current end appends.
        const std::size_t at = std::min(insertAt_, rows_.size());
        rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(row));
        // A row inserted before others breaks seq order, so every seq is renumbered from 0.
        if (at + 1 < rows_.size())
            renumber();
        // Only a row appended last with a key above its predecessor keeps the keys ascending.
        if (keyField_ >= 0)
            keysAscend_ =
                keysAscend_ && at + 1 == rows_.size() && keyAbove(kept, at > 0 ? rows_[at - 1].get() : nullptr);
    }
    indexKey(kept);
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    state_ = State::Browse;
    // The posted row is kept current wherever the sort puts it.
    reposition(kept, added, kept, current_);
    if (hooks.afterPost)
        hooks.afterPost(*this);
    notifyState();
    notifyLayout();
    notifyCurrent();
}

// Nothing needs restoring, because the stored row was never touched, only the buffer; no layout
// signal is sent.
void MemTable::cancel() {
    if (!isEditing())
        return;
    if (hooks.beforeCancel)
        hooks.beforeCancel(*this);
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    state_ = State::Browse;
    if (hooks.afterCancel)
        hooks.afterCancel(*this);
    notifyState();
    notifyCurrent();
}

void MemTable::remove() {
    requireActive();
    // Removing during an insert only drops the unposted row.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (view_.empty())
        throw std::logic_error("table " + name_.toStdString() + " is empty");
    // A pending edit of the row is dropped with it.
    if (state_ == State::Edit) {
        buffer_.clear();
        editing_ = nullptr;
        modified_ = false;
        state_ = State::Browse;
        notifyState();
    }
    // The view is not empty, so current_ points at a row.
    removeStored(view_[std::size_t(current_)]);
}

// Finds the row anywhere in the table, filtered-out rows included. Returns false, with no change
// to the table, when no row matches.
bool MemTable::removeRow(QStringView field, const QVariant& key) {
    requireActive();
    StoredRow* doomed = findStored(field, key);
    if (doomed == nullptr)
        return false;
    if (state_ == State::Edit && editing_ == doomed) {
        buffer_.clear();
        editing_ = nullptr;
        modified_ = false;
        state_ = State::Browse;
        notifyState();
    } else {
        finishPendingEdit();
    }
    removeStored(doomed);
    return true;
}

// deleting_ lets the hooks read the row through deletingRow(). A throwing beforeDelete keeps the
// row. A reload inside the hook is detected through loads_, since the row's address may then
// belong to a new row.
void MemTable::removeStored(StoredRow* doomed) {
    deleting_ = doomed;
    const quint64 loads = loads_;
    try {
        if (hooks.beforeDelete)
            hooks.beforeDelete(*this);
    } catch (...) {
        deleting_ = nullptr;
        throw;
    }
    // The hook may have reloaded the table, which took the row with it (and may reuse its memory).
    const auto found = loads != loads_
                           ? rows_.end()
                           : std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == doomed; });
    if (found == rows_.end()) {
        deleting_ = nullptr;
        return;
    }
    // The row that takes the current position: the next one when the removed row was current.
    const StoredRow* current = currentRow();
    // When the removed row was current, keep is null, so the fallback index picks the row that
    // moves into its place.
    const StoredRow* keep = current == doomed ? nullptr : current;
    const int fallback = std::max(current_, 0);
    // gone keeps the row alive until this function returns, so deletingRow() still reads valid
    // memory inside afterDelete.
    const std::unique_ptr<StoredRow> gone = std::move(*found);
    rows_.erase(found);
    unindexKey(gone.get());
    eraseValue(ordered_, gone.get());
    eraseValue(view_, gone.get());
    placeCurrent(keep, fallback);
    try {
        if (hooks.afterDelete)
            hooks.afterDelete(*this);
    } catch (...) {
        deleting_ = nullptr;
        notifyLayout();
        notifyCurrent();
        throw;
    }
    deleting_ = nullptr;
    notifyLayout();
    notifyCurrent();
}

// A modified edit is posted, which may run hooks and throw; an unmodified one is cancelled.
void MemTable::finishPendingEdit() {
    if (!isEditing())
        return;
    if (modified_)
        post();
    else
        cancel();
}

// The key must be a stored integer field. The index is rebuilt over the rows held now.
void MemTable::setKeyField(QStringView field) {
    const int index = requireField(field);
    if (fields_[std::size_t(index)].type != FieldType::Integer || fields_[std::size_t(index)].calculated())
        throw std::invalid_argument("the key of table " + name_.toStdString() + " must be a stored integer field");
    keyField_ = index;
    rebuildKeyIndex();
}

// keysAscend_ ends true only when every key is valid and strictly above the one before; an empty
// table counts as ascending.
void MemTable::rebuildKeyIndex() {
    keyIndex_.clear();
    keysAscend_ = true;
    if (keyField_ < 0)
        return;
    keyIndex_.reserve(rows_.size());
    const StoredRow* previous = nullptr;
    for (const auto& row : rows_) {
        indexKey(row.get());
        keysAscend_ = keysAscend_ && keyAbove(row.get(), previous);
        previous = row.get();
    }
}

// The comparison is strict, so previous 7 and row 7 is not above. An empty key is never above, and
// an empty previous key reads as 0.
bool MemTable::keyAbove(const StoredRow* row, const StoredRow* previous) const {
    const QVariant& key = row->values[std::size_t(keyField_)];
    if (!key.isValid())
        return false;
    return previous == nullptr || key.toLongLong() > previous->values[std::size_t(keyField_)].toLongLong();
}

// emplace does not replace an existing entry, so with duplicate keys the row indexed first wins.
void MemTable::indexKey(StoredRow* row) {
    if (keyField_ < 0)
        return;
    const QVariant& key = row->values[std::size_t(keyField_)];
    if (key.isValid())
        keyIndex_.emplace(key.toLongLong(), row);
}

// The entry is erased only when it points at this row, so removing one of two duplicates leaves
// the other's entry.
void MemTable::unindexKey(const StoredRow* row) {
    if (keyField_ < 0)
        return;
    const QVariant& key = row->values[std::size_t(keyField_)];
    const auto found = key.isValid() ? keyIndex_.find(key.toLongLong()) : keyIndex_.end();
    if (found != keyIndex_.end() && found->second == row)
        keyIndex_.erase(found);
}

// The names are resolved before anything changes, so an unknown field throws with the table
// untouched. An equal sort still finishes a pending edit but re-sorts nothing.
void MemTable::setSort(const std::vector<SortKey>& keys) {
    std::vector<int> indexes;
    for (const SortKey& key : keys)
        indexes.push_back(requireField(key.field));
    if (isActive())
        finishPendingEdit();
    if (keys == sort_)
        return;
    sort_ = keys;
    sortIndexes_ = std::move(indexes);
    reorder();
    refilter(currentRow(), 0);
    notifyLayout();
}

void MemTable::setFilter(Predicate predicate) {
    if (isActive())
        finishPendingEdit();
    filter_ = std::move(predicate);
    // The key described the previous predicate; once it is cleared, canMergeRows refuses to merge
    // and setView re-filters.
    filterKey_.clear();
    // An unfiltered table keeps the predicate for later without running it.
    if (filtered_) {
        refilter(currentRow(), 0);
        notifyLayout();
    }
}

void MemTable::setFiltered(bool filtered) {
    if (isActive())
        finishPendingEdit();
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    refilter(currentRow(), 0);
    notifyLayout();
}

void MemTable::setView(const std::vector<SortKey>& keys, Predicate predicate, const QString& filterKey, bool filtered) {
    std::vector<int> indexes;
    for (const SortKey& key : keys)
        indexes.push_back(requireField(key.field));
    if (isActive())
        finishPendingEdit();
    const bool sortChanges = keys != sort_;
    // Predicates cannot be compared, so a filtered view without a key or a predicate always counts
    // as changed; only a matching non-empty key skips the re-filter.
    const bool filterChanges =
        filtered != filtered_ || (filtered && (filterKey.isEmpty() || filterKey != filterKey_ || !filter_));
    // The predicate and key are stored even when nothing else changes.
    filter_ = std::move(predicate);
    filterKey_ = filterKey;
    filtered_ = filtered;
    if (!sortChanges && !filterChanges)
        return;
    if (sortChanges) {
        sort_ = keys;
        sortIndexes_ = std::move(indexes);
        reorder();
    }
    refilter(currentRow(), 0);
    notifyLayout();
}

bool MemTable::passesFilter(const Values& values) const {
    return !filtered_ || !filter_ || filter_(MemRow(*this, values.data()));
}

// Calculated fields are computed anew at every comparison. The seq tie-break gives a strict total
// order, which positionIn and reposition's binary searches depend on.
bool MemTable::sortsBefore(const StoredRow* a, const StoredRow* b) const {
    const MemRow rowA(*this, a->values.data());
    const MemRow rowB(*this, b->values.data());
    for (std::size_t k = 0; k < sort_.size(); ++k) {
        const SortKey& key = sort_[k];
        const int index = sortIndexes_[k];
        const int c =
            compareValues(rowA.value(index), rowB.value(index), fields_[std::size_t(index)].type, key.caseSensitivity);
        if (c != 0)
            return key.descending ? c > 0 : c < 0;
    }
    return a->seq < b->seq;
}

// Seqs become 0 to n-1 in rows_ order, and nextSeq_ becomes n.
void MemTable::renumber() {
    nextSeq_ = 0;
    for (const auto& row : rows_)
        row->seq = nextSeq_++;
}

void MemTable::reorder() {
    ordered_.clear();
    ordered_.reserve(rows_.size());
    for (const auto& row : rows_)
        ordered_.push_back(row.get());
    if (sort_.empty())
        return; // rows_ is in seq order already
    const int index = sortIndexes_.front();
    const MemField& f = fields_[std::size_t(index)];
    // Any other sort, calculated or multi-key, takes the general comparison below.
    if (sort_.size() == 1 && f.type == FieldType::Integer && !f.calculated()) {
        // The usual order of a large list: one stored integer. Its keys are read once, not at every comparison.
        struct Keyed {
            bool valid;
            qint64 value;
            StoredRow* row;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(ordered_.size());
        for (StoredRow* row : ordered_) {
            const QVariant& v = row->values[std::size_t(index)];
            keyed.push_back(Keyed{v.isValid(), v.isValid() ? v.toLongLong() : 0, row});
        }
        const bool descending = sort_.front().descending;
        std::sort(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
            if (a.valid != b.valid || a.value != b.value) {
                // This matches compareValues: empty first when ascending and last when descending.
                // Equal keys are tied by seq in both directions, just as sortsBefore does, so both
                // paths give the same order.
                const bool less = a.valid != b.valid ? !a.valid : a.value < b.value;
                return descending ? !less : less;
            }
            return a.row->seq < b.row->seq;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            ordered_[i] = keyed[i].row;
        return;
    }
    std::sort(ordered_.begin(), ordered_.end(),
              [this](const StoredRow* a, const StoredRow* b) { return sortsBefore(a, b); });
}

// The current row is kept when it stays visible; otherwise the fallback index is clamped to the
// new view.
void MemTable::refilter(const StoredRow* keep, int fallbackIndex) {
    if (!filtered_ || !filter_) {
        view_ = ordered_;
    } else {
        view_.clear();
        // The rows lie scattered over the heap. Fetching ahead in two steps, a row and then its values once
        // the row has arrived, hides most of the wait for memory.
        constexpr std::size_t kRowAhead = 16;
        constexpr std::size_t kValuesAhead = 8;
        const std::size_t count = ordered_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kRowAhead < count)
                __builtin_prefetch(ordered_[i + kRowAhead]);
            if (i + kValuesAhead < count) {
                const char* values = reinterpret_cast<const char*>(ordered_[i + kValuesAhead]->values.data());
                for (int line = 0; line < 4; ++line)
                    __builtin_prefetch(values + 64 * line);
            }
            StoredRow* row = ordered_[i];
            if (filter_(MemRow(*this, row->values.data())))
                view_.push_back(row);
        }
    }
    placeCurrent(keep, fallbackIndex);
}

// Re-places one row by binary search, which needs ordered_ and view_ otherwise sorted. An added
// row is not in them yet, so nothing is erased for it.
void MemTable::reposition(StoredRow* row, bool added, const StoredRow* keep, int fallbackIndex) {
    if (!added) {
        eraseValue(ordered_, row);
        eraseValue(view_, row);
    }
    const auto before = [this](const StoredRow* a, const StoredRow* b) { return sortsBefore(a, b); };
    // lower_bound with the same order that built the lists puts the row exactly where a full sort
    // would.
    ordered_.insert(std::lower_bound(ordered_.begin(), ordered_.end(), row, before), row);
    if (passesFilter(row->values))
        view_.insert(std::lower_bound(view_.begin(), view_.end(), row, before), row);
    placeCurrent(keep, fallbackIndex);
}

// With 10 visible rows and a missing keep, fallback 12 becomes 9; an empty view leaves no current
// row.
void MemTable::placeCurrent(const StoredRow* keep, int fallbackIndex) {
    if (view_.empty()) {
        current_ = -1;
        eof_ = bof_ = true;
        return;
    }
    const auto found = keep != nullptr ? std::find(view_.begin(), view_.end(), keep) : view_.end();
    current_ = found != view_.end() ? int(found - view_.begin()) : std::clamp(fallbackIndex, 0, int(view_.size()) - 1);
    eof_ = bof_ = false;
}

// A counter, so calls nest, and signals resume only when every disable is matched.
void MemTable::disableControls() {
    ++disabledControls_;
}

// An unmatched enable is ignored. At zero, layoutChanged and currentChanged are sent once;
// stateChanged and valueChanged are not replayed.
void MemTable::enableControls() {
    if (disabledControls_ == 0)
        return;
    if (--disabledControls_ == 0) {
        emit layoutChanged();
        emit currentChanged();
    }
}

void MemTable::notifyLayout() {
    if (!controlsDisabled())
        emit layoutChanged();
}

void MemTable::notifyCurrent() {
    if (!controlsDisabled())
        emit currentChanged();
}

void MemTable::notifyState() {
    if (!controlsDisabled())
        emit stateChanged();
}

} // namespace mirrel
