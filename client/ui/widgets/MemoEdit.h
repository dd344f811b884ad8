// The window's multi-line text box (a record's text, a comment): a QPlainTextEdit that inserts only data that
// holds something. Qt 6.4 reads the first format of the data it is given without looking whether there is one,
// and a clipboard that no program owns (the normal state after login, or once the program that copied has
// closed) hands over data with no format at all: Ctrl+V, Shift+Insert, the menu's Paste or a middle click
// would end the program, and what was typed with it.
#pragma once

#include <QPlainTextEdit>

class MemoEdit : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
