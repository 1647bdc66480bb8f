// The exit clean-up, the error exit and running a child through the shell.
#include "app/ui/exits.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/ui/startup_state.h"
#include "lib/error_text.h"
#include "lib/exit_list.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/memory.h"
#include "lib/visible_text.h"
#include "platform/ppath.h"
#include "platform/pproc.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/keyboard.h"

// ErrorExit sets this to 33 for a configuration error and to 34 for other errors before it calls
// EndProgram. ExitCleanup reads it to decide about the flag files and the tune. EndProgram does
// not store its own argument here.
int ExitCode = 0;
int ErrorType = 0;
// Counts the calls of ErrorExit. Once it is above 0 an error exit is under way: ErrorExit then
// returns at once and HookedErrorExit no longer throws.
int ErrorExitCount = 0;
SavedMessageCounts SavedMsgs;
// Every hook in these two tables may be left empty, so each is tested before it is called.
ExitHooks exit_hooks;
ShellHooks shell_hooks;

namespace {

bool g_exit_started = false;  // the C++ run-time's exit is under way
int g_refusable_writes = 0;   // RefusableWrite scopes alive

// One line for the program log; the line begins with its mark.
void LogLine(const char* fmt, ...) {
    // Longer text is cut to 255 characters plus the terminator.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format a
    // second time.
    log_printf(report_log, "%s", buf);
}

// A flag file that cannot be touched is passed over.
void TouchFlagFile(const std::string& path) {
    if (!path.empty()) touch_file(path);
}

// Captured error lines of the log and how many the capture counted.
std::vector<std::string> CapturedLogLines(int& counted) {
    std::vector<std::string> lines;
    // Without a log the count is -1 and the loop below does not run. The count may exceed
    // kCaptureLines, so both limits are needed there, and the caller gets the full count beside
    // the shorter list.
    counted = report_log ? report_log->capture_index() : -1;
    for (int i = 0; i < counted && i < vlog::kCaptureLines; ++i)
        lines.emplace_back(report_log->captured_line(i));
    return lines;
}

// Environment entry of the child's prompt.
void SetEnvironmentValue(const char* name, const std::string* value) {
    // A null value is handed on as null; RunShell uses that when there was no PROMPT before the
    // child ran.
    pproc::set_env(name, value ? value->c_str() : nullptr);
}

}  // namespace

void RegisterExitRoutine(void (*routine)()) {
    vatexit::register_exit_routine(routine);
}

void RunExitRoutines() {
    vatexit::run_exit_routines();
}

void EndProgram(int code) {
    // The routines run before the flush so that what they print still goes out, even when _Exit
    // follows, which need not flush the streams.
    RunExitRoutines();
    std::fflush(stdout);
    std::fflush(stderr);
    // std::exit must not be entered twice. If a handler or destructor run by it calls EndProgram
    // again, the process ends here at once, without further handlers.
    if (g_exit_started) std::_Exit(code);
    g_exit_started = true;
    std::exit(code);
}

void ExitCleanup() {
    // Without a configuration there is no area state, message base or flag file to deal with, but
    // the terminal is still closed and the captured errors are still printed.
    if (exit_hooks.config_present && exit_hooks.config_present()) {
        if (exit_hooks.save_area_state) exit_hooks.save_area_state();
        if (exit_hooks.msgbase_exit) exit_hooks.msgbase_exit();
        if (exit_hooks.free_config_tables) exit_hooks.free_config_tables();
        // After a configuration error the flag files stay untouched. Otherwise each kind counts by
        // itself: with 2 netmails saved and 0 others, only the netmail flag is touched.
        if (ExitCode != 33) {
            if (SavedMsgs.netmail > 0 && exit_hooks.netmail_flag_file)
                TouchFlagFile(exit_hooks.netmail_flag_file());
            if (SavedMsgs.other > 0 && exit_hooks.echomail_flag_file)
                TouchFlagFile(exit_hooks.echomail_flag_file());
        }
        if (exit_hooks.restore_screen) exit_hooks.restore_screen();
    }
    // The terminal goes back as it was found before anything is printed.
    platform::term_in_close();
    platform::screen_close();

    int counted = 0;
    std::vector<std::string> captured = CapturedLogLines(counted);
    if (!captured.empty()) {
        std::printf("\n");
        for (std::size_t i = 0; i < captured.size() && i < 10; ++i)
            std::printf("%s\n", visible_text(captured[i]).c_str());
        // At most ten lines are shown. With 10 counted nothing more is said; with 14 the log file
        // is named for the rest.
        if (counted > 10) {
            std::string name =
                exit_hooks.log_file_name ? exit_hooks.log_file_name() : std::string("vireon.log");
            std::printf("(See also %s)\n", visible_text(name).c_str());
        }
    }
    if ((ExitCode == 33 || ExitCode == 34) && exit_hooks.play_tune) exit_hooks.play_tune(4);
    // From here on an interrupt has its default effect and ends the process.
    std::signal(SIGINT, SIG_DFL);
}

RefusableWrite::RefusableWrite() {
    // A counter and not a flag, so that the end of an inner scope leaves an outer one in force.
    ++g_refusable_writes;
}
RefusableWrite::~RefusableWrite() {
    --g_refusable_writes;
}

void EndFromInsideRun() {
    dbg_exit_inside_run();
    if (exit_hooks.keep_editor_text) exit_hooks.keep_editor_text();
}

void ErrorExit(int error_type) {
    // Only the first call does the work. A failure raised while the program is already ending
    // returns from here, and HookedErrorExit then completes the exit.
    if (ErrorExitCount++ != 0) return;
    ErrorType = error_type;
    // ErrNo is a plain end with code 0: no event, no editor tip and no change of ExitCode.
    if (error_type == ErrNo) EndProgram(0);
    if (exit_hooks.handle_event) exit_hooks.handle_event("FatalExit");
    EndFromInsideRun();
    if (exit_hooks.editor_active && exit_hooks.editor_active()) {
        std::string file =
            exit_hooks.editor_file ? exit_hooks.editor_file() : std::string("vireon.msg");
        // A bare file name is joined directly to the home path, with no separator added; a name
        // that holds a slash is logged as it is.
        if (file.find('/') == std::string::npos) file = ConfigLocation.home + file;
        LogLine("+ TIP: If you were writing a msg and want to recover it,");
        LogLine("+ try looking in the %s file.", file.c_str());
    }
    track_dump();
    ExitCode = error_type == ErrConfig ? 33 : 34;
    EndProgram(ExitCode);
}

void HookedErrorExit(int error_type) {
    // A base file that cannot be opened or written fails the one change that
    // is under way; the program goes on.
    if (g_refusable_writes > 0 && ErrorExitCount == 0 &&
        (error_type == ErrOpen || error_type == ErrWrite))
        throw WriteRefused{error_type};
    // ExitCode may still be 0 after this returns, when the nested error came from a hook that
    // ErrorExit calls before setting it. The code is then taken from this call's error type.
    ErrorExit(error_type);
    // Only a nested call gets here: finish the exit routines still waiting.
    EndProgram(ExitCode != 0 ? ExitCode : (error_type == ErrConfig ? 33 : 34));
}

void ReportFatal(int error_type, const char* source_file, unsigned line, std::string_view what,
                 const std::vector<std::string>& details, std::string_view info,
                 std::string_view advice) {
    LogLine("! %s", error_exit_text(error_type, source_file, line));
    // A string_view need not end in a null byte, so its length is passed along with the pointer.
    LogLine("! %.*s", static_cast<int>(what.size()), what.data());
    for (const auto& d : details) LogLine(": %s", d.c_str());
    if (!info.empty()) LogLine("+ Info: %.*s", static_cast<int>(info.size()), info.data());
    if (!advice.empty()) LogLine("+ Advice: %.*s", static_cast<int>(advice.size()), advice.data());
    ErrorExit(error_type);
}

std::string ShellProgram() {
    return pproc::interactive_shell();
}

// Drops a leading "/c" and closes the gap after the program name: "/c ls -l" gives "ls -l", and
// "vi   a.txt" gives "vi a.txt". A lone "/c" gives an empty line, which RunShell takes as a
// request for the interactive shell.
std::string ShellCommandLine(std::string_view command) {
    auto skip_blanks = [](std::string_view s) {
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        return s.substr(i);
    };
    std::string_view program, args;
    if (command.size() >= 2 && command[0] == '/' && (command[1] == 'c' || command[1] == 'C')) {
        args = skip_blanks(command.substr(2));
    } else {
        std::size_t end = command.find_first_of(" \t");
        program = command.substr(0, end);
        if (end != std::string_view::npos) args = skip_blanks(command.substr(end));
    }
    std::string line(program);
    if (!args.empty()) {
        if (!line.empty()) line += ' ';
        line.append(args);
    }
    return line;
}

const char* ShellErrorText(int error_number) {
    switch (error_number) {
        case ENOENT:
            return "No such file or directory!";
        case EMFILE:
            return "Too many open files!";
        case EACCES:
            return "Permission denied!";
        case EBADF:
            return "Bad file descriptor!";
        case ENOMEM:
            return "Not enough memory!";
        case EFAULT:
            return "Bad address!";
        case EINVAL:
            return "Invalid argument!";
        case E2BIG:
            return "Argument list too long!";
        case ENOEXEC:
            return "Unable to execute file!";
        case ENFILE:
            return "Too many open files in system!";
        case ECHILD:
            return "No child processes!";
        case EFBIG:
            return "File too large!";
        case EEXIST:
            return "File exists!";
        case EINTR:
            return "Interrupted system call!";
        case EAGAIN:
            return "Ressource temporarily unavailable!";
        case EBUSY:
            return "Resource busy!";
        case EISDIR:
            return "Is a directory!";
        default:
            return "error during shelling";
    }
}

int RunShell(std::string_view command, std::string_view message, int clear_attr, bool cursor,
             int wait_mode, int* last_error, int* exit_status) {
    if (shell_hooks.show_info) shell_hooks.show_info(" Wait ");
    if (shell_hooks.suspend_area) shell_hooks.suspend_area();
    if (exit_hooks.handle_event) exit_hooks.handle_event("ShellStart");

    // Asked once and kept, so that the restore at the end matches what was done here even if the
    // setting changes meanwhile.
    const bool prompt = shell_hooks.shell_prompt_on && shell_hooks.shell_prompt_on();
    bool had_prompt = false;
    std::string old_prompt;
    if (prompt) {
        if (const char* p = std::getenv("PROMPT")) {
            had_prompt = true;
            // Copied, because changing the environment can invalidate the pointer from getenv.
            old_prompt = p;
        }
        std::string text = shell_hooks.prompt_text ? shell_hooks.prompt_text() : std::string();
        std::string value = text + old_prompt;
        SetEnvironmentValue("PROMPT", &value);
    }

    const std::string cwd = ppath::current_dir();
    if (shell_hooks.release_screen) shell_hooks.release_screen(clear_attr, cursor);
    // The screen's own terminal modes go first: it took them after the keyboard
    // had made the terminal raw, so the keyboard's restore must come last.
    platform::screen_suspend();
    platform::term_in_suspend();
    if (!message.empty()) std::printf("%.*s\n", static_cast<int>(message.size()), message.data());
    // Flushed before the child starts, so that the message appears ahead of the child's output.
    std::fflush(stdout);

    // Without a command the user's own shell is started; every command line the
    // program built runs through the POSIX shell its quoting is written for.
    const std::string line = ShellCommandLine(command);
    errno = 0;
    const int status = line.empty() ? pproc::run_interactive_shell() : pproc::run_shell(line);
    // Only a status of -1 counts as failure. A child that ran and ended with an error still gives
    // 0 here; its status reaches the caller through exit_status.
    const int result = status == -1 ? -1 : 0;
    if (exit_status) *exit_status = status;
    // errno is read before the screen and keyboard calls below, which could overwrite it.
    const int err = result == 0 ? 0 : errno;
    if (last_error) *last_error = err;

    platform::screen_resume();
    kbd_set_binary_mode();
    // A positive wait_mode waits for a key after every run, a negative one only after a failure,
    // and 0 never. The wait comes before the screen is reclaimed, so the child's output can still
    // be read.
    if ((wait_mode > 0 || (wait_mode < 0 && result == -1)) && shell_hooks.wait_key)
        shell_hooks.wait_key(-1);
    change_dir(cwd);
    if (shell_hooks.reclaim_screen) shell_hooks.reclaim_screen(cursor);
    if (prompt) SetEnvironmentValue("PROMPT", had_prompt ? &old_prompt : nullptr);
    if (shell_hooks.resume_area) shell_hooks.resume_area();
    if (shell_hooks.show_info) shell_hooks.show_info(nullptr);
    if (result == -1 && shell_hooks.show_info) {
        shell_hooks.show_info(ShellErrorText(err));
        if (shell_hooks.wait_key) shell_hooks.wait_key(10000);
        shell_hooks.show_info(nullptr);
    }
    // Time-out and blanker count from the end of the child.
    kbd_mark_key_time();
    kbd_reset_idle();
    return result;
}
