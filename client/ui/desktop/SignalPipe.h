// Termination signals (SIGTERM, SIGINT, SIGHUP) turned into a Qt signal on the user-interface thread, so that
// the program ends through its normal save-state road. The signal handler only writes the signal's number
// into a pipe; a socket notifier reads it in the event loop.
#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

class SignalPipe : public QObject {
    Q_OBJECT

  public:
    // One object per program: it takes over the handlers of these signals.
    SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalPipe() override;

  signals:
    void received(int signalNumber);

  private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};
