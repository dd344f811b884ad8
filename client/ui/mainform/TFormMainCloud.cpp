// The main window's side of the cloud: the sync button, the page switches of the sign-in and the notebook
// choice, the captcha overlay's buttons, and the dispatcher that runs every cloud operation (NetDispatcher).
#include "mainform/TFormMain.h"

#include "TdmNet.h"
#include "app/EventGuard.h"
#include "cloud/NetDispatcher.h"
#include "data/TdmDb.h"
#include "overlays/LayoutCaptcha.h"
#include "pages/cloud/PageNotebooksSel.h"
#include "pages/cloud/PageSync.h"
#include "pages/recordlist/PageHome.h"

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
    DoNetWork(cloud::Sync{});
}

void TFormMain::DoNetWork(const NetWork& work) {
    netDispatcher_->DoNetWork(work);
}

void TFormMain::DoSyncAnimation(bool bAnimated) {
    pageHome_->DoSyncAnimation(bAnimated);
}

void TFormMain::GetCaptcha() {
    netDispatcher_->GetCaptcha(pageSync()->accountText(), *layoutCaptcha_);
}

void TFormMain::ButtonCaptchaClick() {
    // The captcha may be empty: the service answers that.
    NetWork work =
        cloud::AccountSignIn{pageSync()->accountText(), pageSync()->passwordText(), layoutCaptcha_->captchaText()};
    netDispatcher_->DoNetWork(work);
    // A sign-in that went through emptied the box: this copy of the password is then its last one.
    mirrel::SecretText::wipe(std::get<cloud::AccountSignIn>(work).password);
}

void TFormMain::ShowNotebookSelection() {
    pageNotebooksSel()->showNoNotebooksHint(false);
    pageNotebooksSel()->clearNotebooks();
    SetActiveTab(pageNotebooksSel());
    DoNetWork(cloud::ListNotebooks{});
}

void TFormMain::OnRelogin() {
    SetActiveTab(pageSync());
    // Leaving the page stopped WeChat's page: the WeChat tab loads it again.
    if (TabMain->currentWidget() == pageSync_ && pageSync()->TabLogin->currentWidget() == pageSync()->TabItemWechat)
        pageSync()->TabLoginChange();
}
