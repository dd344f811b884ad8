// The comment page's design and handlers.
#include "pages/cloud/PageComment.h"

#include "TdmNet.h"
#include "app/UiText.h"
#include "pages/cloud/CloudLists.h"
#include "widgets/DesignKit.h"
#include "widgets/MemoEdit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Builds a header (back button, centred title) over a body holding the message box, the send
// button, a history row with refresh, and the list. ImageListComments is filled first because the
// delegate made further down is handed it.
PageComment::PageComment(const PageContext& context, QWidget* parent) : FormPage("PageComment", context, parent) {
    ImageListComments = {QIcon(QStringLiteral(":/image/comment_user.png")),
                         QIcon(QStringLiteral(":/image/comment_service.png"))};

    auto* page = column(this);
    QFrame* bar = header("ToolBarComment", this);
    toolCommentBack = tool("toolCommentBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolCommentBack);
    rowOf(bar)->addWidget(title("LabelCommentTitle", QStringLiteral("Comment"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->addWidget(label("LabelLeaveMessage", QStringLiteral("Leave a message to Mirrel"), body));
    MemoComment = make<MemoEdit>("MemoComment", body);
    // Flagged mrNoTranslate like the list below, because what is typed here is the user's own
    // text.
    MemoComment->setProperty("mrNoTranslate", true);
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
    // The history is read-only, with no editing and no selection, and uniform item sizes let the
    // view take every row's height from one row.
    ListViewComments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewComments->setSelectionMode(QAbstractItemView::NoSelection);
    ListViewComments->setUniformItemSizes(true);
    ListViewComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListViewComments->setItemDelegate(new CommentItemDelegate(ImageListComments, ListViewComments));
    // Without dmNet the list gets no model and stays empty. With it, the view shows the
    // description column of the comments table directly.
    if (dmNet)
        ListViewComments->setModel(
            new CloudTableModel(dmNet->ClientDataSetComments(), QStringLiteral("description"), ListViewComments));
    col->addWidget(ListViewComments, 1);
    page->addWidget(body, 1);

    connect(toolCommentBack, &QToolButton::clicked, this, &FormPage::backWanted);
    // Send and refresh run through connectGuarded with the host window, while back only forwards
    // backWanted.
    connectGuarded(host_.hostWindow(), toolSendComment, &QToolButton::clicked, [this] { toolSendClick(); });
    connectGuarded(host_.hostWindow(), toolGetComments, &QToolButton::clicked, [this] { toolGetCommentsClick(); });
}

// The text is taken as typed. Only a wholly empty box is refused, so blanks alone are sent. The
// box is not cleared here; AddSentComment does that.
void PageComment::toolSendClick() {
    const QString text = MemoComment->toPlainText();
    if (text.isEmpty()) {
        emit promptWanted(text_.local(QStringLiteral("Input can not be empty")), false);
        return;
    }
    requestNetWork(cloud::SendComment{text});
}

// Asks the service for the comment list. The view reads ClientDataSetComments, so whatever the
// request puts there is what the list shows.
void PageComment::toolGetCommentsClick() {
    requestNetWork(cloud::ListComments{});
}

void PageComment::AddSentComment(const QString& text, qint64 sentAt) {
    if (dmNet) {
        // The list shows the cloud client's table: the new row goes first, and its time and author (the
        // signed-in nickname) are computed as for every other of the user's comments.
        mirrel::MemTable& comments = dmNet->ClientDataSetComments();
        if (comments.isActive()) {
            // first() then insert() places the new row ahead of the current first row, so it lands
            // at the top. It is posted with zero id, user_id and type, the text, and sentAt as its
            // time.
            comments.first();
            comments.insert();
            comments.setValue(u"id", 0);
            comments.setValue(u"user_id", 0);
            comments.setValue(u"type", 0);
            comments.setValue(u"description", text);
            comments.setValue(u"created_at", sentAt);
            comments.post();
        }
    }
    // The box is emptied even when the table is inactive and no row was added.
    MemoComment->clear();
}
