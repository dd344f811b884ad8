// The window's wait for the store's long work: the store's work runner. The work runs on a worker thread while
// this thread spins an event loop that paints, runs timers and socket notifiers (the global keys, the
// termination signal, the session's guard) and serves the tray and its menu; the window's own controls take
// no input meanwhile (InputGate), so nothing the user does there starts other work. The busy overlay shows
// what is under way and, once the work has run for a second, how far it is.
//
// (1) run() returns only once the worker has ended.
// (2) When the loop is ended from outside (the program quits), the work is given kQuitWaitMs to end; then it
//     is cancelled, and the worker is waited for, so the program ends with the file whole.
// (3) Work asked for while the window refuses new work (a lock has waited long enough) starts cancelled.
// (4) workEnded() is emitted after every run(), once its worker has ended.
#pragma once

#include "data/StoreWork.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LayoutWaiter;
class QWidget;

class StoreWaiter : public QObject {
    Q_OBJECT

  public:
    // translate turns a text's English key into the window's language; refuse tells whether new work starts
    // cancelled; keepInput whether the input held during the wait is still the window's when it ends.
    StoreWaiter(QWidget& window, LayoutWaiter& overlay, std::function<QString(const QString&)> translate,
                std::function<bool()> refuse, std::function<bool()> keepInput);
    ~StoreWaiter() override;

    // The runner handed to the store.
    void run(mirrel::WorkControl& control, const std::function<void()>& work);
    bool isWaiting() const { return waiting_ > 0; }
    // Cancels the work under way, if any.
    void cancel();
    // Cancels the work under way and blocks until its worker has ended: for what cannot wait for the event
    // loop (the X connection is gone).
    void cancelAndWait();

    // What the overlay says while work of task runs, as a key of the translation table.
    static QString TaskText(mirrel::StoreTask task);
    // How long a quitting program waits for work before it cancels it.
    static constexpr int kQuitWaitMs = 2000;
    // How long work runs before the overlay shows, and before it says how far the work is.
    static constexpr int kOverlayAfterMs = 150;
    static constexpr int kProgressAfterMs = 1000;

  signals:
    void workEnded();

  private:
    struct Run;
    QString progressText(const mirrel::WorkControl& control) const;

    QWidget& window_;
    LayoutWaiter& overlay_;
    std::function<QString(const QString&)> translate_;
    std::function<bool()> refuse_;
    std::function<bool()> keepInput_;
    int waiting_ = 0;
    std::shared_ptr<Run> current_;
};
