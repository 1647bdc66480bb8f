// Sound: the terminal bell, and sound files played by an external player that
// the configuration names. Without a player the sound device is absent.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Rings the terminal bell (through the terminal target of pclip.h).
void terminal_bell();

// The player command: a program and its fixed arguments, separated by blanks;
// the sound file is passed as one further argument, never through a shell.
void set_sound_player(std::string_view command);
const std::string& sound_player();

bool sound_file_readable(std::string_view path);

// Starts the player on a file without waiting; the process id, or -1.
pid_t sound_start(std::string_view file);
// True while that player runs (a finished one is reaped).
bool sound_running(pid_t pid);
void sound_pause(pid_t pid);
void sound_resume(pid_t pid);
// Ends the player and reaps it.
void sound_stop(pid_t pid);

}  // namespace platform
