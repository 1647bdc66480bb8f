// The search manager of find, marking and mail routing: a one-line search text
// becomes a list of search terms (options, quotes, "&" and "|"), and a loaded
// message is matched against them, its hits recorded for the views. Also the
// reader's "Advanced Search Manager" dialog.
#pragma once

#include <string_view>

#include "winkit/form.h"
#include "winkit/search.h"

class Area;
struct MessageRecord;
struct stored_message;

// Parse modes: header and text, or the header only; other modes set no parts.
inline constexpr int kSearchHeaderAndText = 15, kSearchHeaderOnly = 7;

class vireon_search_manager : public search_manager {
  public:
    vireon_search_manager() = default;
    ~vireon_search_manager() override;

    // Builds the term list from a search text. Called once per search.
    void parse_spec(std::string_view text, int mode);
    // 1 when the message (loaded with its line list) matches, else 0. Records
    // every hit in msg.search_hits and as LINE_SEARCHHIT on the lines.
    // stop_at_first_hit: each term stops at its first hit. short_circuit:
    // terms run only until the result is known; otherwise every term runs and
    // keeps its satisfied flag in its score.
    int match_msg(MessageRecord& msg, int stop_at_first_hit, int short_circuit);
    // Asked of a message loaded without its line list: false only when
    // match_msg cannot find it once the lines are made, because a plain or
    // wildcard term the result needs wants a run of bytes that neither the
    // stored text nor a header field holds. True wherever the line model
    // could make such a run (translation, encodings, escapes, a quote's
    // carried prefix): such a message is decided on its lines.
    bool may_match_unwrapped(const MessageRecord& msg);
    // The same asked of a message as its base stores it; true for one the
    // bulk walk could not read.
    bool may_match_stored(const stored_message& msg);

    int invert = 0;     // "!" among the global options: callers invert the result
    int direction = 1;  // -1 when the text begins with "-"
};

// Looks at up to `limit` messages of the area's list from position `pos` on,
// one step of `direction` (1 or -1) at a time, through the driver's bulk walk:
// true with `pos` at the first that may match (any, for an inverted search),
// passing over message number `skip`; false with `pos` one step past the last
// looked at (0 or count + 1 at an end of the list). A walk that finds nothing
// returns after about 20 ms, whatever the limit, and before the next message
// when a key is waiting.
bool SeekCandidate(Area& area, vireon_search_manager& search, std::uint32_t& pos, int direction,
                   std::uint32_t limit, std::uint32_t skip = 0);

// Applies the option characters at the start of text to the term; returns
// the rest of the text.
std::string_view parse_search_options(search_item& term, std::string_view text);

// Whether a message header matches a search text (header fields only; an
// inverted search counts a miss). The packet imports route mail by it.
bool MatchesHeaderSearch(std::string_view search, MessageRecord& msg);

// Reader command 0xFF7C: the "Advanced Search Manager" dialog.
void ReadSearchManager();

// The dialog's form: Enter in a field offers the field's pick list.
class search_mgr_form : public vwinput2 {
  public:
    explicit search_mgr_form(vwindow& window) : vwinput2(window) {}
    ~search_mgr_form() override = default;
    int validate() override;
    // Shows a pick list under the current field and copies the choice into it
    // (not for the options column, whose choices change nothing).
    static void pick_value(search_mgr_form& form, const char* const* items, int count,
                           const char* title);
};
