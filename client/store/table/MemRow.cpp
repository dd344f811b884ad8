// Row views: stored values by index, calculated values on demand.
#include "table/MemRow.h"

#include "table/MemTable.h"

#include <stdexcept>

namespace mirrel {

// The name goes through requireField, which matches it case-insensitively and throws
// std::invalid_argument for an unknown name.
QVariant MemRow::value(QStringView field) const {
    return value(table_->requireField(field));
}

QVariant MemRow::value(int fieldIndex) const {
    const MemField& f = table_->field(fieldIndex);
    // The function runs on every read; no result is cached.
    if (f.calculated())
        return f.calc(*this);
    return values_[fieldIndex];
}

const QVariant& MemRow::stored(int fieldIndex) const {
    if (table_->field(fieldIndex).calculated())
        throw std::logic_error("field " + table_->field(fieldIndex).name.toStdString() + " is calculated");
    return values_[fieldIndex];
}

// The view points into the QString stored in the row, so it stays valid only while that value is
// neither replaced nor the row freed.
QStringView MemRow::textView(int fieldIndex) const {
    const QVariant& v = stored(fieldIndex);
    if (v.metaType() != QMetaType::fromType<QString>())
        return QStringView();
    return *static_cast<const QString*>(v.constData());
}

} // namespace mirrel
