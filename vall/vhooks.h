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
