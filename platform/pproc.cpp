#include "platform/pproc.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace pproc {

std::string shell_path() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return "/bin/sh";
}

int run_shell(std::string_view command) {
    const std::string sh = shell_path();
    const std::string cmd(command);
    char* argv[] = {const_cast<char*>(sh.c_str()), const_cast<char*>("-c"),
                    const_cast<char*>(cmd.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, sh.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace pproc

namespace pproc {

void set_env(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

}  // namespace pproc
