// Child programs: a command line run through the command interpreter, and quoting
// of outside values put into such a command line.
#pragma once

#include <string>
#include <string_view>

namespace pproc {

// The command interpreter: $COMSPEC when set, else $SHELL, else /bin/sh.
std::string shell_path();

// Runs `command` as `<shell> -c command` and waits for it. Returns the child's exit
// code (128 + signal number when a signal ended it), or -1 with errno when it could
// not be started. The caller gives the terminal back around the call.
int run_shell(std::string_view command);

// `text` as one word for the POSIX shell (single quotes; a quote inside becomes '\'').
std::string shell_quote(std::string_view text);

// Sets an environment variable for this process and its children; a null
// value removes it.
void set_env(const char* name, const char* value);

}  // namespace pproc
