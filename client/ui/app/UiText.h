// The window's texts in its language: the lookup in the translation table for texts of the window and for texts
// the program built (an error's, a user text of the store or the cloud client). The window and every page read
// their texts here, so a page needs nothing of the window to speak its language.
#pragma once

#include <QString>

class UiText {
  public:
    // text in the window's language; a text without a line in the table comes back empty.
    QString local(const QString& text) const;
    // A text that the program built in the window's language; a text of the service stays as it is.
    QString message(const QString& text) const;
    // The title of the window and of its boxes.
    QString appTitle() const { return local(QStringLiteral("Mirrel")); }
};
