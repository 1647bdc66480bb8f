#include "platform/psignal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/test_terminal.h"

namespace {

// A pseudo-terminal whose slave the program under test takes.
struct SignalPty {
    int master = -1, slave = -1;
    SignalPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name) slave = open(name, O_RDWR | O_NOCTTY);
    }
    ~SignalPty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    std::string output() const { return testsupport::DrainPty(master, 200); }
    // What arrives until text has come (or a few seconds passed).
    std::string output_until(std::string_view text) const {
        std::string out;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

// Takes the terminal as the program does: raw keyboard with its protocols, the
// alternate screen drawn once.
void take_terminal(int fd) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    platform::term_in_reset();
    if (!platform::term_in_open(fd)) std::_Exit(90);
    platform::screen_use_headless(25, 80);
    if (!platform::screen_open_terminal(testsupport::TestTerminal(fd))) std::_Exit(91);
    platform::screen_write(0, 0, 0x0741);
    platform::screen_flush();
}

// The child of a death test: takes the terminal, then crashes by the signal.
void crash_with(int fd, int sig) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    platform::signals_install();
    take_terminal(fd);
    ::raise(sig);
    std::_Exit(0);
}

TEST(SignalDeathTest, EndRequestsOnlySetTheFlagAndPipesFailWithAnError) {
    for (int sig : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                platform::signals_install();
                if (platform::end_requested() != 0) std::_Exit(1);
                ::raise(sig);
                if (platform::end_requested() != sig) std::_Exit(2);
                platform::end_request_clear();
                if (platform::end_requested() != 0) std::_Exit(3);
                int p[2];
                if (::pipe(p) != 0) std::_Exit(4);
                ::close(p[0]);
                if (::write(p[1], "x", 1) != -1 || errno != EPIPE) std::_Exit(5);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(sig);
    }
}

// A crash gives the terminal back (keyboard protocols off, the modes it had,
// the alternate screen left, the cursor shown) and still ends the process by
// the same signal.
TEST(SignalDeathTest, CrashGivesTheTerminalBackAndDiesByItsSignal) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        SignalPty pty;
        ASSERT_GE(pty.slave, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        EXPECT_EXIT(crash_with(pty.slave, sig), ::testing::KilledBySignal(sig), "");
        const std::string out = pty.output();
        const auto on = out.find("\x1b[>1u");
        ASSERT_NE(on, std::string::npos) << out;
        const auto alt = out.find("\x1b[?1049h");
        ASSERT_NE(alt, std::string::npos);
        EXPECT_NE(out.find("\x1b[<u\x1b[>4m", on), std::string::npos);
        EXPECT_NE(out.find("\x1b[?1049l", alt), std::string::npos);
        EXPECT_NE(out.find("\x1b[?25h", alt), std::string::npos);
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
}

// A stop signal from outside (the key reader turns Ctrl-Z into a key) gives
// the terminal back before the process stops; on continuing the program takes
// it again, raw, and redraws the whole screen at once from its key wait.
TEST(StopSignal, TheTerminalIsGivenBackWhileStoppedAndTakenAgainOnContinuing) {
    SignalPty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    struct Child {
        pid_t pid = ::fork();
        bool reaped = false;
        ~Child() {
            if (pid <= 0 || reaped) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } proc;
    const pid_t child = proc.pid;
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own whose parent is in the session: the stop is not
        // dropped as it is for an orphaned group.
        ::setpgid(0, 0);
        ::close(pty.master);
        take_terminal(pty.slave);
        int regs[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
        regs[1] = 0x3F;
        platform::screen_set_palette(regs);
        const char* text = "still here";
        for (int i = 0; text[i]; ++i) platform::screen_write(3, 5 + i, 0x0700 | text[i]);
        platform::term_key k;
        for (;;) {
            do {
                platform::screen_sync();
            } while (!platform::term_in_read_key(k, -1));
            if (k.code == 'q') std::_Exit(0);
        }
    }
    const std::string drawn = pty.output_until("still here");
    ASSERT_NE(drawn.find("still here"), std::string::npos) << drawn;
    ASSERT_EQ(::kill(child, SIGTSTP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;

    const std::string given = pty.output();
    EXPECT_NE(given.find("\x1b[<u\x1b[>4m"), std::string::npos) << given;  // protocols off
    EXPECT_NE(given.find("\x1b[?1049l"), std::string::npos) << given;
    EXPECT_NE(given.find("\x1b[?25h"), std::string::npos) << given;
    EXPECT_NE(given.find("\x1b]104\x07"), std::string::npos) << given;  // its own colours
    termios stopped{};
    ASSERT_EQ(tcgetattr(pty.slave, &stopped), 0);
    EXPECT_EQ(stopped.c_lflag, before.c_lflag);
    EXPECT_EQ(stopped.c_iflag, before.c_iflag);

    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, WCONTINUED), child);
    EXPECT_TRUE(WIFCONTINUED(status));
    const std::string again = pty.output_until("still here");
    EXPECT_NE(again.find("\x1b[?1049h"), std::string::npos) << again;
    EXPECT_NE(again.find("\x1b[>1u"), std::string::npos) << again;
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << again;
    EXPECT_NE(again.find("still here"), std::string::npos) << again;  // drawn whole
    EXPECT_NE(again.find("\x1b]4;4;rgb:FF/FF/FF"), std::string::npos) << again;
    termios resumed{};
    ASSERT_EQ(tcgetattr(pty.slave, &resumed), 0);
    EXPECT_FALSE(resumed.c_lflag & (ICANON | ECHO | ISIG));

    // Stopped and continued twice: the handler is there again.
    ASSERT_EQ(::kill(child, SIGTSTP), 0);
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_NE(pty.output().find("\x1b[?1049l"), std::string::npos);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    EXPECT_NE(pty.output_until("still here").find("still here"), std::string::npos);

    ASSERT_EQ(::write(pty.master, "q", 1), 1);
    pollfd none{-1, 0, 0};
    for (int i = 0; i < 50 && !proc.reaped; ++i) {
        proc.reaped = ::waitpid(child, &status, WNOHANG) == child;
        if (!proc.reaped) ::poll(&none, 0, 100);
    }
    ASSERT_TRUE(proc.reaped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The stop handler is the screen's only while it holds the terminal, and only
// where the signal had its default action.
TEST(StopSignal, TheHandlerIsThereOnlyWhileTheScreenHoldsTheTerminal) {
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    for (void (*found)(int) : {SIG_DFL, SIG_IGN}) {
        SCOPED_TRACE(found == SIG_IGN ? "ignored" : "default");
        ::signal(SIGTSTP, found);
        platform::screen_use_headless(25, 80);
        ASSERT_TRUE(platform::screen_open_terminal(testsupport::TestTerminal(out)));
        struct sigaction now {};
        sigaction(SIGTSTP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, found);  // not before the screen is drawn
        platform::screen_flush();
        sigaction(SIGTSTP, nullptr, &now);
        if (found == SIG_DFL)
            EXPECT_NE(now.sa_handler, SIG_DFL);
        else
            EXPECT_EQ(now.sa_handler, SIG_IGN);
        platform::screen_suspend();
        sigaction(SIGTSTP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, found);
        platform::screen_resume();
        platform::screen_close();
        sigaction(SIGTSTP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, found);
    }
    ::signal(SIGTSTP, SIG_DFL);
    platform::screen_use_headless(25, 80);
    close(out);
}

}  // namespace
