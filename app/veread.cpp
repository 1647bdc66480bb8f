#include "app/veread.h"

#include <cstdint>

#include "app/vealst.h"
#include "platform/pterm_in.h"
#include "vall/vkbdbase.h"

ReaderState reader;

void MsgReader() {
    // Without a terminal no key can come, and nothing waits for one.
    if (!platform::term_in_is_open() && the_keyboard.stuffed.empty()) return;
    // The area list is the first screen; a chosen area brings the list back
    // until the message view is part of the build, and leaving it ends.
    std::uint32_t area_id = 0;
    while (PickArea(" Mail areas ", 0, area_id) >= 0) {
        if (the_keyboard.quit_request || !platform::term_in_is_open()) break;
    }
}
