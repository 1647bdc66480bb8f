// The message reader: the program's main loop after start-up. Until the
// area selection screen and the reader proper are part of the build, it shows
// the first screen and waits for a key (or the key time-out) and returns.
#pragma once

// Runs the reader; returns when the user leaves the program.
void MsgReader();
