// The IO error handler and the exit handler of the lost X connection.
#include "desktop/LostDisplay.h"

#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>
#include <openssl/crypto.h>

namespace {

std::function<void()>* armed = nullptr;
std::thread::id armingThread;
XIOErrorHandler qtHandler = nullptr;

void runSaveOnce() {
    if (!armed || std::this_thread::get_id() != armingThread)
        return;
    // Disarmed first: a save that fails or exits must not run again from the next hook.
    std::function<void()> save = std::move(*armed);
    armed = nullptr;
    try {
        save();
    } catch (...) {
        // The process is ending; nothing can be shown any more.
    }
}

int onIoError(Display* display) {
    runSaveOnce();
    // Qt's handler says what broke and exits.
    return qtHandler ? qtHandler(display) : 0;
}

extern "C" void onExit() {
    runSaveOnce();
}

} // namespace

LostDisplayGuard::LostDisplayGuard(std::function<void()> save) : save_(std::move(save)) {
    static const bool hooked = [] {
        // The first set-up decides: from here on OpenSSL never cleans up at exit (invariant 2).
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        qtHandler = XSetIOErrorHandler(onIoError);
        return std::atexit(onExit) == 0;
    }();
    (void)hooked;
    armingThread = std::this_thread::get_id();
    armed = &save_;
}

LostDisplayGuard::~LostDisplayGuard() {
    armed = nullptr;
}
