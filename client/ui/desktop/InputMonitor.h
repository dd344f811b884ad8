// The keyboard and mouse input that the window hears while other programs are in front: releases of F1 and F2
// with the state of the Control keys at that moment, and presses and releases of the left mouse button (a press
// on the window manager's frame reaches no program but the manager). It only observes;
// no key or click is taken from the program that has the focus. The X11 implementation reads raw input events;
// the tests drive a fake.
#pragma once

#include <QObject>

enum class GlobalKey { F1, F2 };

class InputMonitor : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Whether input from other programs arrives at all. Without it the window cannot be called back by a key,
    // so it must never hide itself where only a key could bring it back.
    virtual bool isAvailable() const = 0;

  signals:
    // A key was released anywhere on the desktop; ctrlDown tells whether either Control key was held.
    void keyReleased(GlobalKey key, bool ctrlDown);
    // The left mouse button was released anywhere on the desktop, with no other button changing with it.
    void leftButtonReleased();
    // The left mouse button was pressed anywhere on the desktop.
    void leftButtonPressed();
};
