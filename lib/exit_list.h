// The program's own list of exit routines: registered during start-up and run
// once each, newest first, when the program ends. Unlike C atexit, a routine
// may end the program again (an error exit met during shut-down) without the
// list being run twice: every routine is taken off the list before it runs.
#pragma once

namespace vatexit {

using exit_routine = void (*)();

// Adds a routine to the end of the list. False when the list is full (it has
// room for far more routines than the program registers) or fn is null.
bool register_exit_routine(exit_routine fn);

// Runs every registered routine once, last registered first. A call made from
// inside a routine goes on with the routines still waiting and returns.
void run_exit_routines();

// Takes the newest waiting registration of fn off the list, for an owner
// that has done the routine's work early. False when fn is not waiting.
bool unregister_exit_routine(exit_routine fn);

// Number of routines still waiting to run.
int pending_exit_routines();

}  // namespace vatexit
