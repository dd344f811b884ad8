// The record page's design, its wiring, and what it gives up at a lock.
#include "pages/record/PageDetail.h"

#include "app/UiText.h"
#include "data/TdmDb.h"
#include "pages/record/MrTags.h"
#include "pages/record/TagFlowLayout.h"
#include "recordview/RecordBrowser.h"
#include "widgets/DesignKit.h"
#include "widgets/MemoEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The lengths of the record's fields, so that nothing typed is cut at save.
constexpr int kLinkLength = 255;
// The login and the link password share the 64-character limit; the link takes 255.
constexpr int kLoginLength = 64;
constexpr int kLinkPasswordLength = 64;

} // namespace

using namespace design;

// The construction steps run in order. column(this) installs the vertical layout that the Create
// methods cast layout() to. The tag strip gets its container only after CreateHeader has made
// FlowLayoutTag and its flow layout. Its removals go through RemoveTag under Guarded. setSchemes
// runs after ConnectEvents, so a stored index that differs from the design's defaults reaches the
// colour and font-size handlers.
PageDetail::PageDetail(const PageContext& context, QWidget* parent)
    : FormPage("PageDetail", context, parent), _RecordTagsPanel(std::make_unique<MrTags>()) {
    column(this);
    CreateHeader();
    CreateEditArea();
    CreateViewAndHistory();
    CreateMenu();

    _RecordTagsPanel->SetParent(FlowLayoutTag);
    _RecordTagsPanel->onDelete = [this](const QString& tag) { Guarded([&] { RemoveTag(tag); }, host_.hostWindow()); };
    ConnectEvents();
    setSchemes(fontScheme(), colorScheme());
}

PageDetail::~PageDetail() = default;

void PageDetail::CreateHeader() {
    // Relies on column(this) in the constructor having given the page a QVBoxLayout.
    auto* page = static_cast<QVBoxLayout*>(layout());
    ToolbarDetail = header("ToolbarDetail", this);
    toolBack = tool("toolBack", QStringLiteral("Back"), QStringLiteral("‹"), ToolbarDetail);
    LabelTitle = title("LabelTitle", QStringLiteral("Edit"), ToolbarDetail);
    LayoutFC = make<QWidget>("LayoutFC", ToolbarDetail);
    auto* fc = new QHBoxLayout(LayoutFC);
    fc->setContentsMargins(4, 0, 4, 0);
    ComboBoxColor = make<QComboBox>("ComboBoxColor", LayoutFC);
    ComboBoxColor->addItems({QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Gray"),
                             QStringLiteral("Green"), QStringLiteral("Pink"), QStringLiteral("White"),
                             QStringLiteral("Yellow")});
    // Index 5 of the list above is White, the colour shown until setSchemes selects the stored
    // one.
    ComboBoxColor->setCurrentIndex(5);
    ComboBoxFontSize = make<QComboBox>("ComboBoxFontSize", LayoutFC);
    ComboBoxFontSize->addItems({QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("22"), QStringLiteral("26"),
                                QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("48"),
                                QStringLiteral("72")});
    // Index 0 is the 14 of the size list.
    ComboBoxFontSize->setCurrentIndex(0);
    fc->addWidget(label("LabelColor", QStringLiteral("Color"), LayoutFC));
    fc->addWidget(ComboBoxColor);
    fc->addWidget(label("LabelFont", QStringLiteral("Font"), LayoutFC));
    fc->addWidget(ComboBoxFontSize);
    toolDone = tool("toolDone", QStringLiteral("Save"), QStringLiteral("✓"), ToolbarDetail);
    toolDone->setVisible(false);
    toolEdit = tool("toolEdit", QStringLiteral("Edit"), QStringLiteral("✎"), ToolbarDetail);
    toolEdit->setVisible(false);
    toolFavorite = tool("toolFavorite", QStringLiteral("Favorite"), QString(), ToolbarDetail);
    // Both stars sit at the same spot inside the favourite button, and only one is visible at a
    // time. The filled one starts hidden.
    ImageFavorite = label("ImageFavorite", QStringLiteral("★"), toolFavorite);
    ImageFavorite->setProperty("mrNoTranslate", true);
    ImageFavorite->setGeometry(14, 12, 24, 24);
    ImageUnFavorite = label("ImageUnFavorite", QStringLiteral("☆"), toolFavorite);
    ImageUnFavorite->setProperty("mrNoTranslate", true);
    ImageUnFavorite->setGeometry(14, 12, 24, 24);
    ImageFavorite->setVisible(false);
    LayoutTag = make<QWidget>("LayoutTag", ToolbarDetail);
    // While the tag input is hidden, the 48 pixels hold only the add-tag button. clearOnLock
    // restores this width.
    LayoutTag->setFixedWidth(48);
    auto* tagRow = new QHBoxLayout(LayoutTag);
    tagRow->setContentsMargins(0, 6, 0, 6);
    tagRow->setSpacing(0);
    ComboEditTag = make<QComboBox>("ComboEditTag", LayoutTag);
    ComboEditTag->setEditable(true);
    // Enter does not add the typed text to the drop-down's items. Return, Enter and Escape go to
    // ComboEditTagKeyDown through the event filter.
    ComboEditTag->setInsertPolicy(QComboBox::NoInsert);
    ComboEditTag->lineEdit()->setMaxLength(TdmDb::kTagsLimit);
    ComboEditTag->setVisible(false);
    ButtonAddTag = tool("ButtonAddTag", QStringLiteral("New tag"), QStringLiteral("#"), LayoutTag);
    tagRow->addWidget(ComboEditTag, 1);
    tagRow->addWidget(ButtonAddTag);
    FlowLayoutTag = make<QWidget>("FlowLayoutTag", ToolbarDetail);
    // MrTags adds chips only to a container that has a layout, so the flow layout is installed
    // before the constructor calls SetParent.
    auto* flow = new TagFlowLayout(FlowLayoutTag);
    flow->setContentsMargins(0, 6, 0, 0);
    rowOf(ToolbarDetail)->addWidget(toolBack);
    rowOf(ToolbarDetail)->addWidget(LabelTitle);
    rowOf(ToolbarDetail)->addWidget(LayoutFC);
    // Stretch 1 gives the tag strip whatever width the fixed parts of the header leave.
    rowOf(ToolbarDetail)->addWidget(FlowLayoutTag, 1);
    rowOf(ToolbarDetail)->addWidget(LayoutTag);
    rowOf(ToolbarDetail)->addWidget(toolFavorite);
    rowOf(ToolbarDetail)->addWidget(toolEdit);
    rowOf(ToolbarDetail)->addWidget(toolDone);
    page->addWidget(ToolbarDetail);

    ActionRecordAddTag = action("ActionRecordAddTag", QStringLiteral("New tag"), this);

    ToolBarHelp = header("ToolBarHelp", this);
    SpeedButton1 = tool("SpeedButton1", QStringLiteral("Back"), QStringLiteral("‹"), ToolBarHelp);
    rowOf(ToolBarHelp)->addWidget(SpeedButton1);
    rowOf(ToolBarHelp)->addWidget(title("LabelHelp", QStringLiteral("Help"), ToolBarHelp), 1, Qt::AlignCenter);
    rowOf(ToolBarHelp)->addSpacing(48);
    // The help bar is hidden until help mode shows it in place of the record header.
    ToolBarHelp->setVisible(false);
    page->addWidget(ToolBarHelp);
}

void PageDetail::CreateEditArea() {
    VertScrollBoxMr = make<QWidget>("VertScrollBoxMr", this);
    auto* editArea = column(VertScrollBoxMr);
    LayoutFindPro = make<QWidget>("LayoutFindPro", VertScrollBoxMr);
    LayoutFindPro->setFixedHeight(50);
    auto* findRow = new QHBoxLayout(LayoutFindPro);
    findRow->setContentsMargins(4, 4, 4, 4);
    // The stretch before the fixed-width find box pushes the box to the right edge.
    findRow->addStretch(1);
    LayoutFind = make<QWidget>("LayoutFind", LayoutFindPro);
    LayoutFind->setFixedWidth(316);
    auto* find = new QHBoxLayout(LayoutFind);
    find->setContentsMargins(0, 0, 0, 0);
    EditFind = edit("EditFind", QStringLiteral("Find"), false, LayoutFind);
    toolFind = tool("toolFind", QStringLiteral("Find"), QStringLiteral("⌕"), LayoutFind);
    toolFind->setFixedSize(28, 28);
    LayoutFindDetail = make<QWidget>("LayoutFindDetail", LayoutFind);
    auto* detail = new QHBoxLayout(LayoutFindDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    LabelFindIndex = plainLabel("LabelFindIndex", LayoutFindDetail);
    LabelFindTotal = plainLabel("LabelFindTotal", LayoutFindDetail);
    toolPrev = tool("toolPrev", QStringLiteral("Previous"), QStringLiteral("▲"), LayoutFindDetail);
    toolFindNext = tool("toolFindNext", QStringLiteral("Next"), QStringLiteral("▼"), LayoutFindDetail);
    SpeedButton8 = tool("SpeedButton8", QStringLiteral("Hide"), QStringLiteral("×"), LayoutFindDetail);
    for (QToolButton* b : {toolPrev, toolFindNext, SpeedButton8})
        b->setFixedSize(28, 28);
    detail->addWidget(LabelFindIndex);
    detail->addWidget(label("LabelFindSlash", QStringLiteral("/"), LayoutFindDetail));
    detail->addWidget(LabelFindTotal);
    detail->addWidget(toolPrev);
    detail->addWidget(toolFindNext);
    detail->addWidget(SpeedButton8);
    // The hit counters and the arrows stay hidden until a search shows them.
    LayoutFindDetail->setVisible(false);
    find->addWidget(EditFind, 1);
    find->addWidget(toolFind);
    find->addWidget(LayoutFindDetail);
    findRow->addWidget(LayoutFind);
    editArea->addWidget(LayoutFindPro);
    // The editor takes the custom-context-menu policy so that its own menu is replaced by
    // PopupMenuDetail in ConnectEvents.
    MemoDoc = make<MemoEdit>("MemoDoc", VertScrollBoxMr);
    MemoDoc->setProperty("mrNoTranslate", true);
    MemoDoc->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoDoc->setContextMenuPolicy(Qt::CustomContextMenu);
    editArea->addWidget(MemoDoc, 1);
    PanelDetailInput = make<QWidget>("PanelDetailInput", VertScrollBoxMr);
    PanelDetailInput->setFixedHeight(48);
    auto* input = new QHBoxLayout(PanelDetailInput);
    input->setContentsMargins(4, 4, 4, 4);
    EditLogin = edit("EditLogin", QStringLiteral("Login"), false, PanelDetailInput);
    EditLogin->setFixedWidth(128);
    EditLogin->setMaxLength(kLoginLength);
    EditPwd = edit("EditPwd", QStringLiteral("Password"), true, PanelDetailInput);
    EditPwd->setFixedWidth(128);
    EditPwd->setMaxLength(kLinkPasswordLength);
    EditUrl = edit("EditUrl", QStringLiteral("Link"), false, PanelDetailInput);
    EditUrl->setMaxLength(kLinkLength);
    // The open-link button sits inside the link box at its trailing end. Its triggered signal is
    // wired to SearchEditButtonClick.
    SearchEditButton = EditUrl->addAction(QIcon(QStringLiteral(":/image/open_link.png")), QLineEdit::TrailingPosition);
    SearchEditButton->setObjectName(QStringLiteral("SearchEditButton"));
    SearchEditButton->setToolTip(QStringLiteral("Open link"));
    SpeedButton9 = tool("SpeedButton9", QStringLiteral("Hide"), QStringLiteral("×"), PanelDetailInput);
    SpeedButton9->setFixedSize(40, 40);
    input->addWidget(EditLogin);
    input->addWidget(EditPwd);
    input->addWidget(EditUrl, 1);
    input->addWidget(SpeedButton9);
    editArea->addWidget(PanelDetailInput);
    // Stretch 1 gives the edit area the height the header and the help bar leave.
    static_cast<QVBoxLayout*>(layout())->addWidget(VertScrollBoxMr, 1);
}

void PageDetail::CreateViewAndHistory() {
    LayoutBrowser = make<QWidget>("LayoutBrowser", this);
    WebBrowserMd = make<RecordBrowser>("WebBrowserMd", LayoutBrowser);
    WebBrowserMd->setProperty("mrNoTranslate", true);
    WebBrowserMd->setFrameShape(QFrame::NoFrame);
    column(LayoutBrowser)->addWidget(WebBrowserMd);
    // The rendered view starts hidden; the edit area is what the design shows.
    LayoutBrowser->setVisible(false);
    static_cast<QVBoxLayout*>(layout())->addWidget(LayoutBrowser, 1);

    // The history covers the whole page: it is laid over the page, outside its column.
    PanelHistory = make<QFrame>("PanelHistory", this);
    // An alpha of 204 out of 255 darkens what lies under the panel by about 80 percent.
    PanelHistory->setStyleSheet(QStringLiteral("QFrame#PanelHistory { background: rgba(0, 0, 0, 204); }"));
    ListBoxRecordHistory = make<QListWidget>("ListBoxRecordHistory", PanelHistory);
    ListBoxRecordHistory->setProperty("mrNoTranslate", true);
    // The list keeps a fixed size and is centred on the backdrop, whatever the page's size.
    ListBoxRecordHistory->setFixedSize(224, 289);
    auto* historyCol = new QVBoxLayout(PanelHistory);
    historyCol->addWidget(ListBoxRecordHistory, 0, Qt::AlignCenter);
    // Hidden until history is asked for. resizeEvent keeps it the size of the page, since no
    // layout does.
    PanelHistory->setVisible(false);
}

void PageDetail::CreateMenu() {
    ActionRecordExpand = action("ActionRecordExpand", QStringLiteral("Expand"), this);
    ActionRecordFind = action("ActionRecordFind", QStringLiteral("Find"), this);
    ActionRecordHistory = action("ActionRecordHistory", QStringLiteral("History"), this);
    PopupMenuDetail = make<QMenu>("PopupMenuDetail", this);
    MenuItemExpand = menuItemOf(PopupMenuDetail, "MenuItemExpand", ActionRecordExpand);
    // The checkable items carry the on/off state of the input panel and the find bar.
    MenuItemExpand->setCheckable(true);
    MenuItemFind = menuItemOf(PopupMenuDetail, "MenuItemFind", ActionRecordFind);
    MenuItemFind->setCheckable(true);
    // The find bar and the input panel are shown in the design; opening a record hides them.
    MenuItemExpand->setChecked(true);
    MenuItemFind->setChecked(true);
    PopupMenuDetail->addSeparator();
    // The password and edit items are plain menu actions, with no page-level action behind them.
    MenuItemPassword = PopupMenuDetail->addAction(QStringLiteral("Password"));
    MenuItemPassword->setObjectName(QStringLiteral("MenuItemPassword"));
    MenuItemHistory = menuItemOf(PopupMenuDetail, "MenuItemHistory", ActionRecordHistory);
    PopupMenuDetail->addSeparator();
    MenuItemUndo = PopupMenuDetail->addAction(QStringLiteral("Undo"));
    MenuItemUndo->setObjectName(QStringLiteral("MenuItemUndo"));
    MenuItemCut = PopupMenuDetail->addAction(QStringLiteral("Cut"));
    MenuItemCut->setObjectName(QStringLiteral("MenuItemCut"));
    MenuItemCopy = PopupMenuDetail->addAction(QStringLiteral("Copy"));
    MenuItemCopy->setObjectName(QStringLiteral("MenuItemCopy"));
    MenuItemPaste = PopupMenuDetail->addAction(QStringLiteral("Paste"));
    MenuItemPaste->setObjectName(QStringLiteral("MenuItemPaste"));
    MenuItemSelectAll = PopupMenuDetail->addAction(QStringLiteral("Select All"));
    MenuItemSelectAll->setObjectName(QStringLiteral("MenuItemSelectAll"));
}

void PageDetail::ConnectEvents() {
    // Every button, action and combo handler is connected through connectGuarded with the host
    // window. The lambdas below that connect directly wrap their work in Guarded with the same
    // window.
    connectGuarded(host_.hostWindow(), SpeedButton1, &QToolButton::clicked, [this] { SpeedButton1Click(); });
    connectGuarded(host_.hostWindow(), toolBack, &QToolButton::clicked, [this] { toolBackClick(); });
    connectGuarded(host_.hostWindow(), toolDone, &QToolButton::clicked, [this] { toolDoneClick(); });
    connectGuarded(host_.hostWindow(), toolEdit, &QToolButton::clicked, [this] { toolEditClick(); });
    connectGuarded(host_.hostWindow(), toolFavorite, &QToolButton::clicked, [this] { toolFavoriteClick(); });
    connectGuarded(host_.hostWindow(), SearchEditButton, &QAction::triggered, [this] { SearchEditButtonClick(); });
    // The add-tag button and the add-tag action both open the tag input.
    connectGuarded(host_.hostWindow(), ButtonAddTag, &QToolButton::clicked, [this] { ShowTagEditor(true); });
    connectGuarded(host_.hostWindow(), ActionRecordAddTag, &QAction::triggered, [this] { ShowTagEditor(true); });
    connectGuarded(host_.hostWindow(), ComboBoxColor, &QComboBox::currentIndexChanged,
                   [this] { ComboBoxColorChange(); });
    connectGuarded(host_.hostWindow(), ComboBoxFontSize, &QComboBox::currentIndexChanged,
                   [this] { ComboBoxFontSizeChange(); });

    connectGuarded(host_.hostWindow(), ActionRecordExpand, &QAction::triggered,
                   [this] { ActionRecordExpandExecute(); });
    // The × of the input panel and the × of the find bar run the same execute methods as the menu
    // actions, which toggle the panel or the bar.
    connectGuarded(host_.hostWindow(), SpeedButton9, &QToolButton::clicked, [this] { ActionRecordExpandExecute(); });
    connectGuarded(host_.hostWindow(), ActionRecordFind, &QAction::triggered, [this] { ActionRecordFindExecute(); });
    connectGuarded(host_.hostWindow(), SpeedButton8, &QToolButton::clicked, [this] { ActionRecordFindExecute(); });
    // The find button and the down arrow search forward; the up arrow searches backward.
    connectGuarded(host_.hostWindow(), toolFind, &QToolButton::clicked, [this] { FindDocText(false); });
    connectGuarded(host_.hostWindow(), toolFindNext, &QToolButton::clicked, [this] { FindDocText(false); });
    connectGuarded(host_.hostWindow(), toolPrev, &QToolButton::clicked, [this] { FindDocText(true); });
    connectGuarded(host_.hostWindow(), ActionRecordHistory, &QAction::triggered,
                   [this] { ActionRecordHistoryExecute(); });
    connectGuarded(host_.hostWindow(), MenuItemPassword, &QAction::triggered,
                   [this] { ActionRecordPasswordExecute(); });
    // The row is read from the clicked item before the handler runs, so the handler gets an index,
    // not the item.
    connect(ListBoxRecordHistory, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = ListBoxRecordHistory->row(item);
        Guarded([&] { ListBoxRecordHistoryItemClick(row); }, host_.hostWindow());
    });

    // The popup takes global coordinates, so the point in the editor is mapped first.
    connect(MemoDoc, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuDetail->popup(MemoDoc->mapToGlobal(at)); });
    // The editing items go straight to the editor's own slots, with no Guarded wrapper.
    connect(MenuItemUndo, &QAction::triggered, MemoDoc, &QPlainTextEdit::undo);
    connect(MenuItemCut, &QAction::triggered, MemoDoc, &QPlainTextEdit::cut);
    connect(MenuItemCopy, &QAction::triggered, MemoDoc, &QPlainTextEdit::copy);
    connect(MenuItemPaste, &QAction::triggered, MemoDoc, &QPlainTextEdit::paste);
    connect(MenuItemSelectAll, &QAction::triggered, MemoDoc, &QPlainTextEdit::selectAll);

    // The keys and the focus of the editor, the boxes and the tag input; a click on the history's backdrop.
    for (QObject* watched : std::initializer_list<QObject*>{MemoDoc, MemoDoc->viewport(), EditLogin, EditPwd, EditUrl,
                                                            EditFind, ComboEditTag, ComboEditTag->lineEdit(),
                                                            PanelHistory, WebBrowserMd->viewport()})
        watched->installEventFilter(this);

    // What the bindings of the interface-state row and of the record edit buffer show.
    mirrel::MemTable& ui = dmDb.ClientDataSetUi();
    // Both a state change and a layout change of the interface-state row redraw the find counters.
    connect(&ui, &mirrel::MemTable::stateChanged, this,
            [this] { Guarded([this] { ShowUiState(); }, host_.hostWindow()); });
    connect(&ui, &mirrel::MemTable::layoutChanged, this,
            [this] { Guarded([this] { ShowUiState(); }, host_.hostWindow()); });
    mirrel::MemTable& record = dmDb.ClientDataSetRecord();
    // Only the field named by the change is shown again. Layout and state changes of the buffer
    // re-read just the favourite star.
    connect(&record, &mirrel::MemTable::valueChanged, this,
            [this](const QString& field) { Guarded([&] { ShowRecordField(field); }, host_.hostWindow()); });
    connect(&record, &mirrel::MemTable::layoutChanged, this,
            [this] { Guarded([this] { ShowFavorite(); }, host_.hostWindow()); });
    connect(&record, &mirrel::MemTable::stateChanged, this,
            [this] { Guarded([this] { ShowFavorite(); }, host_.hostWindow()); });

    // Drops go to the window, whichever control is under the pointer.
    for (QWidget* w :
         std::initializer_list<QWidget*>{MemoDoc, MemoDoc->viewport(), EditLogin, EditPwd, EditUrl, EditFind,
                                         ComboEditTag, ComboEditTag->lineEdit(), WebBrowserMd, WebBrowserMd->viewport(),
                                         ListBoxRecordHistory, ListBoxRecordHistory->viewport()})
        w->setAcceptDrops(false);
}

// A handled key press is swallowed by returning true, and it bypasses FormPage::eventFilter.
// Unhandled keys, including Escape in the boxes, still reach the control. All other events are
// passed to the base after any handling here.
bool PageDetail::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        Guarded(
            [&] {
                if (watched == MemoDoc) {
                    // The editor's own key handler decides whether the key is consumed.
                    handled = MemoDocKeyDown(key->key(), key->modifiers());
                } else if (watched == EditLogin || watched == EditPwd || watched == EditUrl) {
                    if (key->key() == Qt::Key_Escape)
                        ShowDetailInput(false);
                } else if (watched == EditFind) {
                    // Return searches forward and is consumed, so the find box does nothing
                    // further with it.
                    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                        FindDocText(false);
                        handled = true;
                    } else if (key->key() == Qt::Key_Escape) {
                        ShowFindBar(false);
                    }
                } else if (watched == ComboEditTag || watched == ComboEditTag->lineEdit()) {
                    // Only these three keys are taken from the tag input; the others reach it for
                    // typing.
                    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
                        ComboEditTagKeyDown(key->key());
                        handled = true;
                    }
                }
            },
            host_.hostWindow());
        return handled;
    }
    if (type == QEvent::FocusIn && watched == MemoDoc) {
        // A page switch may give the keyboard back to the hidden editor, which is no editing: the window takes
        // it away again (TFormMain::TabMainChange) and the header stays.
        if (MemoDoc->isVisible())
            Guarded([this] { MemoDocEnter(); }, host_.hostWindow());
    } else if (type == QEvent::FocusOut && (watched == ComboEditTag || watched == ComboEditTag->lineEdit())) {
        // Opening the input's own drop-down, or another window coming to the front, is no end of typing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus moving inside the combo, such as from its line edit to the combo itself, is also
        // no end of typing, because the new focus widget is a descendant of ComboEditTag.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            !ComboEditTag->isAncestorOf(QApplication::focusWidget()))
            Guarded([this] { ComboEditTagExit(); }, host_.hostWindow());
    } else if (type == QEvent::MouseButtonPress && watched == MemoDoc->viewport()) {
        // A press in the editor's text area ends any tag being typed, committing it.
        Guarded([this] { CommitTagEdit(); }, host_.hostWindow());
    } else if (type == QEvent::MouseButtonPress && watched == PanelHistory) {
        // Only a press on the backdrop itself reaches this filter. The list inside the panel takes
        // its own clicks.
        Guarded([this] { PanelHistoryClick(); }, host_.hostWindow());
    } else if (type == QEvent::Paint && watched == WebBrowserMd->viewport() && visitAfterPaint_ && !isRendering()) {
        visitAfterPaint_ = false;
        writePendingVisitLater();
    }
    return FormPage::eventFilter(watched, event);
}

void PageDetail::InitUiText() {
    // The shortcut hints are appended as literal text after the translated label; they are not
    // QAction shortcuts.
    MenuItemFind->setText(text_.local(QStringLiteral("Find")) + QStringLiteral("        Ctrl + F"));
    MenuItemExpand->setText(text_.local(QStringLiteral("Expand")) + QStringLiteral("        Ctrl + E"));
    // The remaining items take only their translated label.
    const std::pair<QAction*, const char*> plain[] = {
        {MenuItemHistory, "History"},
        {MenuItemPassword, "Password"},
        {MenuItemCut, "Cut"},
        {MenuItemCopy, "Copy"},
        {MenuItemPaste, "Paste"},
        {MenuItemUndo, "Undo"},
        {MenuItemSelectAll, "Select all"},
    };
    for (const auto& [item, key] : plain)
        item->setText(text_.local(QString::fromLatin1(key)));
}

void PageDetail::clearShownRecord() {
    // setText and clear also drop the boxes' and the editor's undo history, which would bring the text back.
    syncingEditors_ = true;
    // A pending fill is dropped with its kept text, so a later fillEditor cannot bring back the
    // record just cleared.
    editorPending_ = false;
    editorFromStore_ = false;
    pendingDoc_.clear();
    MemoDoc->clear();
    // Marked unmodified, so the emptied editor does not count as a user change.
    MemoDoc->document()->setModified(false);
    for (QLineEdit* box : {EditLogin, EditUrl, EditFind})
        box->setText(QString());
    // The password box is emptied through design::clearPasswordBox, not by setText like the other
    // boxes.
    design::clearPasswordBox(EditPwd);
    syncingEditors_ = false;
    WebBrowserMd->clearRecord();
    ListBoxRecordHistory->clear();
}

// The visit flag is dropped first, so no paint after the lock writes a visit for the record that
// was shown.
void PageDetail::clearOnLock() {
    visitAfterPaint_ = false;
    clearShownRecord();
    PanelHistory->setVisible(false);
    LayoutFindDetail->setVisible(false);
    LabelFindIndex->clear();
    LabelFindTotal->clear();
    ShowFindBar(false);
    ShowDetailInput(false);
    _RecordTagsPanel->Clear();
    // committingTag_ is held around emptying and hiding the tag input, so the focus leaving it
    // adds no tag.
    committingTag_ = true;
    ComboEditTag->clear();
    ComboEditTag->setVisible(false);
    committingTag_ = false;
    // The add-tag button and the 48-pixel width return to the design's state of the tag area.
    ButtonAddTag->setVisible(true);
    LayoutTag->setFixedWidth(48);
}

// The thresholds hide parts of the header and input panel as the window narrows. At width 350 the
// link box shows, while the tag strip and the colour and font boxes hide. At 700 all three show.
// At 300 or less the link box hides too.
void PageDetail::fitWindowWidth(int width) {
    EditUrl->setVisible(width > 300);
    LayoutFC->setVisible(width > 660);
    FlowLayoutTag->setVisible(width > 360);
}

// Nothing is done when nothing in the page has focus, or when the focused widget would be visible
// with the page.
void PageDetail::releaseHiddenFocus() {
    QWidget* focus = focusWidget();
    if (!focus || focus->isVisibleTo(this))
        return;
    // The view takes the keyboard only while both the page and the view are on screen.
    if (isVisible() && WebBrowserMd->isVisible())
        WebBrowserMd->setFocus(Qt::OtherFocusReason);
    else
        // Forgotten also by the page, so that showing the page again does not give it back.
        focus->clearFocus();
}

// True for the view and for any widget inside it, such as its viewport.
bool PageDetail::isBrowserWidget(const QWidget* widget) const {
    return widget == WebBrowserMd || WebBrowserMd->isAncestorOf(widget);
}

void PageDetail::resizeEvent(QResizeEvent* event) {
    FormPage::resizeEvent(event);
    // The history overlay lies outside the page's layout, so its size follows the page here.
    PanelHistory->setGeometry(rect());
}
