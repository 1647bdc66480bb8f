// Delete, copy, move and forward.
#pragma once

class Area;
struct MessageRecord;

// Deletes the message the record names from the area; the record's number
// becomes the area's new current message number (0 when it is empty).
void DeleteMsg(Area& area, MessageRecord& msg, int direction);
