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
// Until one is set, the player is the first of pw-play, paplay and aplay
// found on the PATH; an empty command means no player (the device is absent).
void set_sound_player(std::string_view command);
void use_default_sound_player();
const std::string& sound_player();
// The first of pw-play, paplay and aplay in a PATH-style list; "" when none.
std::string find_sound_player(std::string_view path_list);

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
