// The comment page: a message to the makers of Mirrel with its send button, and the list of the comments sent
// so far with the makers' answers, refreshed on demand. Its back button returns to the page before it, the
// options page.
#pragma once

#include "pages/FormPage.h"

#include <QIcon>
#include <QList>

class QListView;
class QPlainTextEdit;
class QToolButton;

class PageComment : public FormPage {
    Q_OBJECT

  public:
    PageComment(const PageContext& context, QWidget* parent);

    void toolSendClick();
    void toolGetCommentsClick();
    // Puts a comment just sent at the top of the list, as the user's own, and empties the box.
    void AddSentComment(const QString& text, qint64 sentAt);

    QToolButton* toolCommentBack;
    QPlainTextEdit* MemoComment;
    QToolButton* toolSendComment;
    QListView* ListViewComments;
    QToolButton* toolGetComments;
    // The pictures of the comment list: the user's and the service's.
    QList<QIcon> ImageListComments;
};
