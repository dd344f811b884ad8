// The main window's own design: the page control TabMain with its nine pages in their order, the actions that
// switch pages and open the help, the record list's multi-select bar under the pages, and the drawer and
// overlays laid over the whole window. Each page and overlay builds its own controls.
#include "TFormMain.h"

#include "DesignKit.h"
#include "overlays/LayoutCaptcha.h"
#include "overlays/LayoutMessage.h"
#include "overlays/LayoutWaiter.h"
#include "overlays/MultiViewMain.h"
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
#include <QStackedWidget>
#include <QVBoxLayout>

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
    pageHome_ = new PageHome(*this, dmDb, dmNet, TabMain);
    pageDetail_ = new PageDetail(*this, dmDb, dmNet, TabMain);
    pageOption_ = new PageOption(*this, dmDb, dmNet, TabMain);
    pageComment_ = new PageComment(*this, dmDb, dmNet, TabMain);
    pageSync_ = new PageSync(*this, dmDb, dmNet, TabMain);
    pageNotebooksSel_ = new PageNotebooksSel(*this, dmDb, dmNet, TabMain);
    pageOpenedDb_ = new PageOpenedDb(*this, dmDb, dmNet, TabMain);
    pageModifyPwd_ = new PageModifyPwd(*this, dmDb, dmNet, TabMain);
    for (FormPage* page : pages())
        TabMain->addWidget(page);

    // The record list's multi-select bar lies under the pages.
    main->addWidget(pageHome_->Footer);

    // Made last, the drawer and the overlays lie over everything else.
    multiViewMain_ = new MultiViewMain(*this, dmDb, this);
    layoutCaptcha_ = new LayoutCaptcha(this);
    layoutMessage_ = new LayoutMessage(this);
    layoutWaiter_ = new LayoutWaiter(this);
}

QList<FormPage*> TFormMain::pages() const {
    return {pageInputPwd_, pageHome_,         pageDetail_,   pageOption_,   pageComment_,
            pageSync_,     pageNotebooksSel_, pageOpenedDb_, pageModifyPwd_};
}

void TFormMain::LayoutOverlays() {
    multiViewMain_->fitToWindow();
    layoutCaptcha_->fitToWindow();
    layoutWaiter_->fitToWindow();
    layoutMessage_->fitToWindow();
}
