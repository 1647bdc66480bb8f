// The program entry: start-up, the reader, the exit code.
#include <cstdio>

#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "app/ui/exits.h"
#include "platform/pscreen.h"

int main(int argc, char** argv) {
    Initialize(argc, argv);
    MsgReader();
    // The configuration in use is named on the console once the screen is back.
    RunExitRoutines();
    platform::screen_close();
    std::printf("\n* Configuration file: %s\n", ConfigLocation.config.c_str());
    // Ends through the exit routines, so that a fatal error met while the
    // static objects go away cannot start the run-time's exit a second time.
    EndProgram(ExitCode);
}
