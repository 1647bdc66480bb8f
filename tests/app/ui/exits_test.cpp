/*
 * Checks how the program ends and how it runs a shell: exit codes, the report and track dump in
 * the log, exit routines, flag files, captured log lines, and the terminal handling around a child
 * process. Tests that end the process use EXPECT_EXIT, whose statement runs in a child;
 * OpenChildLog prepares log, hook and track there, and the parent judges the exit code, the error
 * output and the files left behind. The clean-up and shell tests run in the test process itself,
 * with plain functions put into the hook structures. Those structures and the log pointer are
 * global, so such tests have to reset them.
 */
#include "app/ui/exits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/start/startup.h"
#include "lib/function_track.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "platform/pfile.h"

namespace fs = std::filesystem;

namespace {

// The process id and the test name keep parallel runs apart. The directory is emptied first, so
// files of an earlier run cannot satisfy a test. It needs a running test, as it asks for the
// current test's name.
fs::path ScratchDir() {
    fs::path d = fs::temp_directory_path() /
                 ("vrn_doss_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A missing file reads as empty text, so a log that was not written shows up as a failed search.
std::string ExitsReadFile(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int ExitsCount(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Child side of the death tests: the program log on a file, the track
// running, the application's error exit in the library hook.
vlog* OpenChildLog(const fs::path& file) {
    // Static, because report_log still points to it when the error exit writes its report, long
    // after this function has returned.
    static vlog log;
    log.open(file.c_str(), "Vireon/2 3.0.1", "VRN2", 0, 0, pfile::kDenyWrite);
    report_log = &log;
    // With this, a library call to vhooks::call_error_exit reaches the application's exit as well.
    vhooks::error_exit = HookedErrorExit;
    track_init(-1);
    return &log;
}

const char* kTrackNames[60] = {};

void EnterTraced(int count) {
    // Static for the same reason as the log: the characters must still be there when the dump is
    // written at exit. The arrays hold 60 names, so count must not be larger.
    static std::string names[60];
    for (int i = 0; i < count; ++i) {
        names[i] = "TracedFunction" + std::to_string(i);
        kTrackNames[i] = names[i].c_str();
        track_function(kTrackNames[i]);
        track_function(nullptr);
    }
}

TEST(ErrorExitDeath, ReportLinesTrackDumpAndCode) {
    const fs::path dir = ScratchDir();
    const fs::path logf = dir / "vireon.log";
    struct Case {
        int type;
        int code;
    };
    // Type 9 ends with code 33, types 14 and 1 with 34.
    for (const Case c : {Case{9, 33}, Case{14, 34}, Case{1, 34}}) {
        // Each round starts a new log, so the counts below come from one child alone.
        fs::remove(logf);
        EXPECT_EXIT(
            {
                OpenChildLog(logf);
                EnterTraced(60);
                ReportFatal(c.type, "src\\app\\vccfgg.cpp", 42, "Could not read the thing.",
                            {"/x/thing.cfg."}, "It was not there.", "Put it there.");
            },
            testing::ExitedWithCode(c.code), "")
            << c.type;
        const std::string log = ExitsReadFile(logf);
        // Indexed by error type: 1 is Open, 9 is Config, 14 is Lock.
        const char* names[] = {"No", "Open",   "", "", "", "", "",    "",
                               "",   "Config", "", "", "", "", "Lock"};
        // The report keeps just the last part of the source path, cut at the backslashes:
        // vccfgg.cpp.
        EXPECT_NE(log.find(std::string(names[c.type]) + " error exit at [vccfgg.cpp,42]."),
                  std::string::npos)
            << log;
        const std::size_t what = log.find("Could not read the thing.");
        // Each search starts where the one before matched, so the finds also prove the order:
        // message, then the ": " detail, then the "+ " lines.
        const std::size_t detail = log.find(": ", what);
        const std::size_t info = log.find("+ ", detail);
        ASSERT_NE(what, std::string::npos) << log;
        EXPECT_NE(log.find("/x/thing.cfg.", detail), std::string::npos);
        EXPECT_NE(log.find("It was not there.", info), std::string::npos);
        EXPECT_NE(log.find("Put it there.", info), std::string::npos);
        // The last 50 of 60 traced entries, newest first, after the report.
        const std::size_t dump = log.find("Function track dump follows:");
        ASSERT_NE(dump, std::string::npos) << log;
        EXPECT_GT(dump, what);
        EXPECT_EQ(ExitsCount(log, "TracedFunction"), 50);
        // Of the names 0 to 59 the newest 50 are 10 to 59, so 9 is the first one that must be
        // missing.
        EXPECT_EQ(log.find("TracedFunction9\n"), std::string::npos);
        EXPECT_LT(log.find("TracedFunction59"), log.find("TracedFunction10"));
    }
    fs::remove_all(dir);
}

TEST(ErrorExitDeath, TypeZeroEndsWithZero) {
    EXPECT_EXIT(ErrorExit(0), testing::ExitedWithCode(0), "");
}

void RoutineFirst() {
    std::fprintf(stderr, "routine-first\n");
}
void RoutineSecond() {
    std::fprintf(stderr, "routine-second\n");
}

TEST(ErrorExitDeath, ExitRoutinesRunNewestFirst) {
    // The pattern is matched against the child's error output, so it checks the order of the two
    // lines as well as their presence.
    EXPECT_EXIT(
        {
            RegisterExitRoutine(RoutineFirst);
            RegisterExitRoutine(RoutineSecond);
            ErrorExit(14);
        },
        testing::ExitedWithCode(34), "routine-second\nroutine-first\n");
}

// Starts a second error exit while the first is still running its routines.
void RoutineNestedFatal() {
    std::fprintf(stderr, "nested-start\n");
    vhooks::call_error_exit(5);
}

TEST(ErrorExitDeath, SecondErrorExitDuringExitRoutinesFinishesTheRest) {
    const fs::path dir = ScratchDir();
    const fs::path logf = dir / "vireon.log";
    // The nested routine is registered last and so runs first. RoutineFirst must still get its
    // turn, and the exit code stays 33, that of the first error, type 9.
    EXPECT_EXIT(
        {
            OpenChildLog(logf);
            EnterTraced(3);
            RegisterExitRoutine(RoutineFirst);
            RegisterExitRoutine(RoutineNestedFatal);
            ErrorExit(9);
        },
        testing::ExitedWithCode(33), "nested-start\nroutine-first\n");
    const std::string log = ExitsReadFile(logf);
    // The second error exit must not write the dump again.
    EXPECT_EQ(ExitsCount(log, "Function track dump follows:"), 1) << log;
    fs::remove_all(dir);
}

TEST(ErrorExitDeath, LogThatCannotBeOpenedStillShowsTheReport) {
    const fs::path dir = ScratchDir();
    const fs::path screen = dir / "screen.txt";
    // The log's directory does not exist, so ExitCleanup is registered to print the captured
    // lines. EXPECT_EXIT looks at the error output, so the child sends its standard output to a
    // file for the parent to read. Code 99 would show that the log opened after all.
    EXPECT_EXIT(
        {
            std::freopen(screen.c_str(), "w", stdout);
            vlog* log = OpenChildLog(dir / "missing" / "dir" / "vireon.log");
            if (log->is_open()) std::_Exit(99);
            RegisterExitRoutine(ExitCleanup);
            ReportFatal(9, "vccfgg.cpp", 7, "Unknown keyword.", {"line 3"}, {},
                        "Check the spelling.");
        },
        testing::ExitedWithCode(33), "");
    const std::string out = ExitsReadFile(screen);
    EXPECT_NE(out.find("Config error exit at [vccfgg.cpp,7]."), std::string::npos) << out;
    EXPECT_NE(out.find("Unknown keyword."), std::string::npos) << out;
    EXPECT_NE(out.find("Check the spelling."), std::string::npos) << out;
    fs::remove_all(dir);
}

bool EditorOn() {
    return true;
}

TEST(ErrorExitDeath, EditorTipNamesMessageFileBeforeTrackDump) {
    const fs::path dir = ScratchDir();
    const fs::path logf = dir / "vireon.log";
    // The hook and the home path are set inside the child, so the test process keeps its own
    // values and has nothing to undo.
    EXPECT_EXIT(
        {
            OpenChildLog(logf);
            EnterTraced(2);
            ConfigLocation.home = "/home/sysop/fido/";
            exit_hooks.editor_active = EditorOn;
            ErrorExit(4);
        },
        testing::ExitedWithCode(34), "");
    const std::string log = ExitsReadFile(logf);
    const std::size_t tip = log.find("TIP: If you were writing a msg and want to recover it,");
    const std::size_t file = log.find("try looking in the /home/sysop/fido/vireon.msg file.");
    ASSERT_NE(tip, std::string::npos) << log;
    ASSERT_NE(file, std::string::npos) << log;
    // The tip has to stand above the dump.
    EXPECT_LT(file, log.find("Function track dump follows:"));
    fs::remove_all(dir);
}

TEST(ErrorExitDeath, BaseWriteFailsOnlyTheRefusableChange) {
    const fs::path dir = ScratchDir();
    const fs::path logf = dir / "vireon.log";
    EXPECT_EXIT(
        {
            OpenChildLog(logf);
            // A file that could not be opened or written: the change is refused
            // and the program goes on; nothing of the error exit ran.
            for (const int type : {ErrOpen, ErrWrite}) {
                int caught = 0;
                try {
                    RefusableWrite refusable;
                    // While the RefusableWrite lives, this call throws instead of ending the
                    // process; the exception carries the type.
                    vhooks::call_error_exit(type);
                } catch (const WriteRefused& r) {
                    caught = r.error_type;
                }
                // ErrorExitCount still at 0 shows that the error exit was not entered. Leaving
                // with 1 fails the test, which expects 34 from the ErrLock call further down.
                if (caught != type || ErrorExitCount != 0) std::_Exit(1);
            }
            // Any other type, or outside such a change, ends the program.
            {
                RefusableWrite refusable;
                vhooks::call_error_exit(ErrLock);
            }
        },
        testing::ExitedWithCode(34), "");
    // The same ErrWrite that was refused above ends the program when no RefusableWrite is alive.
    EXPECT_EXIT(
        {
            OpenChildLog(logf);
            vhooks::call_error_exit(ErrWrite);
        },
        testing::ExitedWithCode(34), "");
    fs::remove_all(dir);
}

// Flag files of the exit clean-up.
fs::path g_flag_dir;
bool ConfigOn() {
    return true;
}
// The hooks take no arguments, so the directory comes from g_flag_dir, which the test must set
// before ExitCleanup runs.
std::string NetFlag() {
    return (g_flag_dir / "netmail.flg").string();
}
std::string EchoFlag() {
    return (g_flag_dir / "echomail.flg").string();
}

TEST(ExitCleanupTest, FlagFilesFollowSavedMessages) {
    g_flag_dir = ScratchDir();
    exit_hooks = {};
    exit_hooks.config_present = ConfigOn;
    exit_hooks.netmail_flag_file = NetFlag;
    exit_hooks.echomail_flag_file = EchoFlag;
    struct Case {
        int local, netmail, other, code;
        bool net_flag, echo_flag;
    };
    // Saved netmail gives the netmail flag and other messages the echomail flag; local ones give
    // none. Code 33 holds both back even with messages saved, while 34 does not.
    const Case cases[] = {
        {0, 1, 1, 6, true, true},  {1, 0, 0, 1, false, false}, {0, 1, 1, 33, false, false},
        {0, 1, 1, 34, true, true}, {0, 0, 2, 4, false, true},
    };
    for (const Case& c : cases) {
        // Removed in each round, so a flag found later was made by this call.
        fs::remove(NetFlag());
        fs::remove(EchoFlag());
        SavedMsgs = {c.local, c.netmail, c.other};
        ExitCode = c.code;
        ExitCleanup();
        EXPECT_EQ(fs::exists(NetFlag()), c.net_flag) << c.code;
        EXPECT_EQ(fs::exists(EchoFlag()), c.echo_flag) << c.code;
    }
    // Without a configuration record nothing is touched.
    exit_hooks.config_present = nullptr;
    // One netmail message is saved, which would make the flag if a configuration were present.
    fs::remove(NetFlag());
    SavedMsgs = {0, 1, 0};
    ExitCode = 2;
    ExitCleanup();
    EXPECT_FALSE(fs::exists(NetFlag()));

    // A flag file in a missing directory is passed over.
    exit_hooks.config_present = ConfigOn;
    exit_hooks.netmail_flag_file = [] { return (g_flag_dir / "no/such/dir/net.flg").string(); };
    // The test is passed by coming back from this call: the file cannot be made, and that must
    // neither throw nor end the process.
    ExitCleanup();

    // The hooks, counters and exit code are global and would reach the tests that follow.
    exit_hooks = {};
    SavedMsgs = {};
    ExitCode = 0;
    fs::remove_all(g_flag_dir);
}

TEST(ExitCleanupTest, ShowsAtMostTenCapturedLines) {
    const fs::path dir = ScratchDir();
    vlog* saved = report_log;
    exit_hooks = {};
    exit_hooks.log_file_name = [] { return std::string("/var/log/vireon.log"); };
    // 12 lines print ten and the pointer to the log file, 3 print three without it, and 0 print
    // nothing at all.
    for (int lines : {12, 3, 0}) {
        // This log is not opened on a file, yet it still captures the lines printed to it.
        vlog log;
        report_log = &log;
        for (int i = 0; i < lines; ++i) log_printf(&log, i == 0 ? "! line %d" : ": line %d", i);
        testing::internal::CaptureStdout();
        ExitCleanup();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ExitsCount(out, "line "), std::min(lines, 10)) << out;
        EXPECT_EQ(out.find("(See also /var/log/vireon.log)\n") != std::string::npos, lines > 10)
            << out;
        if (lines == 0) {
            EXPECT_EQ(out, "");
        }
    }
    // The local logs are gone, so the global pointer goes back to what it was.
    report_log = saved;
    exit_hooks = {};
    fs::remove_all(dir);
}

// The captured lines go to the terminal after the screen is given back: a
// control byte in them is printed as a visible escape.
TEST(ExitCleanupTest, CapturedLinesReachTheTerminalWithoutControlBytes) {
    vlog* saved = report_log;
    exit_hooks = {};
    exit_hooks.log_file_name = [] { return std::string("/var/log/\x1b]2;x\x07.log"); };
    vlog log;
    report_log = &log;
    // Eleven lines, one more than is shown, so that the log file name is printed too and its own
    // control bytes are put to the test.
    for (int i = 0; i < 11; ++i) log_printf(&log, "! BBS id \"1234,\x1b]2;PWN\x07\"");
    testing::internal::CaptureStdout();
    ExitCleanup();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("1234,\\x1B]2;PWN\\x07"), std::string::npos) << out;
    EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
    report_log = saved;
    exit_hooks = {};
}

TEST(Shell, CommandLineSplit) {
    // A leading /c in either case goes, with the blanks after it, and the rest stays as it is:
    // "echo a  b" keeps its two blanks. Without /c, the blanks and tabs after the program name
    // shrink to one blank.
    const std::pair<const char*, const char*> cases[] = {
        {"/c   dir", "dir"},
        {"/C echo a  b", "echo a  b"},
        {"prog  file.txt", "prog file.txt"},
        {"prog\t \tfile", "prog file"},
        {"prog", "prog"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ShellCommandLine(in), out) << in;
}

// Records what the shell asked of the screen and keyboard.
std::vector<std::string> g_events;
// A null text closes the box and is noted as an event of its own.
void InfoHook(const char* t) {
    g_events.push_back(t ? std::string("info:") + t : "info-close");
}
// Returns a key at once, so a wait is recorded but takes no time.
int WaitHook(int ms) {
    g_events.push_back("wait:" + std::to_string(ms));
    return 0x011B;
}
void ReleaseHook(int, bool) {
    g_events.push_back("release");
}
void ReclaimHook(bool) {
    g_events.push_back("reclaim");
}

class ShellRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = ScratchDir();
        // COMSPEC and SHELL are set to known values, so the results do not hang on the environment
        // of whoever runs the tests.
        unsetenv("COMSPEC");
        setenv("SHELL", "/bin/sh", 1);
        shell_hooks = {};
        shell_hooks.show_info = InfoHook;
        shell_hooks.wait_key = WaitHook;
        shell_hooks.release_screen = ReleaseHook;
        shell_hooks.reclaim_screen = ReclaimHook;
        g_events.clear();
    }
    void TearDown() override {
        shell_hooks = {};
        unsetenv("COMSPEC");
        setenv("SHELL", "/bin/sh", 1);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(ShellRun, RunsThroughTheInterpreterAndGivesTheTerminalBack) {
    const std::string out = (dir / "out.txt").string();
    // Starts at -1, so a 0 afterwards must have been stored by RunShell.
    int err = -1;
    // The command ends with 3 but RunShell returns 0: the result tells whether the shell could be
    // started, not how the command ended.
    EXPECT_EQ(RunShell("/c  echo hello > '" + out + "'; exit 3", "", 0, false, 0, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ExitsReadFile(out), "hello\n");
    // The box opens before the screen is released and closes after it is taken back. With wait
    // mode 0 there is no wait between them.
    const std::vector<std::string> expect = {"info: Wait ", "release", "reclaim", "info-close"};
    EXPECT_EQ(g_events, expect);

    // A command line never goes to COMSPEC or SHELL; the shell key (no command)
    // starts SHELL itself.
    const fs::path fake = dir / "fakeshell";
    // Writes its argument count and first argument, so "0|" below means it was started with no
    // arguments.
    std::ofstream(fake) << "#!/bin/sh\necho \"$#|$1\" > '" << (dir / "fake.txt").string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    setenv("COMSPEC", fake.c_str(), 1);
    setenv("SHELL", fake.c_str(), 1);
    EXPECT_EQ(RunShell("echo   arg > '" + out + "'", "", 0, false, 0), 0);
    EXPECT_EQ(ExitsReadFile(out), "arg\n");
    // The fake shell would have left this file had the command line gone to it.
    EXPECT_FALSE(fs::exists(dir / "fake.txt"));
    EXPECT_EQ(RunShell("", "", 0, false, 0), 0);
    EXPECT_EQ(ExitsReadFile(dir / "fake.txt"), "0|\n");
}

TEST_F(ShellRun, WaitModesAndStartFailure) {
    struct Case {
        bool fail;
        int wait_mode;
        std::vector<std::string> waits;
    };
    // After a good run just mode 1 waits for a key. A failed start adds a wait of 10000 for its
    // message, and in mode -1 a "wait:-1" comes before that.
    const Case cases[] = {
        {false, 0, {}},
        {false, 1, {"wait:-1"}},
        {false, -1, {}},
        {true, -1, {"wait:-1", "wait:10000"}},
        {true, 0, {"wait:10000"}},
    };
    for (const Case& c : cases) {
        g_events.clear();
        // An empty command starts SHELL itself, so a path that does not exist makes the start
        // fail.
        setenv("SHELL", c.fail ? (dir / "no-such-shell").c_str() : "/bin/true", 1);
        int err = 0;
        EXPECT_EQ(RunShell("", "", 0, false, c.wait_mode, &err), c.fail ? -1 : 0);
        std::vector<std::string> waits;
        for (const auto& e : g_events)
            if (e.rfind("wait:", 0) == 0) waits.push_back(e);
        EXPECT_EQ(waits, c.waits) << c.fail << " " << c.wait_mode;
        if (c.fail) {
            EXPECT_EQ(err, ENOENT);
            EXPECT_NE(
                std::find(g_events.begin(), g_events.end(), "info:No such file or directory!"),
                g_events.end());
        }
    }
}

TEST_F(ShellRun, PromptEntryForTheChildOnly) {
    shell_hooks.shell_prompt_on = [] { return true; };
    shell_hooks.prompt_text = [] { return std::string("Type EXIT to return to Vireon.\n"); };
    const std::string out = (dir / "prompt.txt").string();
    unsetenv("PROMPT");
    // The child's shell expands PROMPT, and '%s' prints its value unchanged, so the file holds
    // exactly what the child was given.
    EXPECT_EQ(RunShell("/c printf '%s' \"$PROMPT\" > '" + out + "'", "", 0, false, 0), 0);
    EXPECT_EQ(ExitsReadFile(out), "Type EXIT to return to Vireon.\n");
    // The variable was unset before the call and must still be unset in this process.
    EXPECT_EQ(std::getenv("PROMPT"), nullptr);

    setenv("PROMPT", "$P$G", 1);
    EXPECT_EQ(RunShell("/c printf '%s' \"$PROMPT\" > '" + out + "'", "", 0, false, 0), 0);
    // A PROMPT that exists already is kept and the text is put in front of it.
    EXPECT_EQ(ExitsReadFile(out), "Type EXIT to return to Vireon.\n$P$G");
    EXPECT_STREQ(std::getenv("PROMPT"), "$P$G");
    unsetenv("PROMPT");
}

}  // namespace
