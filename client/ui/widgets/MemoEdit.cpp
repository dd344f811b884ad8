// The multi-line text box that refuses empty clipboard data.
#include "widgets/MemoEdit.h"

#include <QMimeData>

namespace {

bool holdsSomething(const QMimeData* source) {
    return source != nullptr && !source->formats().isEmpty();
}

} // namespace

bool MemoEdit::canInsertFromMimeData(const QMimeData* source) const {
    return holdsSomething(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (holdsSomething(source))
        QPlainTextEdit::insertFromMimeData(source);
}
