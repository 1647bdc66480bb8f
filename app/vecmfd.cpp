/*
 * Passes the deletion on to the area, ignoring the direction.
 */
#include "vecmfd.h"

#include "vearea.h"

void DeleteMsg(Area& area, MessageRecord& msg, int) {
    area.DeleteMsg(msg);
}
