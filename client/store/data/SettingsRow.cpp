// The settings row: its fields, reading it, writing the changed fields back, and the values read from it.
#include "data/SettingsRow.h"

#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "sql/SqlDatabase.h"
#include "table/ChangedColumns.h"
#include "table/MemTableLoader.h"

#include <stdexcept>

namespace mirrel {

namespace {

// Only a token this long can be one the service issued.
constexpr int kShortestUsableToken = 101;

} // namespace

SettingsRow::SettingsRow(SqlDatabase& db) : db_(db) {
    // The integer columns of configs, in schema order.
    for (const char* name : {"created_at", "synced_at", "db_ver", "synced", "view_index", "user_id", "notebook_id"})
        table_.addField(QString::fromLatin1(name), FieldType::Integer);
    // Text fields without a size: values read back from the file stay whole, whatever their length.
    for (const char* name : {"notebook_uuid", "mrsession", "mrtoken", "notebook_title", "nickname"})
        table_.addField(QString::fromLatin1(name), FieldType::Text);
    // The indexes are looked up once and captured by value, since the fields are fixed after
    // construction.
    const int createdAt = table_.fieldIndex(u"created_at");
    const int syncedAt = table_.fieldIndex(u"synced_at");
    const int synced = table_.fieldIndex(u"synced");
    const int notebookId = table_.fieldIndex(u"notebook_id");
    const int token = table_.fieldIndex(u"mrtoken");
    table_.addCalculatedField(QStringLiteral("created_at_str"), FieldType::Text, [createdAt](const MemRow& row) {
        return QVariant(FormatUnixTime(quint32(row.integer(createdAt))));
    });
    table_.addCalculatedField(QStringLiteral("synced_at_str"), FieldType::Text, [syncedAt](const MemRow& row) {
        const qint64 at = row.integer(syncedAt);
        // A synced_at of 0 means never synced and reads as an empty string, not as the epoch.
        return QVariant(at != 0 ? FormatUnixTime(quint32(at)) : QString());
    });
    table_.addCalculatedField(QStringLiteral("has_sync_info"), FieldType::Boolean,
                              [notebookId, token](const MemRow& row) {
                                  // Any non-empty token counts here, unlike loginState, which
                                  // requires at least 101 units.
                                  return QVariant(row.integer(notebookId) > 0 && !row.text(token).isEmpty());
                              });
    table_.addCalculatedField(QStringLiteral("logined"), FieldType::Boolean,
                              [token](const MemRow& row) { return QVariant(!row.text(token).isEmpty()); });
    table_.addCalculatedField(QStringLiteral("to_sync"), FieldType::Boolean,
                              [synced](const MemRow& row) { return QVariant(row.integer(synced) == 0); });

    // Runs inside table_.post(); a throw from here reaches post(), which cancels the edit.
    table_.hooks.beforePost = [this](MemTable& config) {
        if (config.state() != MemTable::State::Edit)
            throw std::logic_error("the settings row is only ever changed, never added");
        SqlParams params;
        // Builds the SET list and its parameters from the changed fields only; with nothing
        // changed no statement is run.
        const QString assignments = changedAssignments(config, params, QStringView());
        if (assignments.isEmpty())
            return;
        // min(rowid) targets the file's first row even when configs holds more than one.
        db_.execute(QStringLiteral("UPDATE configs SET ") + assignments +
                        QStringLiteral(" WHERE rowid = (SELECT min(rowid) FROM configs);"),
                    params);
    };
}

void SettingsRow::reload() {
    SqlStatement query = db_.prepare(QStringLiteral("select * from configs"));
    loadTable(table_, query, TextTrim::TrailingBlanks);
}

void SettingsRow::post(const std::function<void(MemTable&)>& set) {
    if (!isLoaded())
        throw std::logic_error("no database is open");
    // The row is made current before edit(), so post() always edits the single loaded row.
    table_.first();
    table_.edit();
    try {
        set(table_);
        table_.post();
    } catch (...) {
        // Puts the row in memory back as it was before the edit, then rethrows the failure.
        table_.cancel();
        throw;
    }
}

MrServerLoginState SettingsRow::loginState() const {
    if (!isLoaded())
        return MrServerUnLogin;
    // A token of 100 units, for example, still reads as signed out.
    if (table_.text(u"mrtoken").size() < kShortestUsableToken)
        return MrServerUnLogin;
    return table_.integer(u"notebook_id") > 0 ? MrServerLoginedAndSelectedNotebook : MrServerLogined;
}

bool SettingsRow::syncCheckDue() const {
    // synced == 1 means no sync is pending (3).
    return table_.integer(u"synced") == 1 && loginState() == MrServerLoginedAndSelectedNotebook;
}

bool SettingsRow::acceptsUser(qint64 user_id) const {
    const qint64 stored = table_.integer(u"user_id");
    // A stored id of 0 or less means no account holds the file, so any user is accepted; stored 7
    // and user 8 give false.
    return stored <= 0 || stored == user_id;
}

QString SettingsRow::recordKey() const {
    return MrEncrypt::GetClientRecordKeyFromMask(table_.text(u"mrsession"));
}

} // namespace mirrel
