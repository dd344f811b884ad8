// The events a gate stops, how it tells the gated window's from the others', and the hand-over of what it held.
#include "longwork/InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Input that is handed over once the gate opens; the rest of what a gate stops is refused.
bool isHeldType(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

InputGate::InputGate(QWidget* window, std::function<bool()> keep) : window_(window), keep_(std::move(keep)) {
    // Installed last, it sees every event before the window's own filters.
    qApp->installEventFilter(this);
}

InputGate::~InputGate() {
    qApp->removeEventFilter(this);
    if (keep_ && !keep_())
        return;
    // Posted, in the order they came: the window handles them once the caller of the wait has returned.
    for (Held& held : held_)
        if (held.target)
            QCoreApplication::postEvent(held.target, held.event.release());
}

bool InputGate::isGatedInput(const QWidget* window, QObject* watched, const QEvent* event) {
    if (window == nullptr)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        break;
    default:
        return false;
    }
    if (const auto* widget = qobject_cast<const QWidget*>(watched))
        return widget->window() == window;
    // Qt hands input to the native window first, then to the control.
    if (const auto* native = qobject_cast<const QWindow*>(watched))
        return window->windowHandle() == native;
    return false;
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!isGatedInput(window_, watched, event))
        return false;
    auto* native = qobject_cast<QWindow*>(watched);
    if (native != nullptr && isHeldType(event->type())) {
        // Of moves in a row only the last one matters.
        if (event->type() == QEvent::MouseMove && !held_.empty() && held_.back().target == native &&
            held_.back().event->type() == QEvent::MouseMove)
            held_.back().event.reset(event->clone());
        else
            held_.push_back(Held{native, std::unique_ptr<QEvent>(event->clone())});
    }
    // An accepted override keeps a shortcut from firing; a drop left unaccepted is refused.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    else
        event->ignore();
    return true;
}
