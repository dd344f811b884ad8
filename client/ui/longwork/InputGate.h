// Keeps the user's input from a window while it waits for work that the window's thread does not do itself
// (an exchange with the service, the store's long work), so that nothing the user does there starts other
// work meanwhile. Keys, clicks, moves and the wheel meant for the window are held and handed to it once the
// gate opens, as if they had come then (unless the window is no longer the user's: a lock came, or the
// program ends); shortcuts and drops meant for it are refused. Other windows of the program (the tray icon,
// its menu, a dialog) take input as ever, so the tray's "Lock" and "Exit" answer during the wait; the global
// keys never pass through Qt's input and are not touched.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class QWindow;

class InputGate : public QObject {
  public:
    // keep tells, as the gate opens, whether the input held meanwhile still belongs to the window.
    explicit InputGate(QWidget* window, std::function<bool()> keep = {});
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    // Whether event, sent to watched, is input for window that a gate stops.
    static bool isGatedInput(const QWidget* window, QObject* watched, const QEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Held {
        QPointer<QWindow> target;
        std::unique_ptr<QEvent> event;
    };

    QPointer<QWidget> window_;
    std::function<bool()> keep_;
    std::vector<Held> held_;
};
