// The record list page's behaviour: the views and the search, the items' clicks, link tip and popup, the tag
// list and the records of a tag, and multi-select with its bar.
#include "pages/recordlist/PageHome.h"

#include "MrGlobal.h"
#include "app/UiText.h"
#include "data/TdmDb.h"
#include "desktop/ShellOpen.h"
#include "pages/recordlist/RecordItemDelegate.h"
#include "pages/recordlist/RecordListModel.h"
#include "pages/recordlist/TagItemDelegate.h"
#include "pages/recordlist/TagListModel.h"
#include "table/MemTable.h"
#include "widgets/DesignKit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <utility>

using namespace design;
using mirrel::MemTable;

namespace {

constexpr int kViewTags = 5;

} // namespace

void PageHome::ConnectRecordList() {
    recordListModel_ = new RecordListModel(dmDb.FDQueryHeaders(), this);
    recordItemDelegate_ = new RecordItemDelegate(ImageList1, this);
    ListViewRecords->setModel(recordListModel_);
    ListViewRecords->setItemDelegate(recordItemDelegate_);
    ListViewRecords->setUniformItemSizes(true);
    ListViewRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewRecords->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListViewRecords->verticalScrollBar()->setSingleStep(RecordItemLayout::kItemHeight / 2);
    ListViewRecords->setMouseTracking(true);
    ListViewRecords->viewport()->setMouseTracking(true);
    ListViewRecords->viewport()->installEventFilter(this);

    tagListModel_ = new TagListModel(dmDb.ClientDataSetTags(), this);
    tagItemDelegate_ = new TagItemDelegate(this);
    ListViewTags->setModel(tagListModel_);
    ListViewTags->setItemDelegate(tagItemDelegate_);
    ListViewTags->setUniformItemSizes(true);
    ListViewTags->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // A drop anywhere on the window reaches the window's own handler.
    for (QWidget* w : std::initializer_list<QWidget*>{ListViewRecordsSearch, ListViewRecords, ListViewTags})
        w->setAcceptDrops(false);

    connect(ComboBoxView, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ComboBoxViewChange(); }, host_.hostWindow()); });
    connect(ListViewRecordsSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { Guarded([&] { ListViewRecordsSearchChange(text); }, host_.hostWindow()); });
    connect(ListViewTags, &QListView::clicked, this, [this](const QModelIndex& index) {
        Guarded([&] { ListViewTagsItemClickEx(index.row()); }, host_.hostWindow());
    });
    connectGuarded(host_.hostWindow(), SpeedButtonBackToRecords, &QToolButton::clicked,
                   [this] { SpeedButtonBackToRecordsClick(); });
    connectGuarded(host_.hostWindow(), ActionRecordFavorite, &QAction::triggered,
                   [this] { ActionRecordFavoriteExecute(); });
    connectGuarded(host_.hostWindow(), MenuItemRecordDelete, &QAction::triggered,
                   [this] { ActionRecordDeleteExecute(); });
    connectGuarded(host_.hostWindow(), ActionRecordMultiSelect, &QAction::triggered,
                   [this] { ActionRecordMultiSelectExecute(); });
    connectGuarded(host_.hostWindow(), ButtonMultiSelectBack, &QToolButton::clicked,
                   [this] { ButtonMultiSelectBackClick(); });
    connectGuarded(host_.hostWindow(), ButtonAllSelect, &QToolButton::clicked, [this] { ButtonAllSelectClick(); });
    connectGuarded(host_.hostWindow(), ButtonAllFavorite, &QToolButton::clicked, [this] { ButtonAllFavoriteClick(); });
    connectGuarded(host_.hostWindow(), ButtonAllUnFavorite, &QToolButton::clicked,
                   [this] { ButtonAllUnFavoriteClick(); });
    connectGuarded(host_.hostWindow(), ButtonAllDelete, &QToolButton::clicked, [this] { ButtonAllDeleteClick(); });

    // Every post of the settings row applies the stored view (a save, the needs-sync flag, a sync): the page
    // then applies its own search or tag again, once the store's operation has ended.
    connect(
        &dmDb.FDQueryConfig(), &MemTable::layoutChanged, this,
        [this] {
            if (databaseOpen() && (tagRecordsShown_ || !ListViewRecordsSearch->text().isEmpty()))
                Guarded([this] { applyListFilter(); }, host_.hostWindow());
        },
        Qt::QueuedConnection);

    MemTable& ui = dmDb.ClientDataSetUi();
    connect(&ui, &MemTable::layoutChanged, this, &PageHome::refreshCounts);
    connect(&ui, &MemTable::currentChanged, this, &PageHome::refreshCounts);
    MemTable& tags = dmDb.ClientDataSetTags();
    connect(&tags, &MemTable::layoutChanged, this, &PageHome::refreshTagTitle);
    connect(&tags, &MemTable::currentChanged, this, &PageHome::refreshTagTitle);
}

bool PageHome::databaseOpen() const {
    return dmDb.FDConnectionData().isOpen() && dmDb.FDQueryConfig().isActive();
}

void PageHome::databaseOpened() {
    setMultiSelect(false);
    recordListModel_->clearTicks();
    tagRecordsShown_ = false;
    shownTag_.clear();
    ShowTagRecords(false);
    setSearchText(QString());
    int view = int(dmDb.FDQueryConfig().integer(u"view_index"));
    if (view < 0 || view > kViewTags)
        view = 0;
    {
        // The store has applied the view already; showing it must not store it again.
        const QSignalBlocker block(ComboBoxView);
        ComboBoxView->setCurrentIndex(view);
    }
    showViewArrangement();
    setFocusRecord(-1);
    refreshCounts();
    ListViewRecords->scrollToTop();
}

void PageHome::clearOnLock() {
    setMultiSelect(false);
    recordListModel_->clearTicks();
    tagRecordsShown_ = false;
    shownTag_.clear();
    ShowTagRecords(false);
    showViewArrangement();
    setSearchText(QString());
    setFocusRecord(-1);
    LabelRecordTip->clear();
    LabelTagTitle->clear();
    LabelTagedRecordCount->clear();
    LabelCounts->clear();
}

// --- Views and search ---

void PageHome::showViewArrangement() {
    const bool tagList = viewIndex() == kViewTags;
    ListViewRecords->setVisible(!tagList);
    ListViewRecordsSearch->setVisible(!tagList);
    LayoutTags->setVisible(tagList);
}

void PageHome::ComboBoxViewChange() {
    // A view replaces the search, as it does in the store.
    setSearchText(QString());
    if (databaseOpen())
        dmDb.SaveViewIndex(viewIndex());
    showViewArrangement();
    setFocusRecord(-1);
}

void PageHome::setSearchText(const QString& text) {
    const QSignalBlocker block(ListViewRecordsSearch);
    ListViewRecordsSearch->setText(text);
}

void PageHome::ListViewRecordsSearchChange(const QString&) {
    applyListFilter();
    setFocusRecord(-1);
}

void PageHome::applyListFilter() {
    const QString search = ListViewRecordsSearch->text();
    if (!search.isEmpty())
        dmDb.SetSearchFilter(search);
    else if (tagRecordsShown_)
        dmDb.SetTagFilter(shownTag_);
    else
        dmDb.FilterHeaders(viewIndex());
}

void PageHome::refreshCounts() {
    LabelCounts->setText(dmDb.ClientDataSetUi().text(u"records_number_str"));
    // From six digits on the count is wider than the label's place: the label and the view box grow to it, so
    // that no digit is cut.
    constexpr int kCountsLeft = 89;
    constexpr int kCountsWidth = 43;
    constexpr int kViewWidth = 131;
    const int needed = LabelCounts->fontMetrics().horizontalAdvance(LabelCounts->text()) + 4;
    const int width = std::max(kCountsWidth, needed);
    LabelCounts->setGeometry(kCountsLeft, LabelCounts->y(), width, LabelCounts->height());
    LayoutView->setFixedWidth(std::max(kViewWidth, kCountsLeft + width));
}

// --- The items ---

bool PageHome::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ListViewRecords->viewport())
        return FormPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressPos_ = mouse->position().toPoint();
            pressRow_ = ListViewRecords->indexAt(pressPos_).row();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton) {
            const int row = ListViewRecords->indexAt(pos).row();
            const int pressed = std::exchange(pressRow_, -1);
            // A click is a press and a release on the same item.
            if (row >= 0 && row == pressed)
                Guarded([&] { ListViewRecordsItemClickEx(row, pos); }, host_.hostWindow());
        } else {
            Guarded([&] { ListViewRecordsMouseUp(mouse->button(), pos); }, host_.hostWindow());
        }
        break;
    }
    case QEvent::MouseMove:
        Guarded([&] { ListViewRecordsMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint()); },
                host_.hostWindow());
        break;
    case QEvent::Leave:
        Guarded([&] { setFocusRecord(-1); }, host_.hostWindow());
        break;
    default:
        break;
    }
    return false;
}

void PageHome::ListViewRecordsItemClickEx(int index, const QPoint& pos) {
    const QModelIndex item = recordListModel_->index(index);
    if (!item.isValid())
        return;
    const RecordItemLayout::Hit hit =
        recordItemDelegate_->layout(ListViewRecords->visualRect(item), item).hitTest(QPointF(pos));
    if (hit.part == RecordItemLayout::Part::None)
        return;
    // In multi-select mode a click ticks or unticks the item, wherever it falls.
    if (multiSelect_) {
        const qint64 id = recordListModel_->idAt(index);
        recordListModel_->setTicked(id, !recordListModel_->isTicked(id));
        return;
    }
    MemTable& list = dmDb.FDQueryHeaders();
    switch (hit.part) {
    case RecordItemLayout::Part::Picture: {
        list.setRecNo(index + 1);
        const QString url = list.text(u"url");
        // Only a link without a record password opens; a locked link's address is not the list's to show.
        if (!url.isEmpty() && list.text(u"password_checksum").isEmpty())
            ShellOpenAddress(NormalizeUrl(url));
        break;
    }
    case RecordItemLayout::Part::TagButton:
        if (!hit.tag.isEmpty())
            ShowRecordsByTag(hit.tag);
        break;
    default:
        list.setRecNo(index + 1);
        emit recordViewWanted();
        break;
    }
}

void PageHome::ListViewRecordsMouseMove(const QPoint& pos) {
    if (multiSelect_)
        return;
    int index = -1;
    const QModelIndex item = ListViewRecords->indexAt(pos);
    if (item.isValid() &&
        recordItemDelegate_->layout(ListViewRecords->visualRect(item), item).hitTest(QPointF(pos)).part ==
            RecordItemLayout::Part::Picture)
        index = item.row();
    setFocusRecord(index);
}

void PageHome::setFocusRecord(int index) {
    if (index == _FocusRecrodIndex)
        return;
    _FocusRecrodIndex = index;
    bool isLink = false;
    bool unlocked = true;
    QString url;
    if (index >= 0) {
        MemTable& list = dmDb.FDQueryHeaders();
        list.setRecNo(index + 1);
        url = list.text(u"url");
        isLink = !url.isEmpty();
        unlocked = list.text(u"password_checksum").isEmpty();
    }
    if (isLink && unlocked) {
        ListViewRecords->viewport()->setCursor(Qt::PointingHandCursor);
        LabelRecordTip->setText(url);
    } else {
        ListViewRecords->viewport()->unsetCursor();
        LabelRecordTip->clear();
    }
    LayoutRecordItemTip->setVisible(isLink && unlocked);
}

void PageHome::ListViewRecordsMouseUp(Qt::MouseButton button, const QPoint& pos) {
    if (button != Qt::RightButton)
        return;
    const QModelIndex item = ListViewRecords->indexAt(pos);
    if (!item.isValid())
        return;
    dmDb.FDQueryHeaders().setRecNo(item.row() + 1);
    PopupMenuItem->popup(QCursor::pos());
}

void PageHome::ActionRecordFavoriteExecute() {
    MemTable& list = dmDb.FDQueryHeaders();
    if (!list.isActive() || list.recNo() == 0)
        return;
    dmDb.ChangeRecordFavorited();
    // Raising the needs-sync flag applied the stored view; the page keeps its own filter.
    applyListFilter();
}

void PageHome::ActionRecordDeleteExecute() {
    MemTable& list = dmDb.FDQueryHeaders();
    if (!list.isActive() || list.recNo() == 0)
        return;
    // The record is named before the question: nothing that happens while it is open may change which.
    const qint64 id = list.integer(u"id");
    if (!host_.askYesNo(text_.local(QStringLiteral("Are you sure to delete the items?"))))
        return;
    DeleteListedRecord(id);
}

bool PageHome::DeleteListedRecord(qint64 id) {
    MemTable& list = dmDb.FDQueryHeaders();
    if (!list.isActive() || !list.locate(u"id", id))
        return false;
    dmDb.DeleteRecord();
    recordListModel_->untick({id});
    applyListFilter();
    PopupItem->hide();
    setFocusRecord(-1);
    return true;
}

// --- Tags ---

void PageHome::ListViewTagsItemClickEx(int index) {
    MemTable& tags = dmDb.ClientDataSetTags();
    if (index < 0 || index >= tags.recordCount())
        return;
    tags.setRecNo(index + 1);
    ShowRecordsByTag(tags.text(u"tag"));
}

void PageHome::ShowRecordsByTag(const QString& tag) {
    setSearchText(QString());
    shownTag_ = tag;
    tagRecordsShown_ = true;
    // A literal, case-blind test of the tag text: no filter expression is ever built from a tag.
    dmDb.SetTagFilter(tag);
    dmDb.ClientDataSetTags().locate(u"tag", tag);
    ShowTagRecords(true);
    ShowTagTitle(true);
    refreshTagTitle();
    setFocusRecord(-1);
    ListViewRecords->scrollToTop();
}

void PageHome::ShowTagRecords(bool show) {
    HeaderMaster->setVisible(!show && !multiSelect_);
    LayoutTags->setVisible(!show);
    ListViewRecords->setVisible(show);
    ListViewRecordsSearch->setVisible(show);
    ToolBarTagRecords->setVisible(show);
}

void PageHome::ShowTagTitle(bool show) {
    LabelTagTitle->setVisible(show);
}

void PageHome::refreshTagTitle() {
    if (!tagRecordsShown_)
        return;
    // The header names the shown tag, wherever the tag table's current row has moved since.
    const MemTable& tags = dmDb.ClientDataSetTags();
    for (int i = 0; i < tags.recordCount(); ++i) {
        const mirrel::MemRow row = tags.row(i);
        if (row.text(u"tag") == shownTag_) {
            LabelTagTitle->setText(row.text(u"name"));
            LabelTagedRecordCount->setText(row.text(u"number_str"));
            return;
        }
    }
    LabelTagTitle->setText(shownTag_);
    LabelTagedRecordCount->setText(QStringLiteral("(0)"));
}

void PageHome::SpeedButtonBackToRecordsClick() {
    dmDb.FDQueryHeaders().setFiltered(false);
    tagRecordsShown_ = false;
    shownTag_.clear();
    ShowTagRecords(false);
    ComboBoxViewChange();
}

// --- Multi-select ---

void PageHome::setMultiSelect(bool on) {
    if (on && !multiSelect_)
        recordListModel_->clearTicks();
    multiSelect_ = on;
    recordItemDelegate_->setMultiSelect(on);
    if (on)
        setFocusRecord(-1);
    Footer->setVisible(on && isVisible());
    HeaderMaster->setVisible(!on && !tagRecordsShown_);
    ToolBarMultiSelect->setVisible(on);
    if (on)
        CheckBoxAllSelect->setChecked(false);
    ListViewRecords->viewport()->update();
}

void PageHome::showEvent(QShowEvent* event) {
    if (!ListViewRecordsSearch->isClearButtonEnabled())
        ListViewRecordsSearch->setClearButtonEnabled(true);
    FormPage::showEvent(event);
    Footer->setVisible(multiSelect_);
}

void PageHome::hideEvent(QHideEvent* event) {
    FormPage::hideEvent(event);
    // The bar lies outside the page: it goes with the page, and comes back with it.
    Footer->setVisible(false);
}

void PageHome::ActionRecordMultiSelectExecute() {
    // Without an open database there is nothing to select.
    if (!databaseOpen())
        return;
    if (tagRecordsShown_) {
        tagRecordsShown_ = false;
        shownTag_.clear();
        ShowTagRecords(false);
        showViewArrangement();
        applyListFilter();
    }
    ComboBoxView->setCurrentIndex(0);
    emit drawerWanted(false);
    emit pageWanted(PageKind::Home);
    setMultiSelect(!multiSelect_);
}

void PageHome::ButtonMultiSelectBackClick() {
    setMultiSelect(false);
}

void PageHome::ButtonAllSelectClick() {
    const bool value = !CheckBoxAllSelect->isChecked();
    CheckBoxAllSelect->setChecked(value);
    recordListModel_->tickListed(value);
}

void PageHome::ButtonAllFavoriteClick() {
    SetCheckedFavorited(1);
}

void PageHome::ButtonAllUnFavoriteClick() {
    SetCheckedFavorited(0);
}

void PageHome::SetCheckedFavorited(int favorited) {
    // Named by id before anything changes: the needs-sync flag re-applies the view.
    const QList<qint64> ids = recordListModel_->tickedListedIds();
    if (ids.isEmpty())
        return;
    // Many records at once are long work, beside the window; a lock that cancels it leaves every flag as it was.
    try {
        dmDb.SetRecordsFavorited(ids, favorited != 0);
    } catch (const mirrel::WorkCancelled&) {
        return;
    }
    applyListFilter();
}

void PageHome::ButtonAllDeleteClick() {
    // Named by id before the question: what the user saw ticked is what goes.
    const QList<qint64> ids = recordListModel_->tickedListedIds();
    if (!host_.askYesNo(text_.local(QStringLiteral("Are you sure to delete the items?"))))
        return;
    DeleteCheckedRecords(ids);
}

int PageHome::DeleteCheckedRecords(const QList<qint64>& ids) {
    if (ids.isEmpty() || !databaseOpen())
        return 0;
    // Many records at once are long work, beside the window; a lock that cancels it deletes nothing.
    const int deleted = dmDb.DeleteRecords(ids);
    if (dmDb.LastWorkCancelled())
        return 0;
    recordListModel_->untick(ids);
    if (deleted > 0)
        dmDb.ShowSyncFlag(true);
    applyListFilter();
    return deleted;
}
