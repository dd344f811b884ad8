// Row views: stored values by index, calculated values on demand.
#include "MemRow.h"

#include "MemTable.h"

namespace mirrel {

QVariant MemRow::value(QStringView field) const {
    return value(table_->requireField(field));
}

QVariant MemRow::value(int fieldIndex) const {
    const MemField& f = table_->field(fieldIndex);
    if (f.calculated())
        return f.calc(*this);
    return (*values_)[std::size_t(fieldIndex)];
}

} // namespace mirrel
