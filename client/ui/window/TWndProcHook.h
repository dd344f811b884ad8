// A first look at every event of a form's native window (its QWindow), ahead of the form's own handling. The
// receiver FWndProc sees each event and consumes it by answering true; an event it leaves goes on to the form
// as usual. An exception thrown by the receiver is shown by the program's error box and the event still goes
// on. Perform posts a message event to the same window, to be seen by the receiver later.
//
// States: not hooked --HookWndProc (the native window exists)--> hooked --UnHookWndProc/destruction--> not
// hooked. HookWndProc while hooked and UnHookWndProc while not hooked do nothing.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

// The message that Perform posts.
class MrMessageEvent : public QEvent {
  public:
    MrMessageEvent(quint32 msg, quint64 wParam, qint64 lParam);
    static QEvent::Type eventType();

    quint32 Msg;
    quint64 WParam;
    qint64 LParam;
};

class TWndProcHook : public QObject {
  public:
    using TWndMethod = std::function<bool(QEvent*)>;

    // AOwner owns the hook and must be a top-level widget; throws std::invalid_argument otherwise.
    explicit TWndProcHook(QObject* AOwner);
    ~TWndProcHook() override;

    void HookWndProc();
    void UnHookWndProc();
    bool isHooked() const { return hooked_; }
    // Posts the message to the hooked window; 1 when posted, 0 (nothing posted) without a form or window.
    qint64 Perform(quint32 Msg, quint64 WParam, qint64 LParam);

    QWidget* FForm() const { return form_; }
    QWindow* FWndHandle() const { return window_; }

    TWndMethod FWndProc;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> form_;
    QPointer<QWindow> window_;
    bool hooked_ = false;
};
