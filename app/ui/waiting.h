// Waiting: the lock-retry prompt the message-base drivers show while a shared
// file is refused, and the idle routine every key loop runs on the idle tick
// (the "-T" time-out, the periodic semaphore check, the screen blanker).
#pragma once

#include "winkit/keyboard.h"

// What the idle routine needs of the area selection screen; unset, the
// screen counts as not running.
struct IdleHooks {
    bool (*area_screen_running)() = nullptr;
    // Redraws the screen's page with the bar and runs its after-move.
    void (*area_screen_redraw)() = nullptr;
    // The semaphore check; null runs CheckSemaphores.
    void (*check_semaphores)() = nullptr;
};
extern IdleHooks idle_hooks;

// Asks whether the user really wants to leave the program; non-zero on yes.
// The reader installs its question; unset, a built-in Y/N question asks.
using AskReallyExitFn = int (*)();
inline AskReallyExitFn ask_really_exit = nullptr;

// The lock-retry prompt: after each refused open (lock_flag 0) or lock
// (non-zero), with the attempt number from 1 up. 1: try again (after a
// second's wait); 0: the user gave up (Esc, confirmed). Count 0 closes the
// prompt and returns 1. Never gives up by itself.
int WaitLockRetry(unsigned long count, int lock_flag, const char* name);

// The idle routine; key is the caller's time-out command (0: none).
void KeyWaitIdle(vkey key);

// Starts, refreshes and ends the screen blanker by the keyboard's hot-key
// state (see KeyWaitIdle).
void RunScreenBlanker();

// The key time-out in seconds: "-T" when given, else the configured one.
int KeyTimeoutSeconds();
