// The message lister: the current area's messages one line each (number,
// bookmark and mark markers, sender, addressee, subject, optionally a date)
// with a bar to move, marks, the bookmark, a jump to a number and a choice.
// A reader key pressed in the list ends it on the message under the bar and
// then runs in the reader. Only the messages of the visible page are loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "winkit/keyboard.h"

class Area;
struct MessageRecord;

// Widths of the sender, addressee and subject columns for a screen width:
// 22/22/24 without a date column, 19/19/20 with one; columns beyond 80 are
// shared out, a third each to sender and addressee, the rest to the subject.
struct ListerColumns {
    int from = 22, to = 22, subject = 24;
};
ListerColumns ListerColumnWidths(int screen_cols, bool date_column);

// The date column of an area (0 none, 1 written, 2 arrived, 3 received),
// after the check of what the area's base stores: arrived and received are
// written for Hudson, Virebase and PCBoard, received is written for Ezycom
// and *.MSG. The checked value is stored back in the area's settings.
int ListerDateColumn(Area& area);

// The text of a date column entry: "dd Mmm yy", or "n/a" for time 0, padded
// or cut to 10 characters.
std::string ListerDateText(std::uint32_t seconds);

// The command of a key pressed in the message or thread list: the list's own
// command (message-list key set), the goto command for a digit, a key with a
// list macro unchanged, else the reader's command of the key (or the key).
vkey ListerKeyCommand(vkey key);

// Whether the name is one of the configured user names (case-blind): the
// lists show such senders and addressees in their own colour.
bool ListerIsUserName(std::string_view name);

// The lists' quit key: asks (the toggle services' question, else the quit
// menu) and sets the keyboard's quit request to the answer, which it returns.
int ListerAskQuit();
// The lists' shell key: the reader's shell command, where the reader has one.
void ListerDosShell();

// Runs the lister on the current area starting at msg's message. The 1-based
// position of the message picked (or under the bar when a reader key ended
// the list), 0 when the list was left without a choice.
std::uint32_t MsgBrowser(MessageRecord& msg);

// Reader command: the lister; the message chosen becomes the current one.
void ReadMsgList();
