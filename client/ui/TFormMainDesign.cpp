// The main window's design: every page with its named controls, the drawer, the overlays, the menus and
// actions. Texts are the English design texts; InitUiText translates them. Controls that show outside text
// (paths, service messages, record content) are plain-text and exempt from translation.
#include "AniIndicator.h"
#include "DesignKit.h"
#include "MrListBoxItem.h"
#include "TFormMain.h"
#include "pages/PageComment.h"
#include "pages/PageDetail.h"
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
    pageDetail_ = new PageDetail(*this, dmDb, dmNet, TabMain);
    TabMain->addWidget(pageDetail_);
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
}
