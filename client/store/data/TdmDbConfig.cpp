// The sign-in state over the settings row (SettingsRow.h): the needs-sync flag (also from another thread), and
// the account and notebook binding that the cloud client and the window record.
//
// The binding of a database moves through these states (sign-in state in brackets):
//   no account, no notebook (0) --Login MRR_SELECT_NOTEBOOK--> account, no notebook (1)
//   account, no notebook (1) --RenewConfig MRR_SUCCESS--> bound to a notebook (2)
//   bound (2) --Logout--> account and notebook kept, token empty (0)
//   token empty (0) --Login by the same account, MRR_OPEN_NOTEBOOK--> token stored; RenewConfig (2)
//   any --Login by another account, MRR_PROCESS_MESSAGE; RenewUserInfo--> new account, sync cleared (1)
//   bound to A (2) --RenewConfig for B, MRR_PROCESS_MESSAGE; RemoveLoginInfo(false)--> account kept (1)
// (1) The needs-sync flag (SettingsRow.h (3)) is lowered only by a completed sync; ShowSyncFlag(true),
//     RenewUserInfo and RemoveLoginInfo raise it.
// (2) RenewUserInfo and RemoveLoginInfo change the row, every record and the tombstones in one transaction:
//     when any step fails the file is as before and the row in memory is read back to match it.
#include "data/TdmDb.h"

#include "sql/SqlTransaction.h"
#include "text/CommaText.h"

#include <QMetaObject>

#include <stdexcept>

using mirrel::MemTable;

void TdmDb::ShowSyncFlag(bool synced) {
    if (!settings_.isLoaded())
        return;
    // The settings row is not written while work holds the connection: the flag waits for the work's end.
    if (work_.busy()) {
        syncFlagAfterWork_ = HeldSyncFlag{synced, DatabaseSession(), synced_at()};
        return;
    }
    postConfig([synced](MemTable& c) { c.setValue(u"synced", synced ? 0 : 1); });
}

void TdmDb::QueueShowSyncFlag(bool synced, quint64 session) {
    QMetaObject::invokeMethod(
        &threadContext_,
        [this, synced, session] {
            // The flag belongs to the database the caller asked about, not to one opened since.
            if (session != DatabaseSession())
                return;
            try {
                ShowSyncFlag(synced);
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Raising the sync flag failed: ") + QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

void TdmDb::SaveLogin(qint64 user_id, const QString& nickname, const QString& mrtoken) {
    postConfig([&](MemTable& c) {
        c.setValue(u"user_id", user_id);
        c.setValue(u"mrtoken", mrtoken);
        c.setValue(u"nickname", nickname);
    });
}

MrActionResult TdmDb::Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str) {
    if (!IsSaveUser(user_id)) {
        // Comma text, so that a nickname with commas, blanks or quotes comes back as one item.
        msg_str = mirrel::joinCommaText({QString::number(user_id), nickname, mrtoken});
        return MRR_PROCESS_MESSAGE;
    }
    SaveLogin(user_id, nickname, mrtoken);
    const qint64 notebookId = FDQueryConfig_.integer(u"notebook_id");
    if (notebookId <= 0)
        return MRR_SELECT_NOTEBOOK;
    msg_str = QString::number(notebookId);
    return MRR_OPEN_NOTEBOOK;
}

MrActionResult TdmDb::RenewConfig(const QString& mrtoken, const QString& mrsession, const QString& notebook_title,
                                  const QString& uuid, qint64 notebook_id) {
    const QString stored = FDQueryConfig_.text(u"notebook_uuid");
    if (!stored.isEmpty() && stored != uuid)
        return MRR_PROCESS_MESSAGE;
    FDQueryConfig_.disableControls();
    MrActionResult result = MRR_SUCCESS;
    try {
        postConfig([&](MemTable& c) {
            c.setValue(u"notebook_id", notebook_id);
            c.setValue(u"notebook_title", notebook_title);
            c.setValue(u"mrsession", mrsession);
            c.setValue(u"mrtoken", mrtoken);
            c.setValue(u"notebook_uuid", uuid);
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Storing the notebook failed: ") + QString::fromUtf8(e.what()));
        result = MRR_UNKNOWN_ERROR;
    }
    FDQueryConfig_.enableControls();
    return result;
}

void TdmDb::clearSyncInformation(const std::function<void(MemTable&)>& setAccount) {
    if (!settings_.isLoaded())
        throw std::logic_error("no database is open");
    std::unique_ptr<ListSnapshot> snapshot = prepareListSnapshot(true);
    bool listRead = false;
    // One transaction from the settings row, written here, to every record's sync state, written beside the
    // window: the file never holds a half-cleared database.
    connection_.begin();
    try {
        postConfig([&](MemTable& c) {
            setAccount(c);
            c.setValue(u"notebook_id", 0);
            c.setValue(u"synced_at", 0);
            c.setValue(u"synced", 0);
            c.setValue(u"notebook_title", QString());
            c.setValue(u"notebook_uuid", QString());
            c.setValue(u"mrsession", QString());
        });
        runWork(mirrel::StoreTask::Reload, [&](mirrel::WorkControl& control) {
            try {
                connection_.execute(QStringLiteral("UPDATE records SET synced=0,sid=0;"));
                connection_.execute(QStringLiteral("DELETE FROM deletes;"));
                control.check();
                connection_.commit();
            } catch (...) {
                connection_.rollback();
                throw;
            }
            // Committed: a cancel from here on only stops reading the list again.
            try {
                loadListSnapshot(*snapshot, &control);
                listRead = true;
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Reading the records again stopped: ") + QString::fromUtf8(e.what()));
            }
        });
    } catch (...) {
        if (connection_.inTransaction()) {
            try {
                connection_.rollback();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("Rolling back failed: ") + QString::fromUtf8(e.what()));
            }
        }
        // The transaction is rolled back by now; the row in memory follows the file again.
        try {
            reloadConfig();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Reading the settings row failed: ") + QString::fromUtf8(e.what()));
        }
        throw;
    }
    // Every record's sid and synced changed in the file.
    BeginBulkUpdate();
    if (listRead) {
        EndBulkUpdate(std::move(snapshot));
    } else {
        mirrel::freeRowsApart(FDQueryHeaders_.closeKeepingRows());
        EndBulkUpdate(nullptr);
    }
}

void TdmDb::RenewUserInfo(qint64 user_id, const QString& nickname, const QString& mrtoken) {
    clearSyncInformation([&](MemTable& c) {
        c.setValue(u"user_id", user_id);
        c.setValue(u"nickname", nickname);
        c.setValue(u"mrtoken", mrtoken);
    });
}

void TdmDb::RemoveLoginInfo(bool notebook_only) {
    clearSyncInformation([notebook_only](MemTable& c) {
        if (notebook_only) {
            c.setValue(u"user_id", 0);
            c.setValue(u"mrtoken", QString());
        }
    });
}

void TdmDb::Logout() {
    postConfig([](MemTable& c) { c.setValue(u"mrtoken", QString()); });
}
