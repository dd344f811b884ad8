// The event hook of a form's native window.
#include "window/TWndProcHook.h"

#include "app/EventGuard.h"

#include <QCoreApplication>

#include <stdexcept>

MrMessageEvent::MrMessageEvent(quint32 msg, quint64 wParam, qint64 lParam)
    : QEvent(eventType()), Msg(msg), WParam(wParam), LParam(lParam) {}

// The type is registered on the first call only and kept in a function-local static, so every
// MrMessageEvent carries the same id, one apart from Qt's own event types.
QEvent::Type MrMessageEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// The owner becomes the hook's parent, so the hook is deleted with the form and its destructor
// removes the filter first.
TWndProcHook::TWndProcHook(QObject* AOwner) {
    if (!AOwner)
        throw std::invalid_argument("AOwner不能为nil。");
    auto* form = qobject_cast<QWidget*>(AOwner);
    if (!form || !form->isWindow())
        throw std::invalid_argument("AOwner必须为继承自TCustomForm的。");
    setParent(AOwner);
    form_ = form;
}

TWndProcHook::~TWndProcHook() {
    UnHookWndProc();
    form_ = nullptr;
}

// Before the form has a native window this does nothing and hooked_ stays false, so a later call
// can still hook; the window found is kept for every later hook.
void TWndProcHook::HookWndProc() {
    if (hooked_)
        return;
    if (!window_ && form_)
        window_ = form_->windowHandle();
    if (!window_)
        return;
    window_->installEventFilter(this);
    hooked_ = true;
}

void TWndProcHook::UnHookWndProc() {
    if (!hooked_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    hooked_ = false;
}

// The event is posted, not sent: the receiver sees it later from the event loop, through
// eventFilter, so 1 only says that it was queued.
qint64 TWndProcHook::Perform(quint32 Msg, quint64 WParam, qint64 LParam) {
    if (!form_ || !window_)
        return 0;
    QCoreApplication::postEvent(window_, new MrMessageEvent(Msg, WParam, LParam));
    return 1;
}

// Events of other objects, and all events while no receiver is set, go on untouched.
bool TWndProcHook::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || !FWndProc)
        return false;
    bool consumed = false;
    try {
        consumed = FWndProc(event);
    } catch (...) {
        ShowErrorBox(CurrentExceptionText(), form_);
    }
    return consumed;
}
