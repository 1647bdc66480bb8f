// Child programs: a command line run through the command interpreter, and quoting
// of outside values put into such a command line.
#pragma once

#include <string>
#include <string_view>

namespace pproc {

// The interpreter of every command line the program builds. Always the POSIX
// shell: shell_quote's quoting means nothing to fish or tcsh, so neither
// $COMSPEC nor $SHELL may choose it.
inline constexpr const char* kCommandShell = "/bin/sh";

// The user's interactive shell, for the shell-escape key only: $SHELL, else /bin/sh.
std::string interactive_shell();

// Runs `command` as `/bin/sh -c command` and waits for it. Returns the child's exit
// code (128 + signal number when a signal ended it), or -1 with errno when it could
// not be started. The caller gives the terminal back around the call.
int run_shell(std::string_view command);

// Starts the interactive shell itself (no command) and waits for it; results as
// run_shell gives them.
int run_interactive_shell();

// A child fed through a pipe: `fd` is the write end of its standard input.
struct shell_writer {
    int fd = -1;
    int pid = -1;
};
// Starts `/bin/sh -c command` with its standard input a pipe and its standard
// output and error going nowhere (the screen stays the program's). fd -1 with
// errno when it could not be started.
shell_writer start_shell_writer(std::string_view command);
// Closes the pipe (when still open) and waits for the child: its exit code as
// run_shell gives it, or -1.
int finish_shell_writer(shell_writer& w);

// `text` as one word for the POSIX shell (single quotes; a quote inside becomes '\'').
std::string shell_quote(std::string_view text);

// Sets an environment variable for this process and its children; a null
// value removes it.
void set_env(const char* name, const char* value);

}  // namespace pproc
