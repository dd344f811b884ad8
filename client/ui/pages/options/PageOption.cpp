// The options page's design and its handlers.
#include "pages/options/PageOption.h"

#include "TdmNet.h"
#include "app/UiText.h"
#include "data/TdmDb.h"
#include "desktop/IniFile.h"
#include "desktop/ShellOpen.h"
#include "widgets/DesignKit.h"
#include "widgets/MrListBoxItem.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

PageOption::PageOption(const PageContext& context, QWidget* parent) : FormPage("PageOption", context, parent) {
    ActionOpenMarkdown = action("ActionOpenMarkdown", QStringLiteral("Markdown Syntax"), this);

    auto* page = column(this);
    QFrame* bar = header("ToolBarOption", this);
    toolOptionBack = tool("toolOptionBack", QStringLiteral("Back"), QStringLiteral("‹"), bar);
    rowOf(bar)->addWidget(toolOptionBack);
    rowOf(bar)->addWidget(title("LabelOptionTitle", QStringLiteral("Settings"), bar), 1, Qt::AlignCenter);
    rowOf(bar)->addSpacing(48);
    page->addWidget(bar);

    // The rows form two groups, the startup switch, lock time and Markdown syntax, then the
    // comment, home and version rows, with a 24-point gap between them.
    ListBoxConfig = make<QWidget>("ListBoxConfig", this);
    auto* rows = column(ListBoxConfig);
    // The rows are made without a parent; adding them to the ListBoxConfig layout gives them one.
    ListBoxItemStartup = new MrListBoxItem(QStringLiteral("ListBoxItemStartup"), QStringLiteral("Startup"));
    ListBoxItemStartup->setDetail(QStringLiteral("Startup with OS"));
    Switch1 = make<QCheckBox>("Switch1", ListBoxItemStartup);
    ListBoxItemStartup->setAccessory(Switch1);
    ListBoxItemEnableLock = new MrListBoxItem(QStringLiteral("ListBoxItemEnableLock"), QStringLiteral("Lock database"));
    ListBoxItemEnableLock->setDetail(QStringLiteral("Mintues to lock,if no actions of mouse or keyboard."));
    SpinBoxLock = make<QSpinBox>("SpinBoxLock", ListBoxItemEnableLock);
    // Zero is allowed and means no idle lock: SpinBoxLockChange then emits false.
    SpinBoxLock->setRange(0, kMaxLockMinutes);
    SpinBoxLock->setSingleStep(1);
    ListBoxItemEnableLock->setAccessory(SpinBoxLock);
    ListBoxItemAboutMd = new MrListBoxItem(QStringLiteral("ListBoxItemAboutMd"), QStringLiteral("Markdown syntax"));
    ListBoxItemComment = new MrListBoxItem(QStringLiteral("ListBoxItemComment"), QStringLiteral("Comment"));
    ListBoxItemHome = new MrListBoxItem(QStringLiteral("ListBoxItemHome"), QStringLiteral("Home"));
    ListBoxItemAbout = new MrListBoxItem(QStringLiteral("ListBoxItemAbout"), QStringLiteral("Version"));
    for (MrListBoxItem* row : {ListBoxItemStartup, ListBoxItemEnableLock, ListBoxItemAboutMd})
        rows->addWidget(row);
    rows->addSpacing(24);
    for (MrListBoxItem* row : {ListBoxItemComment, ListBoxItemHome, ListBoxItemAbout})
        rows->addWidget(row);
    page->addWidget(ListBoxConfig);
    page->addStretch(1);

    auto* bottom = make<QWidget>("PanelOptionBottom", this);
    auto* col = new QVBoxLayout(bottom);
    QLabel* logo = make<QLabel>("ImageLogo", bottom);
    logo->setPixmap(QIcon(QStringLiteral(":/image/iconmain.png")).pixmap(64, 64));
    logo->setAlignment(Qt::AlignCenter);
    QLabel* tagLine = label("LabelTagLine", QStringLiteral("Read and write with markdown."), bottom);
    QFont big = tagLine->font();
    // The first installed family of the two is used.
    big.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")});
    big.setPointSize(22);
    tagLine->setFont(big);
    tagLine->setAlignment(Qt::AlignCenter);
    QLabel* slogan = label("LabelSlogan", QStringLiteral("Keep ideas in Mirrel!"), bottom);
    QFont mid = slogan->font();
    mid.setPointSize(16);
    slogan->setFont(mid);
    slogan->setAlignment(Qt::AlignCenter);
    slogan->setStyleSheet(QStringLiteral("color: dimgrey;"));
    // Its text is set in InitUiText, in the window's language.
    LabelLegal = plainLabel("LabelLegal", bottom);
    QLabel* legal = LabelLegal;
    legal->setAlignment(Qt::AlignCenter);
    legal->setStyleSheet(QStringLiteral("color: grey; font-size: 10px;"));
    col->addWidget(logo);
    col->addWidget(tagLine);
    col->addWidget(slogan);
    col->addWidget(legal);
    page->addWidget(bottom);

    // Hidden until showConfig finds a signed-in database.
    ListBoxItemComment->setVisible(false);

    connect(toolOptionBack, &QToolButton::clicked, this, &FormPage::homeWanted);
    connectGuarded(host_.hostWindow(), SpinBoxLock, &QSpinBox::valueChanged, [this] { SpinBoxLockChange(); });
    connectGuarded(host_.hostWindow(), Switch1, &QCheckBox::toggled, [this] { Switch1Switch(); });
    connectGuarded(host_.hostWindow(), ActionOpenMarkdown, &QAction::triggered,
                   [this] { ActionOpenMarkdownExecute(); });
    // Clicking the Markdown row triggers the action, so the row and the action share the one
    // guarded handler.
    connect(ListBoxItemAboutMd, &MrListBoxItem::clicked, ActionOpenMarkdown, &QAction::trigger);
    // The comment row runs ListBoxItemAboutClick, which shows the comment page.
    connectGuarded(host_.hostWindow(), ListBoxItemComment, &MrListBoxItem::clicked,
                   [this] { ListBoxItemAboutClick(); });
    connectGuarded(host_.hostWindow(), ListBoxItemHome, &MrListBoxItem::clicked, [this] { ListBoxItemHomeClick(); });

    // The comment row shows while the open database is signed in.
    mirrel::MemTable& config = dmDb.FDQueryConfig();
    for (auto signal :
         {&mirrel::MemTable::layoutChanged, &mirrel::MemTable::currentChanged, &mirrel::MemTable::stateChanged})
        connect(&config, signal, this, [this] { showConfig(); });
    // Built on first use, the page may come after the database has opened.
    showConfig();
}

// Runs again on each change of language, so the row details and the legal line are localised anew.
void PageOption::InitUiText() {
    // The version is no text of the translation table: it reads the same before and after the translation.
    ListBoxItemAbout->setDetail(QStringLiteral("V ") + QCoreApplication::applicationVersion());
    ListBoxItemStartup->setDetail(text_.local(QStringLiteral("Startup with OS")));
    ListBoxItemEnableLock->setDetail(
        text_.local(QStringLiteral("Mintues to lock,if no actions of mouse or keyboard.")));
    LabelLegal->setText(text_.local(QStringLiteral("Mirrel keeps your notes in encrypted files on this computer.")));
    // The not-configured detail is a translated text too, so it is refreshed here.
    showSiteRows();
}

void PageOption::showConfig() {
    const mirrel::MemTable& config = dmDb.FDQueryConfig();
    // The comment row shows only when the table is active, has a row and its logined flag is set.
    ListBoxItemComment->setVisible(config.isActive() && !config.isEmpty() && config.boolean(u"logined"));
}

QString PageOption::siteUrl() const {
    // The settings the program started with; a window made without a cloud client reads them from the file.
    if (dmNet)
        return dmNet->serviceSettings().siteUrl;
    // Read from the settings file on each call, so an edit to the file shows up without
    // restarting.
    return IniFile(GetSettingsFilePath()).readString(QStringLiteral("Service"), QStringLiteral("SiteUrl"));
}

void PageOption::showSiteRows() {
    // A blank or whitespace-only address counts as not configured; a configured one leaves both
    // details empty.
    const QString notConfigured =
        siteUrl().trimmed().isEmpty() ? text_.local(QStringLiteral("The service is not configured")) : QString();
    ListBoxItemAboutMd->setDetail(notConfigured);
    ListBoxItemHome->setDetail(notConfigured);
}

// Example: site "  host/docs// " with page markdown.html gives host/docs/markdown.html. With an
// empty page the trimmed site is returned unchanged, trailing slashes included.
QString PageOption::SitePageAddress(const QString& siteUrl, const QString& page) {
    QString site = siteUrl.trimmed();
    if (site.isEmpty() || page.isEmpty())
        return site;
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QLatin1Char('/') + page;
}

void PageOption::openSitePage(const QString& page) {
    const QString address = SitePageAddress(siteUrl(), page);
    // Only a blank site address gives an empty result, so the user is told instead of the browser
    // opening nothing.
    if (address.isEmpty()) {
        emit promptWanted(text_.local(QStringLiteral("The service is not configured")), false);
        return;
    }
    ShellOpenAddress(address);
}

void PageOption::ActionOpenMarkdownExecute() {
    openSitePage(QStringLiteral("markdown.html"));
}

void PageOption::ListBoxItemHomeClick() {
    openSitePage(QString());
}

void PageOption::ListBoxItemAboutClick() {
    // The comment page is shown first, then the comment list is asked of the cloud client.
    emit pageWanted(PageKind::Comment);
    requestNetWork(cloud::ListComments{});
}

void PageOption::SpinBoxLockChange() {
    // Any value from 1 to kMaxLockMinutes turns the idle check on; the minutes themselves are read
    // through lockTime.
    emit lockTimerWanted(SpinBoxLock->value() > 0);
}

void PageOption::Switch1Switch() {
    emit startupFlagWanted(Switch1->isChecked());
}

bool PageOption::startupWhenBoot() const {
    return Switch1->isChecked();
}

void PageOption::setStartupWhenBoot(bool on) {
    Switch1->setChecked(on);
}

double PageOption::lockTime() const {
    return SpinBoxLock->value();
}

void PageOption::setLockTime(int minutes) {
    SpinBoxLock->setValue(minutes);
    // setValue emits nothing when the value is unchanged, so the explicit call sends
    // lockTimerWanted in every case.
    SpinBoxLockChange();
}

void PageOption::showSettings(bool startupWhenBoot, int lockMinutes) {
    // Both blockers last until the method returns, so neither toggled nor valueChanged reaches a
    // handler.
    const QSignalBlocker switchQuiet(Switch1);
    const QSignalBlocker spinQuiet(SpinBoxLock);
    Switch1->setChecked(startupWhenBoot);
    SpinBoxLock->setValue(lockMinutes);
}
