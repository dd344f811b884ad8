// The shared building blocks of the window's design.
#include "widgets/DesignKit.h"

#include "text/SecretText.h"

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace design {

QToolButton* tool(const char* name, const QString& hint, const QString& glyph, QWidget* parent) {
    auto* b = make<QToolButton>(name, parent);
    b->setToolTip(hint);
    b->setText(glyph);
    b->setAutoRaise(true);
    // The button is fixed at 48 by 48 with a 16-point glyph, the same height as the header bars.
    b->setFixedSize(48, 48);
    QFont f = b->font();
    f.setPointSize(16);
    b->setFont(f);
    return b;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = make<QLabel>(name, parent);
    l->setText(text);
    return l;
}

QLabel* plainLabel(const char* name, QWidget* parent) {
    auto* l = make<QLabel>(name, parent);
    // The plain text format shows text that looks like HTML literally.
    l->setTextFormat(Qt::PlainText);
    l->setProperty("mrNoTranslate", true);
    return l;
}

QString plainToolTip(const QString& text) {
    // A tooltip is a glance, not a reader: a tooltip of megabytes would hold the window while it is laid out.
    constexpr qsizetype kMaxToolTip = 2000;
    // An empty text stays empty instead of being turned into markup.
    if (text.isEmpty())
        return text;
    QString shown = text;
    if (shown.size() > kMaxToolTip) {
        // The text is cut to 2000 UTF-16 units, or to 1999 when the last kept unit is a high
        // surrogate, so no pair is split: a 2500-unit text becomes 2000 units plus an ellipsis.
        shown.truncate(shown.at(kMaxToolTip - 1).isHighSurrogate() ? kMaxToolTip - 1 : kMaxToolTip);
        shown += QChar(0x2026);
    }
    // Escapes the text and wraps it as rich text, so the tooltip shows its characters as written.
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
}

QLineEdit* edit(const char* name, const QString& prompt, bool password, QWidget* parent) {
    auto* e = make<QLineEdit>(name, parent);
    e->setPlaceholderText(prompt);
    if (password) {
        e->setEchoMode(QLineEdit::Password);
        // The show-password button inside the box.
        QAction* reveal = e->addAction(QIcon(QStringLiteral(":/image/eye.png")), QLineEdit::TrailingPosition);
        reveal->setObjectName(QString::fromLatin1(name) + QStringLiteral("Reveal"));
        reveal->setToolTip(QStringLiteral("Display password"));
        reveal->setCheckable(true);
        // The checked state of the action drives the echo mode; the box is the connection's
        // context, so the connection ends with the box.
        QObject::connect(reveal, &QAction::toggled, e,
                         [e](bool on) { e->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    }
    return e;
}

void clearPasswordBox(QLineEdit* box) {
    // The box's text, shared with this copy: once the box has let go of it, this copy is its last holder.
    QString held = box->text();
    // setText clears the box's undo history as well as its text.
    box->setText(QString());
    mirrel::SecretText::wipe(held);
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = make<QPushButton>(name, parent);
    b->setText(text);
    return b;
}

QFrame* header(const char* name, QWidget* parent) {
    auto* bar = make<QFrame>(name, parent);
    bar->setFixedHeight(48);
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor(0xF2, 0xF4, 0xF6));
    bar->setPalette(p);
    // The bar owns an empty row with no margins or spacing; rowOf gives that row back for adding
    // controls.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return bar;
}

QHBoxLayout* rowOf(QWidget* w) {
    // The cast is not checked, so w's layout must be a QHBoxLayout such as the one header makes.
    return static_cast<QHBoxLayout*>(w->layout());
}

QVBoxLayout* column(QWidget* w) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    return c;
}

QVBoxLayout* formColumn(QWidget* w) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(12);
    return c;
}

QLabel* title(const char* name, const QString& text, QWidget* parent) {
    QLabel* l = label(name, text, parent);
    QFont f = l->font();
    // The font is two points larger than the one inherited, and bold.
    f.setPointSize(f.pointSize() + 2);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QAction* action(const char* name, const QString& text, QObject* parent) {
    auto* a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QAction* menuItemOf(QMenu* menu, const char* name, QAction* runs) {
    // The item copies the action's text once; later changes to the text of runs do not reach it.
    QAction* item = menu->addAction(runs->text());
    item->setObjectName(QString::fromLatin1(name));
    // Triggering the item triggers runs, so a disabled runs ignores the item, and a checkable runs
    // toggles.
    QObject::connect(item, &QAction::triggered, runs, &QAction::trigger);
    return item;
}

namespace {

// The file dialog's files, their dates formatted in the default locale.
class DatesInDefaultLocale : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // Column 3 of QFileSystemModel is the modification date.
        constexpr int kDateColumn = 3;
        // When the source is no QFileSystemModel, the cast gives null, and every cell passes
        // through unchanged.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && index.column() == kDateColumn && files)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void showDatesInWindowLanguage(QFileDialog& dialog) {
    // The proxy is parented to the dialog, so it is deleted with the dialog.
    dialog.setProxyModel(new DatesInDefaultLocale(&dialog));
}

} // namespace design
