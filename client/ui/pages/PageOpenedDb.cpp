// The database options page's design.
#include "pages/PageOpenedDb.h"

#include "DesignKit.h"
#include "MrListBoxItem.h"
#include "TFormMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

PageOpenedDb::PageOpenedDb(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : FormPage("PageOpenedDb", form, db, net, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarDbOption", this);
    toolDbOptionBack = tool("toolDbOptionBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolDbOptionBack);
    rowOf(bar)->addWidget(title("LabelDbOptionTitle", QStringLiteral("Database Option"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    // Each call makes one row and appends it to the page column at once, so the order of the item
    // calls below is the order of the rows on screen.
    auto item = [this, page](const char* name, const QString& text) {
        auto* row = new MrListBoxItem(QString::fromLatin1(name), text, this);
        page->addWidget(row);
        return row;
    };
    // The path row starts with no text; setDatabasePath fills it later.
    ListBoxItemDbPath = item("ListBoxItemDbPath", QString());
    ListBoxItemDbPath->setProperty("mrNoTranslate", true);
    // Plain text shows a path containing "<" or "&" as it is, and word wrap breaks a long path
    // over several lines.
    ListBoxItemDbPath->Text->setTextFormat(Qt::PlainText);
    ListBoxItemDbPath->Text->setWordWrap(true);
    ListBoxItemDbVersion = item("ListBoxItemDbVersion", QStringLiteral("Database Version"));
    ListBoxItemDbPassword = item("ListBoxItemDbPassword", QStringLiteral("Password"));
    // Only the three rows that lead somewhere (password, import, export) get the arrow.
    ListBoxItemDbPassword->setMoreArrow();
    ListBoxItemDbImport = item("ListBoxItemDbImport", QStringLiteral("Import from CSV"));
    ListBoxItemDbImport->setMoreArrow();
    ListBoxItemDbExport = item("ListBoxItemDbExport", QStringLiteral("Export to CSV"));
    ListBoxItemDbExport->setMoreArrow();
    ListBoxItemRemoteAccount = item("ListBoxItemRemoteAccount", QStringLiteral("Account nickname"));
    ListBoxItemRemoteId = item("ListBoxItemRemoteId", QStringLiteral("Remote notebook ID"));
    ListBoxItemRemoteNotebook = item("ListBoxItemRemoteNotebook", QStringLiteral("Remote notebook"));
    ListBoxItemRemoteSynced = item("ListBoxItemRemoteSynced", QStringLiteral("Last synced"));
    ListBoxItemRemoteLogout = item("ListBoxItemRemoteLogout", QStringLiteral("Logout"));
    // The four remote rows' details will hold what the service sends, so each is drawn as plain
    // text.
    for (MrListBoxItem* row :
         {ListBoxItemRemoteAccount, ListBoxItemRemoteId, ListBoxItemRemoteNotebook, ListBoxItemRemoteSynced})
        row->Detail->setTextFormat(Qt::PlainText);
    // The cloud rows and Logout start hidden; the three action rows and the path and version rows
    // stay visible.
    for (MrListBoxItem* row : {ListBoxItemRemoteAccount, ListBoxItemRemoteId, ListBoxItemRemoteNotebook,
                               ListBoxItemRemoteSynced, ListBoxItemRemoteLogout})
        row->setVisible(false);
    // The stretch after the last row keeps every row packed at the top.
    page->addStretch(1);

    connect(toolDbOptionBack, &QToolButton::clicked, form_.ChangeTabActionHome, &QAction::trigger);
}

void PageOpenedDb::setDatabasePath(const QString& path) {
    // Thanks to the plain-text format set in the constructor, the path appears exactly as given.
    ListBoxItemDbPath->Text->setText(path);
}
