// The comment page's design.
#include "pages/PageComment.h"

#include "DesignKit.h"
#include "TFormMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

PageComment::PageComment(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : FormPage("PageComment", form, db, net, parent) {
    // The two comment icons, loaded from the resources in this order.
    ImageListComments = {QIcon(QStringLiteral(":/image/comment_user.png")),
                         QIcon(QStringLiteral(":/image/comment_service.png"))};

    auto* page = column(this);
    QFrame* bar = header("ToolBarComment", this);
    toolCommentBack = tool("toolCommentBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolCommentBack);
    rowOf(bar)->addWidget(title("LabelCommentTitle", QStringLiteral("Comment"), bar), 1, Qt::AlignCenter);
    // Spacing on the right, opposite the back button, keeps the stretched title near the bar's
    // middle.
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->addWidget(label("LabelLeaveMessage", QStringLiteral("Leave a message to Mirrel"), body));
    MemoComment = make<QPlainTextEdit>("MemoComment", body);
    // Marked mrNoTranslate, like the history list below, because its content is filled in at run
    // time rather than by the design.
    MemoComment->setProperty("mrNoTranslate", true);
    // With the message box at a fixed 120 high, any height the page gains goes to the history
    // list, which has the only stretch in the column.
    MemoComment->setFixedHeight(120);
    col->addWidget(MemoComment);
    toolSendComment = tool("toolSendComment", QStringLiteral("Send"), QStringLiteral("➤"), body);
    col->addWidget(toolSendComment, 0, Qt::AlignRight);
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(label("LabelCommentHistory", QStringLiteral("Comment History"), body), 1);
    toolGetComments = tool("toolGetComments", QStringLiteral("Refresh"), QStringLiteral("↻"), body);
    historyRow->addWidget(toolGetComments);
    col->addLayout(historyRow);
    ListViewComments = make<QListView>("ListViewComments", body);
    ListViewComments->setProperty("mrNoTranslate", true);
    col->addWidget(ListViewComments, 1);
    page->addWidget(body, 1);

    // The back button fires the form's PreviousTabAction1, so where it goes is left to that
    // action.
    connect(toolCommentBack, &QToolButton::clicked, form_.PreviousTabAction1, &QAction::trigger);
}
