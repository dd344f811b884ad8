// The in-memory table: storage, the visible view, the edit buffer and the signals to bound views.
#include "MemTable.h"

#include <algorithm>
#include <stdexcept>

namespace mirrel {
namespace {

// Field names are looked up in lower case, so "Name" and "NAME" find the same field and count as
// duplicates in addField.
QString fieldKey(QStringView name) {
    return name.toString().toLower();
}

// Keeps at most size UTF-16 units, and a size of 0 or below keeps all of them. If the last unit
// kept would be a high surrogate, the cut moves back one unit so a pair is never split. For
// example, size 3 on "ab" followed by one surrogate pair gives "ab".
QString cutText(const QString& text, int size) {
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype length = size;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// Returns a negative, zero or positive order. An empty value against a filled one gives 0 - 1 =
// -1. Two integers are compared rather than subtracted, so extreme values cannot overflow. For
// booleans, false sorts before true.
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

} // namespace

MemTable::MemTable(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

MemTable::~MemTable() = default;

void MemTable::requireActive() const {
    if (state_ == State::Inactive)
        throw std::logic_error("table " + name_.toStdString() + " is not open");
}

// Each row is a vector indexed by field position, so the list of fields may change only while no
// stored row or edit buffer depends on it.
void MemTable::requireNoRows() const {
    if (!rows_.empty() || isEditing())
        throw std::logic_error("fields of table " + name_.toStdString() + " change only while it holds no rows");
}

void MemTable::addField(const QString& name, FieldType type, int size) {
    requireNoRows();
    if (hasField(name))
        throw std::invalid_argument("duplicate field " + name.toStdString());
    fieldIndex_.insert(fieldKey(name), int(fields_.size()));
    fields_.push_back(MemField{name, type, size, {}});
}

// The function is checked before addField, so a rejected call adds no field. The field takes a
// slot in every row that stays empty, because value() computes it through calc instead.
void MemTable::addCalculatedField(const QString& name, FieldType type, CalcFunction calc) {
    if (!calc)
        throw std::invalid_argument("calculated field " + name.toStdString() + " needs a function");
    addField(name, type);
    fields_.back().calc = std::move(calc);
}

// Sort keys are dropped along with the fields because their indexes point into fields_.
void MemTable::clearFields() {
    requireNoRows();
    fields_.clear();
    fieldIndex_.clear();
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

void MemTable::open() {
    if (isActive())
        return;
    state_ = State::Browse;
    rebuildView(nullptr, 0);
    notifyState();
    notifyLayout();
}

void MemTable::close() {
    if (!isActive())
        return;
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    rows_.clear();
    view_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
    notifyState();
    notifyLayout();
}

// Replaces every row and throws away a pending edit without posting it or running hooks. Each row
// is resized to the field count, so a 2-value row in a 3-field table gets one empty value and a
// 4-value row loses its last. Values are converted to their field's type, and calculated slots are
// emptied. The table then browses from the first visible row.
void MemTable::loadRows(std::vector<std::vector<QVariant>> rows) {
    const bool wasEditing = isEditing();
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    rows_.clear();
    rows_.reserve(rows.size());
    for (auto& values : rows) {
        values.resize(fields_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i)
            values[i] = fields_[i].calculated() ? QVariant() : converted(fields_[i], values[i]);
        rows_.push_back(std::make_unique<Values>(std::move(values)));
    }
    const bool wasActive = isActive();
    state_ = State::Browse;
    rebuildView(nullptr, 0);
    // stateChanged is sent only when the state really changed, from inactive or from editing to
    // browsing.
    if (!wasActive || wasEditing)
        notifyState();
    notifyLayout();
    notifyCurrent();
}

void MemTable::emptyTable() {
    requireActive();
    loadRows({});
}

// The index is into the visible view, and at() throws std::out_of_range past its end.
MemRow MemTable::row(int index) const {
    return MemRow(*this, *view_.at(std::size_t(index)));
}

// A pending edit is posted if modified and cancelled otherwise before the move. The index is
// clamped: with 3 visible rows, 7 becomes 2 and -1 becomes 0. afterScroll runs even when the row
// does not change.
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

void MemTable::setRecNo(int recNo) {
    moveTo(recNo - 1);
}

void MemTable::first() {
    moveTo(0);
}

void MemTable::last() {
    moveTo(int(view_.size()) - 1);
}

// At the last row, and on an empty view where current_ is -1, only eof_ is set. There is no move
// and no signal; prior() does the same at the first row with bof_.
void MemTable::next() {
    requireActive();
    finishPendingEdit();
    if (current_ + 1 >= int(view_.size())) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1);
}

void MemTable::prior() {
    requireActive();
    finishPendingEdit();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    moveTo(current_ - 1);
}

// The wanted value is converted like a stored one, so "5" finds the integer 5 and a text is cut to
// the field's size before the case-sensitive comparison.
bool MemTable::locate(QStringView field, const QVariant& value) {
    const int index = requireField(field);
    const FieldType type = fields_[std::size_t(index)].type;
    const QVariant wanted = converted(fields_[std::size_t(index)], value);
    return locate([&](const MemRow& row) {
        const QVariant have = row.value(index);
        return have.isValid() == wanted.isValid() && compareValues(have, wanted, type, Qt::CaseSensitive) == 0;
    });
}

// Moves to the first matching visible row. When nothing matches, the current row stays, but any
// pending edit has already been finished.
bool MemTable::locate(const Predicate& predicate) {
    requireActive();
    finishPendingEdit();
    for (std::size_t i = 0; i < view_.size(); ++i) {
        if (predicate(MemRow(*this, *view_[i]))) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

// While editing, this reads the edit buffer, so values set but not yet posted are seen. With no
// current row it returns an empty value.
QVariant MemTable::value(QStringView field) const {
    const int index = requireField(field);
    if (isEditing())
        return MemRow(*this, buffer_).value(index);
    if (current_ < 0)
        return QVariant();
    return MemRow(*this, *view_[std::size_t(current_)]).value(index);
}

// In Edit state this is the stored row as it was before setValue. In Insert state it is always
// empty.
QVariant MemTable::oldValue(QStringView field) const {
    const int index = requireField(field);
    if (state_ == State::Edit)
        return MemRow(*this, *editing_).value(index);
    if (state_ == State::Insert)
        return QVariant();
    return value(field);
}

QVariant MemTable::converted(const MemField& field, const QVariant& value) const {
    if (!value.isValid())
        return QVariant();
    switch (field.type) {
    case FieldType::Integer:
        return QVariant(value.toLongLong());
    case FieldType::Boolean:
        return QVariant(value.toBool());
    case FieldType::Text:
        return QVariant(cutText(value.toString(), field.size));
    }
    return value;
}

// Setting modified_ decides whether finishPendingEdit posts or cancels. A valueChanged suppressed
// by disableControls is not replayed later.
void MemTable::setValue(QStringView field, const QVariant& value) {
    const int index = requireField(field);
    const MemField& f = fields_[std::size_t(index)];
    if (!isEditing())
        throw std::logic_error("table " + name_.toStdString() + " is not in edit or insert state");
    if (f.calculated())
        throw std::logic_error("field " + f.name.toStdString() + " is calculated");
    buffer_[std::size_t(index)] = converted(f, value);
    modified_ = true;
    if (!controlsDisabled())
        emit valueChanged(f.name);
}

// On an empty view, edit() starts an append instead. Otherwise the buffer is a copy, and the
// stored row stays untouched until post.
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
    buffer_ = *editing_;
    modified_ = false;
    state_ = State::Edit;
    if (hooks.afterEdit)
        hooks.afterEdit(*this);
    notifyState();
}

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

// insertAt_ is a position in storage order, not in the view. insert() places the row before the
// current row in storage, but a sort or filter decides where it shows.
void MemTable::startInsert(bool atEnd) {
    if (hooks.beforeInsert)
        hooks.beforeInsert(*this);
    insertAt_ = rows_.size();
    if (!atEnd && current_ >= 0) {
        const Values* before = view_[std::size_t(current_)];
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

// An edit is written over the stored vector in place, so view pointers stay valid. An insert goes
// in at insertAt_, clamped to the current row count. The posted row stays current if it is still
// visible; otherwise the old position is used, clamped.
void MemTable::post() {
    if (!isEditing())
        throw std::logic_error("table " + name_.toStdString() + " is not in edit or insert state");
    if (hooks.beforePost)
        hooks.beforePost(*this);
    // A before-post hook may have cancelled or posted on its own.
    if (!isEditing())
        return;
    const Values* kept = nullptr;
    if (state_ == State::Edit) {
        *editing_ = std::move(buffer_);
        kept = editing_;
    } else {
        auto added = std::make_unique<Values>(std::move(buffer_));
        kept = added.get();
        rows_.insert(rows_.begin() + std::ptrdiff_t(std::min(insertAt_, rows_.size())), std::move(added));
    }
    buffer_.clear();
    editing_ = nullptr;
    modified_ = false;
    state_ = State::Browse;
    rebuildView(kept, current_);
    if (hooks.afterPost)
        hooks.afterPost(*this);
    notifyState();
    notifyLayout();
    notifyCurrent();
}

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

// Removing during an insert only cancels it. The row that takes the removed row's position becomes
// current, or the new last row if the removed one was last.
void MemTable::remove() {
    requireActive();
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
    if (hooks.beforeDelete)
        hooks.beforeDelete(*this);
    const Values* doomed = view_[std::size_t(current_)];
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == doomed; });
    rows_.erase(found);
    rebuildView(nullptr, current_);
    if (hooks.afterDelete)
        hooks.afterDelete(*this);
    notifyLayout();
    notifyCurrent();
}

// Every navigation, sort and filter change goes through here, so moving away from a modified row
// posts it, with its hooks.
void MemTable::finishPendingEdit() {
    if (!isEditing())
        return;
    if (modified_)
        post();
    else
        cancel();
}

// All names are resolved before anything changes, so an unknown field throws and leaves the old
// order. Empty keys give storage order, and the current row is kept.
void MemTable::setSort(const std::vector<SortKey>& keys) {
    std::vector<int> indexes;
    for (const SortKey& key : keys)
        indexes.push_back(requireField(key.field));
    if (isActive())
        finishPendingEdit();
    sort_ = keys;
    sortIndexes_ = std::move(indexes);
    rebuildView(current_ >= 0 ? view_[std::size_t(current_)] : nullptr, 0);
    notifyLayout();
}

// The predicate is only stored while filtering is off, and it takes effect at setFiltered(true).
void MemTable::setFilter(Predicate predicate) {
    if (isActive())
        finishPendingEdit();
    filter_ = std::move(predicate);
    if (filtered_) {
        rebuildView(current_ >= 0 ? view_[std::size_t(current_)] : nullptr, 0);
        notifyLayout();
    }
}

void MemTable::setFiltered(bool filtered) {
    if (isActive())
        finishPendingEdit();
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    rebuildView(current_ >= 0 ? view_[std::size_t(current_)] : nullptr, 0);
    notifyLayout();
}

bool MemTable::passesFilter(const Values& values) const {
    return !filtered_ || !filter_ || filter_(MemRow(*this, values));
}

// Keys are tried in order, and the first that differs decides. Equal rows return false, so
// stable_sort keeps their storage order. For example, with keys name ascending and id descending,
// ("a",2) sorts before ("a",1).
bool MemTable::sortsBefore(const Values& a, const Values& b) const {
    const MemRow rowA(*this, a);
    const MemRow rowB(*this, b);
    for (std::size_t k = 0; k < sort_.size(); ++k) {
        const SortKey& key = sort_[k];
        const int index = sortIndexes_[k];
        const int c =
            compareValues(rowA.value(index), rowB.value(index), fields_[std::size_t(index)].type, key.caseSensitivity);
        if (c != 0)
            return key.descending ? c > 0 : c < 0;
    }
    return false;
}

// The view holds raw pointers into rows_, so it is rebuilt from storage after every change to
// rows_. A null keep never matches, and then fallbackIndex, clamped, picks the current row.
void MemTable::rebuildView(const Values* keep, int fallbackIndex) {
    view_.clear();
    for (const auto& values : rows_)
        if (passesFilter(*values))
            view_.push_back(values.get());
    if (!sort_.empty())
        std::stable_sort(view_.begin(), view_.end(),
                         [this](const Values* a, const Values* b) { return sortsBefore(*a, *b); });
    if (view_.empty()) {
        current_ = -1;
        eof_ = bof_ = true;
        return;
    }
    const auto found = std::find(view_.begin(), view_.end(), keep);
    current_ = found != view_.end() ? int(found - view_.begin()) : std::clamp(fallbackIndex, 0, int(view_.size()) - 1);
    eof_ = bof_ = false;
}

// Calls nest as a counter. Only the last enableControls sends one layoutChanged and one
// currentChanged, and extra calls at zero are ignored. State and value signals suppressed in the
// meantime are not sent again.
void MemTable::disableControls() {
    ++disabledControls_;
}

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
