// The sign-in page's design and handlers.
#include "pages/cloud/PageSync.h"

#include "MrGlobal.h"
#include "TdmNet.h"
#include "app/UiText.h"
#include "cloud/WechatView.h"
#include "desktop/IniFile.h"
#include "desktop/ShellOpen.h"
#include "widgets/DesignKit.h"
#include "widgets/KeyRelease.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace design;

namespace {

const QString kNotConfigured = QStringLiteral("The cloud service is not configured!");

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// Where WeChat's sign-in page is taken from: WeChat's open platform unless the settings name another host.
QString wechatPlatformUrl() {
    const QString configured =
        IniFile(GetSettingsFilePath()).readString(QStringLiteral("Service"), QStringLiteral("WechatUrl")).trimmed();
    return configured.isEmpty() ? QString::fromLatin1(wechat::kPlatformUrl) : configured;
}

} // namespace

PageSync::PageSync(const PageContext& context, QWidget* parent) : FormPage("PageSync", context, parent) {
    auto* page = column(this);
    QFrame* bar = header("ToolBarSync", this);
    toolSyncBack = tool("toolSyncBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolSyncBack);
    rowOf(bar)->addWidget(title("LabelSyncTitle", QStringLiteral("Sync"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);
    TabLogin = make<QTabWidget>("TabLogin", this);
    TabItemAccount = make<QWidget>("TabItemAccount", TabLogin);
    auto* account = new QVBoxLayout(TabItemAccount);
    account->setContentsMargins(24, 24, 24, 24);
    EditSyncAccount = edit("EditSyncAccount", QStringLiteral("Account"), false, TabItemAccount);
    EditSyncPassword = edit("EditSyncPassword", QStringLiteral("Password"), true, TabItemAccount);
    Button2 = button("Button2", QStringLiteral("Login"), TabItemAccount);
    ButtonForget = button("ButtonForget", QStringLiteral("Forget password"), TabItemAccount);
    ButtonForget->setFlat(true);
    ButtonRegister = button("ButtonRegister", QStringLiteral("Register"), TabItemAccount);
    ButtonRegister->setFlat(true);
    account->addWidget(EditSyncAccount);
    account->addWidget(EditSyncPassword);
    account->addWidget(Button2);
    auto* links = new QHBoxLayout;
    links->addWidget(ButtonForget);
    links->addStretch(1);
    links->addWidget(ButtonRegister);
    account->addLayout(links);
    account->addStretch(1);
    TabItemWechat = make<QWidget>("TabItemWechat", TabLogin);
    // The WeChat sign-in page is made when this tab first opens, so no web engine starts with the program.
    WebBrowserWechat = make<QWidget>("WebBrowserWechat", TabItemWechat);
    WebBrowserWechat->setFixedSize(434, 320);
    column(WebBrowserWechat);
    auto* wechat = new QVBoxLayout(TabItemWechat);
    wechat->addWidget(WebBrowserWechat, 0, Qt::AlignCenter);
    TabLogin->addTab(TabItemAccount, QStringLiteral("Login with account"));
    TabLogin->addTab(TabItemWechat, QStringLiteral("Login with Wechat"));
    page->addWidget(TabLogin, 1);

    connect(toolSyncBack, &QToolButton::clicked, this, &FormPage::homeWanted);
    connectGuarded(host_.hostWindow(), TabLogin, &QTabWidget::currentChanged, [this] { TabLoginChange(); });
    connectGuarded(host_.hostWindow(), Button2, &QPushButton::clicked, [this] { CornerButtonLoginClick(); });
    connectGuarded(host_.hostWindow(), ButtonRegister, &QPushButton::clicked, [this] { ButtonRegisterClick(); });
    connectGuarded(host_.hostWindow(), ButtonForget, &QPushButton::clicked, [this] { ButtonForgetClick(); });
    OnKeyReleased(EditSyncPassword, {Qt::Key_Return, Qt::Key_Enter}, [this] { EditSyncPasswordKeyUp(); });
}

void PageSync::clearOnLock() {
    clearPassword();
    if (wechatView_)
        wechatView_->clear();
    wechatLoaded_ = false;
}

void PageSync::clearPassword() {
    clearPasswordBox(EditSyncPassword);
}

QString PageSync::accountText() const {
    return EditSyncAccount->text();
}

QString PageSync::passwordText() const {
    return EditSyncPassword->text();
}

QString PageSync::siteUrl() const {
    return dmNet ? withoutTrailingSlashes(dmNet->serviceSettings().siteUrl.trimmed()) : QString();
}

// --- Account tab ---

QString PageSync::LoginInputProblem(qsizetype accountLength, qsizetype passwordLength) {
    if (accountLength < 6 || accountLength > 120)
        return QStringLiteral("Invalid account length!(6-120)");
    if (passwordLength < 6 || passwordLength > 60)
        return QStringLiteral("Invalid password length!(6-60)");
    return QString();
}

void PageSync::CornerButtonLoginClick() {
    // Counted as typed: blanks are part of an account or a password.
    const QString problem = LoginInputProblem(accountText().size(), passwordText().size());
    if (!problem.isEmpty()) {
        emit promptWanted(text_.local(problem), false);
        return;
    }
    emit captchaWanted();
}

void PageSync::EditSyncPasswordKeyUp() {
    CornerButtonLoginClick();
}

void PageSync::openSitePage(const QString& page) {
    if (siteUrl().isEmpty()) {
        emit promptWanted(text_.local(kNotConfigured), false);
        return;
    }
    ShellOpenAddress(siteUrl() + QLatin1Char('/') + page);
}

void PageSync::ButtonRegisterClick() {
    openSitePage(QStringLiteral("register.html"));
}

void PageSync::ButtonForgetClick() {
    openSitePage(QStringLiteral("reset.html"));
}

// --- WeChat tab ---

void PageSync::TabLoginChange() {
    if (TabLogin->currentIndex() == 0) {
        EditSyncAccount->setFocus();
        return;
    }
    if (TabLogin->currentIndex() != 1)
        return;
    const QString appId = dmNet ? dmNet->serviceSettings().wechatAppId.trimmed() : QString();
    if (siteUrl().isEmpty() || appId.isEmpty()) {
        emit promptWanted(text_.local(kNotConfigured), false);
        return;
    }
    if (!WechatView::CanRun()) {
        emit promptWanted(text_.local(QStringLiteral("The WeChat page cannot run as the root user!")), false);
        return;
    }
    // The address as the browser reports it, so that it compares with the addresses the page loads.
    const QString redirect = QUrl(wechat::RedirectAddress(siteUrl())).toString(QUrl::FullyEncoded);
    wechatCodes_.setRedirect(redirect);
    if (!wechatView_) {
        wechatView_ = new WechatView(
            redirect, [this](const QString& text) { return text_.local(text); }, WebBrowserWechat);
        WebBrowserWechat->layout()->addWidget(wechatView_);
        // Queued: the sign-in waits in an event loop, which must not run inside the engine's callback.
        connect(
            wechatView_, &WechatView::WebBrowserWechatDidStartLoad, this,
            [this](const QString& address) {
                Guarded([&] { WebBrowserWechatDidStartLoad(address); }, host_.hostWindow());
            },
            Qt::QueuedConnection);
    }
    // A new page, a new state: a code handed to an earlier page is no longer taken.
    const QString state = wechat::NewState();
    wechatCodes_.setState(state);
    wechatView_->load(wechat::QrPageAddress(wechatPlatformUrl(), appId, redirect, state));
    wechatLoaded_ = true;
}

void PageSync::StopWechatPage() {
    if (!wechatView_ || !wechatLoaded_)
        return;
    wechatView_->clear();
    wechatLoaded_ = false;
}

void PageSync::WebBrowserWechatDidStartLoad(const QString& address) {
    // A page still loading when the lock came, or when the user went to another page, signs nothing in.
    if (host_.isLocked() || !host_.isCurrentPage(this))
        return;
    // The code is a credential: it goes to the sign-in and nowhere else, not even the log.
    const QString code = wechatCodes_.take(address);
    if (!code.isEmpty())
        requestNetWork(cloud::WechatSignIn{code});
}
