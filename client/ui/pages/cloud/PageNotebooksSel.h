// The notebook page: the notebooks of the signed-in account to choose the one this database syncs with, the
// button that creates a notebook, and the hint shown while there is none. Its back button shows the record
// list.
#pragma once

#include "pages/FormPage.h"

class QLabel;
class QListView;
class QModelIndex;
class QToolButton;

class PageNotebooksSel : public FormPage {
    Q_OBJECT

  public:
    PageNotebooksSel(const PageContext& context, QWidget* parent);

    // The hint lies on the list, whose texts are the service's and never translated.
    void InitUiText() override;

    // Opens the clicked notebook and syncs, when this database may sync with it.
    void ListViewNotebookItemClick(const QModelIndex& item);
    // Asks a title and creates a notebook with it.
    void toolAddNotebookClick();
    // Shows or hides the hint "Click + button to create a notebook"; it also follows the store's
    // no_notebooks flag whenever that changes.
    void showNoNotebooksHint(bool shown);
    // Empties the list until the next listing fills it.
    void clearNotebooks();

    QToolButton* toolNotebooksBack;
    QToolButton* toolAddNotebook;
    QListView* ListViewNotebook;
    QLabel* LabelNoNotebooks;

  private:
    void followNoNotebooks();

    bool boundNoNotebooks_ = false;
};
