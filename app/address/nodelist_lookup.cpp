// Nodelist look-ups and the node browser.
#include "app/address/nodelist_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_defs.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/config/paths.h"
#include "app/config/reader_keywords.h"
#include "app/config/switches.h"
#include "app/reader/reader.h"
#include "app/text/quotes.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "app/ui/waiting.h"
#include "app/write/attribute_keys.h"
#include "ftn/nodelist_frontdoor.h"
#include "ftn/nodelist_v7.h"
#include "lib/log.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// Result slot shared by the search and the browser. SearchNodelist fills it with whatever entry
// the reader landed on, match or not, so it may be used only after a return value that says found.
ftn_nodelist_entry FoundNodeEntry;
// Borrowed, not owned: LookupAddressee points it at its own reader while that reader exists and
// sets it back to null before the reader is destroyed.
ftn_nodelist_index_base* CurrentNodeIndex = nullptr;
NodeBrowserStyle NodeBrowserSettings;

// The first path that is set decides the format, so a version 7 path hides a FrontDoor path set
// beside it; with none set, the nodelist directory is used. The reader comes back unopened, and
// the caller must open it and check the result.
std::unique_ptr<ftn_nodelist_index_base> MakeNodelistReader(const CfgPaths& paths) {
    std::unique_ptr<ftn_nodelist_index_base> r;
    if (!paths.node_v7_path.empty()) {
        r = std::make_unique<ftn_version7_nodelist_index>();
        r->path = paths.node_v7_path;
    } else if (!paths.node_fd_path.empty()) {
        r = std::make_unique<ftn_frontdoor_nodelist_index>();
        r->path = paths.node_fd_path;
    } else if (!paths.sorted_user_file.empty()) {
        r = std::make_unique<ftn_fidouser_nodelist_index>();
        r->path = paths.sorted_user_file;
    } else {
        r = std::make_unique<ftn_vireon_nodelist_index>();
        r->path = paths.nodelist_dir;
    }
    return r;
}

// Each part is preset to 0xFFFF, so a part still holding that value was not typed. With area
// 2:280/464, a parsed point 7 alone gives 2:280/464.7, while a parsed net 281 alone gives 2:281/0,
// because the area's node is borrowed only for a lone point. Without any part, `out` and `exact`
// stay untouched.
bool ParseTypedAddress(std::string_view text, const ftn_addr& area, ftn_addr& out, bool& exact) {
    ftn_addr a;
    a.fill(0xFFFF);
    a.parse(text);
    const bool zone = a.zone != 0xFFFF, net = a.net != 0xFFFF, node = a.node != 0xFFFF,
               point = a.point != 0xFFFF;
    if (!zone && !net && !node && !point) return false;
    out = ftn_addr(zone ? a.zone : area.zone, net ? a.net : area.net,
                   node ? a.node : (point ? area.node : 0), point ? a.point : 0);
    // The values 0xFFFD to 0xFFFF cannot be searched for as numbers, so they become 0 and the
    // address counts as inexact. `exact` is only ever cleared here; the caller has to set it
    // first.
    for (std::uint16_t* part : {&out.zone, &out.net, &out.node, &out.point})
        if (*part >= 0xFFFD) {
            *part = 0;
            exact = false;
        }
    return true;
}

// True only for an exact key that exactly one entry has. Otherwise the reader still stands where
// the look-up left it, and that is where the browser opens its list.
bool SearchNodelist(ftn_nodelist_index_base& reader, bool by_name, std::string_view name,
                    const ftn_addr& address, bool exact) {
    const int hit = by_name ? reader.find_name(name) : reader.find_address(address);
    bool found = exact && hit && reader.found;
    // Held twice: a reader may land on either of the equal keys, so both
    // neighbours are looked at.
    for (const bool forward : {false, true}) {
        if (!found) break;
        reader.push_position();
        // A neighbour that matches as well makes the hit ambiguous, so the user must choose. The
        // push and pop around the step put the reader back on the hit before its entry is copied
        // below.
        if ((forward ? reader.next() : reader.previous()) && reader.found) found = false;
        reader.pop_position();
    }
    FoundNodeEntry.assign(reader.entry);
    return found;
}

// Extra width is split in three, and the last column takes what the division leaves over. 80
// columns give 21, 24 and 29; 100 give 27, 30 and 37. With the four blanks of FormatNodeRow that
// makes 78 and 98, the width inside the list's border.
NodeColumns NodeBrowserColumns(int screen_cols) {
    const int extra = screen_cols - 80;
    const int third = extra / 3;
    return {third + 21, third + 24, extra - 2 * third + 29};
}

namespace {

// Cuts or pads to exactly `width` characters; a negative width counts as 0, since the cast to an
// unsigned size would otherwise make it huge.
std::string Column(std::string_view text, int width) {
    std::string s(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
    s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return s;
}

// Left text, then the right text ending one column before the edge, then a blank.
std::string LeftRight(std::string left, const std::string& right, int width) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    std::string line(w, ' ');
    const std::size_t right_end = w > 0 ? w - 1 : 0;
    // Width 80 and a right text of 10 characters: it starts at column 69 and ends at 78, leaving
    // 79 blank. The left text is cut to 69 characters so that it cannot overwrite the right one; a
    // right text of 79 or more leaves no room for it.
    const std::size_t right_at = right.size() < right_end ? right_end - right.size() : 0;
    line.replace(right_at, std::min(right.size(), w - right_at), right, 0,
                 std::min(right.size(), w - right_at));
    if (left.size() > right_at) left.resize(right_at);
    line.replace(0, left.size(), left);
    return line;
}

}  // namespace

// The column of the index in use comes first, so the rows read in the order in which the reader
// steps through them.
std::string FormatNodeRow(const ftn_nodelist_entry& e, bool by_name, int screen_cols) {
    const NodeColumns w = NodeBrowserColumns(screen_cols);
    std::string s = " ";
    if (by_name)
        s += Column(e.sysop, w.sysop) + " " + Column(e.address_text, w.address);
    else
        s += Column(e.address_text, w.address) + " " + Column(e.sysop, w.sysop);
    s += ' ';
    s += Column(e.name, w.system);
    s += ' ';
    // Cuts the row as well as padding it: on a narrow screen the columns could otherwise run over
    // the border.
    s.resize(static_cast<std::size_t>(std::max(screen_cols - 2, 0)), ' ');
    return s;
}

// Row 0 shows the person, system, status and phone; any other row shows the location, address,
// speed and flags. Separators appear only when the text they belong to is there.
std::string FormatNodeDetail(const ftn_nodelist_entry& e, int row, int screen_cols) {
    std::string left, right;
    if (row == 0) {
        left = std::string(" ") + e.sysop + (e.name[0] ? ", " : "") + e.name;
        if (e.status[0]) left += std::string(" <") + e.status + ">";
        left += " ";
        right =
            std::string(ScreenText(279, "Phone")) + " " + (e.phone[0] ? e.phone : "-Unpublished-");
    } else {
        left = std::string(" ") + e.location + (e.location[0] ? ", " : "") + e.address_text;
        if (e.baud[0]) right = std::string(e.baud) + " Bps";
        if (e.baud[0] && e.flags[0]) right += ", ";
        right += e.flags;
    }
    return LeftRight(left, right, screen_cols);
}

namespace {

// Scan code in the high byte, character in the low byte: Backspace is scan 0x0E with character 8.
// Run handles the movement keys and Tab before it looks at any key binding.
constexpr vkey kUp = 0x4800, kDown = 0x5000, kPgUp = 0x4900, kPgDn = 0x5100, kHome = 0x4700,
               kEnd = 0x4F00, kTab = 0x0F09, kBackspace = 0x0E08, kEsc = 0x011B;

// Any answer but 0 means that the user wants to quit.
int AskQuitAnswer() {
    if (area_screen_hooks.ask_quit) return area_screen_hooks.ask_quit();
    vmenu menu;
    return AskQuit(menu);
}
// Longest search text in characters. The constructor, SwitchMode and Type each keep to it.
constexpr std::size_t kSearchRoom = 41;
constexpr int kHelpCategory = 4007;
constexpr std::uint16_t kQuitAtOnce = 0xFF39;

// The reader's position is the browser's real cursor: each movement steps the reader, chooses a
// bar row, and lets Fill rebuild the cached rows around it. Code added here must leave the reader
// on the bar's entry, or the list jumps at the next key. Rows count from 1 to rows_, and slot 0 of
// the cache stays unused.
class NodeBrowser {
  public:
    NodeBrowser(ftn_nodelist_index_base& idx, std::string_view text, int top, const ftn_addr& area)
        : idx_(idx), st_(NodeBrowserSettings), area_(area), search_(text.substr(0, kSearchRoom)) {
        cols_ = platform::screen_cols();
        top_ = top;
        height_ = platform::screen_rows() - top - 1;
        // Four lines go to the two detail lines and the list's border. 25 screen rows with top 6
        // give a height of 18 and 14 list rows, and the last screen line stays free.
        rows_ = std::max(height_ - 4, 1);
        cache_.resize(static_cast<std::size_t>(rows_) + 1);
        filled_.assign(static_cast<std::size_t>(rows_) + 1, false);
    }

    // Returns 1 only when a filled row was accepted, and only then changes FoundNodeEntry. What is
    // set up before the loop is undone after it, so the loop must be left through `go` and not by
    // a return.
    int Run() {
        // Alt-letters are search text here, not the writer's attribute toggles.
        MessageRecord* attr_msg = top_ == 0 ? AttrKeysMessage() : nullptr;
        if (attr_msg) SetAttrKeys(0, attr_msg);
        const bool cursor_was_hidden = vid_cursor_hidden();
        vid_hide_cursor();
        const bool help_pushed = help_push_category(kHelpCategory) == WERR_NONE;
        detail_ = win_open(top_, 0, top_ + 1, cols_ - 1, 5, st_.normal_attr, st_.normal_attr);
        list_ = win_open(top_ + 2, 0, top_ + height_ - 1, cols_ - 1, st_.box_type, st_.border_attr,
                         st_.normal_attr);
        Title();
        // The bar's row must be settled before Fill, which lays out the entries above and below
        // it.
        PlaceBar();
        Fill();
        int chosen = 0;
        for (bool go = true; go;) {
            Details();
            const vkey k = kbd_get_key(1);
            // The idle tick is not a key press; without this it would go on to the bindings and
            // the search text.
            if (k == kKeyIdleTick) {
                KeyWaitIdle(kQuitAtOnce);
                continue;
            }
            switch (k) {
                case kUp:
                    Move(-1);
                    continue;
                case kDown:
                    Move(1);
                    continue;
                case kPgUp:
                    Page(-1);
                    continue;
                case kPgDn:
                    Page(1);
                    continue;
                case kHome:
                    Ends(false);
                    continue;
                case kEnd:
                    Ends(true);
                    continue;
                case kTab:
                    SwitchMode();
                    continue;
                default:
                    break;
            }
            // Keys from 0xFE80 up are commands already (the idle time-out stuffs one).
            std::uint16_t command = k < 0xFE80 ? Command(k) : static_cast<std::uint16_t>(k);
            // A declined quit leaves the command at 0xFF31, which has no case of its own and does
            // nothing in the default branch, as only command 0 is treated as typing.
            if (command == 0xFF31 && AskQuitAnswer() != 0) command = kQuitAtOnce;
            switch (command) {
                case 0xFF30:
                    go = false;
                    break;
                case kQuitAtOnce:
                    // Leaving at once: the screens below end as the Esc reaches them.
                    the_keyboard.quit_request = 1;
                    // A key that is already waiting is left alone, so no second one is queued on
                    // top of it.
                    if (!kbd_has_stuffed()) kbd_stuff_key(kEsc);
                    go = false;
                    break;
                case 0xFF32:
                    if (area_screen_hooks.shell_escape) area_screen_hooks.shell_escape();
                    Title();
                    Fill();
                    break;
                case 0xFF33:
                    // These bound movements make the next typed character start a new search text;
                    // the fixed keys above leave that flag as it is.
                    new_text_ = true;
                    Ends(false);
                    break;
                case 0xFF34:
                    new_text_ = true;
                    Ends(true);
                    break;
                case 0xFF35:
                    new_text_ = true;
                    Move(1);
                    break;
                case 0xFF36:
                    new_text_ = true;
                    Move(-1);
                    break;
                case 0xFF3A:
                    // Enter has two meanings: after typing it searches, and the next Enter, with
                    // nothing typed in between, takes the entry under the bar. On an empty row it
                    // leaves with nothing chosen.
                    if (typed_) {
                        Search();
                    } else {
                        chosen = filled_[static_cast<std::size_t>(row_)] ? 1 : 0;
                        go = false;
                    }
                    break;
                case 0xFFA4:
                    break;
                default:
                    // Only a key without a command gets here as text, and a key macro bound to it
                    // takes precedence.
                    if (command == 0 && !PlayKeyMacro(k, KeySet::Nodelist)) Type(k);
            }
        }
        // Closed, not forgotten: the screen below gets back what the browser covered.
        for (const int w : {list_, detail_})
            if (w > 0 && win_select(w) == WERR_NONE) win_close();
        // Popped only if the push succeeded; otherwise the category of the screen below would be
        // removed.
        if (help_pushed) help_pop_category();
        if (!cursor_was_hidden) vid_show_cursor();
        if (attr_msg) SetAttrKeys(1, attr_msg);
        // The choice comes from the cached copy and replaces what SearchNodelist had left there.
        if (chosen) FoundNodeEntry.assign(cache_[static_cast<std::size_t>(row_)]);
        return chosen;
    }

  private:
    static std::uint16_t Command(vkey k) {
        // Only the character byte is lowered and the scan code kept: 0x1E41 becomes 0x1E61.
        const vkey lowered = static_cast<vkey>((k & 0xFF00) | std::tolower(k & 0xFF));
        // Read bindings match the lowered key, the built-in ones the key as typed.
        const bool bound = !KeySetBindings(KeySet::Nodelist).empty();
        return KeySetCommand(bound ? lowered : k, KeySet::Nodelist, KeyMatch::Exact);
    }

    void Title() {
        win_select(list_);
        char buf[80];
        // The screen text serves as the format, so a replacement for it must keep exactly one %s.
        // Anything beyond 79 characters is cut.
        std::snprintf(buf, sizeof buf, ScreenText(278, " Lookup: %s "), search_.c_str());
        win_title(std::string_view(buf), 2, st_.title_attr);
    }

    // With 14 rows the bar goes to row 4 for setting 1, row 10 for -1, row 1 for 2, row 14 for -2
    // and row 8 for anything else.
    void PlaceBar() {
        switch (st_.bar_position) {
            case 1:
                row_ = rows_ / 4 + 1;
                break;
            case -1:
                row_ = rows_ / 4 * 3 + 1;
                break;
            case 2:
                row_ = 1;
                break;
            case -2:
                row_ = rows_;
                break;
            default:
                row_ = rows_ / 2 + 1;
        }
        row_ = std::clamp(row_, 1, rows_);
    }

    // Copies the entry, because the reader's own one changes with the next step.
    void Put(int row) {
        cache_[static_cast<std::size_t>(row)].assign(idx_.entry);
        filled_[static_cast<std::size_t>(row)] = true;
    }

    // Rows around the reader's position: above with "previous", below with "next".
    void Fill() {
        // Both walks start from the bar's entry, so the position is saved and restored for each,
        // and the reader ends where it began. With 14 rows and the bar on 8, up to seven entries
        // go above and six below; at an end of the nodelist the remaining rows stay unfilled. A
        // reader without a current entry gives an empty list.
        ShowInfoWindow(ScreenText(96, " Wait "));
        std::fill(filled_.begin(), filled_.end(), false);
        if (idx_.entry.address_text[0] || idx_.entry.sysop[0]) {
            idx_.push_position();
            Put(row_);
            int r = row_;
            while (r > 1 && idx_.previous()) Put(--r);
            idx_.pop_position();
            idx_.push_position();
            r = row_;
            while (r < rows_ && idx_.next()) Put(++r);
            idx_.pop_position();
        }
        ShowInfoWindow(nullptr);
        Draw();
    }

    void Draw() {
        win_select(list_);
        const std::string blank(static_cast<std::size_t>(cols_ - 2), ' ');
        // Fill works outwards from the bar, so the filled rows form one block. The row next to
        // either end of it gets a rule: with rows 5 to 14 filled, row 4 shows the rule and rows 1
        // to 3 are blank.
        int first = 0, last = 0;
        for (int r = 1; r <= rows_; ++r)
            if (filled_[static_cast<std::size_t>(r)]) {
                if (!first) first = r;
                last = r;
            }
        for (int r = 1; r <= rows_; ++r) {
            const int y = r - 1;
            if (filled_[static_cast<std::size_t>(r)]) {
                win_print(y, 0, r == row_ ? st_.bar_attr : st_.normal_attr,
                          FormatNodeRow(cache_[static_cast<std::size_t>(r)], idx_.by_name, cols_));
            } else if ((first && r == first - 1) || (last && r == last + 1)) {
                win_put_repeat(y, 0, st_.normal_attr, box_set(st_.box_type)[kBoxTop], cols_ - 2);
            } else {
                win_print(y, 0, st_.normal_attr, blank);
            }
        }
        const char* index = idx_.index_name();
        const char* raw = idx_.nodelist_name();
        std::string bottom = std::string(" ") + (index ? index : "");
        if (index && raw) bottom += std::string(" / ") + raw;
        bottom += " ";
        win_title(std::string_view(bottom), 6, st_.title_attr);
    }

    void Details() {
        win_select(detail_);
        const ftn_nodelist_entry& e = cache_[static_cast<std::size_t>(row_)];
        const bool have = filled_[static_cast<std::size_t>(row_)];
        // Fill clears only the flags, not the cached entries, so an unfilled row must show this
        // empty entry instead of an old one.
        ftn_nodelist_entry none;
        win_print(0, 0, st_.normal_attr, FormatNodeDetail(have ? e : none, 0, cols_));
        win_print(1, 0, st_.normal_attr, FormatNodeDetail(have ? e : none, 1, cols_));
    }

    // The reader stands on the bar's entry between keys.
    void Move(int dir) {
        const int ok = dir < 0 ? idx_.previous() : idx_.next();
        if (!ok) {
            // Without wrap a failed step changes nothing on screen. With it, going up from the
            // first entry shows the last one on the bottom row, and going down from the last shows
            // the first on the top row.
            if (!st_.wrap) return;
            if (dir < 0) {
                idx_.last();
                row_ = rows_;
            } else {
                idx_.first();
                row_ = 1;
            }
        } else {
            // At the top or bottom row the bar stays put and the list scrolls under it.
            row_ = std::clamp(row_ + dir, 1, rows_);
        }
        Fill();
    }

    void Page(int dir) {
        // The first press takes the bar to the edge of the window, further ones move a page less
        // one row, so one entry stays in view. With 14 rows and the bar on 8, PgDn steps 6
        // entries, then 13. Near the end of the nodelist the walk stops early and the entry
        // reached is put on the edge row.
        const bool at_edge = dir < 0 ? row_ == 1 : row_ == rows_;
        const int steps = at_edge ? rows_ - 1 : (dir < 0 ? row_ - 1 : rows_ - row_);
        for (int i = 0; i < steps; ++i)
            if (!(dir < 0 ? idx_.previous() : idx_.next())) break;
        row_ = dir < 0 ? 1 : rows_;
        Fill();
    }

    void Ends(bool end) {
        if (end)
            idx_.last();
        else
            idx_.first();
        row_ = end ? rows_ : 1;
        Fill();
    }

    // Looks the bar's entry up again under its other key, so the user stays on the same node while
    // the order changes. A reader that lacks the other index gets the present search text looked
    // up by name instead.
    void SwitchMode() {
        const ftn_nodelist_entry& e = cache_[static_cast<std::size_t>(row_)];
        if (idx_.by_name && idx_.can_find_by_address()) {
            search_ = e.address_text;
            idx_.find_address(e.address);
        } else if (!idx_.by_name && idx_.can_find_by_name()) {
            search_ = e.sysop;
            idx_.find_name(search_);
        } else {
            idx_.find_name(search_);
        }
        // Cut only after the look-up, which thus gets the whole name.
        if (search_.size() > kSearchRoom) search_.resize(kSearchRoom);
        Title();
        PlaceBar();
        Fill();
    }

    void Type(vkey k) {
        const int ch = k & 0xFF;
        if (search_.size() >= kSearchRoom && k != kBackspace) return;
        // After a search the first character typed replaces the old text, but a space or Backspace
        // edits it, so a surname can be added to a first name just searched for.
        if (new_text_ && k != kBackspace && !std::isspace(ch)) search_.clear();
        new_text_ = false;
        // Drops control characters and keys that carry no character, whose low byte is 0.
        if (ch < 32 && k != kBackspace) return;
        if (k == kBackspace) {
            if (!search_.empty()) search_.pop_back();
        } else {
            search_ += static_cast<char>(ch);
        }
        // Makes the next Enter search instead of choosing.
        typed_ = true;
        Title();
    }

    void Search() {
        typed_ = false;
        new_text_ = true;
        ftn_addr a;
        bool exact = true;
        // Text counts as an address only if it yields a net, its own or the area's; everything
        // else is searched as a name. `exact` is not used here, since the user sees where the
        // search landed.
        if (ParseTypedAddress(search_, area_, a, exact) && a.net != 0)
            idx_.find_address(a);
        else
            idx_.find_name(search_);
        Title();
        PlaceBar();
        Fill();
    }

    ftn_nodelist_index_base& idx_;
    NodeBrowserStyle st_;
    ftn_addr area_;
    std::string search_;
    int cols_ = 80, top_ = 0, height_ = 0, rows_ = 1, row_ = 1;
    int detail_ = 0, list_ = 0;
    // typed_: the search text was edited since the last search. new_text_: the next character
    // typed begins a new text; it starts true, so the text the browser opened with can simply be
    // typed over.
    bool typed_ = false, new_text_ = true;
    std::vector<ftn_nodelist_entry> cache_;
    std::vector<bool> filled_;
};

}  // namespace

// Without a configuration the built-in defaults of the style are returned.
NodeBrowserStyle ConfiguredNodeBrowserStyle() {
    constexpr int kListColourSet = 11;
    NodeBrowserStyle st;
    if (!cfg) return st;
    // The mask keeps the box type within 0 to 7.
    st.box_type = ColourSlot(kListColourSet, 0) & 7;
    st.normal_attr = ColourSlot(kListColourSet, 1);
    st.border_attr = ColourSlot(kListColourSet, 2);
    st.title_attr = ColourSlot(kListColourSet, 3);
    st.bar_attr = ColourSlot(kListColourSet, 4);
    st.bar_position = cfg->reader.list_cursor;
    st.wrap = cfg->switches[Sw::ListWrap] != 0;
    return st;
}

// CurrentNodeIndex must be open and positioned already: `text` is only shown as the search text
// and not searched for until the user edits it and presses Enter. Without a reader the answer is
// 0, as if nothing was chosen.
int RunNodeBrowser(std::string_view text, int top_row, const ftn_addr& area) {
    if (!CurrentNodeIndex) return 0;
    NodeBrowser b(*CurrentNodeIndex, text, top_row, area);
    return b.Run();
}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
bool HasNoCase(std::string_view text, std::string_view part) {
    // An empty part matches nothing, so a blank robot name does not shut out every addressee.
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}
void TrimRight(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

}  // namespace

// With `mode` 0 or more each step may settle the addressee and return at once, and `mode` is the
// browser's top row should it open. A negative mode skips those returns and always ends in the
// browser, at row -mode. Returns 1 when `text` and `address` hold a usable addressee. Steps run
// from the most specific to the nodelist search, and later ones work on the text that earlier ones
// rewrote, so their order matters.
int LookupAddressee(AddresseeFields& msg, ftn_addr& address, std::string& text, int mode,
                    const char* status_text, const AddresseeLookupContext& ctx) {
    TrimRight(text);
    bool by_name = !text.empty(), exact = !text.empty();
    // An empty text looks up the area's own address, with `exact` false so that the browser opens
    // there instead of the address being taken silently.
    address = text.empty() ? ctx.aka : ftn_addr();
    const std::string given = text;

    // Address macros.
    for (const AddrMacro& m : ctx.macros) {
        if (!EqualNoCase(m.macro, text)) continue;
        std::string name = m.name;
        // A macro name starting with @ carries an Internet address: "@Gate/person" gives the name
        // "Gate" and the reply address "person". Without a slash everything behind the @ is the
        // reply address and the name becomes "UUCP".
        if (!name.empty() && name[0] == '@') {
            const std::size_t slash = name.find('/');
            if (slash != std::string::npos) {
                msg.replyaddr = msg.inet_to = name.substr(slash + 1);
                name = name.substr(1, slash - 1);
            } else {
                msg.replyaddr = msg.inet_to = name.substr(1);
                name = "UUCP";
            }
        }
        text = name;
        // A macro without a net of its own is sent through the gate.
        address = m.addr.net ? m.addr : ctx.gate_addr;
        TrimRight(text);
        if (mode >= 0) return address.net ? 1 : 0;
    }

    // Internet addresses through the area's gate.
    if (text.find('@') != std::string::npos && ctx.gate_addr.net) {
        msg.inet_to = text;
        if (!ctx.gate_name.empty()) {
            msg.replyaddr = text;
            msg.to_name = ctx.gate_name;
            text = msg.to_name;
        }
        address = ctx.gate_addr;
        if (mode >= 0) return 1;
        // In a negative mode the gate's node itself is then looked up, by address.
        by_name = false;
    }

    // A typed address.
    if (!given.empty()) {
        ftn_addr typed;
        if (ParseTypedAddress(text, ctx.aka, typed, exact)) {
            address = typed;
            by_name = false;
        }
    }

    // A name with an address behind it.
    if (by_name) {
        // The part behind the last blank counts only if it parses with a net: "Some Name
        // 2:280/464" is split into the name and the address, while a surname stays in the text.
        const std::size_t blank = text.rfind(' ');
        if (blank != std::string::npos) {
            ftn_addr behind;
            behind.parse(std::string_view(text).substr(blank + 1));
            if (behind.net) {
                address = behind;
                text.resize(blank);
                TrimRight(text);
                if (mode >= 0) return 1;
            }
        }
    }

    // Names that are never looked up.
    bool never = HasNoCase(text, "Sysop") || EqualNoCase(text, ctx.default_to);
    for (const std::string& r : ctx.robot_names) never = never || HasNoCase(text, r);
    if (never && by_name) {
        // A negative mode goes on to the browser even for these names.
        address = ftn_addr();
        if (mode >= 0) return 0;
    }

    if (mode >= 0) {
        // The first type bit that is set picks the switch; an area with none of the three is not
        // searched. Without a search, an address found so far still counts if it has a net.
        const bool search = (ctx.area_type & 1)    ? ctx.lookup_netmail
                            : (ctx.area_type & 4)  ? ctx.lookup_echomail
                            : (ctx.area_type & 16) ? ctx.lookup_local
                                                   : false;
        if (!search) return address.net ? 1 : 0;
    }

    std::unique_ptr<ftn_nodelist_index_base> reader = MakeNodelistReader(ctx.paths);
    // Only this reader works from the nodelist directory whose list file is checked, and the check
    // comes before its index is opened.
    if (dynamic_cast<ftn_vireon_nodelist_index*>(reader.get()) && nodelist_state)
        CheckNodelistFiles(*nodelist_state, ctx.paths, ctx.nodelist_date_check);
    CurrentNodeIndex = reader.get();
    bool found = false;
    if (!reader->open()) {
        ShowInfoWindow(ScreenText(362, " Unable to access the nodelist or index files "));
        kbd_wait_key(10000);
        ShowInfoWindow(nullptr);
    } else {
        found = SearchNodelist(*reader, by_name, text, address, exact);
        // A unique exact hit skips the browser, except in a negative mode, where the user asked to
        // see the nodelist.
        if (!found || mode < 0) {
            const std::string saved = ScreenState.status_text;
            if (status_text) SetStatusLine(status_text);
            found = RunNodeBrowser(text, mode < 0 ? -mode : mode, ctx.aka) != 0;
            SetStatusLine(saved);
        }
    }
    reader->close();
    CurrentNodeIndex = nullptr;
    if (!found) {
        address = ftn_addr();
        return 0;
    }
    text = FoundNodeEntry.sysop;
    address = FoundNodeEntry.address;

    // Nodes that stand for an Internet gateway.
    const std::string system = FoundNodeEntry.name;
    // A system name containing @ is taken as an Internet address and redirected to the gate, but
    // not in a negative mode, which only displays.
    if (mode >= 0 && ctx.gate_nodelist_addresses && !system.empty() &&
        system.find('@') != std::string::npos && ctx.gate_addr.net) {
        msg.replyaddr = msg.inet_to = system;
        if (!ctx.gate_name.empty()) {
            msg.to_name = ctx.gate_name;
        } else if (system.size() >= 36) {
            // Without a gate name, a system name of 36 characters or more is kept in the reply
            // field under the name "UUCP". One of up to 35 serves as the addressee name itself, so
            // the reply fields are cleared.
            msg.to_name = "UUCP";
        } else {
            msg.to_name = system;
            msg.replyaddr.clear();
            msg.inet_to.clear();
        }
        text = msg.to_name;
        address = ctx.gate_addr;
    }
    return 1;
}

// Only shows the nodelist: the fields, text and address that LookupAddressee fills in are dropped.
// Kind 0 takes the addressee, 1 the sender's address, and any other value the first word of
// `word`; an empty word opens the browser at the area's own address.
void LookupNodelist(const MessageRecord& msg, std::string_view word, int kind,
                    const AddresseeLookupContext& ctx) {
    const std::string saved = ScreenState.status_text;
    ShowInfoWindow(ScreenText(96, " Wait "));
    std::string text;
    ftn_addr address;
    auto with_zone = [&ctx](ftn_addr a) {
        if (a.zone == 0) a.zone = ctx.aka.zone;
        return a.make_string();
    };
    if (kind == 0) {
        // Only netmail has a destination address to look up; elsewhere the addressee's name is
        // used.
        text = (ctx.area_type & 1) ? with_zone(msg.dest) : std::string(msg.to);
    } else if (kind == 1) {
        text = with_zone(msg.orig);
    } else {
        std::size_t i = 0;
        while (i < word.size() && word[i] == ' ') ++i;
        const std::size_t end = word.find_first_of(" \t\n\r", i);
        text = std::string(word.substr(i, end == std::string_view::npos ? word.npos : end - i));
    }
    AddresseeFields unused;
    // -6 forces the browser, with its top at row 6.
    LookupAddressee(unused, address, text, -6, ScreenText(310, "Nodelist Lookup Information"), ctx);
    SetStatusLine(saved);
    ShowInfoWindow(nullptr);
}

// Works only when the time of the list file differs from the one remembered in `state`, so
// repeated look-ups do not repeat the warnings.
void CheckNodelistFiles(NodelistIndexState& state, const CfgPaths& paths, bool date_check) {
    const std::string list = join_path_name(paths.nodelist_dir, "virenode.vxl");
    const std::uint32_t t = file_ftime(list);
    if (t == state.list_time) return;
    // Remembered before the file is read: a list that cannot be opened is not tried again until
    // its time changes.
    state.list_time = t;
    struct entry {
        long recorded;
        std::string name;
    };
    std::vector<entry> entries;
    const std::string saved = ScreenState.status_text;
    SetStatusLine(ScreenText(298, "Checking Nodelists"));
    vfile f;
    if (f.fopen(list, "rt", paths.share_mode)) {
        char line[256];
        while (f.fgets(line, sizeof line)) {
            std::string_view l = line;
            while (!l.empty() && static_cast<unsigned char>(l.front()) <= ' ') l.remove_prefix(1);
            const std::size_t end = l.find_first_of(" \t\r\n");
            std::string name(l.substr(0, std::min<std::size_t>(end, 259)));
            if (name.empty()) continue;
            // The number behind the name is the file time recorded for that nodelist; strtol skips
            // the blanks before it, and a line without a number gives 0.
            const std::string rest(end == std::string_view::npos ? std::string_view{}
                                                                 : l.substr(end));
            // A bare file name belongs to the nodelist directory; one with a separator is taken as
            // a path already.
            if (name.find_first_of("\\/") == std::string::npos)
                name = join_path_name(paths.nodelist_dir, name);
            entries.push_back({std::strtol(rest.c_str(), nullptr, 10), name});
        }
        f.fclose();
    }
    if (date_check) {
        for (entry& e : entries) {
            RewritePathPrefix(e.name, 0);
            if (!file_exists(e.name)) {
                ShowInfoWindowF(" %s %s ", ScreenText(363, "Nodelist missing:"), e.name.c_str());
                HandleEvent(3873);
                // Any difference counts, so a nodelist replaced by an older file is reported too.
                // The second message shows the present time, then the recorded one.
                kbd_wait_key(10000);
            } else if (const long now = static_cast<long>(file_ftime(e.name)); now != e.recorded) {
                ShowInfoWindowF(" %s %s ", ScreenText(364, "Nodelist out of date:"),
                                e.name.c_str());
                HandleEvent(3873);
                kbd_wait_key(10000);
                ShowInfoWindowF(" mt:%08ld (%08ld) ", now, e.recorded);
                kbd_wait_key(100000);
            } else {
                // Nothing was shown for this file, so there is no window to close.
                continue;
            }
            ShowInfoWindow(nullptr);
        }
    }
    SetStatusLine(saved);
}

// Configuration values come first and the area's own settings override them. Without an area the
// type stays unset as well as the address.
AddresseeLookupContext AddresseeContextFor(const Area* area) {
    AddresseeLookupContext ctx;
    if (cfg) {
        ctx.macros = cfg->ident.addr_macros;
        ctx.robot_names = cfg->ident.robot_names;
        ctx.lookup_netmail = cfg->switches[Sw::AddresseeNet] != 0;
        ctx.lookup_echomail = cfg->switches[Sw::AddresseeEcho] != 0;
        ctx.lookup_local = cfg->switches[Sw::AddresseeLocal] != 0;
        ctx.gate_nodelist_addresses = cfg->switches[Sw::InternetViaGate] != 0;
        ctx.nodelist_date_check = cfg->switches[Sw::NodelistAgeWarn] != 0;
        ctx.paths = cfg->paths;
        ctx.gate_name = cfg->ident.gateway_name;
        ctx.gate_addr = cfg->ident.gateway_addr;
        ctx.default_to = cfg->editor_kw.default_to;
    }
    if (!area) return ctx;
    ctx.area_type = static_cast<int>(area->cfg().type);
    ctx.aka = area->cfg().aka;
    if (const AreaSettings* s = area->settings) {
        ctx.aka = s->address;
        ctx.gate_name = s->gateway_name;
        // The gate is taken over from the area even when empty, which turns gating off there,
        // while an empty default addressee keeps the configured one.
        ctx.gate_addr = s->gateway_addr;
        if (!s->default_to.empty()) ctx.default_to = s->default_to;
    }
    return ctx;
}

namespace {

// Needs both a message and an area, because the context and the missing zones come from the area.
// The browser covers the message, so a redisplay is asked for afterwards.
void ReaderLookup(int kind) {
    if (!reader.msg || !CurrentArea) {
        ReaderCannotAct();
        return;
    }
    LookupNodelist(*reader.msg, {}, kind, AddresseeContextFor(CurrentArea));
    reader.redisplay = 1;
}

}  // namespace

void ReadLookupDest() {
    ReaderLookup(0);
}

void ReadLookupOrig() {
    ReaderLookup(1);
}

// Logged before the window appears, so the report remains after the notice is gone. A null file
// name is shown as empty text.
void ShowNodelistDamage(const char* file) {
    log_printf(&ProgramLog, "! Nodelist index damaged: %s", file ? file : "");
    ShowInfoWindowF(" Nodelist index damaged: %s ", file ? file : "");
    kbd_wait_key(10000);
    ShowInfoWindow(nullptr);
}
