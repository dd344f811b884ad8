// The tag strip of the record page: one chip per tag of a comma text, each a plain-text label with its own
// delete button, laid out from the right in the strip's container (which carries a TagFlowLayout). The
// strip is rebuilt only when it is given another text.
//
// (1) A chip never goes away inside its own click: its delete button reports the tag to onDelete once the
//     click has been handled, and a chip that leaves the strip is taken out of the layout and hidden at once
//     but destroyed later (deleteLater), whoever asks for it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class MrTags {
  public:
    MrTags() = default;
    ~MrTags();
    MrTags(const MrTags&) = delete;
    MrTags& operator=(const MrTags&) = delete;

    // The container of the chips; it must have a layout.
    void SetParent(QWidget* parent);
    void Clear();
    void Add(const QString& tag_str);
    void SetTags(const QString& tags_str);

    int count() const { return int(m_list.size()); }
    QString tagAt(int index) const;
    // The chip of a tag, for tests and for the window's own checks; nullptr when there is none.
    QWidget* chipAt(int index) const;
    const QString& tagsString() const { return m_tags_string; }

    std::function<void(const QString&)> onDelete;

  private:
    std::vector<QPointer<QWidget>> m_list;
    QString m_tags_string;
    QPointer<QWidget> m_parent;
};
