/*
 * Keeps the latest traced entries in a ring of slots that is overwritten from its oldest end.
 * track_init must make the ring before track_function records anything; depth follows the entries
 * and exits, while position names the slot to be written next, from which track_dump walks back.
 */
#include "lib/function_track.h"

#include <chrono>
#include <cstdlib>

#include "lib/exit_list.h"
#include "lib/log.h"

namespace {

track_entry* ring = nullptr;
int ring_size = kTrackDefaultSize;
int position = 0;
int depth = 0;
bool active = false;
bool enabled = true;
bool trace = false;
bool release_registered = false;

const auto start_time = std::chrono::steady_clock::now();

std::uint32_t tick_now() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_time);
    return static_cast<std::uint32_t>(ms.count());
}

void log_entry(const track_entry& e) {
    const int indent = e.depth > 0 ? 2 * e.depth : 0;
    log_printf(report_log, "- %08lu  %*s%s", static_cast<unsigned long>(e.tick), indent, "",
               e.name);
}

}  // namespace

bool track_init(int n) {
    const int size = (n == -1) ? ring_size : n;
    if (size < 1) return false;
    // Zeroed slots have null names, which the dump takes as unused. The old ring is freed only
    // after this succeeds, so a failed call leaves it in use.
    auto* fresh =
        static_cast<track_entry*>(std::calloc(static_cast<std::size_t>(size), sizeof(track_entry)));
    if (!fresh) return false;
    std::free(ring);
    ring = fresh;
    ring_size = size;
    position = 0;
    depth = 0;
    active = true;
    if (!release_registered) release_registered = vatexit::register_exit_routine(track_release);
    return true;
}

void track_release() {
    if (!active) return;
    std::free(ring);
    ring = nullptr;
    active = false;
    position = 0;
    depth = 0;
}

void track_function(const char* name) {
    if (!active || !enabled) return;
    if (!name) {
        // Exits take no slot; an exit without a recorded entry must not push the depth below 0.
        if (depth > 0) --depth;
        return;
    }
    track_entry& e = ring[position];
    e = {tick_now(), name, depth};
    ++depth;
    if (trace) log_entry(e);
    position = (position + 1) % ring_size;
}

void track_dump() {
    if (!active) return;
    bool heading = false;
    int i = position;
    for (int k = 0; k < ring_size; ++k) {
        // position is one past the newest slot, so step back before reading: from 0 in a ring of
        // 50 to 49.
        i = (i == 0) ? ring_size - 1 : i - 1;
        if (!ring[i].name) continue;
        if (!heading) {
            log_printf(report_log, "! Function track dump follows:");
            heading = true;
        }
        log_entry(ring[i]);
    }
}

bool track_active() {
    return active;
}
bool track_enabled() {
    return enabled;
}
void set_track_enabled(bool on) {
    enabled = on;
}
void set_track_trace(bool on) {
    trace = on;
}
