// The notebook page: the notebooks of the signed-in account to choose the one this database syncs with, the
// button that creates a notebook, and the hint shown while there is none. Its back button shows the record
// list.
#pragma once

#include "pages/FormPage.h"

class QLabel;
class QListView;
class QToolButton;

class PageNotebooksSel : public FormPage {
    Q_OBJECT

  public:
    PageNotebooksSel(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    QToolButton* toolNotebooksBack;
    QToolButton* toolAddNotebook;
    QListView* ListViewNotebook;
    QLabel* LabelNoNotebooks;
};
