// The application object's last line of defence.
#include "app/MrApplication.h"

#include "app/EventGuard.h"

MrApplication::MrApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Returning false reports the event as unhandled; the error box's modal loop runs inside this
// call, over the active window, or over no window if none is active.
bool MrApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowErrorBox(CurrentExceptionText(), activeWindow());
        return false;
    }
}
