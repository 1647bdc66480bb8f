// Run flags shared by the writer, the editor, the lists and the exit.
#include "app/config/run_state.h"

#include "app/ui/exits.h"

bool EditorActive = false;
bool UnattendedWriting = false;
bool ListerRunning = false;
bool AreasScanned = false;
