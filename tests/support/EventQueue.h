// Waiting until the window's thread has handled what was queued for it: the proof a test needs before it says
// that something queued (a posted call, a zero timer, the platform's answer to a move) did not happen.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

// Posts a marker behind everything queued now and runs the event loop until it arrives. Each pass of the loop
// hands out the posted events and then the window system's, so both kinds queued before the call are handled
// when this returns; what they queue in turn needs another round.
inline bool drainEventQueue(int rounds = 1) {
    class Marker : public QObject {
      public:
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            arrived = true;
            return true;
        }
        bool arrived = false;
    };
    for (int round = 0; round < rounds; ++round) {
        Marker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        if (!QTest::qWaitFor([&] { return marker.arrived; }, 30000))
            return false;
    }
    return true;
}
