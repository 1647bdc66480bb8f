#include "vall/vatexit.h"

namespace vatexit {

namespace {
// A fixed array so that registration works from static constructors and the
// list survives into static destruction.
constexpr int kMaxRoutines = 64;
constinit exit_routine routines[kMaxRoutines] = {};
constinit int routine_count = 0;
}  // namespace

bool register_exit_routine(exit_routine fn) {
    if (!fn || routine_count >= kMaxRoutines) return false;
    routines[routine_count++] = fn;
    return true;
}

void run_exit_routines() {
    while (routine_count > 0) {
        exit_routine fn = routines[--routine_count];
        routines[routine_count] = nullptr;
        fn();
    }
}

int pending_exit_routines() {
    return routine_count;
}

}  // namespace vatexit
