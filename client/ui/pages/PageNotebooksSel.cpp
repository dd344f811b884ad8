// The notebook page's design.
#include "pages/PageNotebooksSel.h"

#include "DesignKit.h"
#include "TFormMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

PageNotebooksSel::PageNotebooksSel(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : FormPage("PageNotebooksSel", form, db, net, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarNotebooks", this);
    toolNotebooksBack = tool("toolNotebooksBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    toolAddNotebook = tool("toolAddNotebook", QStringLiteral("Create cloud notebook"), QStringLiteral("+"), bar);
    rowOf(bar)->addWidget(toolNotebooksBack);
    rowOf(bar)->addWidget(title("LabelNotebooksTitle", QStringLiteral("Notebook selecting"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addWidget(toolAddNotebook);
    page->addWidget(bar);
    ListViewNotebook = make<QListView>("ListViewNotebook", this);
    // The list carries mrNoTranslate, as the path line of the options page does.
    ListViewNotebook->setProperty("mrNoTranslate", true);
    page->addWidget(ListViewNotebook, 1);
    // The hint is a child of the list, not of the page layout. setGeometry places it 40 pixels
    // down over the list, 400 wide, and it stays hidden until shown.
    LabelNoNotebooks =
        label("LabelNoNotebooks", QStringLiteral("Click + button to create a notebook"), ListViewNotebook);
    LabelNoNotebooks->setAlignment(Qt::AlignCenter);
    LabelNoNotebooks->setGeometry(0, 40, 400, 40);
    LabelNoNotebooks->setVisible(false);

    // Back triggers the window's ChangeTabActionHome action instead of switching pages itself, the
    // same way the other pages' back buttons do.
    connect(toolNotebooksBack, &QToolButton::clicked, form_.ChangeTabActionHome, &QAction::trigger);
}
