// The record page's record: opening it from the record list or after a history entry was restored, starting a
// new one, the editors' write-back into the record edit buffer and its save, the header's buttons, the history
// panel and the record password command.
#include "pages/record/PageDetail.h"

#include "MrEncrypt.h"
#include "MrGlobal.h"
#include "StoreError.h"
#include "app/EventGuard.h"
#include "app/UiText.h"
#include "data/TdmDb.h"
#include "desktop/ShellOpen.h"
#include "pages/record/MrTags.h"
#include "recordview/RecordHtml.h"

#include "text/CommaText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

// The boxes of the input panel and the buffer fields they show.
struct BoxField {
    QLineEdit* box;
    const char16_t* field;
};

} // namespace

// --- Opening and starting records ---

void PageDetail::OpenRecord(const QString& password, bool askAgain) {
    // The list's current row names the record when it is first asked for; the tries on its password page stay
    // with that record, whatever the list shows meanwhile.
    if (askAgain) {
        const mirrel::MemTable& list = dmDb.FDQueryHeaders();
        recordToOpen_ = list.isActive() && list.recNo() > 0 ? list.integer(u"id") : 0;
    }
    OpenRecordToOpen(password, askAgain);
}

void PageDetail::OpenRecordToOpen(const QString& password, bool askAgain) {
    // The view shows a long record's start: the rest is read when the editor, a save or the history needs it.
    const MrActionResult result =
        recordToOpen_ > 0 ? dmDb.GetRecordForView(recordToOpen_, password, RecordHtml::kMaxMarkdown + 1)
                          : MRR_INVALID_INPUT;
    switch (result) {
    case MRR_SUCCESS:
        visitAfterPaint_ = dmDb.HasPendingVisit();
        ShowRecordBuffer();
        // The password has done its work; it does not stay in the hidden password page.
        if (!askAgain)
            emit recordPasswordUsed();
        RefreshPreview();
        emit pageWanted(PageKind::Detail);
        ShowTagEditor(false);
        RefreshRecordTag();
        // The rendered record takes the keys, which change nothing there.
        if (isVisible() && !isEditMode())
            WebBrowserMd->setFocus(Qt::OtherFocusReason);
        break;
    case MRR_INVALID_PWD: {
        const std::optional<RecordRow> stored = dmDb.StoredRecord(recordToOpen_);
        if (askAgain) {
            emit recordPasswordWanted(stored ? stored->title : QString());
        } else {
            const QString tip = stored ? stored->password_tip : QString();
            if (!tip.isEmpty())
                emit recordPasswordTipWanted(tip);
            emit actionResultWanted(MRR_INVALID_PWD);
        }
        break;
    }
    case MRR_INVALID_INPUT:
        // No current row: nothing to show.
        break;
    default:
        // A stored value that cannot be decoded: the record is not shown.
        emit actionResultWanted(result);
        break;
    }
}

void PageDetail::SetDocEditable(bool editable) {
    postUi([&] { dmDb.ClientDataSetUi().setValue(u"doc_editable", editable); });
    // The buttons' bindings apply the flag at its post.
    toolDone->setVisible(editable);
    toolEdit->setVisible(!editable);
}

void PageDetail::ResetFind() {
    ShowDetailInput(false);
    ShowFindBar(false);
    EditFind->setText(QString());
    postUi([this] {
        mirrel::MemTable& ui = dmDb.ClientDataSetUi();
        ui.setValue(u"find_index", 0);
        ui.setValue(u"find_total", 0);
        ui.setValue(u"show_expand", false);
        ui.setValue(u"show_find", false);
    });
}

void PageDetail::toolAddClick() {
    // The new record empties the editor: a long record still kept aside need not fill it first.
    editorPending_ = false;
    editorFromStore_ = false;
    pendingDoc_.clear();
    SetDocEditable(true);
    ShowEditor(true);
    ResetFind();
    _RecordTagsPanel->Clear();
    dmDb.AddRecord();
    ShowRecordBuffer();
    ComboEditTag->clear();
    ComboEditTag->addItems(mirrel::splitCommaText(dmDb.GetRecordAvailableTags()));
    ShowTagEditor(false);
    emit pageWanted(PageKind::Detail);
    MemoDoc->setFocus();
}

void PageDetail::SearchEditButtonClick() {
    ShellOpenAddress(NormalizeUrl(EditUrl->text()));
}

// --- The editors and the buffer ---

void PageDetail::ShowRecordBuffer() {
    const mirrel::MemTable& record = dmDb.ClientDataSetRecord();
    QScopedValueRollback<bool> syncing(syncingEditors_, true);
    if (dmDb.IsRecordDocPending() && !isEditMode()) {
        MemoDoc->clear();
        editorPending_ = true;
        editorFromStore_ = true;
        pendingDoc_.clear();
        MemoDoc->document()->setModified(false);
        for (const BoxField& b :
             {BoxField{EditUrl, u"url"}, BoxField{EditLogin, u"url_account"}, BoxField{EditPwd, u"url_password"}})
            b.box->setText(record.text(b.field));
        ShowFavorite();
        return;
    }
    editorFromStore_ = false;
    QString doc = dmDb.RecordDoc();
    if ((doc.size() > kEditorFilledAtOnce || doc.count(QLatin1Char('\n')) > kEditorLinesAtOnce) && !isEditMode()) {
        // Filling the editor costs with the record's length and lines (a text document block by block, a block
        // for each line), up to seconds and hundreds of megabytes; the view does not need it, so the editor takes
        // the text when it is first wanted.
        MemoDoc->clear();
        editorPending_ = true;
        pendingDoc_ = std::move(doc);
    } else {
        editorPending_ = false;
        pendingDoc_.clear();
        MemoDoc->setPlainText(doc);
    }
    MemoDoc->document()->setModified(false);
    for (const BoxField& b :
         {BoxField{EditUrl, u"url"}, BoxField{EditLogin, u"url_account"}, BoxField{EditPwd, u"url_password"}})
        b.box->setText(record.text(b.field));
    ShowFavorite();
}

void PageDetail::fillEditor() {
    if (!editorPending_)
        return;
    QScopedValueRollback<bool> syncing(syncingEditors_, true);
    editorPending_ = false;
    const QString doc = editorFromStore_ ? dmDb.RecordDoc() : std::exchange(pendingDoc_, QString());
    // A record opened has a text: an empty one is a text whose later part cannot be decoded.
    if (editorFromStore_ && doc.isEmpty())
        emit actionResultWanted(MRR_UNKNOWN_ERROR);
    editorFromStore_ = false;
    MemoDoc->setPlainText(doc);
    MemoDoc->document()->setModified(false);
}

QString PageDetail::docText() const {
    if (!editorPending_)
        return MemoDoc->toPlainText();
    return editorFromStore_ ? dmDb.RecordDoc() : pendingDoc_;
}

void PageDetail::ShowRecordField(const QString& field) {
    if (field == QLatin1String("favorited")) {
        ShowFavorite();
        return;
    }
    if (syncingEditors_)
        return;
    for (const BoxField& b :
         {BoxField{EditUrl, u"url"}, BoxField{EditLogin, u"url_account"}, BoxField{EditPwd, u"url_password"}}) {
        if (field != QStringView(b.field))
            continue;
        const QString value = dmDb.ClientDataSetRecord().text(b.field);
        if (b.box->text() != value)
            b.box->setText(value);
    }
}

void PageDetail::ShowFavorite() {
    const bool favorited = dmDb.ClientDataSetRecord().boolean(u"favorited");
    ImageFavorite->setVisible(favorited);
    ImageUnFavorite->setVisible(!favorited);
}

bool PageDetail::editorsModified() const {
    return MemoDoc->document()->isModified() || EditUrl->isModified() || EditLogin->isModified() ||
           EditPwd->isModified();
}

void PageDetail::WriteEditorsToBuffer() {
    if (!editorsModified())
        return;
    mirrel::MemTable& record = dmDb.ClientDataSetRecord();
    if (!record.isEditing())
        record.edit();
    QScopedValueRollback<bool> syncing(syncingEditors_, true);
    if (MemoDoc->document()->isModified()) {
        record.setValue(u"doc", MemoDoc->toPlainText());
        MemoDoc->document()->setModified(false);
    }
    for (const BoxField& b :
         {BoxField{EditUrl, u"url"}, BoxField{EditLogin, u"url_account"}, BoxField{EditPwd, u"url_password"}}) {
        if (!b.box->isModified())
            continue;
        record.setValue(b.field, b.box->text());
        b.box->setModified(false);
    }
}

void PageDetail::SaveCurrentRecord(bool keepEditing) {
    // Every way out keeps a tag typed and not yet confirmed, as the save button does.
    CommitTagEdit();
    WriteEditorsToBuffer();
    dmDb.SaveRecord(keepEditing);
}

bool PageDetail::SaveCurrentRecordOffering(bool keepEditing) {
    for (;;) {
        try {
            SaveCurrentRecord(keepEditing);
            return true;
        } catch (const mirrel::FileGone& e) {
            if (!host_.offerFileBack(QString::fromUtf8(e.what())))
                return false;
        }
    }
}

// --- The header's buttons ---

void PageDetail::toolBackClick() {
    CommitTagEdit();
    if (PanelHistory->isVisible()) {
        PanelHistory->setVisible(false);
        return;
    }
    if (!SaveCurrentRecordOffering(false))
        return;
    if (dmDb.holdsRecordPassword()) {
        clearShownRecord();
        dmDb.DropRecordBuffer();
    }
    emit listWanted();
    writePendingVisitLater();
}

void PageDetail::writePendingVisitLater() {
    if (!dmDb.HasPendingVisit())
        return;
    QTimer::singleShot(0, this, [this] {
        Guarded(
            [this] {
                // A lock, an exit or other work comes first; the time waits for the record's next save or the
                // store's close.
                if (host_.isLocked() || host_.isClosing() || host_.isLockPending() || dmDb.isBusy() ||
                    !dmDb.HasPendingVisit())
                    return;
                try {
                    dmDb.WritePendingVisit();
                } catch (const std::exception& e) {
                    DebugLog(QStringLiteral("A record's visit time was not written: ") + QString::fromUtf8(e.what()));
                }
            },
            host_.hostWindow());
    });
}

void PageDetail::toolDoneClick() {
    CommitTagEdit();
    if (MemoDoc->document()->isEmpty())
        return;
    if (!SaveCurrentRecordOffering(true))
        return;
    RefreshPreview();
    ShowEditor(false);
}

void PageDetail::toolEditClick() {
    CommitTagEdit();
    ShowEditor(true);
    QTextCursor start = MemoDoc->textCursor();
    start.movePosition(QTextCursor::Start);
    MemoDoc->setTextCursor(start);
    MemoDoc->setFocus();
}

void PageDetail::toolFavoriteClick() {
    mirrel::MemTable& record = dmDb.ClientDataSetRecord();
    if (!record.isEditing())
        record.edit();
    // A new record's text reaches the buffer only at its save; the flag alone would be a record without text.
    if (record.text(u"doc").isEmpty())
        record.setValue(u"doc", docText());
    record.setValue(u"favorited", !record.boolean(u"favorited"));
}

void PageDetail::ShowEditor(bool edit) {
    if (edit)
        fillEditor();
    LayoutBrowser->setVisible(!edit);
    toolEdit->setVisible(!edit);
    VertScrollBoxMr->setVisible(edit);
    toolDone->setVisible(edit);
    LayoutFind->setEnabled(edit);
    releaseHiddenFocus();
}

bool PageDetail::isEditMode() const {
    return VertScrollBoxMr->isVisibleTo(this);
}

// --- History ---

void PageDetail::ActionRecordHistoryExecute() {
    if (dmDb.LocateHistoryRecord() == 0) {
        emit promptWanted(text_.local(QStringLiteral("No backup historys!")), false);
        return;
    }
    ListBoxRecordHistory->clear();
    const mirrel::MemTable& history = dmDb.FDQueryHistory();
    const int when = history.fieldIndex(u"created_at_str");
    for (int i = 0; i < history.recordCount(); ++i) {
        auto* item = new QListWidgetItem(history.row(i).text(when), ListBoxRecordHistory);
        item->setSizeHint(QSize(0, 44));
    }
    ShowEditor(true);
    PanelHistory->setGeometry(rect());
    PanelHistory->raise();
    PanelHistory->setVisible(true);
}

void PageDetail::ListBoxRecordHistoryItemClick(int row) {
    if (row < 0)
        return;
    // Taken before anything is saved: a save adds a version and may drop the oldest one, which is this row.
    const std::optional<RecordRow> version = dmDb.HistoryEntry(row + 1);
    if (!version)
        return;
    // The restored record is shown, whether or not the record list's view still lists it.
    const qint64 restored = dmDb.ClientDataSetRecord().integer(u"id");
    WriteEditorsToBuffer();
    if (dmDb.RecordBufferChanged()) {
        switch (AskRestoreOverChanges()) {
        case RestoreAnswer::Save:
            // The changes become the newest version, so the restore takes nothing the user cannot get back.
            SaveCurrentRecord(false);
            break;
        case RestoreAnswer::Discard:
            break;
        case RestoreAnswer::Cancel:
            return;
        }
    }
    dmDb.RestoreRecordVersion(*version);
    // The buffer still holds the record as it was before the restore: when the record asks for its password
    // and the user goes back, no later post may write that over the restored version.
    mirrel::MemTable& record = dmDb.ClientDataSetRecord();
    if (record.isEditing())
        record.cancel();
    MemoDoc->document()->setModified(false);
    for (QLineEdit* box : {EditUrl, EditLogin, EditPwd})
        box->setModified(false);
    recordToOpen_ = restored;
    OpenRecordToOpen(QString(), true);
    PanelHistory->setVisible(false);
}

PageDetail::RestoreAnswer PageDetail::AskRestoreOverChanges() {
    QMessageBox box(QMessageBox::Question, text_.appTitle(),
                    text_.local(QStringLiteral("The record has changes that are not saved. Save them as a "
                                               "version before the chosen one is restored?")),
                    QMessageBox::NoButton, host_.hostWindow());
    box.setObjectName(QStringLiteral("RestoreOverChanges"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(text_.local(QStringLiteral("Save")), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("ButtonRestoreSave"));
    QPushButton* discard = box.addButton(text_.local(QStringLiteral("Discard changes")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("ButtonRestoreDiscard"));
    QPushButton* cancel = box.addButton(text_.local(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonRestoreCancel"));
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // A lock or an exit closed the box: the record is no longer the user's to restore.
    if (host_.isLocked() || host_.isClosing() || box.clickedButton() == cancel || !box.clickedButton())
        return RestoreAnswer::Cancel;
    return box.clickedButton() == save ? RestoreAnswer::Save : RestoreAnswer::Discard;
}

void PageDetail::PanelHistoryClick() {
    PanelHistory->setVisible(false);
}

// --- Record password ---

void PageDetail::ActionRecordPasswordExecute() {
    // The password page changes the buffer; what was typed goes there first, so that nothing is left behind.
    WriteEditorsToBuffer();
    // The record's own title, from its text: a new record has no row in the list, and the list's current row
    // may be another record.
    emit modifyPasswordWanted(true, mrpRecord, MrEncrypt::GetTitleFromDoc(docText()));
}

// --- The interface-state row ---

void PageDetail::postUi(const std::function<void()>& set) {
    mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    ui.edit();
    try {
        set();
        ui.post();
    } catch (...) {
        ui.cancel();
        throw;
    }
}

void PageDetail::ShowUiState() {
    const mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    if (ui.isEditing())
        return;
    const qint64 total = ui.integer(u"find_total");
    LabelFindIndex->setText(QString::number(ui.integer(u"find_index")));
    LabelFindTotal->setText(QString::number(total));
    LayoutFindDetail->setVisible(total > 0);
}
