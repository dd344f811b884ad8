// The data sets of the data module: their fields, calculated fields and reactions, made once when the module
// is created, and the clock the module stamps records with.
#include "data/TdmDb.h"

#include <QDateTime>

using mirrel::FieldType;
using mirrel::MemRow;
using mirrel::MemTable;

namespace {

// Wraps text in brackets; an empty text gives "()".
QString parenthesised(const QString& text) {
    return QLatin1Char('(') + text + QLatin1Char(')');
}

// Fields are appended in the order given, so the calls below fix each data set's column order.
void addIntegerFields(MemTable& table, std::initializer_list<const char*> names) {
    for (const char* name : names)
        table.addField(QString::fromLatin1(name), FieldType::Integer);
}

// Text fields without a size: values read back from the file stay whole, whatever their length.
void addTextFields(MemTable& table, std::initializer_list<const char*> names) {
    for (const char* name : names)
        table.addField(QString::fromLatin1(name), FieldType::Text);
}

} // namespace

// The default clock reads the system time in Unix seconds; setClock replaces it.
TdmDb::TdmDb() : clock_([] { return QDateTime::currentSecsSinceEpoch(); }) {
    FDQueryConfig_.hooks.afterPost = [this](MemTable& t) { FDQueryConfigAfterPost(t); };

    // The fields must exist before setKeyField names "id" as the key.
    FDQueryHeadersCalcFields(FDQueryHeaders_);
    FDQueryHeaders_.setKeyField(u"id");
    // The record list's posts and deletes run through these hooks, which call the data module's
    // own handlers with this captured. The data sets are members, so the hooks live no longer than
    // the module.
    FDQueryHeaders_.hooks.beforePost = [this](MemTable& t) { FDQueryHeadersBeforePost(t); };
    FDQueryHeaders_.hooks.beforeDelete = [this](MemTable& t) { FDQueryHeadersBeforeDelete(t); };
    FDQueryHeaders_.hooks.afterDelete = [this](MemTable& t) { FDQueryHeadersAfterDelete(t); };

    FDQueryHistoryCalcFields(FDQueryHistory_);

    // Only the record buffer and the interface-state row are opened here. FDQueryHeaders_ and
    // FDQueryHistory_ get only their fields and hooks.
    ClientDataSetRecordCalcFields(ClientDataSetRecord_);
    ClientDataSetRecord_.hooks.beforePost = [this](MemTable& t) { ClientDataSetRecordBeforePost(t); };
    ClientDataSetRecord_.open();

    ClientDataSetUiCalcFields(ClientDataSetUi_);
    ClientDataSetUi_.open();
}

TdmDb::~TdmDb() {
    // Closes the data sets and the connection before the members are destroyed.
    CloseDataSet();
}

void TdmDb::FDQueryHeadersCalcFields(MemTable& table) {
    addIntegerFields(table, {"id", "sid"});
    addTextFields(table, {"title", "url", "tags"});
    addIntegerFields(table, {"favorited"});
    addTextFields(table, {"password_checksum", "password_tip"});
    addIntegerFields(table, {"created_at", "visited_at", "synced"});
    const int createdAt = table.fieldIndex(u"created_at");
    const int favorited = table.fieldIndex(u"favorited");
    const int url = table.fieldIndex(u"url");
    const int mask = table.fieldIndex(u"password_checksum");
    table.addCalculatedField(QStringLiteral("created_at_str"), FieldType::Text, [createdAt](const MemRow& row) {
        // FormatUnixTime takes the seconds as quint32, so the stored integer is cast first.
        return QVariant(FormatUnixTime(quint32(row.integer(createdAt))));
    });
    table.addCalculatedField(QStringLiteral("unfavorited"), FieldType::Boolean,
                             [favorited](const MemRow& row) { return QVariant(row.integer(favorited) <= 0); });
    // The picture of the row: 4 for a link, 2 for a record password, 1 for a favourite.
    table.addCalculatedField(
        QStringLiteral("image_index"), FieldType::Integer, [url, mask, favorited](const MemRow& row) {
            // Example: a link with a record password that is no favourite gives 4+2+0 = 6, and one
            // that is also a favourite gives 7.
            return QVariant(qint64((row.text(url).isEmpty() ? 0 : 4) + (row.text(mask).isEmpty() ? 0 : 2) +
                                   (row.integer(favorited) > 0 ? 1 : 0)));
        });
}

// No key field and no hooks: the history is only read and restored from.
void TdmDb::FDQueryHistoryCalcFields(MemTable& table) {
    addIntegerFields(table, {"created_at"});
    addTextFields(table, {"password_checksum", "title", "url", "password_tip", "url_account", "url_password", "doc"});
    addIntegerFields(table, {"id", "rid"});
    const int createdAt = table.fieldIndex(u"created_at");
    table.addCalculatedField(QStringLiteral("created_at_str"), FieldType::Text, [createdAt](const MemRow& row) {
        return QVariant(FormatUnixTime(quint32(row.integer(createdAt))));
    });
}

void TdmDb::ClientDataSetRecordCalcFields(MemTable& table) {
    // The sizes limit what the user types; values loaded from the file are put in whole.
    table.addField(QStringLiteral("id"), FieldType::Integer);
    table.addField(QStringLiteral("url"), FieldType::Text, 255);
    table.addField(QStringLiteral("url_account"), FieldType::Text, 64);
    table.addField(QStringLiteral("url_password"), FieldType::Text, 64);
    table.addField(QStringLiteral("doc"), FieldType::Text);
    // The limits come from kTagsLimit (255) and kPasswordTipLimit (20), which other code checks
    // against too.
    table.addField(QStringLiteral("tags"), FieldType::Text, kTagsLimit);
    // Boolean here, while the record list keeps favorited as an integer; unfavorited negates it.
    table.addField(QStringLiteral("favorited"), FieldType::Boolean);
    table.addField(QStringLiteral("password"), FieldType::Text, 64);
    table.addField(QStringLiteral("password_tip"), FieldType::Text, kPasswordTipLimit);
    const int favorited = table.fieldIndex(u"favorited");
    table.addCalculatedField(QStringLiteral("unfavorited"), FieldType::Boolean,
                             [favorited](const MemRow& row) { return QVariant(!row.boolean(favorited)); });
}

void TdmDb::ClientDataSetUiCalcFields(MemTable& table) {
    addIntegerFields(table, {"find_total", "find_index"});
    table.addField(QStringLiteral("show_expand"), FieldType::Boolean);
    table.addField(QStringLiteral("show_find"), FieldType::Boolean);
    const int findTotal = table.fieldIndex(u"find_total");
    // The find details show only when at least one match was counted.
    table.addCalculatedField(QStringLiteral("show_find_detail"), FieldType::Boolean,
                             [findTotal](const MemRow& row) { return QVariant(row.integer(findTotal) > 0); });
    table.addField(QStringLiteral("doc_editable"), FieldType::Boolean);
    const int editable = table.fieldIndex(u"doc_editable");
    // doc_readonly is always the opposite of doc_editable, so only doc_editable is set.
    table.addCalculatedField(QStringLiteral("doc_readonly"), FieldType::Boolean,
                             [editable](const MemRow& row) { return QVariant(!row.boolean(editable)); });
    addIntegerFields(table, {"records_number"});
    const int number = table.fieldIndex(u"records_number");
    table.addCalculatedField(QStringLiteral("records_number_str"), FieldType::Text, [number](const MemRow& row) {
        // A records_number with no value shows as "()", not "(0)", so no count is shown before one
        // is set.
        const QVariant n = row.value(number);
        return QVariant(parenthesised(n.isValid() ? QString::number(n.toLongLong()) : QString()));
    });
    table.addField(QStringLiteral("no_notebooks"), FieldType::Boolean);
}
