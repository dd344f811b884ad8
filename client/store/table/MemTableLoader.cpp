// Query results into in-memory tables.
#include "table/MemTableLoader.h"

#include "text/ControlTrim.h"

#include <QRegularExpression>

#include <algorithm>

namespace mirrel {

// The declared type is uppercased, then checked in this order: anything containing INT is Integer,
// a BOOL prefix is Boolean, and everything else is Text. For example, "varchar(40)" becomes
// "VARCHAR(40)", matches the CHAR pattern and gives Text of size 40, while "TEXT" gives Text of
// size 0, which appendCurrent treats as unlimited.
MemField fieldForColumn(const QString& name, const QString& declaredType) {
    const QString type = declaredType.toUpper();
    if (type.contains(QLatin1String("INT")))
        return MemField{name, FieldType::Integer, 0, {}};
    if (type.startsWith(QLatin1String("BOOL")))
        return MemField{name, FieldType::Boolean, 0, {}};
    static const QRegularExpression sized(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"));
    const QRegularExpressionMatch match = sized.match(type);
    return MemField{name, FieldType::Text, match.hasMatch() ? match.captured(1).toInt() : 0, {}};
}

// Fields are created from the columns only when the table has none. Then target_ maps each column
// to a field index, or -1, and unset_ lists the fields that no column fills.
LoadedRows::LoadedRows(MemTable& table, SqlStatement& statement, TextTrim trim)
    : table_(table), statement_(statement), trim_(trim) {
    const int columns = statement.columnCount();
    if (table.fieldCount() == 0) {
        table.close();
        for (int c = 0; c < columns; ++c) {
            const MemField field = fieldForColumn(statement.columnName(c), statement.columnDeclaredType(c));
            table.addField(field.name, field.type, field.size);
        }
    }
    target_.assign(std::size_t(columns), -1);
    for (int c = 0; c < columns; ++c) {
        const int index = table.fieldIndex(statement.columnName(c));
        // For example, columns (id, name, extra) against fields (name, id, total calculated) give
        // target_ [1, 0, -1] and unset_ [2].
        if (index >= 0 && !table.field(index).calculated())
            target_[std::size_t(c)] = index;
    }
    // Fields that no column fills, calculated ones included, stay empty.
    for (int i = 0; i < table.fieldCount(); ++i)
        if (std::find(target_.begin(), target_.end(), i) == target_.end())
            unset_.push_back(i);
}

void LoadedRows::appendCurrent() {
    QVariant* cells = table_.appendLoaded();
    for (const int index : unset_)
        cells[index] = QVariant();
    for (int c = 0; c < int(target_.size()); ++c) {
        const int index = target_[std::size_t(c)];
        if (index < 0)
            continue;
        // SQL NULL becomes a null QVariant in a field of any type, never 0, false or empty text.
        if (statement_.isNull(c)) {
            cells[index] = QVariant();
            continue;
        }
        const MemField& field = table_.field(index);
        // Read as the field's type straight away: every value of a large list is touched once.
        switch (field.type) {
        case FieldType::Integer:
            cells[index] = QVariant(statement_.int64(c));
            break;
        case FieldType::Boolean:
            // Any nonzero integer reads as true; 2 and -1 both give true.
            cells[index] = QVariant(statement_.int64(c) != 0);
            break;
        case FieldType::Text: {
            QString text = statement_.text(c);
            // Trimming comes before the length check, so "ab   " in a CHAR(2) field becomes "ab"
            // and is stored directly.
            if (trim_ == TextTrim::TrailingBlanks)
                text = trimTrailingControl(text);
            if (field.size <= 0 || text.size() <= field.size)
                cells[index] = QVariant(std::move(text));
            else
                cells[index] = table_.convert(index, QVariant(std::move(text)));
            break;
        }
        }
    }
}

void loadTable(MemTable& table, SqlStatement& statement, TextTrim trim) {
    // LoadedRows is built before beginLoad because its constructor may still add fields to an
    // empty table.
    LoadedRows rows(table, statement, trim);
    table.beginLoad();
    try {
        while (statement.step())
            rows.appendCurrent();
    } catch (...) {
        // No half-read table: it is left open and empty.
        table.beginLoad();
        table.endLoad();
        throw;
    }
    table.endLoad();
}

} // namespace mirrel
