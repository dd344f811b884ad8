// The self-pipe of the termination signals.
#include "desktop/SignalPipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These are shared with the handler, since a C signal handler gets no object pointer; -1 means no
// pipe was made.
int pipeFds[2] = {-1, -1};

extern "C" void onSignal(int signalNumber) {
    // write may change errno while the interrupted code is relying on it, so errno is put back
    // before returning.
    const int saved = errno;
    // Signal numbers fit in one char; readPipe turns the byte back with int(byte).
    const char byte = char(signalNumber);
    // Only async-signal-safe calls here; a full pipe drops the byte, and one byte in it is enough.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent) {
    // If this fails, no notifier is made and no handler is installed, so the signals keep their
    // former actions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return;
    ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : signalNumbers)
        ::sigaction(s, &action, nullptr);
}

SignalPipe::~SignalPipe() {
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalPipe::readPipe() {
    char byte = 0;
    // One byte is read per activation; any bytes still waiting make the notifier fire again.
    if (::read(pipeFds[0], &byte, 1) == 1)
        emit received(int(byte));
}
