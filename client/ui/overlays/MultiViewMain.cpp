// The drawer's design, its recent list and its handlers.
#include "overlays/MultiViewMain.h"

#include "MrGlobal.h"
#include "data/TdmDb.h"
#include "mainform/TFormMain.h"
#include "pages/database/PageOpenedDb.h"
#include "pages/options/PageOption.h"
#include "pages/recordlist/PageHome.h"
#include "widgets/DesignKit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace design;

namespace {

// Paints an entry with its picture, its name and below it its full path, left of the removal glyph, and the
// glyph itself. Two databases of one name in different folders differ by their paths; a long path loses its
// middle, so that both its start and the file's folder stay in sight.
class RecentEntryDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same 32 px that the list sets as its icon size.
    static constexpr int kIconSize = 32;
    static constexpr int kGap = 6;

    // The font of the path line, smaller than the name's.
    static QFont detailFont(const QFont& font) {
        QFont smaller = font;
        // The path line is drawn at 85% of the name's point size.
        smaller.setPointSizeF(font.pointSizeF() * 0.85);
        return smaller;
    }

    // The room of the name and of the path within the text part of an entry.
    static QRect namesRect(const QRect& text) { return text.adjusted(kGap + kIconSize + kGap, 0, -kGap, 0); }

    // The path line as painted in names of width.
    static QString shownDetail(const QString& path, const QFont& font, int width) {
        // Elided in the middle, so the start of the path and the file's own folder both stay
        // visible.
        return QFontMetrics(detailFont(font)).elidedText(path, Qt::ElideMiddle, width);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* view = option.widget;
        // Falls back to the application's style when the option carries no widget.
        QStyle* style = view ? view->style() : QApplication::style();
        // The highlight spans the whole entry, the names stop before the glyph.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, view);
        const int row = index.row();
        const QRect text = RecentEntryLayout::textRect(option.rect, row);
        painter->save();
        // The icon is centred vertically: in a text rect 44 high, it starts 6 px below the top.
        const QRect iconRect(text.left() + kGap, text.top() + (text.height() - kIconSize) / 2, kIconSize, kIconSize);
        opt.icon.paint(painter, iconRect);
        const bool selected = opt.state & QStyle::State_Selected;
        const QRect names = namesRect(text);
        const QFontMetrics nameMetrics(opt.font);
        const QFont small = detailFont(opt.font);
        const QFontMetrics detailMetrics(small);
        // The name and the path below it are centred together as one block.
        const int top = names.top() + (names.height() - nameMetrics.height() - detailMetrics.height()) / 2;
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(names.left(), top, names.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(opt.text, Qt::ElideRight, names.width()));
        painter->setFont(small);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(QRect(names.left(), top + nameMetrics.height(), names.width(), detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          shownDetail(index.data(Qt::UserRole).toString(), opt.font, names.width()));
        painter->restore();
        // A row for which hasAccessory is false gets no removal glyph.
        if (!RecentEntryLayout::hasAccessory(row))
            return;
        painter->save();
        // The glyph darkens on hover, which depends on the mouse tracking and WA_Hover set on the
        // list.
        const bool hot = option.state & QStyle::State_MouseOver;
        painter->setPen(option.palette.color(hot ? QPalette::Text : QPalette::PlaceholderText));
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 1.2);
        painter->setFont(font);
        painter->drawText(RecentEntryLayout::accessoryRect(option.rect), Qt::AlignCenter, QStringLiteral("✕"));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // No width of its own: an entry spans the list, its glyph at the right edge, a long name elided.
        const int names = QFontMetrics(option.font).height() + QFontMetrics(detailFont(option.font)).height() + 8;
        // The height is the largest of the style's hint, 44 px, and the two text lines plus 8.
        return QSize(1, std::max({QStyledItemDelegate::sizeHint(option, index).height(), 44, names}));
    }
};

} // namespace

// The backdrop is a child of the window, not of the drawer, so it can cover the whole window
// behind the drawer.
MultiViewMain::MultiViewMain(TFormMain& form, TdmDb& db, QWidget* window) : QFrame(window), form_(form), dmDb(db) {
    setObjectName(QStringLiteral("MultiViewMain"));
    MultiViewBackdrop = make<QWidget>("MultiViewBackdrop", window);
    MultiViewBackdrop->setStyleSheet(QStringLiteral("QWidget#MultiViewBackdrop { background: rgba(0, 0, 0, 60); }"));
    MultiViewBackdrop->setAttribute(Qt::WA_StyledBackground);
    MultiViewBackdrop->setVisible(false);
    // The drawer filters the backdrop's events, so a press on it closes the drawer.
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
    ListViewRecent->setUniformItemSizes(true);
    ListViewRecent->setMouseTracking(true);
    ListViewRecent->setAttribute(Qt::WA_Hover);
    ListViewRecent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlight is the current database's, set by the list itself, never by a click.
    ListViewRecent->setSelectionMode(QAbstractItemView::NoSelection);
    ListViewRecent->setItemDelegate(new RecentEntryDelegate(ListViewRecent));
    // Mouse events reach the viewport and keys reach the list itself, so both are filtered.
    ListViewRecent->viewport()->installEventFilter(this);
    ListViewRecent->installEventFilter(this);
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
    // ImageDb is never shown; it only holds the pixmap from which FillRecentItem makes each
    // entry's icon.
    ImageDb->setVisible(false);

    connect(toolHelp, &QToolButton::clicked, form_.ActionOpenHelp, &QAction::trigger);
    // The multiple-select button runs the record list's action.
    connect(ButtonMultiSelect, &QToolButton::clicked, this,
            [this] { form_.pageHome()->ActionRecordMultiSelect->trigger(); });
    connectGuarded(&form_, toolOption, &QToolButton::clicked, [this] { toolOptionClick(); });
    connectGuarded(&form_, ButtonDbMore, &QToolButton::clicked, [this] { ButtonDbMoreClick(); });
    connectGuarded(&form_, ButtonCreateDb, &QToolButton::clicked, [this] { ButtonCreateDbClick(); });
    connectGuarded(&form_, ButtonOpenDb, &QToolButton::clicked, [this] { ButtonOpenDbClick(); });

    // The creation time follows the settings row of whichever database is open.
    mirrel::MemTable& config = dmDb.FDQueryConfig();
    // Any of the three changes to the settings table refreshes the creation time.
    for (auto signal :
         {&mirrel::MemTable::layoutChanged, &mirrel::MemTable::currentChanged, &mirrel::MemTable::stateChanged})
        connect(&config, signal, this, [this] { showCreatedAt(); });
}

void MultiViewMain::openDrawer() {
    // Availability is worked out again on each open, since the database may have opened or closed
    // while the drawer was shut.
    updateAvailability();
    fitToWindow();
    // The backdrop is raised first and the drawer after it, so the drawer lies on top.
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
    // Visibility is checked relative to the parent, so the answer does not depend on whether the
    // window itself is shown.
    return isVisibleTo(parentWidget());
}

void MultiViewMain::fitToWindow() {
    const QRect all = parentWidget()->rect();
    MultiViewBackdrop->setGeometry(all);
    // The drawer is 280 px wide at the left edge and as tall as the window.
    setGeometry(0, 0, 280, all.height());
}

void MultiViewMain::setLocked(bool locked) {
    locked_ = locked;
    updateAvailability();
}

void MultiViewMain::updateAvailability() {
    // Three controls need an open database and no lock, Help needs only no lock, and Create and
    // Open are never disabled here.
    const bool open = !locked_ && form_.isDatabaseOpen();
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonDbMore, ButtonMultiSelect, toolOption})
        w->setEnabled(open);
    toolHelp->setEnabled(!locked_);
}

bool MultiViewMain::eventFilter(QObject* watched, QEvent* event) {
    // The press is consumed, so it never reaches whatever lies below the backdrop.
    if (watched == MultiViewBackdrop && event->type() == QEvent::MouseButtonPress) {
        form_.HideDrawer();
        return true;
    }
    if (watched == ListViewRecent->viewport() || watched == ListViewRecent)
        return recentListEvent(event);
    return QFrame::eventFilter(watched, event);
}

void MultiViewMain::showCreatedAt() {
    const mirrel::MemTable& config = dmDb.FDQueryConfig();
    // The label is empty when the table is inactive or has no rows.
    LabelCreatedAt->setText(config.isActive() && !config.isEmpty() ? config.text(u"created_at_str") : QString());
}

// --- The recent list ---

QString MultiViewMain::currentPath() const {
    // Row 0 is always the current database, or an empty path when the list is empty.
    return ListViewRecent->count() > 0 ? ListViewRecent->item(0)->data(Qt::UserRole).toString() : QString();
}

QStringList MultiViewMain::recentPaths() const {
    QStringList paths;
    for (int i = 0; i < ListViewRecent->count(); ++i)
        paths.append(ListViewRecent->item(i)->data(Qt::UserRole).toString());
    return paths;
}

QStringList MultiViewMain::keptRecentPaths() const {
    QStringList paths;
    for (int i = 0; i < ListViewRecent->count(); ++i) {
        // Only entries marked opened are returned, and these are the ones SaveSettings writes.
        if (ListViewRecent->item(i)->data(kOpenedRole).toBool())
            paths.append(ListViewRecent->item(i)->data(Qt::UserRole).toString());
    }
    return paths;
}

void MultiViewMain::clearRecent() {
    ListViewRecent->clear();
}

void MultiViewMain::appendRecent(const QString& path) {
    auto* item = new QListWidgetItem(ListViewRecent);
    FillRecentItem(path, item);
    // The settings keep only files that opened.
    item->setData(kOpenedRole, true);
    highlightCurrent();
}

void MultiViewMain::putRecentFirst(const QString& path) {
    // Paths are compared in their absolute form, as FillRecentItem stores them.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    bool opened = false;
    for (int i = 0; i < ListViewRecent->count(); ++i) {
        if (ListViewRecent->item(i)->data(Qt::UserRole).toString() == absolute) {
            opened = ListViewRecent->item(i)->data(kOpenedRole).toBool();
            // The old entry is removed and its opened mark carried over, so a path never appears
            // twice.
            delete ListViewRecent->takeItem(i);
            break;
        }
    }
    // A first entry that was never marked opened is removed before a new first one is inserted, so
    // an unopened entry can only ever stand at the top.
    if (ListViewRecent->count() > 0 && !ListViewRecent->item(0)->data(kOpenedRole).toBool())
        delete ListViewRecent->takeItem(0);
    auto* item = new QListWidgetItem;
    ListViewRecent->insertItem(0, item);
    FillRecentItem(absolute, item);
    // A path reopened from the list keeps its mark; a new path stays unmarked until
    // markCurrentOpened.
    item->setData(kOpenedRole, opened);
    LabelDbName->setText(QFileInfo(absolute).completeBaseName());
    highlightCurrent();
}

bool MultiViewMain::markCurrentOpened() {
    QListWidgetItem* first = ListViewRecent->item(0);
    // Returns true only when it set the mark; an empty list or an entry already marked returns
    // false.
    if (!first || first->data(kOpenedRole).toBool())
        return false;
    first->setData(kOpenedRole, true);
    return true;
}

void MultiViewMain::FillRecentItem(const QString& path, QListWidgetItem* item) {
    // A path kept relative would name another file from another working folder, and one file twice.
    const QString absolute = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    item->setText(QFileInfo(absolute).completeBaseName());
    item->setData(Qt::UserRole, absolute);
    item->setToolTip(absolute);
    item->setIcon(QIcon(ImageDb->pixmap()));
}

QString MultiViewMain::recentDetailShown(int row) const {
    QListWidgetItem* item = ListViewRecent->item(row);
    if (!item)
        return QString();
    // The same rects that the delegate paints with, so the width and the elision match what is on
    // screen.
    const QRect text = RecentEntryLayout::textRect(ListViewRecent->visualItemRect(item), row);
    return RecentEntryDelegate::shownDetail(item->data(Qt::UserRole).toString(), ListViewRecent->font(),
                                            RecentEntryDelegate::namesRect(text).width());
}

void MultiViewMain::removeRecent(int row) {
    // Row 0, the current database, is never removed here, and a row out of range is ignored.
    if (row <= 0 || row >= ListViewRecent->count())
        return;
    delete ListViewRecent->takeItem(row);
    highlightCurrent();
}

void MultiViewMain::highlightCurrent() {
    QItemSelectionModel* selection = ListViewRecent->selectionModel();
    if (ListViewRecent->count() == 0) {
        selection->clear();
        return;
    }
    const QModelIndex first = ListViewRecent->model()->index(0, 0);
    // The first row is selected directly through the model, in spite of the view's NoSelection.
    selection->select(first, QItemSelectionModel::ClearAndSelect);
}

MultiViewMain::RecentHit MultiViewMain::recentHitAt(const QPoint& pos) const {
    const QModelIndex index = ListViewRecent->indexAt(pos);
    if (!index.isValid())
        return {};
    return {index.row(), RecentEntryLayout::hitTest(ListViewRecent->visualRect(index), index.row(), pos)};
}

bool MultiViewMain::recentListEvent(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Buttons other than the left one pass on unhandled.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const RecentHit hit = recentHitAt(mouse->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress) {
            pressed_ = hit;
            // The press is only recorded and passed on, so the list still handles it as usual.
            return false;
        }
        // A click is a press and a release on the same part of the same entry.
        const RecentHit pressed = std::exchange(pressed_, RecentHit{});
        // A press on row 2's glyph followed by a release on row 2's name has differing parts, so
        // it is no click.
        if (hit.part == RecentEntryLayout::Part::None || hit.row != pressed.row || hit.part != pressed.part)
            return false;
        Guarded([&] { ListViewRecentItemClickEx(hit.row, hit.part); }, &form_);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // The keys act on the entry with the keyboard focus as clicks would.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = ListViewRecent->currentIndex().row();
        // With no current entry, the key passes on.
        if (row < 0)
            return false;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([&] { ListViewRecentItemClickEx(row, RecentEntryLayout::Part::Entry); }, &form_);
            return true;
        }
        if (key == Qt::Key_Delete) {
            // Delete acts like a click on the glyph; through removeRecent, row 0 stays.
            Guarded([&] { ListViewRecentItemClickEx(row, RecentEntryLayout::Part::Accessory); }, &form_);
            return true;
        }
    }
    return false;
}

// --- Handlers ---

void MultiViewMain::ListViewRecentItemClickEx(int row, RecentEntryLayout::Part part) {
    // Checked again here, because both keys and clicks arrive at this handler.
    if (part == RecentEntryLayout::Part::None || row < 0 || row >= ListViewRecent->count())
        return;
    if (part == RecentEntryLayout::Part::Accessory) {
        removeRecent(row);
        return;
    }
    const QString path = ListViewRecent->item(row)->data(Qt::UserRole).toString();
    // The drawer is closed before the database opens.
    form_.HideDrawer();
    if (QFileInfo::exists(path))
        form_.OpenDatabaseFile(path, true);
    else
        // The current database stays first even when its file has gone: it is still the one the store holds.
        removeRecent(row);
}

void MultiViewMain::prepareDatabaseDialog(QFileDialog& dialog, const char* name) const {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The extension is added when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("mrdbx"));
    design::showDatesInWindowLanguage(dialog);
    dialog.setNameFilters({form_.GetLocalText(QStringLiteral("Mirrel database (*.mrdbx)")),
                           form_.GetLocalText(QStringLiteral("All files (*)"))});
    form_.SetDialogInitialDir(dialog);
}

void MultiViewMain::ButtonCreateDbClick() {
    QFileDialog dialog(&form_, form_.GetLocalText(QStringLiteral("Create database")));
    prepareDatabaseDialog(dialog, "SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing name is refused below with a message; nothing is overwritten, so there is nothing to ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString());
    // isClosing is checked once the modal dialog returns, because the window may have begun to
    // close while it was open.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || form_.isClosing())
        return;
    const QString path = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
    // A name of blanks only, with the extension the dialog adds, names nothing the user could tell apart.
    const QString name = QFileInfo(path).completeBaseName();
    // "   .mrdbx" gives the name "   ", which is all blanks and refused; an empty name also passes
    // all_of and is refused.
    if (std::all_of(name.begin(), name.end(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; })) {
        form_.ShowPrompt(form_.GetLocalText(QStringLiteral("Input can not be empty")), false);
        return;
    }
    // A dangling link makes exists() return false, so isSymLink catches it as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        form_.ShowActionResult(MRR_FILE_EXITED);
        return;
    }
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        form_.ShowPrompt(form_.RefuseDatabasePath(path), false);
        return;
    }
    form_.HideDrawer();
    // The file is made only when the password page is left with Ok or Skip.
    form_.ShowModifyPassword(true, mrpDatabase, path);
}

void MultiViewMain::ButtonOpenDbClick() {
    QFileDialog dialog(&form_, form_.GetLocalText(QStringLiteral("Open database")));
    prepareDatabaseDialog(dialog, "OpenDialogOpen");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || form_.isClosing())
        return;
    form_.HideDrawer();
    // The chosen file is opened by its absolute path.
    form_.OpenDatabaseFile(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath(), true);
}

void MultiViewMain::ButtonDbMoreClick() {
    // The drawer closes before the page is shown.
    form_.HideDrawer();
    form_.SetActiveTab(form_.pageOpenedDb());
}

void MultiViewMain::toolOptionClick() {
    // The drawer closes before the page is shown.
    form_.HideDrawer();
    form_.SetActiveTab(form_.pageOption());
}
