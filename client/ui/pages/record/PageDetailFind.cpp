// The record page's find bar and input panel, and the keys and focus of its editor.
#include "pages/record/PageDetail.h"

#include "data/TdmDb.h"
#include "recordview/DocFind.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

// --- Input panel ---

void PageDetail::ShowDetailInput(bool show) {
    PanelDetailInput->setVisible(show);
    MenuItemExpand->setChecked(show);
}

void PageDetail::ActionRecordExpandExecute() {
    ShowDetailInput(!PanelDetailInput->isVisibleTo(this));
}

// --- Find bar ---

void PageDetail::ShowFindBar(bool show) {
    LayoutFindPro->setVisible(show);
    MenuItemFind->setChecked(show);
}

void PageDetail::ActionRecordFindExecute() {
    const bool show = !LayoutFindPro->isVisibleTo(this);
    ShowFindBar(show);
    if (show && LayoutFind->isEnabled())
        EditFind->setFocus();
}

int PageDetail::GetStrCounts(const QString& ASubStr, const QString& AStr) {
    return DocFind::GetStrCounts(ASubStr, AStr);
}

void PageDetail::FindDocText(bool backward) {
    const QString find = EditFind->text();
    if (find.isEmpty()) {
        LayoutFindDetail->setVisible(false);
        return;
    }
    // The hit is selected in the editor.
    fillEditor();
    mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    const DocFind::State before{int(ui.integer(u"find_index")), int(ui.integer(u"find_total")), _MemoDocFindPos};
    const DocFind::State after = DocFind::step(MemoDoc->toPlainText(), find, before, backward);
    _MemoDocFindPos = after.pos;
    if (after.total > 0)
        SelectFoundText();
    postUi([&] {
        ui.setValue(u"find_total", after.total);
        ui.setValue(u"find_index", after.index);
    });
}

void PageDetail::SelectFoundText() {
    if (_MemoDocFindPos < 0)
        return;
    // A step from the find box leaves the keyboard there: another Enter steps on and never edits the hit.
    if (!EditFind->hasFocus())
        MemoDoc->setFocus();
    QTextCursor hit = MemoDoc->textCursor();
    const int end = MemoDoc->document()->characterCount() - 1;
    hit.setPosition(qMin(_MemoDocFindPos, end));
    hit.setPosition(qMin(_MemoDocFindPos + int(EditFind->text().size()), end), QTextCursor::KeepAnchor);
    MemoDoc->setTextCursor(hit);
}

// --- The editor ---

void PageDetail::MemoDocEnter() {
    toolDone->setVisible(true);
    toolEdit->setVisible(false);
    CommitTagEdit();
}

bool PageDetail::MemoDocKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        if (key == Qt::Key_F)
            ActionRecordFindExecute();
        else if (key == Qt::Key_E)
            ActionRecordExpandExecute();
    } else if (key == Qt::Key_Escape) {
        if (LayoutFindPro->isVisibleTo(this))
            ShowFindBar(false);
        else if (PanelDetailInput->isVisibleTo(this))
            ShowDetailInput(false);
    }
    // The editor gets its keys all the same.
    return false;
}
