// The database options page: the path and version of the open database, its password, CSV import and export,
// and the lines of the cloud account it syncs with (shown only while signed in). Its back button shows the
// record list.
#pragma once

#include "pages/FormPage.h"

class MrListBoxItem;
class QToolButton;

class PageOpenedDb : public FormPage {
    Q_OBJECT

  public:
    PageOpenedDb(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    // The path line: the database opened last.
    void setDatabasePath(const QString& path);

    QToolButton* toolDbOptionBack;
    MrListBoxItem* ListBoxItemDbPath;
    MrListBoxItem* ListBoxItemDbVersion;
    MrListBoxItem* ListBoxItemDbPassword;
    MrListBoxItem* ListBoxItemDbImport;
    MrListBoxItem* ListBoxItemDbExport;
    MrListBoxItem* ListBoxItemRemoteAccount;
    MrListBoxItem* ListBoxItemRemoteId;
    MrListBoxItem* ListBoxItemRemoteNotebook;
    MrListBoxItem* ListBoxItemRemoteSynced;
    MrListBoxItem* ListBoxItemRemoteLogout;
};
