// The function track: a ring of the names of the traced functions entered
// last, dumped to the report log after a fatal error. A traced function calls
// track_function with its own name on entry and with null before each return.
#pragma once

#include <cstdint>

struct track_entry {
    std::uint32_t tick;  // milliseconds since the program started
    const char* name;    // static text, not owned; null in a slot never used
    std::int32_t depth;  // nesting depth at entry, 0 for the outermost
};

inline constexpr int kTrackDefaultSize = 50;

// Makes the ring (n entries; -1 keeps the size, 50 unless set before) and
// registers track_release as an exit routine. False when the ring cannot be
// made; tracking then stays inactive.
bool track_init(int n);
// Frees the ring; tracking becomes inactive.
void track_release();

// Entry (name) or exit (null) of a traced function; nothing while tracking
// is suspended. Under the trace switch every entry is also logged.
void track_function(const char* name);

// Entry on construction, exit on destruction: every return leaves the ring right.
class track_scope {
  public:
    explicit track_scope(const char* name) { track_function(name); }
    ~track_scope() { track_function(nullptr); }
    track_scope(const track_scope&) = delete;
    track_scope& operator=(const track_scope&) = delete;
};

// Writes the used slots to the report log, newest first, after the heading
// "! Function track dump follows:"; nothing when no slot was used.
void track_dump();

// The ring exists.
bool track_active();
// Tracking is not suspended. A caller suspends it around work whose own calls
// must not enter the ring, and restores the value it found.
bool track_enabled();
void set_track_enabled(bool on);
// The trace switch of the command line: log every entry as it happens.
void set_track_trace(bool on);
