// The message reader: the program's main loop after start-up. Until the
// message view is part of the build it runs the area selection screen, the
// first screen the user sees, and returns when the user leaves it.
#pragma once

// Runs the reader; returns when the user leaves the program.
void MsgReader();
