// The boundary between the window's handlers and Qt's event loop. No exception may cross Qt's event loop, so
// every handler whose work can fail runs inside Guarded: an error that escapes it is shown in a message box
// and the handler ends there, as an unhandled error ends an event handler of the window. MrApplication::notify
// applies the same rule to everything else that reaches the event loop.
#pragma once

#include <QString>

#include <exception>

class QWidget;

// Shows an error's text in a modal error box over parent (or over no window), as plain text in the window's
// language: a text without a line in the translation table shows as an unknown error, the text itself as the
// box's details.
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
// Shows a text already in the window's language in a modal box of that kind (QMessageBox::Icon) over parent.
void ShowTextBox(int icon, const QString& text, QWidget* parent = nullptr);

// The text of the exception in flight, for ShowErrorBox, which translates it. A database file held by another
// process and a full disk are said in the window's own words, which the table has, not the library's.
QString CurrentExceptionText();

template <class F> void Guarded(F&& body, QWidget* parent = nullptr) {
    try {
        body();
    } catch (...) {
        ShowErrorBox(CurrentExceptionText(), parent);
    }
}
