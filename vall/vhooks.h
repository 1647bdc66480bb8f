// Routines of the application that the library and the message-base drivers
// reach without linking to it. The application installs them at start-up; the
// defaults let the lower layers run (and be tested) on their own.
#pragma once

namespace vhooks {

// The program-wide fatal exit. Never returns. The default ends the process
// with 33 for a configuration error (type 9) and 34 for any other type.
using ErrorExitFn = void (*)(int error_type);
extern ErrorExitFn error_exit;

[[noreturn]] void call_error_exit(int error_type);

}  // namespace vhooks

namespace vhooks {

// The error type of the first error exit (0 while none happened). The memory
// report at exit lists every block only when the program is not ending through
// the error exit. The application installs it with its error exit.
using ErrorTypeFn = int (*)();
inline ErrorTypeFn recorded_error_type = nullptr;
inline int current_error_type() { return recorded_error_type ? recorded_error_type() : 0; }

}  // namespace vhooks
