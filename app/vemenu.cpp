/*
 * Defines the question hooks and gives each question a fixed answer without running a menu: the
 * yes/no questions return false, the others 0, -1 or -101. The menu passed in is left as it was,
 * so nothing may be read from it after a call.
 */
#include "app/vemenu.h"

#include "vall/vwinmenu.h"

QuestionMenuHooks question_hooks;

void SetupQuestionMenu(vmenu&, int, int, const char*, int) {}
bool AskYesNo(vmenu&, int, int, const char*, const char*, const char*, int, bool) { return false; }
int AskQuit(vmenu&) { return 0; }
bool AskReallyExit(vmenu&) { return false; }
bool AskWriteReadOnly(vmenu&) { return false; }
bool AskChangeMsg(vmenu&, const char*) { return false; }
bool AskDeleteOriginal(vmenu&) { return false; }
bool AskDropMsg(vmenu&) { return false; }
bool AskZonegate(vmenu&) { return false; }
bool AskFwdKludges(vmenu&) { return false; }
bool AskHonorReceipt(vmenu&) { return false; }
int AskFileExists(vmenu&) { return -1; }
int AskDeleteMsg(vmenu&, bool, const MessageRecord&) { return 0; }
int AskNextArea(vmenu&) { return 0; }
int AskCopyMoveForward(vmenu&) { return -1; }
int AskMarkedOrCurrent(vmenu&, const char*) { return -1; }
int AskWriteTo(vmenu&) { return -1; }
// The answer here is -101, so a caller's test for -1 or 0 does not catch it.
int AskImport(vmenu&) { return -101; }
int AskMarkWhat(vmenu&) { return -1; }
void ResetQuestionMenus() {}
void InstallQuestionMenuHooks() {}
