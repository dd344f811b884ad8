// The record list page: the header with the drawer button, the view box, the create and sync buttons; the
// headers of a tag's records and of multi-select mode; the search box, the record list, the tag list and the
// link tip. Its multi-select bar Footer lies on the window under the page control, where the form places it;
// its item menu, actions and pictures are the page's too.
#pragma once

#include "pages/FormPage.h"

#include <QIcon>
#include <QList>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QToolButton;
class QVariantAnimation;

class PageHome : public FormPage {
    Q_OBJECT

  public:
    PageHome(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent);

    QFrame* HeaderMaster;
    QToolButton* toolMore;
    QWidget* LayoutView;
    QComboBox* ComboBoxView;
    QLabel* LabelCounts;
    QToolButton* toolAdd;
    QToolButton* toolSync;
    QFrame* RoundRectSyncFlag;
    QVariantAnimation* FloatAnimationSyncButton;
    QFrame* ToolBarTagRecords;
    QToolButton* SpeedButtonBackToRecords;
    QLabel* LabelTagTitle;
    QLabel* LabelTagedRecordCount;
    QFrame* ToolBarMultiSelect;
    QToolButton* ButtonMultiSelectBack;
    QLineEdit* ListViewRecordsSearch;
    QListView* ListViewRecords;
    QWidget* LayoutTags;
    QListView* ListViewTags;
    QWidget* LayoutRecordItemTip;
    QLabel* LabelRecordTip;
    QFrame* PopupItem;
    QFrame* Footer;
    QToolButton* ButtonAllSelect;
    QCheckBox* CheckBoxAllSelect;
    QToolButton* ButtonAllFavorite;
    QToolButton* ButtonAllUnFavorite;
    QToolButton* ButtonAllDelete;
    QMenu* PopupMenuItem;
    QAction* MenuItemRecordFavorite;
    QAction* MenuItemRecordDelete;
    QAction* ActionRecordFavorite;
    QAction* ActionRecordMultiSelect;
    // The pictures of the record list, by the index the store gives each record.
    QList<QIcon> ImageList1;

    void InitUiText() override;

    // The view chosen in the view box, as the store's FilterHeaders takes it.
    int viewIndex() const;

    // --- The sync button (PageHomeSync.cpp) ---
    // Gives the sync button its picture, turned by FloatAnimationSyncButton, and binds the red dot
    // RoundRectSyncFlag to the settings row's to_sync.
    void ConnectSyncButton();
    // The picture turns while bAnimated.
    void DoSyncAnimation(bool bAnimated);

  private:
    void CreateFooter();

    // The item whose picture the pointer is over, -1 for none.
    int _FocusRecrodIndex = -1;
};
