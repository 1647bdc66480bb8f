#include "app/vestate.h"

#include "app/vedoss.h"

bool EditorActive = false;
bool UnattendedWriting = false;
bool ListerRunning = false;
bool AreasScanned = false;
