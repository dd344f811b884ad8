// The main window's own design: the page control TabMain with its nine pages in their order, the actions that
// switch pages and open the help, the record list's multi-select bar under the pages, and the drawer and
// overlays laid over the whole window. Each page and overlay builds its own controls.
#include "mainform/TFormMain.h"

#include "app/TranslationTable.h"
#include "overlays/LayoutCaptcha.h"
#include "overlays/LayoutMessage.h"
#include "overlays/LayoutWaiter.h"
#include "overlays/MultiViewMain.h"
#include "pages/cloud/PageComment.h"
#include "pages/cloud/PageNotebooksSel.h"
#include "pages/cloud/PageSync.h"
#include "pages/database/PageInputPwd.h"
#include "pages/database/PageModifyPwd.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/record/PageDetail.h"
#include "pages/recordlist/PageHome.h"
#include "widgets/DesignKit.h"

#include <QAction>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace design;

namespace {

// The pages' indexes in TabMain.
enum PageIndex : int {
    kInputPwd,
    kHome,
    kDetail,
    kOption,
    kComment,
    kSync,
    kNotebooksSel,
    kOpenedDb,
    kModifyPwd,
    kPageCount
};
static_assert(kPageCount == int(PageKind::Count), "the pages' indexes are those of PageKind");

} // namespace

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

    // The pages the start does not show are built on first use (7); until then an empty widget holds the place.
    pageInputPwd_ = new PageInputPwd(pageContext(), TabMain);
    pageHome_ = new PageHome(pageContext(), TabMain);
    connectPage(pageInputPwd_);
    connectPage(pageHome_);
    TabMain->addWidget(pageInputPwd_);
    TabMain->addWidget(pageHome_);
    for (int index = kDetail; index < kPageCount; ++index)
        TabMain->addWidget(new QWidget(TabMain));

    // The record list's multi-select bar lies under the pages.
    main->addWidget(pageHome_->Footer);

    // Made last, the drawer and the overlays lie over everything else.
    multiViewMain_ = new MultiViewMain(*this, dmDb, this);
    layoutCaptcha_ = new LayoutCaptcha(this);
    layoutMessage_ = new LayoutMessage(this);
    layoutWaiter_ = new LayoutWaiter(this);
}

QList<FormPage*> TFormMain::pages() const {
    QList<FormPage*> built;
    for (FormPage* page :
         std::initializer_list<FormPage*>{pageInputPwd_, pageHome_, pageDetail_, pageOption_, pageComment_, pageSync_,
                                          pageNotebooksSel_, pageOpenedDb_, pageModifyPwd_})
        if (page)
            built.append(page);
    return built;
}

template <class Page> Page* TFormMain::built(Page*& slot, int index) {
    if (!slot) {
        slot = new Page(pageContext(), TabMain);
        connectPage(slot);
        placePage(slot, index);
    }
    return slot;
}

void TFormMain::placePage(FormPage* page, int index) {
    QWidget* placeholder = TabMain->widget(index);
    // Neither step changes the current page: the placeholder is never shown.
    TabMain->insertWidget(index, page);
    TabMain->removeWidget(placeholder);
    delete placeholder;
    // The window takes every drop: no control keeps a dropped text for itself.
    page->setAcceptDrops(false);
    for (QWidget* child : page->findChildren<QWidget*>())
        child->setAcceptDrops(false);
    if (uiTextDone_) {
        TranslationTable::LangMirrel().translateTree(page, TranslationTable::languageInUse());
        page->InitUiText();
    }
}

PageDetail* TFormMain::pageDetail() {
    if (!pageDetail_) {
        built(pageDetail_, kDetail);
        if (settingsLoaded_)
            pageDetail_->setSchemes(fontScheme_, colorScheme_);
        pageDetail_->fitWindowWidth(width());
    }
    return pageDetail_;
}

PageOption* TFormMain::pageOption() {
    if (!pageOption_)
        built(pageOption_, kOption)->showSettings(startupWhenBoot_, lockMinutes_);
    return pageOption_;
}

PageComment* TFormMain::pageComment() {
    return built(pageComment_, kComment);
}

PageSync* TFormMain::pageSync() {
    return built(pageSync_, kSync);
}

PageNotebooksSel* TFormMain::pageNotebooksSel() {
    return built(pageNotebooksSel_, kNotebooksSel);
}

PageOpenedDb* TFormMain::pageOpenedDb() {
    if (!pageOpenedDb_)
        built(pageOpenedDb_, kOpenedDb)->setDatabasePath(openedDatabasePath_);
    return pageOpenedDb_;
}

PageModifyPwd* TFormMain::pageModifyPwd() {
    return built(pageModifyPwd_, kModifyPwd);
}

QWidget* TFormMain::pageAt(int index) {
    switch (index) {
    case kInputPwd:
        return pageInputPwd_;
    case kHome:
        return pageHome_;
    case kDetail:
        return pageDetail();
    case kOption:
        return pageOption();
    case kComment:
        return pageComment();
    case kSync:
        return pageSync();
    case kNotebooksSel:
        return pageNotebooksSel();
    case kOpenedDb:
        return pageOpenedDb();
    case kModifyPwd:
        return pageModifyPwd();
    default:
        return nullptr;
    }
}

bool TFormMain::isPageBuilt(int index) const {
    return qobject_cast<const FormPage*>(TabMain->widget(index)) != nullptr;
}

void TFormMain::LayoutOverlays() {
    multiViewMain_->fitToWindow();
    layoutCaptcha_->fitToWindow();
    layoutWaiter_->fitToWindow();
    layoutMessage_->fitToWindow();
}
