#include "platform/psignal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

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
    std::string output() const {
        std::string out;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 200) > 0) {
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
    if (!platform::screen_open_terminal(testsupport::TestTerminal(fd, fd))) std::_Exit(91);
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

}  // namespace
