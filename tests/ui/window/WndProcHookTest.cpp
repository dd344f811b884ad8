// The first look at a form's window events: installing and removing it, consuming an event, an exception in
// the receiver, and posting a message.
#include "window/TWndProcHook.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Sees the events that the hook lets through; installed before the hook, it is asked after it.
class Observer : public QObject {
  public:
    // Counts only the messages posted by Perform that get past the hook to the window handle.
    int messages = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == MrMessageEvent::eventType())
            ++messages;
        return false;
    }
};

struct HookedForm {
    QWidget form;
    Observer observer;
    TWndProcHook* hook;
    int received = 0;

    HookedForm() {
        // winId() makes the native window, so windowHandle() is not null for the observer and the
        // hook can attach.
        form.winId();
        form.windowHandle()->installEventFilter(&observer);
        hook = new TWndProcHook(&form);
    }
    void post() {
        // Perform posts the message, and processEvents() delivers it before the case checks the
        // counts.
        hook->Perform(1, 2, 3);
        QApplication::processEvents();
    }
};

} // namespace

TEST(WndProcHook, TheOwnerMustBeAForm) {
    try {
        TWndProcHook hook(nullptr);
        FAIL() << "a hook without owner was made";
    } catch (const std::invalid_argument& e) {
        // The refusal's text is compared byte for byte, so any change to the message must change
        // this expectation.
        EXPECT_STREQ(e.what(), "AOwner不能为nil。");
    }
    QWidget form;
    // A widget with a parent is refused, even though it is a QWidget like the form.
    QWidget* child = new QWidget(&form);
    try {
        TWndProcHook hook(child);
        FAIL() << "a hook on a child widget was made";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "AOwner必须为继承自TCustomForm的。");
    }
}

TEST(WndProcHook, HooksOnlyOnceAndOnlyAWindowThatExists) {
    QWidget form;
    auto* hook = new TWndProcHook(&form);
    hook->HookWndProc();
    // Before winId() there is no window to hook, and unhooking an unhooked hook twice must pass
    // without failing.
    EXPECT_FALSE(hook->isHooked()) << "hooked before the native window exists";
    hook->UnHookWndProc();
    hook->UnHookWndProc();

    form.winId();
    int calls = 0;
    hook->FWndProc = [&](QEvent* e) {
        calls += e->type() == MrMessageEvent::eventType();
        return false;
    };
    hook->HookWndProc();
    // Hooking twice must install only once: a second install would run the receiver twice and make
    // calls 2 after one Perform.
    hook->HookWndProc();
    ASSERT_TRUE(hook->isHooked());
    hook->Perform(1, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);

    // Once unhooked, the receiver no longer sees the posted message, so calls stays at 1.
    hook->UnHookWndProc();
    hook->Perform(1, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(WndProcHook, AReceiverThatAnswersTrueConsumesTheEvent) {
    HookedForm f;
    f.hook->FWndProc = [&](QEvent* e) {
        if (e->type() != MrMessageEvent::eventType())
            return false;
        const auto* m = static_cast<MrMessageEvent*>(e);
        EXPECT_EQ(m->Msg, 1u);
        EXPECT_EQ(m->WParam, 2u);
        EXPECT_EQ(m->LParam, 3);
        ++f.received;
        return true;
    };
    f.hook->HookWndProc();
    f.post();
    EXPECT_EQ(f.received, 1);
    // Answering true consumes the message, so the observer installed before the hook sees none of
    // it.
    EXPECT_EQ(f.observer.messages, 0);

    // Answering false lets the same message through to the observer.
    f.hook->FWndProc = [](QEvent*) { return false; };
    f.post();
    EXPECT_EQ(f.observer.messages, 1);
}

TEST(WndProcHook, AnExceptionIsShownAndTheEventStillGoesOn) {
    HookedForm f;
    f.hook->FWndProc = [](QEvent* e) -> bool {
        if (e->type() == MrMessageEvent::eventType())
            throw std::runtime_error("receiver failed");
        return false;
    };
    f.hook->HookWndProc();
    QString shown, details;
    QTimer poll;
    // Every 10 ms this reads the text and details of any modal message box and accepts it, so the
    // case does not wait on the box.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            details = box->detailedText();
            box->accept();
        }
    });
    poll.start(10);
    f.post();
    poll.stop();
    // A text that no one wrote a translation for shows as the unknown error, its words kept as details.
    EXPECT_EQ(shown, QStringLiteral("未知错误"));
    EXPECT_EQ(details, QStringLiteral("receiver failed"));
    // The exception does not consume the message, and the observer still receives it.
    EXPECT_EQ(f.observer.messages, 1);
}

TEST(WndProcHook, PerformWithoutItsFormPostsNothing) {
    auto* form = new QWidget;
    form->winId();
    auto* hook = new TWndProcHook(form);
    hook->HookWndProc();
    // Taken out of the form's children, the hook outlives the form's deletion; it then reports no
    // form, and Perform returns 0.
    hook->setParent(nullptr);
    delete form;
    EXPECT_EQ(hook->FForm(), nullptr);
    EXPECT_EQ(hook->Perform(1, 0, 0), 0);
    delete hook;
}
