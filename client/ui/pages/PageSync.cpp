// The sign-in page's design.
#include "pages/PageSync.h"

#include "DesignKit.h"
#include "TFormMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

// Builds the header, then a tab widget with the account tab and the WeChat tab, filling the rest
// of the page.
PageSync::PageSync(TFormMain& form, TdmDb& db, TdmNet* net, QWidget* parent)
    : FormPage("PageSync", form, db, net, parent) {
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
    // Button2 is the Login button.
    Button2 = button("Button2", QStringLiteral("Login"), TabItemAccount);
    ButtonForget = button("ButtonForget", QStringLiteral("Forget password"), TabItemAccount);
    // Forget and Register are flat; the stretch between them in the links row pushes one to each
    // end.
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
    // The stretch holds the account form at the top of its tab.
    account->addStretch(1);
    TabItemWechat = make<QWidget>("TabItemWechat", TabLogin);
    // The WeChat sign-in page is made when this tab first opens, so no web engine starts with the program.
    WebBrowserWechat = make<QWidget>("WebBrowserWechat", TabItemWechat);
    // The WeChat space has a fixed 434 by 320 size and is centred in its tab.
    WebBrowserWechat->setFixedSize(434, 320);
    // column is called on the space as on the page, so the space has a column ready for the
    // sign-in page when it is made.
    column(WebBrowserWechat);
    auto* wechat = new QVBoxLayout(TabItemWechat);
    wechat->addWidget(WebBrowserWechat, 0, Qt::AlignCenter);
    // The account tab is added first, so QTabWidget shows it when the page first appears.
    TabLogin->addTab(TabItemAccount, QStringLiteral("Login with account"));
    TabLogin->addTab(TabItemWechat, QStringLiteral("Login with Wechat"));
    page->addWidget(TabLogin, 1);

    connect(toolSyncBack, &QToolButton::clicked, form_.ChangeTabActionHome, &QAction::trigger);
}

void PageSync::clearOnLock() {
    // Only the password is cleared; the account name stays in its box.
    EditSyncPassword->clear();
}
