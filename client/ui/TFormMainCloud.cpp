// The main window's side of the cloud: the sync button, the page switches of the sign-in and the notebook
// choice, the captcha overlay's buttons, and the dispatcher that runs every cloud operation (NetDispatcher).
#include "TFormMain.h"

#include "EventGuard.h"
#include "NetDispatcher.h"
#include "TdmDb.h"
#include "TdmNet.h"
#include "overlays/LayoutCaptcha.h"
#include "pages/PageHome.h"
#include "pages/PageNotebooksSel.h"
#include "pages/PageSync.h"

#include <QStackedWidget>
#include <QTabWidget>

void TFormMain::ConnectCloud() {
    netDispatcher_ = new NetDispatcher(*this, dmDb, dmNet);
    pageHome_->ConnectSyncButton();
    connect(layoutCaptcha_, &LayoutCaptcha::ButtonCaptchaClick, this,
            [this] { Guarded([this] { ButtonCaptchaClick(); }, this); });
    connect(layoutCaptcha_, &LayoutCaptcha::ImageCaptchaClick, this,
            [this] { Guarded([this] { GetCaptcha(); }, this); });
}

void TFormMain::toolSyncClick() {
    if (!netDispatcher_->isConfigured()) {
        ShowPrompt(GetLocalText(QStringLiteral("The cloud service is not configured!")), false);
        return;
    }
    switch (dmDb.GetServerLoginState()) {
    case MrServerLogined:
        ShowNotebookSelection();
        break;
    case MrServerLoginedAndSelectedNotebook:
        StartSync();
        break;
    case MrServerUnLogin:
        SetActiveTab(pageSync());
        pageSync()->TabLoginChange();
        break;
    }
}

void TFormMain::StartSync() {
    DoNetWork(0);
}

void TFormMain::DoNetWork(int work_type, const QString& str_in_1, const QString& str_in_2, qint64 int_in,
                          const QString& str_in_3) {
    netDispatcher_->DoNetWork(NetWork{work_type, str_in_1, str_in_2, int_in, str_in_3});
}

void TFormMain::DoSyncAnimation(bool bAnimated) {
    pageHome_->DoSyncAnimation(bAnimated);
}

void TFormMain::GetCaptcha() {
    netDispatcher_->GetCaptcha(pageSync()->accountText(), *layoutCaptcha_);
}

void TFormMain::ButtonCaptchaClick() {
    // The captcha may be empty: the service answers that.
    NetWork work{4, pageSync()->accountText(), pageSync()->passwordText(), 0, layoutCaptcha_->captchaText()};
    netDispatcher_->DoNetWork(work);
    // A sign-in that went through emptied the box: this copy of the password is then its last one.
    mirrel::SecretText::wipe(work.str_in_2);
}

void TFormMain::ShowNotebookSelection() {
    pageNotebooksSel()->showNoNotebooksHint(false);
    pageNotebooksSel()->clearNotebooks();
    SetActiveTab(pageNotebooksSel());
    DoNetWork(2);
}

void TFormMain::OnRelogin() {
    SetActiveTab(pageSync());
    // Leaving the page stopped WeChat's page: the WeChat tab loads it again.
    if (TabMain->currentWidget() == pageSync_ && pageSync()->TabLogin->currentWidget() == pageSync()->TabItemWechat)
        pageSync()->TabLoginChange();
}
