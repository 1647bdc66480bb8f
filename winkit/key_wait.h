// Waiting for keys: the main key reader with stuffed keys, idle work, on-key
// handlers and menu hot keys, and the timed wait.
#pragma once

#include "winkit/keyboard.h"

// The next key, never 0. In poll mode, while no key is there, the idle
// callback runs once per idle period and, when idle ticks are wanted, the
// idle tick 0x0200 is returned.
vkey kbd_get_key(int want_idle_ticks);

// Drops the waiting input, then waits for a key.
vkey kbd_flush_get_key();

// Drops the waiting input, then waits up to timeout_ms for a key; 0 on time-out.
vkey kbd_wait_key(int timeout_ms);

// Waits up to timeout_ms for a key without taking it, so that the key then
// does what it would have done; true when a key is waiting.
bool kbd_wait_available(int timeout_ms);
