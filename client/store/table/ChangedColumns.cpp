// The SQL of a post: the changed fields of the row being edited as assignments to their columns.
#include "table/ChangedColumns.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace mirrel {

namespace {

// The columns that a post of the settings row or of the record list may write, as the schema names them. A
// field of another name (a data set's fields are matched to the opened file's columns) never reaches SQL.
constexpr std::array<std::u16string_view, 21> kWritableColumns = {
    u"created_at",  u"synced_at", u"db_ver",         u"synced",
    u"view_index",  u"user_id",   u"notebook_id",    u"notebook_uuid",
    u"mrsession",   u"mrtoken",   u"notebook_title", u"nickname",
    u"id",          u"sid",       u"title",          u"url",
    u"tags",        u"favorited", u"visited_at",     u"password_checksum",
    u"password_tip"};

} // namespace

QString changedAssignments(const MemTable& table, SqlParams& params, QStringView key) {
    QString assignments;
    int written = 0;
    for (int i = 0; i < table.fieldCount(); ++i) {
        const MemField& field = table.field(i);
        if (field.calculated() || field.name == key)
            continue;
        const QVariant value = table.value(field.name);
        if (value == table.oldValue(field.name))
            continue;
        // Every column written this way is NOT NULL: a cleared value is stored as the column's empty value.
        const QVariant stored =
            value.isValid() ? value : (field.type == FieldType::Text ? QVariant(QString()) : QVariant(0));
        if (std::find(kWritableColumns.begin(), kWritableColumns.end(), QStringView(field.name)) ==
            kWritableColumns.end())
            throw std::logic_error("a field that is no column of the schema cannot be written");
        // Each name is quoted and each value bound under a parameter of its own: neither is read as SQL.
        if (!assignments.isEmpty())
            assignments += QLatin1Char(',');
        const QString parameter = QStringLiteral(":v%1").arg(++written);
        assignments += QLatin1Char('"') + field.name + QStringLiteral("\"=") + parameter;
        params.emplace_back(parameter, stored);
    }
    return assignments;
}

} // namespace mirrel
