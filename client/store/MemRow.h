// A read-only view of one row of an in-memory table, handed to calculated fields and filter predicates.
// An empty value reads as 0, false or the empty text through the typed getters.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace mirrel {

class MemTable;

class MemRow {
  public:
    MemRow(const MemTable& table, const std::vector<QVariant>& values) : table_(&table), values_(&values) {}

    // The stored value, or the calculated one for a calculated field. Throws std::invalid_argument for a
    // name the table does not have.
    QVariant value(QStringView field) const;
    QVariant value(int fieldIndex) const;
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    qint64 integer(QStringView field) const { return value(field).toLongLong(); }
    bool boolean(QStringView field) const { return value(field).toBool(); }
    QString text(QStringView field) const { return value(field).toString(); }

  private:
    const MemTable* table_;
    const std::vector<QVariant>* values_;
};

} // namespace mirrel
