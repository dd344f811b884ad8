// The record page's tag input and tag strip: tags are added to and removed from the record in the edit buffer
// at once, and reach the database when the record is saved.
//
// (1) A typed tag is committed once: by Enter or Esc in the input, by the focus leaving it for another control
//     of the window, or by CommitTagEdit (Esc in the window, the editor getting the focus or a click, the edit
//     button, a drop, and every save of the record: back, save, help, lock, exit). The focus going to the
//     input's own drop-down or to another window commits nothing; hiding the input commits nothing by itself.
#include "pages/record/PageDetail.h"

#include "data/TdmDb.h"
#include "pages/record/MrTags.h"

#include "text/CommaText.h"

#include <QComboBox>
#include <QScopedValueRollback>
#include <QToolButton>

void PageDetail::CommitTagEdit() {
    if (ComboEditTag->isVisibleTo(this))
        ComboEditTagExit();
}

void PageDetail::ShowTagEditor(bool show) {
    QScopedValueRollback<bool> quiet(committingTag_, true);
    ComboEditTag->setVisible(show);
    ButtonAddTag->setVisible(!show);
    ComboEditTag->setEditText(QString());
    LayoutTag->setFixedWidth(show ? 96 : 48);
}

void PageDetail::ComboEditTagKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        ComboEditTagExit();
}

void PageDetail::ComboEditTagExit() {
    if (committingTag_ || !ComboEditTag->isVisibleTo(this))
        return;
    QScopedValueRollback<bool> once(committingTag_, true);
    dmDb.AddRecordTag(ComboEditTag->currentText());
    ShowTagEditor(false);
    RefreshRecordTag();
}

void PageDetail::RefreshRecordTag() {
    _RecordTagsPanel->SetTags(dmDb.ClientDataSetRecord().text(u"tags"));
    // A tag being typed stays in the input while its choices change.
    const QString typed = ComboEditTag->currentText();
    QScopedValueRollback<bool> quiet(committingTag_, true);
    ComboEditTag->clear();
    ComboEditTag->addItems(mirrel::splitCommaText(dmDb.GetRecordAvailableTags()));
    ComboEditTag->setEditText(typed);
}

void PageDetail::RemoveTag(const QString& tag_str) {
    dmDb.RemoveRecordTag(tag_str);
    RefreshRecordTag();
}
