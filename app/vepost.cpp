/*
 * Resets the source record; the mode has no effect here.
 */
#include "vepost.h"

#include "vemsgs.h"

void MakeMsg(int /*mode*/, MessageRecord& source) {
    ResetMsg(source);
}
