#include "platform/psignal.h"

#include <signal.h>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"

namespace platform {

namespace {

volatile sig_atomic_t g_end_signal = 0;

void on_end_request(int sig) {
    g_end_signal = sig;
}

void on_crash(int sig) {
    term_in_emergency_restore();
    screen_emergency_restore();
    // The handler was reset on entry: the signal again ends the process the
    // way it would have without us (a core dump where one is due).
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void signals_install() {
    // Restarted calls keep file reads whole; the key wait's poll returns
    // early whatever the flag, so it sees the request at once.
    for (int sig : {SIGTERM, SIGHUP}) install(sig, on_end_request, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
        install(sig, on_crash, SA_RESETHAND | SA_NODEFER);
    install(SIGPIPE, SIG_IGN, 0);
}

int end_requested() {
    return g_end_signal;
}

void end_request_clear() {
    g_end_signal = 0;
}

}  // namespace platform
