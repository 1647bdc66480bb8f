// Signals. A request to end (SIGTERM, or SIGHUP from a closed terminal or ssh
// session) only sets a flag: the key wait looks at it and the program ends
// through its normal exit steps. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGABRT)
// gives the terminal back with async-signal-safe writes, then the process
// dies as it would have. SIGPIPE is ignored: a write to a closed pipe fails.
// A stop (SIGTSTP) is the screen's while it holds the terminal (pscreen).
#pragma once

namespace platform {

// Installs the handlers; run once at start-up (again is harmless).
void signals_install();

// The signal that asked the program to end, 0 while none did.
int end_requested();

// Forgets a request (tests).
void end_request_clear();

}  // namespace platform
