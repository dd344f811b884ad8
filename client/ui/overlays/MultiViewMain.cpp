// The drawer's design, its recent list and its handlers.
#include "overlays/MultiViewMain.h"

#include "DesignKit.h"
#include "MrGlobal.h"
#include "TFormMain.h"
#include "pages/PageHome.h"
#include "pages/PageOpenedDb.h"
#include "pages/PageOption.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace design;

MultiViewMain::MultiViewMain(TFormMain& form, QWidget* window) : QFrame(window), form_(form) {
    setObjectName(QStringLiteral("MultiViewMain"));
    MultiViewBackdrop = make<QWidget>("MultiViewBackdrop", window);
    MultiViewBackdrop->setStyleSheet(QStringLiteral("QWidget#MultiViewBackdrop { background: rgba(0, 0, 0, 60); }"));
    MultiViewBackdrop->setAttribute(Qt::WA_StyledBackground);
    MultiViewBackdrop->setVisible(false);
    MultiViewBackdrop->installEventFilter(this);

    setFixedWidth(280);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* drawer = new QVBoxLayout(this);
    auto* dbRow = new QHBoxLayout;
    ButtonDbMore = tool("ButtonDbMore", QStringLiteral("Database option"), QString(), this);
    ButtonDbMore->setIcon(QIcon(QStringLiteral(":/image/iconmain.png")));
    ButtonDbMore->setIconSize(QSize(36, 36));
    auto* names = new QVBoxLayout;
    LabelDbName = plainLabel("LabelDbName", this);
    QFont bold = LabelDbName->font();
    bold.setBold(true);
    LabelDbName->setFont(bold);
    LabelCreatedAt = plainLabel("LabelCreatedAt", this);
    names->addWidget(LabelDbName);
    names->addWidget(LabelCreatedAt);
    dbRow->addWidget(ButtonDbMore);
    dbRow->addLayout(names, 1);
    drawer->addLayout(dbRow);
    auto* actions = new QHBoxLayout;
    ButtonCreateDb = tool("ButtonCreateDb", QStringLiteral("Create database"), QStringLiteral("+"), this);
    ButtonOpenDb = tool("ButtonOpenDb", QStringLiteral("Open database"), QString(), this);
    ButtonOpenDb->setIcon(QIcon(QStringLiteral(":/image/folder.png")));
    ButtonOpenDb->setIconSize(QSize(28, 28));
    ButtonMultiSelect = tool("ButtonMultiSelect", QStringLiteral("Multiple select"), QStringLiteral("☑"), this);
    actions->addWidget(ButtonCreateDb);
    actions->addWidget(ButtonOpenDb);
    actions->addWidget(ButtonMultiSelect);
    actions->addStretch(1);
    drawer->addLayout(actions);
    ListViewRecent = make<QListWidget>("ListViewRecent", this);
    ListViewRecent->setProperty("mrNoTranslate", true);
    ListViewRecent->setIconSize(QSize(32, 32));
    ListViewRecent->setTextElideMode(Qt::ElideMiddle);
    drawer->addWidget(ListViewRecent, 1);
    auto* footer = new QHBoxLayout;
    toolOption = tool("toolOption", QStringLiteral("Option"), QStringLiteral("⚙"), this);
    toolHelp = tool("toolHelp", QStringLiteral("Help"), QStringLiteral("?"), this);
    footer->addWidget(toolOption);
    footer->addStretch(1);
    footer->addWidget(toolHelp);
    drawer->addLayout(footer);
    setVisible(false);

    ImageDb = make<QLabel>("ImageDb", this);
    ImageDb->setPixmap(QIcon(QStringLiteral(":/image/database.png")).pixmap(32, 32));
    ImageDb->setVisible(false);

    connect(toolHelp, &QToolButton::clicked, form_.ActionOpenHelp, &QAction::trigger);
    // The multiple-select button runs the record list's action.
    connect(ButtonMultiSelect, &QToolButton::clicked, this,
            [this] { form_.pageHome()->ActionRecordMultiSelect->trigger(); });
    connectGuarded(&form_, toolOption, &QToolButton::clicked, [this] { toolOptionClick(); });
    connectGuarded(&form_, ButtonDbMore, &QToolButton::clicked, [this] { ButtonDbMoreClick(); });
    connectGuarded(&form_, ButtonOpenDb, &QToolButton::clicked, [this] { ButtonOpenDbClick(); });
    connect(ListViewRecent, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Guarded([&] { ListViewRecentItemClick(item); }, &form_); });
}

void MultiViewMain::openDrawer() {
    updateAvailability();
    fitToWindow();
    MultiViewBackdrop->setVisible(true);
    MultiViewBackdrop->raise();
    setVisible(true);
    raise();
}

void MultiViewMain::closeDrawer() {
    setVisible(false);
    MultiViewBackdrop->setVisible(false);
}

bool MultiViewMain::isOpen() const {
    return isVisibleTo(parentWidget());
}

void MultiViewMain::fitToWindow() {
    const QRect all = parentWidget()->rect();
    MultiViewBackdrop->setGeometry(all);
    setGeometry(0, 0, 280, all.height());
}

void MultiViewMain::setLocked(bool locked) {
    locked_ = locked;
    updateAvailability();
}

void MultiViewMain::updateAvailability() {
    const bool open = !locked_ && form_.isDatabaseOpen();
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonDbMore, ButtonMultiSelect, toolOption})
        w->setEnabled(open);
    toolHelp->setEnabled(!locked_);
}

bool MultiViewMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MultiViewBackdrop && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// --- The recent list ---

QString MultiViewMain::currentPath() const {
    return ListViewRecent->count() > 0 ? ListViewRecent->item(0)->data(Qt::UserRole).toString() : QString();
}

QStringList MultiViewMain::recentPaths() const {
    QStringList paths;
    for (int i = 0; i < ListViewRecent->count(); ++i)
        paths.append(ListViewRecent->item(i)->data(Qt::UserRole).toString());
    return paths;
}

void MultiViewMain::clearRecent() {
    ListViewRecent->clear();
}

void MultiViewMain::appendRecent(const QString& path) {
    auto* item = new QListWidgetItem(ListViewRecent);
    FillRecentItem(path, item);
}

void MultiViewMain::putRecentFirst(const QString& path) {
    for (int i = 0; i < ListViewRecent->count(); ++i) {
        if (ListViewRecent->item(i)->data(Qt::UserRole).toString() == path) {
            delete ListViewRecent->takeItem(i);
            break;
        }
    }
    auto* item = new QListWidgetItem;
    ListViewRecent->insertItem(0, item);
    FillRecentItem(path, item);
    LabelDbName->setText(QFileInfo(path).completeBaseName());
}

void MultiViewMain::FillRecentItem(const QString& path, QListWidgetItem* item) {
    item->setText(QFileInfo(path).completeBaseName());
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    item->setIcon(QIcon(ImageDb->pixmap()));
}

// --- Handlers ---

void MultiViewMain::ListViewRecentItemClick(QListWidgetItem* item) {
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    form_.HideDrawer();
    if (QFileInfo::exists(path))
        form_.OpenDatabaseFile(path, true);
    else
        delete ListViewRecent->takeItem(ListViewRecent->row(item));
}

void MultiViewMain::ButtonOpenDbClick() {
    QFileDialog dialog(&form_);
    dialog.setObjectName(QStringLiteral("OpenDialogOpen"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("mrdbx"));
    dialog.setNameFilters({QStringLiteral("Mirrel database (*.mrdbx)"), QStringLiteral("All files (*.*)")});
    const QString current = currentPath();
    const QString folder = QFileInfo(current).absolutePath();
    dialog.setDirectory(!current.isEmpty() && QDir(folder).exists() ? folder : GetDataFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || form_.isClosing())
        return;
    form_.HideDrawer();
    form_.OpenDatabaseFile(dialog.selectedFiles().front(), true);
}

void MultiViewMain::ButtonDbMoreClick() {
    form_.HideDrawer();
    form_.SetActiveTab(form_.pageOpenedDb());
}

void MultiViewMain::toolOptionClick() {
    form_.HideDrawer();
    form_.SetActiveTab(form_.pageOption());
}
