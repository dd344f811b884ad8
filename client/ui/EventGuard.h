// The boundary between the window's handlers and Qt's event loop. No exception may cross Qt's event loop, so
// every handler whose work can fail runs inside Guarded: an error that escapes it is shown in a message box
// and the handler ends there, as an unhandled error ends an event handler of the window. MrApplication::notify
// applies the same rule to everything else that reaches the event loop.
#pragma once

#include <QString>

#include <exception>

class QWidget;

// Shows text in a modal error box over parent (or over no window). The text is shown as plain text.
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);

// The text of the exception in flight, for ShowErrorBox. A database file held by another process and a full
// disk are said in the window's language.
QString CurrentExceptionText();

template <class F> void Guarded(F&& body, QWidget* parent = nullptr) {
    try {
        body();
    } catch (...) {
        ShowErrorBox(CurrentExceptionText(), parent);
    }
}
