// The program's orderly ends and interruptions: the exit-code value, the exit
// clean-up routine, the program-wide error exit and running a child through
// the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Exit-code value returned by main: OR of 1 (local), 2 (netmail), 4 (other
// areas) for written messages and 8 when a message the user finished was not
// stored; 33 after a configuration error, 34 after any other fatal error.
extern int ExitCode;
inline constexpr int kExitNotStored = 8;

// Error types of the error exit (names in the diagnostics module).
enum ErrorTypes : int {
    ErrNo = 0,
    ErrOpen = 1,
    ErrRead = 2,
    ErrSeek = 3,
    ErrMemory = 4,
    ErrIndex = 5,
    ErrWrite = 6,
    ErrTell = 7,
    ErrClose = 8,
    ErrConfig = 9,
    ErrBreak = 10,
    ErrNoKeys = 11,
    ErrTest = 12,
    ErrEnvironment = 13,
    ErrLock = 14,
    ErrPointer = 15,
};
// The type of the first ErrorExit call; 0 until then.
extern int ErrorType;
// Calls of ErrorExit so far; only the first acts.
extern int ErrorExitCount;

// Messages saved during the run that the tosser still has to send, by kind;
// Area::SaveMsg counts them, the exit clean-up reads them.
struct SavedMessageCounts {
    int local = 0;
    int netmail = 0;
    int other = 0;
};
extern SavedMessageCounts SavedMsgs;

// Routines of subsystems built later that the exit clean-up, the error exit
// and the shell reach. Every hook may stay null; then its step does nothing.
struct ExitHooks {
    bool (*config_present)() = nullptr;   // the configuration record exists
    void (*save_area_state)() = nullptr;  // area marks, when switched on and scanned
    void (*msgbase_exit)() = nullptr;     // every format's exit, search clean-up, area list clear
    void (*free_config_tables)() = nullptr;  // configuration tables, groups, QWK configuration
    std::string (*netmail_flag_file)() = nullptr;  // joined to the area path; empty: none
    std::string (*echomail_flag_file)() = nullptr;
    void (*restore_screen)() = nullptr;  // border, windows, keys, editor buffers, video, cursor row
    std::string (*log_file_name)() = nullptr;  // named when the capture overflowed
    void (*play_tune)(int tune) = nullptr;
    int (*handle_event)(const char* event_name) = nullptr;  // sound events
    bool (*editor_active)() = nullptr;
    std::string (*editor_file)() = nullptr;  // the editor's message file name
    // Writes the text the internal editor holds into its recovery file, so
    // that an end from inside the editor (a signal, a fatal error) loses none.
    void (*keep_editor_text)() = nullptr;
};
extern ExitHooks exit_hooks;

// What the shell escape needs of the screen, the areas and the keyboard.
struct ShellHooks {
    void (*show_info)(const char* text) = nullptr;  // null text closes the window
    void (*suspend_area)() = nullptr;
    void (*resume_area)() = nullptr;
    // Gives the terminal back for the child, and takes it again afterwards.
    void (*release_screen)(int clear_attr, bool cursor) = nullptr;
    void (*reclaim_screen)(bool cursor) = nullptr;
    int (*wait_key)(int timeout_ms) = nullptr;  // -1: no time-out
    bool (*shell_prompt_on)() = nullptr;
    std::string (*prompt_text)() = nullptr;
};
extern ShellHooks shell_hooks;

// The program's own exit-routine list, run last in first out, each routine
// once, also when a routine ends the program again.
void RegisterExitRoutine(void (*routine)());
void RunExitRoutines();

// Runs every exit routine not yet run and ends the process with the code.
[[noreturn]] void EndProgram(int code);

// The exit routine registered at start-up.
void ExitCleanup();

// Program-wide fatal exit; the caller has written the report lines. The
// first call never returns; a later call returns at once.
void ErrorExit(int error_type);

// Thrown instead of the error exit when a file of a message base could not be
// opened or written while a RefusableWrite is alive: the caller refuses the
// one change and the program goes on.
struct WriteRefused {
    int error_type = 0;
};
// While one lives, the error exit of types Open and Write throws WriteRefused.
class RefusableWrite {
  public:
    RefusableWrite();
    ~RefusableWrite();
    RefusableWrite(const RefusableWrite&) = delete;
    RefusableWrite& operator=(const RefusableWrite&) = delete;
};

// The program ends from inside a run (a signal, the error exit): the blocks
// its callers still hold are not leaks, and the memory report stays silent.
void EndFromInsideRun();

// The form installed into the library's error-exit hook: a nested call
// (from inside the exit routines) finishes the exit routines and ends.
void HookedErrorExit(int error_type);

// Writes the fatal report ("! <error-exit text>", "! what", ": details",
// "+ Info: ", "+ Advice: ") to the log and calls ErrorExit.
void ReportFatal(int error_type, const char* source_file, unsigned line, std::string_view what,
                 const std::vector<std::string>& details = {}, std::string_view info = {},
                 std::string_view advice = {});

// Runs a command (or "/c" and a command line) through the command
// interpreter; an empty command starts the interpreter itself. 0 when the
// child was started, -1 when not (error number kept in last_error). The
// child's exit code (as pproc::run_shell gives it) goes to exit_status.
int RunShell(std::string_view command, std::string_view message, int clear_attr, bool cursor,
             int wait_mode, int* last_error = nullptr, int* exit_status = nullptr);

// The interactive shell of the shell-escape key, and the line a command is given.
std::string ShellProgram();
std::string ShellCommandLine(std::string_view command);
const char* ShellErrorText(int error_number);
