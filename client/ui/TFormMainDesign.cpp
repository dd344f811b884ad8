// The main window's design: every page with its named controls, the drawer, the overlays, the menus and
// actions. Texts are the English design texts; InitUiText translates them. Controls that show outside text
// (paths, service messages, record content) are plain-text and exempt from translation.
#include "AniIndicator.h"
#include "DesignKit.h"
#include "MrListBoxItem.h"
#include "TFormMain.h"
#include "pages/PageComment.h"
#include "pages/PageHome.h"
#include "pages/PageInputPwd.h"
#include "pages/PageModifyPwd.h"
#include "pages/PageNotebooksSel.h"
#include "pages/PageOpenedDb.h"
#include "pages/PageOption.h"
#include "pages/PageSync.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace design;

void TFormMain::CreateDesign() {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Mirrel"));
    resize(514, 672);
    setMinimumSize(200, 200);

    auto* main = column(this);
    // The window may be narrower than its pages would like: the resize rules hide what does not fit.
    main->setSizeConstraint(QLayout::SetNoConstraint);
    TabMain = make<QStackedWidget>("TabMain", this);
    main->addWidget(TabMain, 1);

    ActionOpenHelp = action("ActionOpenHelp", QStringLiteral("Help"), this);
    ChangeTabActionHome = action("ChangeTabActionHome", QStringLiteral("Home"), this);
    PreviousTabAction1 = action("PreviousTabAction1", QStringLiteral("Back"), this);

    pageInputPwd_ = new PageInputPwd(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageInputPwd_);
    pageHome_ = new PageHome(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageHome_);
    CreatePageDetail();
    pageOption_ = new PageOption(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageOption_);
    pageComment_ = new PageComment(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageComment_);
    pageSync_ = new PageSync(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageSync_);
    pageNotebooksSel_ = new PageNotebooksSel(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageNotebooksSel_);
    pageOpenedDb_ = new PageOpenedDb(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageOpenedDb_);
    pageModifyPwd_ = new PageModifyPwd(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageModifyPwd_);

    // The record list's multi-select bar lies under the pages.
    main->addWidget(pageHome_->Footer);

    CreateOverlays();
}

void TFormMain::CreatePageDetail() {
    PageDetail = make<QWidget>("PageDetail", TabMain);
    auto* page = column(PageDetail);

    ToolbarDetail = header("ToolbarDetail", PageDetail);
    toolBack = tool("toolBack", QStringLiteral("Back"), QStringLiteral("‹"), ToolbarDetail);
    LabelTitle = title("LabelTitle", QStringLiteral("Edit"), ToolbarDetail);
    LayoutFC = make<QWidget>("LayoutFC", ToolbarDetail);
    auto* fc = new QHBoxLayout(LayoutFC);
    fc->setContentsMargins(4, 0, 4, 0);
    ComboBoxColor = make<QComboBox>("ComboBoxColor", LayoutFC);
    ComboBoxColor->addItems({QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Gray"),
                             QStringLiteral("Green"), QStringLiteral("Pink"), QStringLiteral("White"),
                             QStringLiteral("Yellow")});
    ComboBoxColor->setCurrentIndex(5);
    ComboBoxFontSize = make<QComboBox>("ComboBoxFontSize", LayoutFC);
    ComboBoxFontSize->addItems({QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("22"), QStringLiteral("26"),
                                QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("48"),
                                QStringLiteral("72")});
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
    ImageFavorite = label("ImageFavorite", QStringLiteral("★"), toolFavorite);
    ImageFavorite->setProperty("mrNoTranslate", true);
    ImageFavorite->setGeometry(14, 12, 24, 24);
    ImageUnFavorite = label("ImageUnFavorite", QStringLiteral("☆"), toolFavorite);
    ImageUnFavorite->setProperty("mrNoTranslate", true);
    ImageUnFavorite->setGeometry(14, 12, 24, 24);
    ImageFavorite->setVisible(false);
    LayoutTag = make<QWidget>("LayoutTag", ToolbarDetail);
    LayoutTag->setFixedWidth(48);
    auto* tagRow = new QHBoxLayout(LayoutTag);
    tagRow->setContentsMargins(0, 6, 0, 6);
    tagRow->setSpacing(0);
    ComboEditTag = make<QComboBox>("ComboEditTag", LayoutTag);
    ComboEditTag->setEditable(true);
    ComboEditTag->setInsertPolicy(QComboBox::NoInsert);
    ComboEditTag->setVisible(false);
    ButtonAddTag = tool("ButtonAddTag", QStringLiteral("New tag"), QStringLiteral("#"), LayoutTag);
    tagRow->addWidget(ComboEditTag, 1);
    tagRow->addWidget(ButtonAddTag);
    FlowLayoutTag = make<QWidget>("FlowLayoutTag", ToolbarDetail);
    auto* flow = new QBoxLayout(QBoxLayout::RightToLeft, FlowLayoutTag);
    flow->setContentsMargins(0, 6, 0, 0);
    flow->setSpacing(0);
    flow->addStretch(1);
    rowOf(ToolbarDetail)->addWidget(toolBack);
    rowOf(ToolbarDetail)->addWidget(LabelTitle);
    rowOf(ToolbarDetail)->addWidget(LayoutFC);
    rowOf(ToolbarDetail)->addWidget(FlowLayoutTag, 1);
    rowOf(ToolbarDetail)->addWidget(LayoutTag);
    rowOf(ToolbarDetail)->addWidget(toolFavorite);
    rowOf(ToolbarDetail)->addWidget(toolEdit);
    rowOf(ToolbarDetail)->addWidget(toolDone);
    page->addWidget(ToolbarDetail);

    ActionRecordAddTag = action("ActionRecordAddTag", QStringLiteral("New tag"), this);

    ToolBarHelp = header("ToolBarHelp", PageDetail);
    SpeedButton1 = tool("SpeedButton1", QStringLiteral("Back"), QStringLiteral("‹"), ToolBarHelp);
    rowOf(ToolBarHelp)->addWidget(SpeedButton1);
    rowOf(ToolBarHelp)->addWidget(title("LabelHelp", QStringLiteral("Help"), ToolBarHelp), 1, Qt::AlignCenter);
    rowOf(ToolBarHelp)->addSpacing(48);
    ToolBarHelp->setVisible(false);
    page->addWidget(ToolBarHelp);

    VertScrollBoxMr = make<QWidget>("VertScrollBoxMr", PageDetail);
    auto* editArea = column(VertScrollBoxMr);
    LayoutFindPro = make<QWidget>("LayoutFindPro", VertScrollBoxMr);
    LayoutFindPro->setFixedHeight(50);
    auto* findRow = new QHBoxLayout(LayoutFindPro);
    findRow->setContentsMargins(4, 4, 4, 4);
    findRow->addStretch(1);
    LayoutFind = make<QWidget>("LayoutFind", LayoutFindPro);
    LayoutFind->setFixedWidth(316);
    auto* find = new QHBoxLayout(LayoutFind);
    find->setContentsMargins(0, 0, 0, 0);
    EditFind = edit("EditFind", QStringLiteral("Find"), false, LayoutFind);
    toolFind = tool("toolFind", QStringLiteral("Find"), QStringLiteral("⌕"), EditFind);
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
    LayoutFindDetail->setVisible(false);
    find->addWidget(EditFind, 1);
    find->addWidget(LayoutFindDetail);
    findRow->addWidget(LayoutFind);
    editArea->addWidget(LayoutFindPro);
    MemoDoc = make<QPlainTextEdit>("MemoDoc", VertScrollBoxMr);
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
    EditPwd = edit("EditPwd", QStringLiteral("Password"), true, PanelDetailInput);
    EditPwd->setFixedWidth(128);
    EditUrl = edit("EditUrl", QStringLiteral("Link"), false, PanelDetailInput);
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
    page->addWidget(VertScrollBoxMr, 1);

    LayoutBrowser = make<QWidget>("LayoutBrowser", PageDetail);
    WebBrowserMd = make<QTextBrowser>("WebBrowserMd", LayoutBrowser);
    WebBrowserMd->setProperty("mrNoTranslate", true);
    // Rendered records open nothing by themselves: no links are followed and no resource is fetched.
    WebBrowserMd->setOpenLinks(false);
    WebBrowserMd->setOpenExternalLinks(false);
    WebBrowserMd->setFrameShape(QFrame::NoFrame);
    column(LayoutBrowser)->addWidget(WebBrowserMd);
    LayoutBrowser->setVisible(false);
    page->addWidget(LayoutBrowser, 1);

    PanelHistory = make<QFrame>("PanelHistory", PageDetail);
    PanelHistory->setStyleSheet(QStringLiteral("QFrame#PanelHistory { background: rgba(0, 0, 0, 204); }"));
    ListBoxRecordHistory = make<QListWidget>("ListBoxRecordHistory", PanelHistory);
    ListBoxRecordHistory->setProperty("mrNoTranslate", true);
    ListBoxRecordHistory->setFixedSize(224, 289);
    auto* historyCol = new QVBoxLayout(PanelHistory);
    historyCol->addWidget(ListBoxRecordHistory, 0, Qt::AlignCenter);
    PanelHistory->setVisible(false);

    ActionRecordExpand = action("ActionRecordExpand", QStringLiteral("Expand"), this);
    ActionRecordFind = action("ActionRecordFind", QStringLiteral("Find"), this);
    ActionRecordHistory = action("ActionRecordHistory", QStringLiteral("History"), this);
    PopupMenuDetail = make<QMenu>("PopupMenuDetail", this);
    MenuItemExpand = menuItemOf(PopupMenuDetail, "MenuItemExpand", ActionRecordExpand);
    MenuItemExpand->setCheckable(true);
    MenuItemFind = menuItemOf(PopupMenuDetail, "MenuItemFind", ActionRecordFind);
    MenuItemFind->setCheckable(true);
    PopupMenuDetail->addSeparator();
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

    TabMain->addWidget(PageDetail);
}

void TFormMain::CreateOverlays() {
    // The drawer: recent databases and database actions, over the left of the window.
    MultiViewBackdrop = make<QWidget>("MultiViewBackdrop", this);
    MultiViewBackdrop->setStyleSheet(QStringLiteral("QWidget#MultiViewBackdrop { background: rgba(0, 0, 0, 60); }"));
    MultiViewBackdrop->setAttribute(Qt::WA_StyledBackground);
    MultiViewBackdrop->setVisible(false);
    MultiViewBackdrop->installEventFilter(this);
    MultiViewMain = make<QFrame>("MultiViewMain", this);
    MultiViewMain->setFixedWidth(280);
    MultiViewMain->setAutoFillBackground(true);
    MultiViewMain->setFrameShape(QFrame::StyledPanel);
    auto* drawer = new QVBoxLayout(MultiViewMain);
    auto* dbRow = new QHBoxLayout;
    ButtonDbMore = tool("ButtonDbMore", QStringLiteral("Database option"), QString(), MultiViewMain);
    ButtonDbMore->setIcon(QIcon(QStringLiteral(":/image/iconmain.png")));
    ButtonDbMore->setIconSize(QSize(36, 36));
    auto* names = new QVBoxLayout;
    LabelDbName = plainLabel("LabelDbName", MultiViewMain);
    QFont bold = LabelDbName->font();
    bold.setBold(true);
    LabelDbName->setFont(bold);
    LabelCreatedAt = plainLabel("LabelCreatedAt", MultiViewMain);
    names->addWidget(LabelDbName);
    names->addWidget(LabelCreatedAt);
    dbRow->addWidget(ButtonDbMore);
    dbRow->addLayout(names, 1);
    drawer->addLayout(dbRow);
    auto* actions = new QHBoxLayout;
    ButtonCreateDb = tool("ButtonCreateDb", QStringLiteral("Create database"), QStringLiteral("+"), MultiViewMain);
    ButtonOpenDb = tool("ButtonOpenDb", QStringLiteral("Open database"), QString(), MultiViewMain);
    ButtonOpenDb->setIcon(QIcon(QStringLiteral(":/image/folder.png")));
    ButtonOpenDb->setIconSize(QSize(28, 28));
    ButtonMultiSelect =
        tool("ButtonMultiSelect", QStringLiteral("Multiple select"), QStringLiteral("☑"), MultiViewMain);
    actions->addWidget(ButtonCreateDb);
    actions->addWidget(ButtonOpenDb);
    actions->addWidget(ButtonMultiSelect);
    actions->addStretch(1);
    drawer->addLayout(actions);
    ListViewRecent = make<QListWidget>("ListViewRecent", MultiViewMain);
    ListViewRecent->setProperty("mrNoTranslate", true);
    ListViewRecent->setIconSize(QSize(32, 32));
    ListViewRecent->setTextElideMode(Qt::ElideMiddle);
    drawer->addWidget(ListViewRecent, 1);
    auto* footer = new QHBoxLayout;
    toolOption = tool("toolOption", QStringLiteral("Option"), QStringLiteral("⚙"), MultiViewMain);
    toolHelp = tool("toolHelp", QStringLiteral("Help"), QStringLiteral("?"), MultiViewMain);
    footer->addWidget(toolOption);
    footer->addStretch(1);
    footer->addWidget(toolHelp);
    drawer->addLayout(footer);
    MultiViewMain->setVisible(false);

    ImageDb = make<QLabel>("ImageDb", this);
    ImageDb->setPixmap(QIcon(QStringLiteral(":/image/database.png")).pixmap(32, 32));
    ImageDb->setVisible(false);

    // The captcha overlay.
    LayoutCaptcha = make<QWidget>("LayoutCaptcha", this);
    LayoutCaptcha->setStyleSheet(QStringLiteral("QWidget#LayoutCaptcha { background: rgba(0, 0, 0, 80); }"));
    LayoutCaptcha->setAttribute(Qt::WA_StyledBackground);
    auto* captchaOuter = new QVBoxLayout(LayoutCaptcha);
    auto* panel = make<QFrame>("PanelCaptcha", LayoutCaptcha);
    panel->setFixedSize(282, 294);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* captcha = new QVBoxLayout(panel);
    captcha->addWidget(label("LabelCaptchaTitle", QStringLiteral("Input the captcha"), panel), 0, Qt::AlignCenter);
    captcha->addWidget(label("LabelCaptchaHint", QStringLiteral("(case insensitive)"), panel), 0, Qt::AlignCenter);
    ImageCaptcha = make<QLabel>("ImageCaptcha", panel);
    ImageCaptcha->setFixedSize(193, 78);
    ImageCaptcha->setScaledContents(true);
    captcha->addWidget(ImageCaptcha, 0, Qt::AlignCenter);
    EditCaptcha = edit("EditCaptcha", QString(), false, panel);
    captcha->addWidget(EditCaptcha);
    auto* captchaButtons = new QHBoxLayout;
    ButtonCaptchaCancel = button("ButtonCaptchaCancel", QStringLiteral("Cancel"), panel);
    ButtonCaptcha = button("ButtonCaptcha", QStringLiteral("Ok"), panel);
    captchaButtons->addWidget(ButtonCaptchaCancel);
    captchaButtons->addWidget(ButtonCaptcha);
    captcha->addLayout(captchaButtons);
    captchaOuter->addWidget(panel, 0, Qt::AlignCenter);
    LayoutCaptcha->setVisible(false);

    // The toast: a strip 50 high, 68 above the bottom edge, with the message box centred in it. It covers the
    // window but takes no clicks.
    LayoutMessage = make<QWidget>("LayoutMessage", this);
    LayoutMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
    RoundRectMessage = make<QFrame>("RoundRectMessage", LayoutMessage);
    RoundRectMessage->setFixedWidth(200);
    LabelMessage = plainLabel("LabelMessage", RoundRectMessage);
    LabelMessage->setWordWrap(true);
    LabelMessage->setAlignment(Qt::AlignCenter);
    QFont arial = LabelMessage->font();
    arial.setFamilies({QStringLiteral("Arial"), QStringLiteral("WenQuanYi Micro Hei")});
    LabelMessage->setFont(arial);
    auto* messageBox = new QVBoxLayout(RoundRectMessage);
    messageBox->setContentsMargins(10, 5, 10, 5);
    messageBox->addWidget(LabelMessage);
    LayoutMessage->setVisible(false);
    TimerMessage = new QTimer(this);
    TimerMessage->setObjectName(QStringLiteral("TimerMessage"));
    TimerMessage->setInterval(2000);

    // The busy overlay: it takes the clicks meant for the controls below.
    LayoutWaiter = make<QWidget>("LayoutWaiter", this);
    LayoutWaiter->setStyleSheet(QStringLiteral("QWidget#LayoutWaiter { background: rgba(0, 0, 0, 25); }"));
    LayoutWaiter->setAttribute(Qt::WA_StyledBackground);
    auto* waiter = new QVBoxLayout(LayoutWaiter);
    waiter->setContentsMargins(0, 0, 0, 100);
    AniIndicatorMr = new AniIndicator(LayoutWaiter);
    AniIndicatorMr->setObjectName(QStringLiteral("AniIndicatorMr"));
    waiter->addWidget(AniIndicatorMr, 0, Qt::AlignCenter);
    LayoutWaiter->setVisible(false);
}

void TFormMain::LayoutOverlays() {
    const QRect all = rect();
    MultiViewBackdrop->setGeometry(all);
    MultiViewMain->setGeometry(0, 0, 280, all.height());
    LayoutCaptcha->setGeometry(all);
    LayoutWaiter->setGeometry(all);
    LayoutMessage->setGeometry(all);
    const int stripTop = all.height() - 68 - 50;
    const int boxHeight = RoundRectMessage->height();
    RoundRectMessage->move((all.width() - RoundRectMessage->width()) / 2, stripTop + (50 - boxHeight) / 2);
    PanelHistory->setGeometry(PageDetail->rect());
}
