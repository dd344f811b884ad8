// The database options page's design and its handlers.
#include "pages/database/PageOpenedDb.h"

#include "app/UiText.h"
#include "data/TdmDb.h"
#include "widgets/DesignKit.h"
#include "widgets/MrListBoxItem.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

namespace {

// Both CSV dialogs share this setup: Qt's own dialog rather than the platform's, a csv suffix
// added to a typed name that has none, and two filters with the CSV one first, so it is the filter
// selected when the dialog opens.
void prepareCsvDialog(const UiText& text, QFileDialog& dialog, const char* name) {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    showDatesInWindowLanguage(dialog);
    dialog.setNameFilters(
        {text.local(QStringLiteral("CSV file (*.csv)")), text.local(QStringLiteral("All files (*)"))});
}

} // namespace

// The bar holds the back button, the centred title and a 48-point gap on the right; the rows
// follow in the order they are made, then a stretch keeps them at the top.
PageOpenedDb::PageOpenedDb(const PageContext& context, QWidget* parent) : FormPage("PageOpenedDb", context, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarDbOption", this);
    toolDbOptionBack = tool("toolDbOptionBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolDbOptionBack);
    rowOf(bar)->addWidget(title("LabelDbOptionTitle", QStringLiteral("Database Option"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    // Each row gets this page as parent and is appended to the column at once, so the order of the
    // calls below is the order on screen.
    auto item = [this, page](const char* name, const QString& text) {
        auto* row = new MrListBoxItem(QString::fromLatin1(name), text, this);
        page->addWidget(row);
        return row;
    };
    // The path row starts empty until setDatabasePath fills it; as user data it is kept out of
    // translation and shown as plain text, so a path with markup characters reads as typed, and it
    // wraps when long.
    ListBoxItemDbPath = item("ListBoxItemDbPath", QString());
    ListBoxItemDbPath->setProperty("mrNoTranslate", true);
    ListBoxItemDbPath->Text->setTextFormat(Qt::PlainText);
    ListBoxItemDbPath->Text->setWordWrap(true);
    ListBoxItemDbVersion = item("ListBoxItemDbVersion", QStringLiteral("Database Version"));
    ListBoxItemDbPassword = item("ListBoxItemDbPassword", QStringLiteral("Password"));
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
    // These details come from the settings row, so a nickname or notebook title is shown as plain
    // text and never read as markup.
    for (MrListBoxItem* row : {ListBoxItemDbVersion, ListBoxItemRemoteAccount, ListBoxItemRemoteId,
                               ListBoxItemRemoteNotebook, ListBoxItemRemoteSynced})
        row->Detail->setTextFormat(Qt::PlainText);
    // The account rows start hidden; showConfig shows them by the flags of the settings row.
    for (MrListBoxItem* row : {ListBoxItemRemoteAccount, ListBoxItemRemoteId, ListBoxItemRemoteNotebook,
                               ListBoxItemRemoteSynced, ListBoxItemRemoteLogout})
        row->setVisible(false);
    page->addStretch(1);

    connect(toolDbOptionBack, &QToolButton::clicked, this, &FormPage::homeWanted);
    connectGuarded(host_.hostWindow(), ListBoxItemDbPassword, &MrListBoxItem::clicked,
                   [this] { ListBoxItemDbPasswordClick(); });
    connectGuarded(host_.hostWindow(), ListBoxItemDbExport, &MrListBoxItem::clicked,
                   [this] { ListBoxItemDbExportClick(); });
    connectGuarded(host_.hostWindow(), ListBoxItemDbImport, &MrListBoxItem::clicked,
                   [this] { ListBoxItemDbImportClick(); });
    connectGuarded(host_.hostWindow(), ListBoxItemRemoteLogout, &MrListBoxItem::clicked,
                   [this] { ListBoxItemRemoteLogoutClick(); });

    // Any of these changes to the settings table, whether a new layout, a new current row or a
    // change of state, shows the version and account lines again.
    mirrel::MemTable& config = dmDb.FDQueryConfig();
    for (auto signal :
         {&mirrel::MemTable::layoutChanged, &mirrel::MemTable::currentChanged, &mirrel::MemTable::stateChanged})
        connect(&config, signal, this, [this] { showConfig(); });
    // Built on first use, the page may come after the database has opened.
    showConfig();
}

void PageOpenedDb::setDatabasePath(const QString& path) {
    ListBoxItemDbPath->Text->setText(path);
}

// With no active table or no row, every detail is emptied and both flags are false, so all account
// rows hide. The account and logout rows follow logined, while the notebook ID, title and sync
// time follow has_sync_info on their own.
void PageOpenedDb::showConfig() {
    const mirrel::MemTable& config = dmDb.FDQueryConfig();
    const bool open = config.isActive() && !config.isEmpty();
    ListBoxItemDbVersion->setDetail(open ? QString::number(config.integer(u"db_ver")) : QString());
    const bool logined = open && config.boolean(u"logined");
    const bool hasSyncInfo = open && config.boolean(u"has_sync_info");
    ListBoxItemRemoteAccount->setDetail(open ? config.text(u"nickname") : QString());
    ListBoxItemRemoteId->setDetail(open ? QString::number(config.integer(u"notebook_id")) : QString());
    ListBoxItemRemoteNotebook->setDetail(open ? config.text(u"notebook_title") : QString());
    ListBoxItemRemoteSynced->setDetail(open ? config.text(u"synced_at_str") : QString());
    ListBoxItemRemoteAccount->setVisible(logined);
    ListBoxItemRemoteLogout->setVisible(logined);
    for (MrListBoxItem* row : {ListBoxItemRemoteId, ListBoxItemRemoteNotebook, ListBoxItemRemoteSynced})
        row->setVisible(hasSyncInfo);
}

// For a database named notes.v2 the proposal is notes.v2-yyyyMMdd-HHmmss.csv with the digits of
// now, its extension always .csv.
QString PageOpenedDb::ExportFileName(const QString& databaseName, const QDateTime& now) {
    // The extension is part of the proposal: a database name with a dot in it would otherwise pass for one
    // with an extension, and the file would get none.
    return databaseName + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".csv");
}

// --- Handlers ---

void PageOpenedDb::ListBoxItemDbPasswordClick() {
    // An unencrypted database asks for the create form, with Skip; an encrypted one asks for the
    // change form, which also wants the current password.
    emit modifyPasswordWanted(!dmDb.DatabaseIsEncrypted(), mrpDatabase, host_.currentDatabasePath());
}

// The dialog opens in the host's initial folder with a name built from the database name and the
// current time.
void PageOpenedDb::ListBoxItemDbExportClick() {
    QString chosen;
    {
        QFileDialog dialog(host_.hostWindow(), text_.local(QStringLiteral("Export to CSV")));
        prepareCsvDialog(text_, dialog, "SaveDialogExport");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        host_.setDialogInitialDir(dialog);
        dialog.selectFile(ExportFileName(dmDb.GetCurrentDatabaseName(), QDateTime::currentDateTime()));
        // A cancelled dialog, an empty selection or a window closing during the modal loop ends
        // here without exporting.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || host_.isClosing())
            return;
        // Only the first selected file is used.
        chosen = dialog.selectedFiles().front();
    }
    // The dialog is gone, with the popup of its name box: nothing of it floats over the window while it works.
    ListBoxItemDbExportClickProc(chosen);
}

// ExportCsv reports a cancel by throwing WorkCancelled; a cancel is only reported when a lock is
// pending, as a note for after unlocking, and otherwise it passes silently.
void PageOpenedDb::ListBoxItemDbExportClickProc(const QString& csv_file) {
    // The export runs beside the window, behind the busy overlay.
    int count = 0;
    try {
        count = dmDb.ExportCsv(csv_file);
    } catch (const mirrel::WorkCancelled&) {
        if (host_.isLockPending())
            emit unlockNoteWanted(text_.local(QStringLiteral("Export cancelled by the lock")));
        return;
    }
    // A lock that waited for the export runs next; the window is gone already.
    if (host_.isLockPending() || host_.isClosing())
        return;
    // On success the record list is shown and the count follows as a prompt, for example Export
    // items : 42.
    emit pageWanted(PageKind::Home);
    emit promptWanted(text_.local(QStringLiteral("Export items")) + QStringLiteral(" : ") + QString::number(count),
                      true);
}

void PageOpenedDb::ListBoxItemDbImportClick() {
    QString chosen;
    {
        QFileDialog dialog(host_.hostWindow(), text_.local(QStringLiteral("Import from CSV")));
        prepareCsvDialog(text_, dialog, "OpenDialogImport");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        host_.setDialogInitialDir(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || host_.isClosing())
            return;
        chosen = dialog.selectedFiles().front();
    }
    // The dialog is gone, with the popup of its name box: nothing of it floats over the window while it works.
    ListBoxItemDbImportClickProc(chosen);
}

// Unlike the export, the import reports a cancel through LastWorkCancelled rather than an
// exception.
void PageOpenedDb::ListBoxItemDbImportClickProc(const QString& csv_file) {
    // The import runs beside the window, behind the busy overlay.
    const int count = dmDb.ImportCsv(csv_file);
    if (dmDb.LastWorkCancelled()) {
        if (host_.isLockPending())
            emit unlockNoteWanted(text_.local(QStringLiteral("Import cancelled by the lock")));
        return;
    }
    // A lock that waited for the import runs next; the window is gone already.
    if (host_.isLockPending() || host_.isClosing())
        return;
    const TdmDb::ImportFailure& failure = dmDb.LastImportFailure();
    const QString imported =
        text_.local(QStringLiteral("Import items")) + QStringLiteral(" : ") + QString::number(count);
    // With no failure the import ends like the export: the record list, then the count.
    if (!failure.failed()) {
        emit pageWanted(PageKind::Home);
        emit promptWanted(imported, true);
        return;
    }
    // The count alone would not tell the user what is wrong with the file, nor which entries were left out:
    // each of the first skipped entries is named with its reason, the rest are counted.
    const auto line = [this](qsizetype entry, const QString& cause) {
        QString said = QStringLiteral("\n");
        if (entry > 0)
            said += text_.local(QStringLiteral("Entry %1: ")).arg(entry);
        return said + text_.message(cause);
    };
    QString text = imported;
    // Example: 12 skipped with 10 of them in skippedEntries gives the skipped count, 10 named
    // lines and a final line saying 2 more entries were skipped. With nothing skipped the failure
    // has a single cause, shown on one line.
    if (failure.skipped > 0) {
        text += QLatin1Char('\n') + text_.local(QStringLiteral("Skipped items")) + QStringLiteral(" : ") +
                QString::number(failure.skipped);
        for (const TdmDb::SkippedEntry& skipped : failure.skippedEntries)
            text += line(skipped.entry, skipped.cause);
        const qsizetype unnamed = failure.skipped - failure.skippedEntries.size();
        if (unnamed > 0)
            text += QLatin1Char('\n') + text_.local(QStringLiteral("%1 more entries were skipped.")).arg(unnamed);
    } else {
        text += line(failure.entry, failure.cause);
    }
    // Some entries taken: the record list is shown and the box is a warning. Nothing taken: the
    // page stays and the box is critical.
    if (count > 0)
        emit pageWanted(PageKind::Home);
    ShowTextBox(count > 0 ? QMessageBox::Warning : QMessageBox::Critical, text, host_.hostWindow());
}

// The store signs out first, then the sign-in page is told.
void PageOpenedDb::ListBoxItemRemoteLogoutClick() {
    dmDb.Logout();
    emit signedOut();
}
