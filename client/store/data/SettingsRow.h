// The settings row: the single row of the table "configs", as the data set FDQueryConfig that the window binds,
// and what the cloud client reads of it (the sign-in state, the token, the sync time, the record key).
//
// (1) The row is only ever changed, never added: a post of a new row throws std::logic_error.
// (2) A post writes the fields that changed, and only columns of the schema, to the file's first row of
//     "configs"; a post that fails leaves the row in memory as it was before the edit.
// (3) The needs-sync flag is held inverted in `synced`: 0 while a sync is needed.
// (4) Read from a closed connection, or before any, the row is empty: the sign-in state is MrServerUnLogin and
//     the values read 0 or empty.
#pragma once

#include "table/MemTable.h"

#include <QString>

#include <functional>

// The sign-in state of the open database.
enum MrServerLoginState : int {
    MrServerUnLogin = 0,                    // no usable token
    MrServerLogined = 1,                    // a usable token, no notebook bound
    MrServerLoginedAndSelectedNotebook = 2, // a usable token and a notebook bound
};

namespace mirrel {

class SqlDatabase;

class SettingsRow {
  public:
    // Posts write to db.
    explicit SettingsRow(SqlDatabase& db);
    SettingsRow(const SettingsRow&) = delete;
    SettingsRow& operator=(const SettingsRow&) = delete;

    MemTable& table() { return table_; }
    // Whether a row is loaded.
    bool isLoaded() const { return table_.isActive() && !table_.isEmpty(); }
    // Reads the row from the file again.
    void reload();
    // Edits the row with set and posts it (2); throws std::logic_error when no row is loaded.
    void post(const std::function<void(MemTable&)>& set);

    int viewIndex() const { return int(table_.integer(u"view_index")); }
    QString mrtoken() const { return table_.text(u"mrtoken"); }
    qint64 syncedAt() const { return table_.integer(u"synced_at"); }
    QString nickname() const { return table_.text(u"nickname"); }
    MrServerLoginState loginState() const;
    // Whether the check for new server data is due: a usable token, a notebook, and the flag not raised (3).
    bool syncCheckDue() const;
    // Whether user_id may sign in without taking the database from another account.
    bool acceptsUser(qint64 user_id) const;
    // The client record key that the row's mask gives.
    QString recordKey() const;

  private:
    SqlDatabase& db_;
    MemTable table_{QStringLiteral("FDQueryConfig")};
};

} // namespace mirrel
