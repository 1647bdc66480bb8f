// Question menus: every yes/no question and small choice of the reader, the
// tools, the writer, the editor and the area screen, each one menu on the
// caller's vmenu that returns a small code. Item tags start at 100; Esc
// gives -1 inside. Some questions remember their last answer for the run.
#pragma once

#include <cstdint>

class vmenu;
struct MessageRecord;

// Row and column of the questions (AskQuit and the area-action menus open
// at row 1, column 2).
inline constexpr int kQuestionRow = 6, kQuestionCol = 0;

// The program-wide quit request that AskQuit's answer sets.
inline constexpr int kQuitAnswer = 0x800;

// Resets the menu and gives it the common frame: the menu colour set, the
// shadow, the prompt as title, the position, item flags 4 and the help
// category. Call menu.begin(ML_LIST) after it.
void SetupQuestionMenu(vmenu& menu, int row, int col, const char* prompt, int help);

// Item 100 yes, 101 no; true only when yes was chosen.
bool AskYesNo(vmenu& menu, int row, int col, const char* prompt, const char* yes_text,
              const char* no_text, int help, bool default_yes);

// 0x800 on yes, 0 otherwise.
int AskQuit(vmenu& menu);
bool AskReallyExit(vmenu& menu);
// With the "Hard" read-only handling no menu: a key (or 10 s) and false.
bool AskWriteReadOnly(vmenu& menu);
bool AskChangeMsg(vmenu& menu, const char* warning);
bool AskDeleteOriginal(vmenu& menu);
bool AskDropMsg(vmenu& menu);
bool AskZonegate(vmenu& menu);
bool AskFwdKludges(vmenu& menu);
bool AskHonorReceipt(vmenu& menu);

// 0 append, 1 overwrite, -1 re-enter or Esc.
int AskFileExists(vmenu& menu);
// 1 yes, 2 don't ask again (only when offered), 0 no or Esc.
int AskDeleteMsg(vmenu& menu, bool offer_dont_ask, const MessageRecord& msg);
// 1 yes, 0 no or Esc, 2 next unread area. Right and Left arrow answer yes and no.
int AskNextArea(vmenu& menu);
// 102 copy, 108 move, 103 forward, -1 quit or Esc.
int AskCopyMoveForward(vmenu& menu);
// 1 marked, 0 current, -1 quit or Esc.
int AskMarkedOrCurrent(vmenu& menu, const char* prompt);
// 1 file, 2 printer, 4 clipboard, each | 8 without header; -1 quit or Esc.
int AskWriteTo(vmenu& menu);
// 0 text, 1 quote, 2 binary as UUE, 3 binary as MIME, 6 nothing; -101 on Esc.
int AskImport(vmenu& menu);
// The chosen tag 100..110, -1 on Esc.
int AskMarkWhat(vmenu& menu);
// A changed message another program removed meanwhile: true saves the text
// as a new message.
bool AskSaveAsNew(vmenu& menu, const char* echo_id, std::uint32_t msgno);

// The marked-or-current choice of the configuration (CfgReader::marked_default).
namespace MarkedChoice {
inline constexpr int ByMarks = -1, Current = 0, Marked = 1, Previous = 2;
}

// Routines of other modules the questions reach; each may stay null, then
// the item does nothing.
struct QuestionMenuHooks {
    int (*pick_import_charset)() = nullptr;  // the import character-set pick list
};
extern QuestionMenuHooks question_hooks;

// Back to the start values of the remembered answers (tests).
void ResetQuestionMenus();
