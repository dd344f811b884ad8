// The global keys and clicks on X11: XInput 2 raw events, selected on the root window of a connection of our
// own and read through a socket notifier on the user-interface thread. Raw events are copies of what the
// devices report, so the program observes F1, F2 and the left button without taking them from the program
// that has the focus (a grab of F2 would break F2 everywhere else). The Control keys are tracked from the
// same event stream, so their state is the one in force when F2 was pressed or released, not when the event is
// read.
#pragma once

#include "desktop/InputMonitor.h"

#include <QHash>
#include <QSet>

#include <vector>

struct _XDisplay;
class QSocketNotifier;

class X11InputMonitor final : public InputMonitor {
    Q_OBJECT

  public:
    explicit X11InputMonitor(QObject* parent = nullptr);
    ~X11InputMonitor() override;

    // Connects to the X server named by DISPLAY and selects the raw events; false, with nothing selected,
    // when there is no server or it lacks XInput 2.
    bool start();
    bool isAvailable() const override { return display_ != nullptr; }

  private:
    enum class Kind { KeyDown, KeyUp, ButtonDown, ButtonUp };
    struct RawEvent {
        Kind kind;
        unsigned detail;
        // A key's symbol, looked up as the event is read.
        unsigned long sym = 0;
    };

    void readEvents();
    void handle(const RawEvent& event);

    _XDisplay* display_ = nullptr;
    int xiOpcode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QSet<unsigned> ctrlKeysDown_;
    // For each key held: whether a Control key was held when it was pressed.
    QHash<unsigned, bool> pressedWithCtrl_;
};
