// The database options page: the path and version of the open database, its password, CSV import and export,
// and the lines of the cloud account it syncs with (shown only while signed in). The version and the account
// lines follow the settings row of the open database. Its back button shows the record list.
#pragma once

#include "pages/FormPage.h"

#include <QDateTime>

class MrListBoxItem;
class QToolButton;

class PageOpenedDb : public FormPage {
    Q_OBJECT

  public:
    PageOpenedDb(const PageContext& context, QWidget* parent);

    // The path line: the database opened last.
    void setDatabasePath(const QString& path);

    void ListBoxItemDbPasswordClick();
    void ListBoxItemDbExportClick();
    void ListBoxItemDbImportClick();
    void ListBoxItemRemoteLogoutClick();
    // The work of the two CSV rows once their file is chosen, behind the busy overlay. An import that takes
    // nothing says why in the error box and stays on the page.
    void ListBoxItemDbExportClickProc(const QString& csv_file);
    void ListBoxItemDbImportClickProc(const QString& csv_file);

    // The name the export proposes for the database named databaseName at the local time now.
    static QString ExportFileName(const QString& databaseName, const QDateTime& now);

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

  signals:
    // A text for the window to show once it is next unlocked.
    void unlockNoteWanted(const QString& text);
    // The database has signed out of the service: the sign-in page forgets the password typed.
    void signedOut();

  private:
    // Shows the settings row's version and account lines.
    void showConfig();
};
