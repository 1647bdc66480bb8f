// The message reader: the program's main screen and loop after start-up, and
// the reader state that the reader commands and the writer share.
#pragma once

#include <cstdint>

struct MessageRecord;

// Runs the reader; returns when the user leaves the program.
void MsgReader();

// State of the one reader of the run. Commands read and set these; the loop
// in MsgReader acts on the flags after each command.
struct ReaderState {
    MessageRecord* msg = nullptr;      // the current message, owned by MsgReader
    int leave = 0;                     // set by the quit commands: ends the area loop
    int area_changed = 0;              // ends the message loop
    int redisplay = 0;                 // show the loaded message again, no reload
    int direction = +1;                // +1 or -1, the last move's direction
    int scroll_top = 0;                // first body line shown (display index)
    std::uint16_t last_command = 0;    // the value the key reader returned this cycle
    std::uint16_t prev_command = 0;    // kept for the twit skip
    std::uint32_t home_area_id = 0;    // the area the reader entered
};
extern ReaderState reader;
