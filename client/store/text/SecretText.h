// A secret as text (a record password, a password typed into a box, a service token) in storage of its own that
// is overwritten with zeros when it is cleared or freed. The storage is never shared: a copy of a SecretText
// copies the characters, and the text is handed out only as a view, so that a caller who keeps it makes a copy
// of its own that it can see.
#pragma once

#include <QString>
#include <QStringView>

namespace mirrel {

class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(QStringView text);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    // Overwrites text with zeros and empties it, when its storage is its alone; storage that is shared with
    // another holder (a box's text, a copy kept elsewhere) is only let go, since that holder may still need it.
    static void wipe(QString& text);

    void clear();
    bool isEmpty() const { return text_.isEmpty(); }
    qsizetype size() const { return text_.size(); }
    QStringView view() const { return QStringView(text_); }

    friend bool operator==(const SecretText& a, const SecretText& b) { return a.text_ == b.text_; }
    friend bool operator!=(const SecretText& a, const SecretText& b) { return !(a == b); }

  private:
    QString text_; // never shared
};

} // namespace mirrel
