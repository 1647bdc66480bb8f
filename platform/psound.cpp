/*
 * Rings the bell and runs an external program to play sound files. The player command is the
 * configured one or else a PATH search result; sound_start splits it into words, adds the file and
 * spawns it. The pid it returns is the only handle: the caller keeps it and passes it to the other
 * calls, which ignore values of 0 or less. A finished player stays a zombie until sound_running or
 * sound_stop collects it.
 */
#include "platform/psound.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/pclip.h"

extern char** environ;

namespace platform {

namespace {

// Unset: the first player found on the PATH; set (even to ""): that command.
std::optional<std::string>& chosen_player() {
    static std::optional<std::string> command;
    return command;
}

// Runs of blanks count as one separator and quotes have no meaning, so an argument cannot contain
// a blank. An empty or all-blank command gives no words, which sound_start reports as -1.
std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

}  // namespace

void terminal_bell() {
    terminal_out& out = current_terminal_out();
    if (out.is_terminal()) out.write("\a");
}

void set_sound_player(std::string_view command) {
    chosen_player() = std::string(command);
}

void use_default_sound_player() {
    chosen_player().reset();
}

std::string find_sound_player(std::string_view path_list) {
    // Names are the outer loop, so pw-play in the last directory still wins over aplay in the
    // first.
    for (const char* name : {"pw-play", "paplay", "aplay"}) {
        std::size_t i = 0;
        // The <= lets a trailing empty entry count: "/a:" gives "/a", then at i = 3 an empty
        // entry, read as the current directory.
        while (i <= path_list.size()) {
            std::size_t end = path_list.find(':', i);
            if (end == std::string_view::npos) end = path_list.size();
            std::string dir(path_list.substr(i, end - i));
            if (dir.empty()) dir.push_back('.');
            const std::string candidate = dir + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
            i = end + 1;
        }
    }
    return std::string();
}

const std::string& sound_player() {
    // Holds the search result so that a reference can be returned; the next search overwrites it.
    static std::string found;
    if (chosen_player()) return *chosen_player();
    const char* path = std::getenv("PATH");
    found = find_sound_player(path ? path : "");
    return found;
}

bool sound_file_readable(std::string_view path) {
    const std::string p(path);
    return !p.empty() && access(p.c_str(), R_OK) == 0;
}

pid_t sound_start(std::string_view file) {
    std::vector<std::string> words = split_words(sound_player());
    if (words.empty()) return -1;
    words.emplace_back(file);
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The player must not scribble over the screen or read the keyboard.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool sound_running(pid_t pid) {
    if (pid <= 0) return false;
    int status = 0;
    pid_t r;
    do {
        // 0 means not yet ended, which includes a paused player. Once a call has reaped the
        // player, later ones fail with ECHILD and give false.
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

void sound_pause(pid_t pid) {
    if (pid > 0) kill(pid, SIGSTOP);
}

void sound_resume(pid_t pid) {
    if (pid > 0) kill(pid, SIGCONT);
}

void sound_stop(pid_t pid) {
    // The check also reaps a player that has already ended, so no signal goes to a finished
    // process.
    if (pid <= 0 || !sound_running(pid)) return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a paused player must wake to end
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
