/*
 * Maintains an area's texts, mark-set bits and unread state. UpdateUnread works from the driver's
 * last-read index and ends in set_mark_set, so set 0 follows the count.
 */
#include "app/vearea.h"

#include <string>

void Area::set_texts(std::string_view echo_id, std::string_view desc, std::string_view path) {
    // Copies supply the terminating null that c_str() needs and survive a view into the strings
    // being replaced.
    const std::string e(echo_id), d(desc), p(path);
    driver_->strings.set(e.c_str(), d.c_str(), p.c_str());
}

void Area::set_mark_set(unsigned set, bool on) {
    if (set >= 16) return;
    const auto bit = static_cast<std::uint16_t>(1u << set);
    mark_bits = on ? static_cast<std::uint16_t>(mark_bits | bit)
                   : static_cast<std::uint16_t>(mark_bits & ~bit);
}

void Area::UpdateUnread() {
    if (!(state & kStateScanned)) return;
    // The position may lie past a count that shrank since; never go negative.
    const std::uint32_t lastread = driver_->lastread_index;
    const std::int32_t unread =
        msg_count > lastread ? static_cast<std::int32_t>(msg_count - lastread) : 0;
    // The first count is its own baseline: 5 raises no change, a later 3 does.
    if (!(state & kStateUnreadKnown)) {
        last_unread = unread;
        state |= kStateUnreadKnown;
    }
    if (unread != last_unread)
        state |= kStateUnreadChanged;
    else
        state &= static_cast<std::uint8_t>(~kStateUnreadChanged);
    last_unread = unread;
    set_mark_set(0, unread != 0);
}
