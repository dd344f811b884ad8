// A read-only view of one row of an in-memory table, handed to calculated fields and filter predicates.
// An empty value reads as 0, false or the empty text through the typed getters.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

namespace mirrel {

class MemTable;

class MemRow {
  public:
    // values holds one value per field of table, calculated fields included (their slots stay empty).
    MemRow(const MemTable& table, const QVariant* values) : table_(&table), values_(values) {}

    // The stored value, or the calculated one for a calculated field. Throws std::invalid_argument for a
    // name the table does not have.
    QVariant value(QStringView field) const;
    QVariant value(int fieldIndex) const;
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    qint64 integer(QStringView field) const { return value(field).toLongLong(); }
    bool boolean(QStringView field) const { return value(field).toBool(); }
    QString text(QStringView field) const { return value(field).toString(); }
    // By field index, for predicates that run over many rows and should not look names up.
    qint64 integer(int fieldIndex) const { return value(fieldIndex).toLongLong(); }
    bool boolean(int fieldIndex) const { return value(fieldIndex).toBool(); }
    QString text(int fieldIndex) const { return value(fieldIndex).toString(); }
    // A stored field's value without a copy, for predicates that run over many rows; throws
    // std::logic_error for a calculated field, which has no stored value.
    const QVariant& stored(int fieldIndex) const;
    // A stored text field's text without a copy; empty when the value is empty or not text.
    QStringView textView(int fieldIndex) const;

  private:
    const MemTable* table_;
    const QVariant* values_;
};

} // namespace mirrel
