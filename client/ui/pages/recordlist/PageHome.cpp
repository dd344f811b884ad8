// The record list page's design.
#include "pages/recordlist/PageHome.h"

#include "app/UiText.h"
#include "widgets/DesignKit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace design;

PageHome::PageHome(const PageContext& context, QWidget* parent) : FormPage("PageHome", context, parent) {
    // This order fixes each picture's index in ImageList1, which the record list reads by the
    // index the store gives each record. Inserting a name here shifts every later index.
    for (const char* picture : {"note", "note_favorite", "note_lock", "note_favorite_lock", "link", "link_favorite",
                                "link_lock", "link_favorite_lock", "tag"})
        ImageList1.append(QIcon(QStringLiteral(":/image/%1.png").arg(QString::fromLatin1(picture))));

    auto* page = column(this);

    HeaderMaster = header("HeaderMaster", this);
    toolMore = tool("toolMore", QStringLiteral("Option"), QStringLiteral("☰"), HeaderMaster);
    LayoutView = make<QWidget>("LayoutView", HeaderMaster);
    // refreshCounts() widens LayoutView from this same 131 when the count label needs more room.
    LayoutView->setFixedWidth(131);
    ComboBoxView = make<QComboBox>("ComboBoxView", LayoutView);
    ComboBoxView->addItems({QStringLiteral("All"), QStringLiteral("Visited"), QStringLiteral("Notes"),
                            QStringLiteral("Links"), QStringLiteral("Favorites"), QStringLiteral("Tags")});
    ComboBoxView->setToolTip(QStringLiteral("Set records filter"));
    // LayoutView has no layout, so the view box and the count label are placed by hand at fixed
    // positions.
    ComboBoxView->setGeometry(12, 8, 75, 32);
    LabelCounts = plainLabel("LabelCounts", LayoutView);
    // The left 89 and width 43 are repeated as constants in refreshCounts(); both places must
    // change together.
    LabelCounts->setGeometry(89, 11, 43, 26);
    LabelCounts->setAlignment(Qt::AlignCenter);
    toolAdd = tool("toolAdd", QStringLiteral("Create record"), QStringLiteral("+"), HeaderMaster);
    toolSync = tool("toolSync", QStringLiteral("Synchronize"), QStringLiteral("↻"), HeaderMaster);
    // The dot is a child of the sync button, set in its upper right corner. It starts hidden;
    // ConnectSyncButton() binds its visibility to the settings row's to_sync.
    RoundRectSyncFlag = make<QFrame>("RoundRectSyncFlag", toolSync);
    RoundRectSyncFlag->setGeometry(34, 8, 8, 8);
    RoundRectSyncFlag->setStyleSheet(QStringLiteral("background: #e53935; border-radius: 4px;"));
    RoundRectSyncFlag->setVisible(false);
    FloatAnimationSyncButton = new QVariantAnimation(this);
    FloatAnimationSyncButton->setObjectName(QStringLiteral("FloatAnimationSyncButton"));
    FloatAnimationSyncButton->setStartValue(0.0);
    FloatAnimationSyncButton->setEndValue(360.0);
    // One full turn of 360 degrees takes 5000 ms. A loop count of -1 repeats it until
    // DoSyncAnimation() stops it.
    FloatAnimationSyncButton->setDuration(5000);
    FloatAnimationSyncButton->setLoopCount(-1);
    rowOf(HeaderMaster)->addWidget(toolMore);
    rowOf(HeaderMaster)->addWidget(LayoutView);
    // The stretch pushes the add and sync buttons to the right end of the header.
    rowOf(HeaderMaster)->addStretch(1);
    rowOf(HeaderMaster)->addWidget(toolAdd);
    rowOf(HeaderMaster)->addWidget(toolSync);
    page->addWidget(HeaderMaster);

    ToolBarTagRecords = header("ToolBarTagRecords", this);
    SpeedButtonBackToRecords =
        tool("SpeedButtonBackToRecords", QStringLiteral("Back"), QStringLiteral("‹"), ToolBarTagRecords);
    LabelTagTitle = plainLabel("LabelTagTitle", ToolBarTagRecords);
    LabelTagTitle->setFixedWidth(82);
    LabelTagedRecordCount = plainLabel("LabelTagedRecordCount", ToolBarTagRecords);
    LabelTagedRecordCount->setFixedWidth(43);
    LabelTagedRecordCount->setAlignment(Qt::AlignCenter);
    rowOf(ToolBarTagRecords)->addWidget(SpeedButtonBackToRecords);
    rowOf(ToolBarTagRecords)->addSpacing(5);
    rowOf(ToolBarTagRecords)->addWidget(LabelTagTitle);
    rowOf(ToolBarTagRecords)->addWidget(LabelTagedRecordCount);
    rowOf(ToolBarTagRecords)->addStretch(1);
    ToolBarTagRecords->setVisible(false);
    // Inserting at 0 puts this header above HeaderMaster. The multi-select header below is
    // inserted at 0 later, so it ends up on top. Only one header is shown at a time.
    page->insertWidget(0, ToolBarTagRecords);

    ToolBarMultiSelect = header("ToolBarMultiSelect", this);
    ButtonMultiSelectBack =
        tool("ButtonMultiSelectBack", QStringLiteral("Back"), QStringLiteral("‹"), ToolBarMultiSelect);
    rowOf(ToolBarMultiSelect)->addWidget(ButtonMultiSelectBack);
    rowOf(ToolBarMultiSelect)->addSpacing(5);
    QLabel* multi = label("LabelMultiSelect", QStringLiteral("MultiSelect"), ToolBarMultiSelect);
    multi->setFixedWidth(127);
    rowOf(ToolBarMultiSelect)->addWidget(multi);
    rowOf(ToolBarMultiSelect)->addStretch(1);
    ToolBarMultiSelect->setVisible(false);
    page->insertWidget(0, ToolBarMultiSelect);

    ListViewRecordsSearch = edit("ListViewRecordsSearch", QStringLiteral("Find"), false, this);
    // The clear button, whose picture costs more than the rest of the page, comes with the page's first showing.
    ListViewRecordsSearch->setFixedHeight(32);
    page->addWidget(ListViewRecordsSearch);
    ListViewRecords = make<QListView>("ListViewRecords", this);
    // Ticks are kept by record id in the model, not in the view's selection. Clicks are read by
    // the page's event filter on the viewport.
    ListViewRecords->setSelectionMode(QAbstractItemView::NoSelection);
    ListViewRecords->setUniformItemSizes(true);
    // The record list and the tag box both take stretch 1; showViewArrangement() shows only one of
    // them at a time.
    page->addWidget(ListViewRecords, 1);
    LayoutTags = make<QWidget>("LayoutTags", this);
    ListViewTags = make<QListView>("ListViewTags", LayoutTags);
    ListViewTags->setSelectionMode(QAbstractItemView::NoSelection);
    column(LayoutTags)->addWidget(ListViewTags);
    LayoutTags->setVisible(false);
    page->addWidget(LayoutTags, 1);
    LayoutRecordItemTip = make<QWidget>("LayoutRecordItemTip", this);
    LayoutRecordItemTip->setFixedHeight(20);
    auto* tipRow = new QHBoxLayout(LayoutRecordItemTip);
    tipRow->setContentsMargins(10, 0, 0, 0);
    LabelRecordTip = plainLabel("LabelRecordTip", LayoutRecordItemTip);
    LabelRecordTip->setFixedWidth(290);
    tipRow->addWidget(LabelRecordTip);
    tipRow->addStretch(1);
    LayoutRecordItemTip->setVisible(false);
    page->addWidget(LayoutRecordItemTip);

    // Nothing opens this panel; it is part of the list's design and stays closed.
    PopupItem = make<QFrame>("PopupItem", ListViewRecords);
    PopupItem->setGeometry(0, 0, 186, 97);
    auto* popupCol = new QVBoxLayout(PopupItem);
    popupCol->addWidget(button("PopupItemFavorite", QStringLiteral("Favorite"), PopupItem));
    popupCol->addWidget(button("PopupItemDelete", QStringLiteral("Delete"), PopupItem));
    PopupItem->setVisible(false);

    // The favourite menu item is built from ActionRecordFavorite, so the menu and the action share
    // one trigger. The delete item is a plain action, connected in ConnectRecordList().
    ActionRecordFavorite = action("ActionRecordFavorite", QStringLiteral("Favorite"), this);
    ActionRecordMultiSelect = action("ActionRecordMultiSelect", QStringLiteral("Multiple select"), this);
    PopupMenuItem = make<QMenu>("PopupMenuItem", this);
    MenuItemRecordFavorite = menuItemOf(PopupMenuItem, "MenuItemRecordFavorite", ActionRecordFavorite);
    MenuItemRecordDelete = PopupMenuItem->addAction(QStringLiteral("Delete"));
    MenuItemRecordDelete->setObjectName(QStringLiteral("MenuItemRecordDelete"));

    // The footer's buttons must exist before ConnectRecordList() connects their clicks.
    CreateFooter();

    connectGuarded(host_.hostWindow(), toolMore, &QToolButton::clicked, [this] { emit drawerWanted(true); });
    connectGuarded(host_.hostWindow(), toolAdd, &QToolButton::clicked, [this] { emit recordAddWanted(); });
    connectGuarded(host_.hostWindow(), toolSync, &QToolButton::clicked, [this] { emit syncWanted(); });
    // ConnectRecordList() runs last because it wires up the lists, buttons and actions created
    // above.
    ConnectRecordList();
}

void PageHome::CreateFooter() {
    // The footer's parent is the host window, not the page, so the page's own show and hide events
    // have to show and hide it.
    Footer = header("Footer", host_.hostWindow());
    Footer->setFixedHeight(44);
    Footer->setVisible(false);
    ButtonAllSelect = tool("ButtonAllSelect", QStringLiteral("Select"), QString(), Footer);
    CheckBoxAllSelect = make<QCheckBox>("CheckBoxAllSelect", ButtonAllSelect);
    // The check box lets mouse events through to ButtonAllSelect. ButtonAllSelectClick() then
    // flips the check box itself and ticks or unticks the listed records.
    CheckBoxAllSelect->setAttribute(Qt::WA_TransparentForMouseEvents);
    CheckBoxAllSelect->setGeometry(14, 14, 20, 20);
    ButtonAllFavorite = tool("ButtonAllFavorite", QStringLiteral("Favorite"), QStringLiteral("★"), Footer);
    ButtonAllUnFavorite = tool("ButtonAllUnFavorite", QStringLiteral("Unfavorite"), QStringLiteral("☆"), Footer);
    ButtonAllDelete = tool("ButtonAllDelete", QStringLiteral("Delete"), QStringLiteral("✗"), Footer);
    for (QToolButton* b : {ButtonAllSelect, ButtonAllFavorite, ButtonAllUnFavorite, ButtonAllDelete}) {
        b->setFixedSize(44, 44);
        // Each 44 by 44 button gets stretch 1 and is centred, so the four buttons spread evenly
        // across the bar.
        rowOf(Footer)->addWidget(b, 1, Qt::AlignCenter);
    }
}

void PageHome::InitUiText() {
    // Only the two menu items get their text again in the user's language here; every other text
    // stays as it was built.
    MenuItemRecordFavorite->setText(text_.local(QStringLiteral("Favorite")));
    MenuItemRecordDelete->setText(text_.local(QStringLiteral("Delete")));
}

int PageHome::viewIndex() const {
    // The index runs from 0 to 5 in the order the box was filled; 5 is the tag list.
    return ComboBoxView->currentIndex();
}
