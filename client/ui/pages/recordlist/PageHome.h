// The record list page: the header with the drawer button, the view box, the create and sync buttons; the
// headers of a tag's records and of multi-select mode; the search box, the record list, the tag list and the
// link tip. Its multi-select bar Footer lies on the window under the page control, where the form places it;
// its item menu, actions and pictures are the page's too.
//
// Arrangements of the page (what is shown, and how it is entered):
//   record list       HeaderMaster, search box, ListViewRecords   a view 0 to 4 chosen; back from a tag
//   tag list          HeaderMaster, LayoutTags                     view 5 chosen; back from a tag in view 5
//   records of a tag  ToolBarTagRecords, search box, the list      a tag picked in the tag list or an item
//   multi-select      ToolBarMultiSelect, search box, the list     the multi-select action, while a database
//                     with check boxes, Footer                     is open; left by its back button or action
// (1) The list's filter is always the page's own: the search text when there is one, else the tag of the
//     records of a tag, else the chosen view. After anything that makes the store apply the stored view
//     again (every post of the settings row: a favourite, a deletion, a save, a sync), the page applies its
//     own filter once more.
// (2) Ticks are kept by record id. The multi-select buttons resolve the ticked records the list shows to
//     ids before anything changes, and act on exactly those records.
// (3) Every text from a record or tag reaches the page's labels as plain text.
#pragma once

#include "pages/FormPage.h"

#include <QIcon>
#include <QList>
#include <QPoint>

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
class RecordItemDelegate;
class RecordListModel;
class TagItemDelegate;
class TagListModel;

class PageHome : public FormPage {
    Q_OBJECT

  public:
    PageHome(const PageContext& context, QWidget* parent);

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
    void clearOnLock() override;

    // The view chosen in the view box, as the store's FilterHeaders takes it.
    int viewIndex() const;

    // --- The record list (PageHomeRecords.cpp) ---
    // A database has been opened: the page leaves multi-select and the records of a tag, forgets its search and
    // ticks, and the view box shows the view the database keeps.
    void databaseOpened();
    RecordListModel* recordListModel() const { return recordListModel_; }
    RecordItemDelegate* recordItemDelegate() const { return recordItemDelegate_; }
    TagListModel* tagListModel() const { return tagListModel_; }
    bool isMultiSelect() const { return multiSelect_; }
    bool isTagRecordsShown() const { return tagRecordsShown_; }
    // The record whose item the pointer's picture is over; -1 for none.
    int focusRecordIndex() const { return _FocusRecrodIndex; }

    void ComboBoxViewChange();
    void ListViewRecordsSearchChange(const QString& text);
    // A click on the item of row index at pos (viewport coordinates).
    void ListViewRecordsItemClickEx(int index, const QPoint& pos);
    void ListViewRecordsMouseMove(const QPoint& pos);
    void ListViewRecordsMouseUp(Qt::MouseButton button, const QPoint& pos);
    void ListViewTagsItemClickEx(int index);
    void ShowRecordsByTag(const QString& tag);
    void ShowTagRecords(bool show);
    void ShowTagTitle(bool show);
    void SpeedButtonBackToRecordsClick();
    void ActionRecordFavoriteExecute();
    void ActionRecordDeleteExecute();
    // Deletes one record of the list, once the user has said yes; false when the list no longer shows it.
    bool DeleteListedRecord(qint64 id);
    void ActionRecordMultiSelectExecute();
    void ButtonMultiSelectBackClick();
    void ButtonAllSelectClick();
    void ButtonAllFavoriteClick();
    void ButtonAllUnFavoriteClick();
    void ButtonAllDeleteClick();
    // Sets the favourite flag (1 or 0) of the ticked records the list shows.
    void SetCheckedFavorited(int favorited);
    // Deletes these records (ids resolved beforehand) and raises the needs-sync flag; the number deleted.
    int DeleteCheckedRecords(const QList<qint64>& ids);

    // --- The sync button (PageHomeSync.cpp) ---
    // Gives the sync button its picture, turned by FloatAnimationSyncButton, and binds the red dot
    // RoundRectSyncFlag to the settings row's to_sync.
    void ConnectSyncButton();
    // The picture turns while bAnimated.
    void DoSyncAnimation(bool bAnimated);

  signals:
    // The add button: a new record on the record page.
    void recordAddWanted();
    // The sync button.
    void syncWanted();
    // A click on a record: the record page shows the list's current record for reading.
    void recordViewWanted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void CreateFooter();
    void ConnectRecordList();
    // Applies the page's own filter to the record list: the search, the tag, or the chosen view.
    void applyListFilter();
    void setSearchText(const QString& text);
    void setMultiSelect(bool on);
    void refreshCounts();
    void refreshTagTitle();
    bool databaseOpen() const;
    // The view box's arrangement: the record list for views 0 to 4, the tag list for view 5.
    void showViewArrangement();
    void setFocusRecord(int index);

    RecordListModel* recordListModel_ = nullptr;
    RecordItemDelegate* recordItemDelegate_ = nullptr;
    TagListModel* tagListModel_ = nullptr;
    TagItemDelegate* tagItemDelegate_ = nullptr;
    bool multiSelect_ = false;
    bool tagRecordsShown_ = false;
    // The tag whose records the list shows while tagRecordsShown_.
    QString shownTag_;
    // Where the left button went down on the list, and on which row (-1: none).
    QPoint pressPos_;
    int pressRow_ = -1;

    // The item whose picture the pointer is over, -1 for none.
    int _FocusRecrodIndex = -1;
};
