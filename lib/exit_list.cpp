#include "lib/exit_list.h"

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

bool unregister_exit_routine(exit_routine fn) {
    for (int i = routine_count - 1; i >= 0; --i) {
        if (routines[i] != fn) continue;
        for (int k = i; k + 1 < routine_count; ++k) routines[k] = routines[k + 1];
        routines[--routine_count] = nullptr;
        return true;
    }
    return false;
}

int pending_exit_routines() {
    return routine_count;
}

}  // namespace vatexit
