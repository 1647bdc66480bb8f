// What the benchmarks that start the program in a child process share.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vrn_bench {

// Makes this (forked) process start the program as the user of `home` would,
// with no terminal, so the screen stays headless and no key comes but those
// stuffed: standard input and output go to /dev/null. Returns the argument
// vector "vrn2 -C<config> <more...> -M" (valid while `store` lives).
inline std::vector<char*> headless_child(const std::filesystem::path& home,
                                         const std::filesystem::path& config,
                                         std::vector<std::string> more,
                                         std::vector<std::string>& store) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("VRNCMD");
    store = {"vrn2", "-C" + config.string()};
    for (std::string& m : more) store.push_back(std::move(m));
    store.push_back("-M");
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace vrn_bench
