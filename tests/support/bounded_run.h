// Running a step that a fault would make wait for ever (a pipe opened as if it
// were a file) or grow without end (room made for what a sparse file claims):
// in a child process that is stopped at a bound of time or memory, so that the
// fault fails the test rather than holding the run or the machine.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

// The resident memory of a process in kB, -1 when it cannot be read.
inline long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// True when `body`, run in a forked child, ends within `seconds` with no
// failed expectation and, with `growth_mb`, without growing by more than that
// much memory over what it began with (what this process held).
inline bool EndsWithin(unsigned seconds, const std::function<void()>& body, long growth_mb = 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    if (pid < 0) return false;
    int status = -1;
    long start_kb = -1;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        const long kb = ResidentKb(pid);
        if (start_kb < 0) start_kb = kb;
        if (growth_mb > 0 && kb - start_kb > growth_mb * 1024) {
            ADD_FAILURE() << "the child grew by " << (kb - start_kb) / 1024 << " MB";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::usleep(20000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
