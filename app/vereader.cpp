#include "app/vereader.h"

#include "app/vewait.h"
#include "platform/pterm_in.h"
#include "vall/vkbdbase.h"
#include "vall/vkbdgetm.h"

namespace {
constexpr vkey kKeyEsc = 0x011B;  // what the time-out presses
}

void MsgReader() {
    // Without a terminal no key can come, and nothing waits for one.
    if (!platform::term_in_is_open() && the_keyboard.stuffed.empty()) return;
    for (;;) {
        const vkey k = kbd_get_key(1);
        if (k == kKeyIdleTick) {
            KeyWaitIdle(kKeyEsc);
            continue;
        }
        if (k != 0 && k != kKeyEmptyRecord) return;
    }
}
