// The road between the window and its pages: what a page is given at its build (the window's answers, the text
// service, the store) and the connections of the signals it emits to what the window does for it. The
// connections are made when the page is built, the lazy pages' too, and are direct: a page's emit runs the
// window's part before the emit returns, as a call would.
#include "mainform/TFormMain.h"

#include "data/TdmDb.h"
#include "overlays/LayoutCaptcha.h"
#include "pages/cloud/PageSync.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"

#include <QAction>
#include <QStackedWidget>

namespace {

// The connection type that every connect below passes as its last argument.
constexpr auto direct = Qt::DirectConnection;

// The window's answers to a page.
class FormPageHost final : public PageHost {
  public:
    // The host holds only a reference to the form; pageContext keeps it in the form's own
    // pageHost_, so it never lives past the form it answers for.
    explicit FormPageHost(TFormMain& form) : form_(form) {}

    QWidget* hostWindow() override { return &form_; }
    bool isLocked() const override { return form_.isLocked(); }
    bool isLockPending() const override { return form_.isLockPending(); }
    bool isClosing() const override { return form_.isClosing(); }
    bool isDatabaseOpen() const override { return form_.isDatabaseOpen(); }
    bool isFirstRun() const override { return form_.isFirstRun(); }
    MrPasswordType passwordType() const override { return form_.PasswordType(); }
    QString currentDatabasePath() const override { return form_.GetCurrentDatabasePath(); }
    // A page is the current one when it is the very widget that TabMain shows now, compared by
    // pointer.
    bool isCurrentPage(const QWidget* page) const override { return form_.TabMain->currentWidget() == page; }
    bool askYesNo(const QString& text) override { return form_.AskYesNo(text); }
    // Only a file back that ended as Saved reads as true to the page; every other FileBack result
    // reads as false.
    bool offerFileBack(const QString& why) override { return form_.OfferFileBack(why) == TFormMain::FileBack::Saved; }
    void setDialogInitialDir(QFileDialog& dialog) const override { form_.SetDialogInitialDir(dialog); }

  private:
    TFormMain& form_;
};

} // namespace

// The host is built on the first call only, so every page built later gets the same host object,
// together with the text service and both data modules.
PageContext TFormMain::pageContext() {
    if (!pageHost_)
        pageHost_ = std::make_unique<FormPageHost>(*this);
    return PageContext{*pageHost_, uiText_, dmDb, dmNet};
}

// These are the connections that every kind of page shares; each typed overload below calls this
// one first and then adds its own.
void TFormMain::connectPage(FormPage* page) {
    connect(page, &FormPage::promptWanted, this, &TFormMain::ShowPrompt, direct);
    connect(page, &FormPage::actionResultWanted, this, &TFormMain::ShowActionResult, direct);
    connect(
        page, &FormPage::pageWanted, this, [this](PageKind kind) { SetActiveTab(pageAt(int(kind))); }, direct);
    // Home and Back trigger the window's actions instead of calling a method, so a page's request
    // runs whatever those actions run.
    connect(page, &FormPage::homeWanted, ChangeTabActionHome, &QAction::trigger, direct);
    connect(page, &FormPage::backWanted, PreviousTabAction1, &QAction::trigger, direct);
    connect(
        page, &FormPage::drawerWanted, this, [this](bool shown) { shown ? ShowDrawer() : HideDrawer(); }, direct);
    connect(page, &FormPage::netWorkWanted, this, &TFormMain::DoNetWork, direct);
    connect(page, &FormPage::modifyPasswordWanted, this, &TFormMain::ShowModifyPassword, direct);
}

void TFormMain::connectPage(PageInputPwd* page) {
    // The cast picks the FormPage overload; without it, the call would resolve to this same
    // overload and recurse without end.
    connectPage(static_cast<FormPage*>(page));
    connect(page, &PageInputPwd::databasePasswordEntered, this, &TFormMain::OpenDatabaseWithPassword, direct);
    connect(
        page, &PageInputPwd::recordPasswordEntered, this,
        [this](const QString& password) { pageDetail()->OpenRecord(password, false); }, direct);
}

void TFormMain::connectPage(PageHome* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(
        page, &PageHome::recordAddWanted, this, [this] { pageDetail()->toolAddClick(); }, direct);
    connect(page, &PageHome::syncWanted, this, &TFormMain::toolSyncClick, direct);
    connect(
        page, &PageHome::recordViewWanted, this,
        [this] {
            PageDetail* detail = pageDetail();
            detail->SetDocEditable(false);
            detail->ShowEditor(false);
            detail->ResetFind();
            // The editing state, the editor and the find are reset before the record opens, so
            // nothing left from the previous record shows on it.
            detail->OpenRecord(QString(), true);
        },
        direct);
}

void TFormMain::connectPage(PageDetail* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(
        page, &PageDetail::recordPasswordWanted, this,
        [this](const QString& title) { ShowInputPassword(mrpRecord, title); }, direct);
    // These two connect to the password page itself and take the pointer pageInputPwd_ at this
    // moment, so that page has to exist before the detail page is connected; a null receiver makes
    // no connection.
    connect(page, &PageDetail::recordPasswordTipWanted, pageInputPwd_, &PageInputPwd::showRecordPasswordTip, direct);
    connect(page, &PageDetail::recordPasswordUsed, pageInputPwd_, &PageInputPwd::clearPassword, direct);
    connect(
        page, &PageDetail::listWanted, this,
        [this] {
            // The home page's list is filtered by its current view before the window goes back to
            // it.
            dmDb.FilterHeaders(pageHome_->viewIndex());
            SetActiveTab(pageHome_);
        },
        direct);
    // helpLeft carries the page to return to, which is handed to SetActiveTab unchanged.
    connect(page, &PageDetail::helpLeft, this, &TFormMain::SetActiveTab, direct);
    connect(page, &PageDetail::firstRunHelpLeft, this, &TFormMain::leaveFirstRunHelp, direct);
}

void TFormMain::connectPage(PageOption* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(page, &PageOption::lockTimerWanted, this, &TFormMain::enableLockTimer, direct);
    connect(page, &PageOption::startupFlagWanted, this, &TFormMain::SetStartupFlag, direct);
}

void TFormMain::connectPage(PageSync* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(
        page, &PageSync::captchaWanted, this,
        [this] {
            // The box is emptied and the overlay shown before GetCaptcha asks the service for a
            // picture.
            layoutCaptcha_->showEmpty();
            GetCaptcha();
        },
        direct);
}

void TFormMain::connectPage(PageOpenedDb* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(page, &PageOpenedDb::unlockNoteWanted, this, &TFormMain::noteForUnlock, direct);
    connect(
        page, &PageOpenedDb::signedOut, this, [this] { pageSync()->clearPassword(); }, direct);
}

void TFormMain::connectPage(PageModifyPwd* page) {
    connectPage(static_cast<FormPage*>(page));
    connect(
        page, &PageModifyPwd::recentDatabaseWanted, this,
        [this](const QString& path) { AddRecentDatabase(path, true); }, direct);
    connect(page, &PageModifyPwd::databaseOpened, this, &TFormMain::DatabaseOpened, direct);
}
