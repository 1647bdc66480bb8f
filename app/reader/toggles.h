// Small reader commands that change how the current message is shown or
// change its state: display switches, the twit mode, mark and bookmark,
// attribute editing and leaving the reader. Each acts on the reader state
// (app/reader/reader.h) and the current area.
#pragma once

#include <cstdint>

struct MessageRecord;

void ReadToggleHidden();         // 0xFF82
void ReadToggleKludges();        // 0xFF84
void ReadToggleHiddenKludges();  // 0xFF83
void ReadToggleQuotes();         // 0xFF88
void ReadToggleRot13();          // 0xFF8A
void ReadToggleHexdump();        // 0xFF81
void ReadToggleScrollBar();      // 0xFF87
void ReadToggleRealMsgno();      // 0xFF89
void ReadDecreaseMargin();       // 0xFF4E
void ReadIncreaseMargin();       // 0xFF64
void ReadToggleStyles();         // 0xFF8B
void ReadToggleTwits();          // 0xFF8C
void ReadToggleMark();           // 0xFF85
void ReadToggleBookmark();       // 0xFF80
void ReadChangeAttrs();          // 0xFF43
void ReadQuitNow();              // 0xFF78
void ReadAskExit();              // 0xFF41
void ReadNoOp();                 // 0xFF51
void ReadIgnore();               // 0xFFA5

// Services these commands call through pointers: the first two replace the
// error beep and the quit question (tests); the others belong to modules not
// in the build yet. Unset, ErrorBeep and AskQuit are used, and a command that
// needs a missing service beeps and keeps the message shown.
struct ToggleServices {
    void (*error_beep)() = nullptr;
    int (*ask_quit)() = nullptr;                         // non-zero for yes
    bool (*ask_write_read_only)() = nullptr;             // true: write anyway
    void (*rot13)(MessageRecord& msg) = nullptr;         // ROT13 of the message's lines
    void (*change_attrs)(MessageRecord& msg) = nullptr;  // the attribute editor
    // Makes the message's raw text from its lines with a fresh FLAGS line,
    // ready to be saved; false when it cannot.
    bool (*rebuild_text)(MessageRecord& msg) = nullptr;
};
extern ToggleServices toggle_services;
