// The notebook page's design and handlers.
#include "pages/cloud/PageNotebooksSel.h"

#include "TdmNet.h"
#include "app/UiText.h"
#include "data/TdmDb.h"
#include "pages/cloud/CloudLists.h"
#include "widgets/DesignKit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Lays out the header (back, title, create) above the notebook list, with the no-notebooks hint
// drawn on top of the list. It then binds the hint to the ui table's no_notebooks flag and wires
// the buttons and item clicks.
PageNotebooksSel::PageNotebooksSel(const PageContext& context, QWidget* parent)
    : FormPage("PageNotebooksSel", context, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarNotebooks", this);
    toolNotebooksBack = tool("toolNotebooksBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    toolAddNotebook = tool("toolAddNotebook", QStringLiteral("Create cloud notebook"), QStringLiteral("+"), bar);
    rowOf(bar)->addWidget(toolNotebooksBack);
    rowOf(bar)->addWidget(title("LabelNotebooksTitle", QStringLiteral("Notebook selecting"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addWidget(toolAddNotebook);
    page->addWidget(bar);
    ListViewNotebook = make<QListView>("ListViewNotebook", this);
    ListViewNotebook->setProperty("mrNoTranslate", true);
    ListViewNotebook->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewNotebook->setUniformItemSizes(true);
    ListViewNotebook->setStyleSheet(QStringLiteral("QListView::item { min-height: 44px; padding-left: 12px; }"));
    page->addWidget(ListViewNotebook, 1);
    // The hint's parent is the list view itself, not the layout, so it floats over the rows.
    // setGeometry fixes it to a 400 by 40 band starting 40 pixels below the list's top.
    LabelNoNotebooks =
        label("LabelNoNotebooks", QStringLiteral("Click + button to create a notebook"), ListViewNotebook);
    LabelNoNotebooks->setAlignment(Qt::AlignCenter);
    LabelNoNotebooks->setGeometry(0, 40, 400, 40);
    // Hidden until followNoNotebooks sees the flag turn on.
    LabelNoNotebooks->setVisible(false);

    // Without dmNet the list has no model. Otherwise it shows the name column of the notebooks
    // table.
    if (dmNet)
        ListViewNotebook->setModel(
            new CloudTableModel(dmNet->ClientDataSetNotebooks(), QStringLiteral("name"), ListViewNotebook));
    mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    // A layout or state change of the ui table re-reads the flag. A single value change does so
    // only when the field is no_notebooks.
    for (auto signal : {&mirrel::MemTable::layoutChanged, &mirrel::MemTable::stateChanged})
        connect(&ui, signal, this, [this] { followNoNotebooks(); });
    connect(&ui, &mirrel::MemTable::valueChanged, this, [this](const QString& field) {
        if (field == QLatin1String("no_notebooks"))
            followNoNotebooks();
    });

    connect(toolNotebooksBack, &QToolButton::clicked, this, &FormPage::homeWanted);
    connectGuarded(host_.hostWindow(), toolAddNotebook, &QToolButton::clicked, [this] { toolAddNotebookClick(); });
    // clicked carries the index, so the call is wrapped in Guarded by hand instead of going
    // through connectGuarded.
    connect(ListViewNotebook, &QListView::clicked, this,
            [this](const QModelIndex& item) { Guarded([&] { ListViewNotebookItemClick(item); }, host_.hostWindow()); });
}

void PageNotebooksSel::InitUiText() {
    LabelNoNotebooks->setText(text_.local(QStringLiteral("Click + button to create a notebook")));
}

void PageNotebooksSel::showNoNotebooksHint(bool shown) {
    LabelNoNotebooks->setVisible(shown);
}

void PageNotebooksSel::followNoNotebooks() {
    // The hint follows changes of the flag; the page hides it on its own in between.
    mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    // Reads false while the ui table is inactive or empty. Only a change reaches the hint. For
    // example, with the flag true and the hint hidden by showNoNotebooksHint(false), a later
    // layoutChanged that reads true again returns here and leaves the hint hidden.
    const bool flag = ui.isActive() && !ui.isEmpty() && ui.boolean(u"no_notebooks");
    if (flag == boundNoNotebooks_)
        return;
    boundNoNotebooks_ = flag;
    showNoNotebooksHint(flag);
}

void PageNotebooksSel::clearNotebooks() {
    // With an inactive table, or no dmNet, the list is left as it is.
    if (dmNet && dmNet->ClientDataSetNotebooks().isActive())
        dmNet->ClientDataSetNotebooks().emptyTable();
}

void PageNotebooksSel::ListViewNotebookItemClick(const QModelIndex& item) {
    if (!dmNet || !item.isValid())
        return;
    mirrel::MemTable& notebooks = dmNet->ClientDataSetNotebooks();
    // Moves the table's current record to the clicked row. Record numbers start at 1, so row 0 is
    // record 1.
    notebooks.setRecNo(item.row() + 1);
    // The id is the service's, kept whole: a listed notebook without one (or with 0) names no notebook to open.
    const qint64 id = notebooks.integer(u"id");
    if (id <= 0) {
        emit promptWanted(text_.local(QStringLiteral("The answer of the service could not be read!")), false);
        return;
    }
    const qint64 bound = dmDb.FDQueryConfig().integer(u"notebook_id");
    // notebook_id in the config is the notebook this database is bound to. With bound 7, clicking
    // 7 opens it and clicking 9 shows the message below. A bound of 0 or less means none, and any
    // notebook opens.
    if (id == bound || bound <= 0) {
        // The notebook is opened with the empty password, then synced.
        requestNetWork(cloud::OpenNotebook{id, QString()});
        return;
    }
    QMessageBox box(QMessageBox::Information, text_.appTitle(),
                    text_.local(QStringLiteral("This database has been synced to another notebook!")), QMessageBox::Ok,
                    host_.hostWindow());
    // Plain text so the translated message is shown literally; exec blocks until Ok is pressed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void PageNotebooksSel::toolAddNotebookClick() {
    QInputDialog dialog(host_.hostWindow());
    dialog.setWindowTitle(text_.local(QStringLiteral("Set notebook title")));
    dialog.setLabelText(text_.local(QStringLiteral("Name")));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString());
    const bool ok = dialog.exec() == QDialog::Accepted;
    // A lock or an exit closes the box: what it asked about is gone with it.
    if (!ok || host_.isLocked() || host_.isClosing())
        return;
    const QString title = dialog.textValue();
    // The title is the description too; an empty title is sent as it is.
    requestNetWork(cloud::CreateNotebook{title, title});
}
