/*
 * Runs child programs with posix_spawn, passing on this process's environment. The blocking runs
 * go through spawn_and_wait, which starts the child and has wait_child turn its end into a code. A
 * shell_writer splits these steps: start_shell_writer leaves the pipe's write end and the pid with
 * the caller, who must pass them to finish_shell_writer to close and reap them.
 */
#include "platform/pproc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace pproc {

std::string interactive_shell() {
    // An empty $SHELL counts as unset.
    if (const char* v = std::getenv("SHELL"); v && *v) return v;
    return kCommandShell;
}

namespace {

int wait_child(pid_t pid) {
    int status = 0;
    // The screen's SIGWINCH handler is set without SA_RESTART, so a window resize can interrupt
    // this wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGINT (2) gives 130.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int spawn_and_wait(const char* path, char* const argv[]) {
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno.
        errno = rc;
        return -1;
    }
    return wait_child(pid);
}

}  // namespace

int run_shell(std::string_view command) {
    const std::string cmd(command);
    char* argv[] = {const_cast<char*>(kCommandShell), const_cast<char*>("-c"),
                    const_cast<char*>(cmd.c_str()), nullptr};
    return spawn_and_wait(kCommandShell, argv);
}

int run_interactive_shell() {
    const std::string sh = interactive_shell();
    char* argv[] = {const_cast<char*>(sh.c_str()), nullptr};
    return spawn_and_wait(sh.c_str(), argv);
}

shell_writer start_shell_writer(std::string_view command) {
    shell_writer w;
    int fds[2];
    // Close-on-exec keeps the write end out of the child, which would otherwise never see end of
    // input; the dup2 copy on stdin stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return w;
    const std::string cmd(command);
    char* argv[] = {const_cast<char*>(kCommandShell), const_cast<char*>("-c"),
                    const_cast<char*>(cmd.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, kCommandShell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        errno = rc;
        return w;
    }
    w.fd = fds[1];
    w.pid = pid;
    return w;
}

int finish_shell_writer(shell_writer& w) {
    // Closed before the wait: a child reading to end of input would otherwise never exit.
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    // waitpid(-1) would reap any child.
    if (w.pid <= 0) return -1;
    const int code = wait_child(w.pid);
    w.pid = -1;
    return code;
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and reopens them: a'b becomes 'a'\''b'.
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
