// The tag strip of the record page: one chip per tag of a comma text, each with its own delete button, laid
// out from the right in the strip's container. The strip is rebuilt only when it is given another text. A
// click on a chip's delete button reaches onDelete after the click has been handled, because removing the tag
// rebuilds the strip and so destroys that button.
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

    // The container of the chips; it must have a box layout.
    void SetParent(QWidget* parent);
    void Clear();
    void Add(const QString& tag_str);
    void SetTags(const QString& tags_str);

    int count() const { return int(m_list.size()); }
    QString tagAt(int index) const;
    const QString& tagsString() const { return m_tags_string; }

    std::function<void(const QString&)> onDelete;

  private:
    std::vector<QPointer<QWidget>> m_list;
    QString m_tags_string;
    QPointer<QWidget> m_parent;
};
