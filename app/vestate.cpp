// Run flags shared by the writer, the editor, the lists and the exit.
#include "app/vestate.h"

#include "app/vedoss.h"

bool EditorActive = false;
bool UnattendedWriting = false;
bool ListerRunning = false;
bool AreasScanned = false;
