#include <cstdio>

#include "app/vedoss.h"
#include "app/veinit.h"

int main(int argc, char** argv) {
    Initialize(argc, argv);
    // The reader loop joins here; until then a found configuration is reported.
    std::printf("\n* Configuration file: %s\n", ConfigLocation.config.c_str());
    // Ends through the exit routines, so that a fatal error met while the
    // static objects go away cannot start the run-time's exit a second time.
    EndProgram(ExitCode);
}
