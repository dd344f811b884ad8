// Text and files dropped onto the window. The window takes every drop (its controls refuse them), and the
// record page turns a dropped text, or the first dropped file when it is a text file, into a new record in the
// editor, exactly as the create-record button starts one.
//
// (1) A drop acts only while a database is open and unlocked: the lock page, the first run's help and a
//     failed opening take nothing.
// (2) A record being edited is saved first, its pending tag included, so the new record never replaces
//     unsaved work.
// (3) The dropped text counts as typed: it reaches the database when the new record is saved, left or the
//     window locks or closes.
#include "pages/record/PageDetail.h"

#include "app/UiText.h"
#include "data/TdmDb.h"
#include "recordview/TextFiles.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

namespace {

// The local file a drop carries first; empty when it carries none.
QString firstDroppedFile(const QMimeData* data) {
    if (!data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

} // namespace

bool PageDetail::DragOver(const QMimeData* data, Qt::DropActions possible, Qt::DropAction& action) const {
    if (!data || host_.isLocked() || !host_.isDatabaseOpen())
        return false;
    const bool files = !firstDroppedFile(data).isEmpty();
    if (!files && !data->hasText())
        return false;
    // Files are copied; a text is linked, when the source offers that, else taken as the source proposes.
    if (files)
        action = Qt::CopyAction;
    else if (possible & Qt::LinkAction)
        action = Qt::LinkAction;
    else
        action = (possible & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    return action != Qt::IgnoreAction;
}

void PageDetail::DragDrop(const QMimeData* data) {
    if (!data || host_.isLocked() || !host_.isDatabaseOpen())
        return;
    QString text;
    const QString file = firstDroppedFile(data);
    if (!file.isEmpty()) {
        if (!IsTextFile(file))
            return;
        try {
            text = LoadTextFile(file);
        } catch (const TextFileTooLarge&) {
            emit promptWanted(text_.local(QStringLiteral("The file is too large to become a record.")), false);
            return;
        }
    } else if (data->hasText()) {
        text = data->text();
    }
    if (text.isEmpty())
        return;

    // What is being edited is kept before the editor is emptied for the new record.
    CommitTagEdit();
    if (dmDb.ClientDataSetRecord().isEditing() || editorsModified())
        SaveCurrentRecord(false);
    if (isHelpShown()) {
        pageBeforeHelp_ = nullptr;
        ShowHelpMode(false);
    }
    toolAddClick();
    MemoDoc->setPlainText(text);
    MemoDoc->document()->setModified(true);
}
