// A test's temporary folder is its own: another run of the same test on the
// machine (another process) sets up and tears down without touching it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

// True when `run_again`, the fixture's set-up and tear-down run in a second
// process as another run of the same test would, leaves the folder `dir` of
// this run with what it holds.
inline bool SecondRunLeavesFolderAlone(const std::filesystem::path& dir,
                                       const std::function<void()>& run_again) {
    const std::filesystem::path mine = dir / "kept_by_this_run";
    std::ofstream(mine) << "x";
    const pid_t pid = ::fork();
    if (pid == 0) {
        run_again();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::filesystem::exists(mine);
}
