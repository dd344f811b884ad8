// The chips of the tag strip.
#include "pages/record/MrTags.h"

#include "text/CommaText.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QToolButton>

// The chips are children of the container, not of the strip, so the destructor only hands them to
// Clear to be taken out of the layout and deleted later.
MrTags::~MrTags() {
    Clear();
}

void MrTags::SetParent(QWidget* parent) {
    m_parent = parent;
}

// A chip the container has already destroyed is null through its QPointer and skipped. Taking the
// chip out of the layout before hiding it frees its slot at once. deleteLater keeps a chip alive
// until its own click is done. Clearing m_tags_string makes the next SetTags rebuild even for the
// text it had before.
void MrTags::Clear() {
    for (const QPointer<QWidget>& chip : m_list) {
        if (!chip)
            continue;
        if (m_parent && m_parent->layout())
            m_parent->layout()->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_list.clear();
    m_tags_string.clear();
}

// Reads the "tag" property that Add set. An index outside [0, count()) makes vector::at throw
// std::out_of_range.
QString MrTags::tagAt(int index) const {
    const QWidget* chip = m_list.at(std::size_t(index));
    return chip ? chip->property("tag").toString() : QString();
}

QWidget* MrTags::chipAt(int index) const {
    return m_list.at(std::size_t(index));
}

// An empty tag, or a strip with no container, adds no chip.
void MrTags::Add(const QString& tag_str) {
    if (tag_str.isEmpty() || !m_parent)
        return;
    auto* chip = new QFrame(m_parent);
    chip->setObjectName(QStringLiteral("ButtonTag"));
    chip->setProperty("tag", tag_str);
    chip->setProperty("mrNoTranslate", true);
    chip->setFixedHeight(26);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QFrame#ButtonTag { border: 1px solid #b0b8c0; border-radius: 10px; }"));
    auto* row = new QHBoxLayout(chip);
    // The chip's 1 pixel border lies inside these: the text starts 10 in, the delete button ends 6 before the edge.
    row->setContentsMargins(9, 0, 5, 0);
    row->setSpacing(4);
    auto* text = new QLabel(chip);
    text->setTextFormat(Qt::PlainText);
    text->setText(tag_str);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("cleareditbutton"));
    remove->setFixedSize(16, 16);
    remove->setText(QStringLiteral("×"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(text, 1);
    row->addWidget(remove);
    // 36 pixels covers the margins 9 + 5, the spacing 4, the 16-pixel button and 1 pixel of border
    // on each side. A tag 40 pixels wide gives a 76-pixel chip.
    chip->setFixedWidth(QFontMetrics(text->font()).horizontalAdvance(tag_str) + 36);
    // The removal rebuilds the strip, which takes this chip away: it runs after the click.
    QObject::connect(remove, &QToolButton::clicked, chip, [this, parent = m_parent, tag_str] {
        QTimer::singleShot(0, parent.data(), [this, tag_str] {
            if (onDelete)
                onDelete(tag_str);
        });
    });
    if (QLayout* layout = m_parent->layout())
        layout->addWidget(chip);
    // A child added to a container already on screen stays hidden until it is shown.
    if (m_parent->isVisible())
        chip->show();
    m_list.emplace_back(chip);
}

// The same text keeps the chips. An empty text leaves the strip empty with tagsString() empty. For
// "a,b", splitCommaText gives the tags a and b, one chip each.
void MrTags::SetTags(const QString& tags_str) {
    if (tags_str == m_tags_string)
        return;
    Clear();
    if (tags_str.isEmpty())
        return;
    for (const QString& tag : mirrel::splitCommaText(tags_str))
        Add(tag);
    m_tags_string = tags_str;
}
