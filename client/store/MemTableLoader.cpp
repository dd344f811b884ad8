// Query results into in-memory tables.
#include "MemTableLoader.h"

#include "ControlTrim.h"

#include <QRegularExpression>

namespace mirrel {

// The declared type is matched in upper case. Anything containing INT is an integer, and a BOOL
// prefix is a boolean. Everything else is text sized by the first CHAR(n): "varchar( 20 )" gives
// Text 20, and an empty type gives Text 0, which is never cut.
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

// Fields come from the columns only when the table has none; the close is needed because addField
// refuses while rows are held. Otherwise columns match existing fields by name, ignoring case.
// Unmatched or calculated columns are skipped, and fields with no column stay empty. Only string
// values are trimmed, and loadRows does the type conversion.
void loadTable(MemTable& table, SqlStatement& statement, TextTrim trim) {
    const int columns = statement.columnCount();
    if (table.fieldCount() == 0) {
        table.close();
        for (int c = 0; c < columns; ++c) {
            const MemField field = fieldForColumn(statement.columnName(c), statement.columnDeclaredType(c));
            table.addField(field.name, field.type, field.size);
        }
    }
    std::vector<int> target(std::size_t(columns), -1);
    for (int c = 0; c < columns; ++c) {
        const int index = table.fieldIndex(statement.columnName(c));
        if (index >= 0 && !table.field(index).calculated())
            target[std::size_t(c)] = index;
    }
    std::vector<std::vector<QVariant>> rows;
    while (statement.step()) {
        std::vector<QVariant> values(std::size_t(table.fieldCount()));
        for (int c = 0; c < columns; ++c) {
            const int index = target[std::size_t(c)];
            if (index < 0)
                continue;
            QVariant v = statement.value(c);
            if (trim == TextTrim::TrailingBlanks && v.typeId() == QMetaType::QString)
                v = trimTrailingControl(v.toString());
            values[std::size_t(index)] = std::move(v);
        }
        rows.push_back(std::move(values));
    }
    table.loadRows(std::move(rows));
}

} // namespace mirrel
