// What the cloud client asks of the store: the settings row's token, last sync time and nickname, whether a
// check for new server data is due, the sync request document and the application of a sync response, the
// recording of a sign-in and of a notebook choice, the needs-sync flag, and the interface-state row's
// "no notebooks" flag. The store's data module implements it; the cloud client reaches the store through
// nothing else.
//
// Every call is made on the user-interface thread. The background tasks take what they need through it
// before they start and hand their results back to that thread.
#pragma once

#include "MrGlobal.h"

#include <QString>
#include <QtGlobal>

#include <string>

class NetStore {
  public:
    virtual ~NetStore() = default;

    // The settings row's mrtoken: the service token of the open database, empty when signed out.
    virtual QString mrtoken() const = 0;
    // The settings row's synced_at: the server's time of the last completed sync, 0 before the first.
    virtual qint64 synced_at() const = 0;
    // The settings row's nickname: the nickname of the account signed in on the open database.
    virtual QString nickname() const = 0;

    // An identity of the current opening of a database: it changes whenever a database is opened, created,
    // re-keyed or closed, so that a late answer is never applied to another database than the one asked about.
    virtual quint64 DatabaseSession() const = 0;

    // True when the background check for new server data is due: signed in with a usable token, bound to a
    // notebook, and the needs-sync flag not raised.
    virtual bool IsNeedGetSyncFlag() const = 0;
    // Raises (true) or lowers (false) the settings row's needs-sync flag.
    virtual void ShowSyncFlag(bool synced) = 0;

    // Records a sign-in: MRR_SELECT_NOTEBOOK, MRR_OPEN_NOTEBOOK with the notebook id in msg_str, or
    // MRR_PROCESS_MESSAGE with user id, nickname and token in msg_str when another account owns the database.
    virtual MrActionResult Login(qint64 user_id, const QString& mrtoken, const QString& nickname, QString& msg_str) = 0;
    // Binds the database to an opened notebook: MRR_SUCCESS, or MRR_PROCESS_MESSAGE (nothing stored) when it
    // is bound to a notebook with another identifier.
    virtual MrActionResult RenewConfig(const QString& mrtoken, const QString& mrsession, const QString& notebook_title,
                                       const QString& uuid, qint64 notebook_id) = 0;

    // The sync request document of the open database, as compact JSON text.
    virtual QString GetClientUpdateJsonString() = 0;
    // Applies a sync response document, given as its UTF-8 bytes, which the store takes over (an answer can be
    // large); the server's sync time, or 0 when it could not be applied.
    virtual int SetServerUpdateJsonString(std::string json_utf8) = 0;

    // Sets the interface-state row's no_notebooks flag after a notebook listing.
    virtual void SetNoNotebooks(bool no_notebooks) = 0;
};
