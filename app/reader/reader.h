// The message reader: the program's main screen and loop after start-up, the
// reader's key reading and command dispatch, its status line, and the reader
// state that the reader commands and the writer share.
#pragma once

#include <cstdint>
#include <string>

#include "app/text/message_load.h"

struct MessageRecord;

// Command ids of the reader key set.
namespace ReaderCmd {
inline constexpr std::uint16_t ExternUtil01 = 0xFE81, ExternUtil24 = 0xFE98;
inline constexpr std::uint16_t AddressbookAdd = 0xFF40, AskExit = 0xFF41, ChangeAka = 0xFF42,
                               ChangeAttrs = 0xFF43, ChangeMsg = 0xFF46, ChangeOrigin = 0xFF47,
                               ChangeTagline = 0xFF48, ChangeTemplate = 0xFF49,
                               ChangeUsername = 0xFF4A, ChangeXlatImport = 0xFF4B,
                               CommentReply = 0xFF4C, CopyMoveForward = 0xFF4D,
                               DecreaseMargin = 0xFF4E, DeleteMsg = 0xFF4F, DosShell = 0xFF50,
                               NoOp = 0xFF51, Renumber = 0xFF52, FileRequest = 0xFF53,
                               FindAll = 0xFF54, FindHeader = 0xFF55, GotoBookmark = 0xFF56,
                               GotoFirstMsg = 0xFF57, GotoLastMsg = 0xFF58, GotoMsgno = 0xFF59,
                               GotoNextArea = 0xFF5A, GotoNextMsg = 0xFF5B, GotoNextUnread = 0xFF5C,
                               GotoPrevArea = 0xFF5D, GotoPrevMsg = 0xFF5E, GotoPrevUnread = 0xFF5F,
                               GotoReplies = 0xFF60, GotoReply = 0xFF61, GotoReplyNext = 0xFF62,
                               GotoReplyTo = 0xFF63, IncreaseMargin = 0xFF64, LookupDest = 0xFF65,
                               LookupOrig = 0xFF66, MainMenu = 0xFF67, MakeUserlist = 0xFF68,
                               MarkMsgs = 0xFF69, MsgList = 0xFF6B, MakePathreport = 0xFF6C,
                               OtherAreaCommentReply = 0xFF6D, OtherAreaQuoteReply = 0xFF6E,
                               Continue = 0xFF6F, BodyBottom = 0xFF70, BodyTop = 0xFF71,
                               BodyLineDown = 0xFF72, BodyLineUp = 0xFF73, BodyPageDown = 0xFF74,
                               BodyPageUp = 0xFF75, NewArea = 0xFF76, EnterMsg = 0xFF77,
                               QuitNow = 0xFF78, WriteQuotebuf = 0xFF79, QuoteReply = 0xFF7A,
                               Reply = 0xFF7B, SearchManager = 0xFF7C, StopSound = 0xFF7D,
                               ThreadList = 0xFF7F, ToggleBookmark = 0xFF80, ToggleHexdump = 0xFF81,
                               ToggleHidden = 0xFF82, ToggleHiddenKludges = 0xFF83,
                               ToggleKludges = 0xFF84, ToggleMark = 0xFF85,
                               ToggleMarkedRead = 0xFF86, ToggleScrollBar = 0xFF87,
                               ToggleQuotes = 0xFF88, ToggleRealMsgno = 0xFF89,
                               ToggleRot13 = 0xFF8A, ToggleStyles = 0xFF8B, ToggleTwits = 0xFF8C,
                               TouchNetmailSemaphore = 0xFF8D, TouchSemaphore = 0xFF8E,
                               Addressbook = 0xFF8F, UUDecode = 0xFF90, WriteMsgs = 0xFF91,
                               Ignore = 0xFFA5;
}  // namespace ReaderCmd

// Sound event ids the reader raises.
namespace ReaderEvent {
inline constexpr std::uint16_t Twit = 50278, MsgToYou = 64375, MsgFromYou = 47819,
                               MsgIsLocal = 11222, ReaderEnd = 24720, EndOfMsgs = 38332,
                               StopSound = 0xFFFE;
}

// Runs the reader; returns when the user leaves the program.
void MsgReader();

// The next command id or key of the reader: idle ticks run the idle routine
// (the "-T" time-out leaves as if ReadQuitNow was given), stuffed command ids
// come back unchanged, other keys are lower-cased and looked up in the
// reader's bindings (the lower-cased key itself when it has none).
std::uint16_t GetReaderKey();
// GetReaderKey with the body-scrolling keys acted on here; twit is the twit
// result of the message on screen (above 1: the body is blanked or skipped).
std::uint16_t GetReaderCommand(int twit);

// Runs the command of a value GetReaderCommand returned.
void DispatchReaderCommand(std::uint16_t command);

// One entry of the reader's command table: null `run` for a command whose
// tool is not part of the program yet (it beeps and keeps the message shown).
struct ReaderCommandEntry {
    std::uint16_t id;
    const char* name;
    void (*run)();
};
// The table entry of an id; null for values that are no reader command.
const ReaderCommandEntry* FindReaderCommand(std::uint16_t id);

// The status line text of the current area and message.
std::string ReaderStatusText();

// The error beep of a command that cannot act; the message stays on screen.
void ReaderCannotAct();

// State of the one reader of the run. Commands read and set these; the loop
// in MsgReader acts on the flags after each command.
struct ReaderState {
    MessageRecord* msg = nullptr;    // the current message, owned by MsgReader
    int leave = 0;                   // set by the quit commands: ends the area loop
    int area_changed = 0;            // ends the message loop
    int redisplay = 0;               // show the loaded message again, no reload
    int direction = +1;              // +1 or -1, the last move's direction
    int scroll_top = 0;              // first body line shown (display index)
    std::uint16_t last_command = 0;  // the value the key reader returned this cycle
    std::uint16_t prev_command = 0;  // kept for the twit skip
    std::uint32_t home_area_id = 0;  // the area the reader entered
    // Reading only the marked messages, or only the personal mail, of the
    // current area; both end whenever the reader enters an area.
    int marked_read = 0;
    int personal_read = 0;
    int twit = 0;  // twit result of the message on screen
    bool startup_scan_done = false;
    TwitSkipper twit_skipper;
};
extern ReaderState reader;

// Routines the reader reaches in other modules, replaceable one by one (tests
// watch or answer them); each left null calls the program's own.
struct ReaderServices {
    void (*error_beep)() = nullptr;                    // ErrorBeep
    void (*handle_event)(std::uint16_t id) = nullptr;  // HandleEvent
    // " Goto Next Area? ": 1 yes, 0 no, 2 next area with unread mail (AskNextArea).
    int (*ask_next_area)() = nullptr;
    // The main menu: a command id, 1 or -1 (ReadMainMenu).
    int (*main_menu)() = nullptr;
    // The confirmation receipt of a message asking for one. Unset: none.
    void (*make_receipt)(MessageRecord& msg) = nullptr;
};
extern ReaderServices reader_services;

// A sound event through reader_services (HandleEvent when it is unset).
void RaiseReaderEvent(std::uint16_t id);

// The width of the reader's text: the display margin (the screen when unset or
// wider), one less with the scroll bar.
int ReaderTextWidth();
