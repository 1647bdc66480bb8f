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
    EXPECT_EQ(pproc::run_shell("kill -TERM $$"), 128 + 15);

    ::setenv("COMSPEC", "/nonexistent/shell", 1);
    EXPECT_EQ(pproc::shell_path(), "/nonexistent/shell");
    errno = 0;
    EXPECT_EQ(pproc::run_shell("true"), -1);
    EXPECT_EQ(errno, ENOENT);

    ::unsetenv("COMSPEC");
    ::unsetenv("SHELL");
    EXPECT_EQ(pproc::shell_path(), "/bin/sh");
}

}  // namespace
