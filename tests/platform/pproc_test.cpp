/*
 * Runs real shell commands and judges them by their exit status and by the files they leave
 * behind. The fixture gives a test its own temporary directory and a known SHELL and COMSPEC, and
 * puts the environment back afterwards. Values go through shell_quote() into a printf whose output
 * is read back byte for byte; several of them try to create a file named PWNED, so its absence
 * shows that no part of a value ran as a command.
 */
#include "platform/pproc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class Shell : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vrn_pproc_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        save("COMSPEC", comspec_);
        save("SHELL", shell_);
        ::unsetenv("COMSPEC");
        ::setenv("SHELL", "/bin/sh", 1);
    }
    void TearDown() override {
        restore("COMSPEC", comspec_);
        restore("SHELL", shell_);
        fs::remove_all(dir);
    }
    // The "=" in front tells a variable set to nothing ("=") from one that is not set (""), which
    // restore() turns back into an unsetenv.
    static void save(const char* n, std::string& v) {
        const char* s = ::getenv(n);
        v = s ? std::string("=") + s : "";
    }
    static void restore(const char* n, const std::string& v) {
        if (v.empty())
            ::unsetenv(n);
        else
            ::setenv(n, v.c_str() + 1, 1);
    }
    std::string dir;
    std::string comspec_, shell_;
};

TEST_F(Shell, QuotedValuesReachTheCommandAsOneLiteralWord) {
    const std::string values[] = {
        "plain",          "two words", "it's", "$(touch PWNED)", "`touch PWNED`", "; touch PWNED",
        "\"dq\" \\ back", "*",         "",     "line\nbreak",    "'''",
    };
    const std::string out = dir + "/out";
    for (const std::string& v : values) {
        // The cd comes first so that a touch which got out of the quotes would leave PWNED in this
        // directory, where the check after the loop looks.
        ASSERT_EQ(pproc::run_shell("cd " + pproc::shell_quote(dir) + " && printf %s " +
                                   pproc::shell_quote(v) + " > out"),
                  0)
            << v;
        std::ifstream in(out, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), v);
    }
    EXPECT_FALSE(fs::exists(dir + "/PWNED"));
}

TEST_F(Shell, ExitCodesAndInterpreterChoice) {
    EXPECT_EQ(pproc::run_shell("exit 3"), 3);
    EXPECT_EQ(pproc::run_shell("true"), 0);
    // $$ is the shell itself, so it dies by signal 15 instead of exiting; the result expected is
    // the shell convention of 128 + 15 = 143.
    EXPECT_EQ(pproc::run_shell("kill -TERM $$"), 128 + 15);

    // Neither COMSPEC nor SHELL chooses the interpreter of a built command line;
    // SHELL is only the interactive shell.
    ::setenv("COMSPEC", "/nonexistent/shell", 1);
    ::setenv("SHELL", "/nonexistent/shell", 1);
    EXPECT_EQ(pproc::run_shell("exit 4"), 4);
    EXPECT_EQ(pproc::interactive_shell(), "/nonexistent/shell");
    // Cleared so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(pproc::run_interactive_shell(), -1);
    EXPECT_EQ(errno, ENOENT);

    ::unsetenv("SHELL");
    EXPECT_EQ(pproc::interactive_shell(), "/bin/sh");
}

// fish lets a backslash escape a quote inside single quotes and tcsh expands
// "!" there: POSIX quoting would let a message's text out under either.
TEST_F(Shell, HostileValuesStayLiteralWhateverTheUsersShell) {
    const std::string hostile[] = {"x\\';touch PWNED;#", "x\\'; touch PWNED #", "!touch PWNED",
                                   "$(touch PWNED)", "x'\\''\\'; touch PWNED"};
    for (const char* sh : {"/usr/bin/fish", "/usr/bin/tcsh"}) {
        // The skip ends the whole test, so tcsh has its turn only where fish is installed too.
        if (!fs::exists(sh)) GTEST_SKIP() << sh << " is not installed (tools/deps.sh)";
        ::setenv("SHELL", sh, 1);
        ::setenv("COMSPEC", sh, 1);
        for (const std::string& v : hostile) {
            const std::string out = dir + "/out";
            ASSERT_EQ(pproc::run_shell("cd " + pproc::shell_quote(dir) + " && printf %s " +
                                       pproc::shell_quote(v) + " > out"),
                      0)
                << sh << " " << v;
            std::ifstream in(out, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            EXPECT_EQ(ss.str(), v) << sh;
        }
        EXPECT_FALSE(fs::exists(dir + "/PWNED")) << sh;
    }
}

}  // namespace
