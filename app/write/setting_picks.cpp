// Pick lists of the area settings: tagline, origin, user name, template, charset.
#include "app/write/setting_picks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/switches.h"
#include "app/reader/reader.h"
#include "app/text/message_load.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/waiting.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/pick_list.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

constexpr int kListColourSet = 11;
constexpr vkey kEsc = 0x011B, kEnter = 0x1C0D;
// Longest list-file line kept, and the notice wait.
constexpr std::size_t kListLineRoom = 253;
constexpr int kNoticeWaitMs = 10000;

// The picker uses slots 0 to 4 of this set: frame type, text, border, title and selection bar.
int ListColour(int slot) {
    return ColourSlot(kListColourSet, slot);
}

bool SwitchOn(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

// Strings shown cut so that the framed list fits on the screen.
std::string CutToScreen(std::string s) {
    // On an 80-column screen 76 characters remain; a very narrow screen still leaves one.
    const int room = std::max(platform::screen_cols() - 4, 1);
    if (s.size() > static_cast<std::size_t>(room)) s.resize(static_cast<std::size_t>(room));
    return s;
}

// `room` counts a closing zero, as in a fixed field: 36 keeps at most 35 characters. It must be at
// least 1, since the subtraction is unsigned.
std::string Cut(std::string_view s, std::size_t room) {
    return std::string(s.substr(0, std::min(s.size(), room - 1)));
}

void EmptyNotice(const char* text) {
    ShowInfoWindow(text);
    // The notice goes away at a key press or when the wait runs out, so an unattended screen does
    // not hang on it.
    kbd_wait_key(kNoticeWaitMs);
    ShowInfoWindow(nullptr);
}

// Fills in the group settings at first use. The result can still be null, without a current area
// for one, so callers test it.
AreaSettings* Settings() {
    if (!CurrentArea) return nullptr;
    if (!CurrentArea->settings) ApplyGroupSettings(*CurrentArea, 0);
    return CurrentArea->settings;
}

// The framed list of strings. It keeps its place below the header window and
// is laid out again, clipped to the screen, whenever the screen changes size.
class StringPicker : public vwinpick {
  public:
    // Holds the strings by reference: the caller's vector must outlive the picker and keep its
    // size. It must not be empty either, or max_index would wrap round; PickFromStrings turns an
    // empty list away first.
    StringPicker(const std::vector<std::string>& strings, const char* title)
        : strings_(strings), title_text_(title ? title : "") {
        frame_type = ListColour(0);
        window_color = ListColour(1);
        border_color = ListColour(2);
        title_color = ListColour(3);
        bar_color = ListColour(4);
        min_index = 0;
        max_index = static_cast<unsigned>(strings_.size() - 1);
        wrap = SwitchOn(Sw::ListWrap) ? 1 : 0;
    }
    // Covers a run that ended without close(); after close() the handle is 0 and this does
    // nothing.
    ~StringPicker() override { drop_window(); }

    void open() override {
        lay_out();
        open_window();
    }
    void close() override {
        // The handle is looked up first because the window may already be gone, and selected
        // because win_close takes no handle.
        if (window_ > 0 && win_find(window_)) {
            win_select(window_);
            win_close();
        }
        window_ = 0;
    }
    void print_line(unsigned index, unsigned row, int bar) override {
        // Without a window (a screen too small for one) nothing is drawn.
        if (index >= strings_.size() || window_ <= 0) return;
        select();
        const std::string_view s = std::string_view(strings_[index])
                                       .substr(0, static_cast<std::size_t>(std::max(columns, 0)));
        // Padding to the full width clears what a longer string left in the row and lets the bar
        // reach across it.
        win_print_padded(static_cast<int>(row), 0, bar ? bar_color : window_color, s, columns);
    }
    void scroll(int direction) override {
        if (window_ <= 0) return;
        select();
        vwinpick::scroll(direction);
    }
    // Enter and Esc return 0, other keys 1. The outcome is left in `chosen` or `aborted`, which
    // PickFromStrings reads after the run.
    int handle_key() override {
        if (key == kEnter) {
            chosen = static_cast<int>(current);
            return 0;
        }
        if (key == kEsc) {
            aborted = 1;
            return 0;
        }
        return 1;
    }

    // After a change of the screen's size: the old window belongs to the old
    // screen and is dropped, the list opened again at the new size.
    void relayout() {
        drop_window();
        lay_out();
        // A smaller screen may have fewer rows than the bar's old position: row 12 becomes 7 when
        // 7 is the last row.
        if (bar_row > max_bar_row) bar_row = max_bar_row;
        // The bar cannot stand lower than the number of its entry, or the page would have to begin
        // before the first string. Entry 3 in row 5 is moved to row 3.
        if (bar_row > current) bar_row = current;
        open_window();
    }

    int window() const { return window_; }
    int chosen = -1;
    StringPicker* outer_picker = nullptr;
    // The relayout of the screen below the outermost list.
    ScreenRelayoutFn outer_relayout = nullptr;

  private:
    void lay_out() {
        const int scr_rows = platform::screen_rows(), scr_cols = platform::screen_cols();
        int width = 1;
        for (const std::string& s : strings_) width = std::max(width, static_cast<int>(s.size()));
        // Two columns go to the frame: 80 columns leave at most 78 for text.
        columns = std::clamp(width, 1, std::max(scr_cols - 2, 1));
        const int count = static_cast<int>(strings_.size());
        // Below the header window, keeping the status line free.
        top_row = 6;
        left_col = 0;
        // Thirty strings on 25 screen rows give 15 list rows. With the frame the window runs from
        // row 6 to row 22, and rows 23 and 24 stay free.
        rows = std::max(1, std::min(count, scr_rows - 10));
        // On a low screen the window moves up rather than run over the bottom. With 9 rows and one
        // list row it would end at row 8, so the top goes from 6 to 5.
        if (top_row + rows + 1 > scr_rows - 2) top_row = std::max(0, scr_rows - 3 - rows);
        if (top_row + rows + 1 > scr_rows - 1) rows = std::max(1, scr_rows - 2 - top_row);
        // A short list may have fewer strings than rows, so the bar stops at whichever ends first.
        max_bar_row = static_cast<unsigned>(std::min(rows - 1, count - 1));
    }

    void open_window() {
        window_ = win_open(top_row, left_col, top_row + rows + 1, left_col + columns + 1,
                           frame_type, border_color, window_color, border_color);
        // A refused window is stored as 0. print_line and scroll then draw nothing, while the list
        // still takes keys.
        if (window_ <= 0) {
            window_ = 0;
            return;
        }
        if (!title_text_.empty()) win_title(std::string_view(title_text_), 2, title_color);
        AddShadow();
        // PickFromStrings starts bar_row equal to current, which may lie below the window. Entry
        // 20 in a window of 15 rows gets bar row 14, while current stays 20.
        if (bar_row > current) bar_row = current;
        if (bar_row > max_bar_row) bar_row = max_bar_row;
        display_page();
    }

    void drop_window() {
        if (window_ > 0 && win_find(window_)) win_delete(window_);
        window_ = 0;
    }

    void select() {
        // Selects only when another window is active, since this runs for each line drawn.
        if (window_ > 0 && win_active_handle() != window_) win_select(window_);
    }

    const std::vector<std::string>& strings_;
    std::string title_text_;
    int window_ = 0;
};

// The innermost list running; each list keeps the one it was opened over.
StringPicker* running_picker = nullptr;

// The screens below are laid out first, the lowest first, so that each list
// comes out on top of the one it was opened over.
void RelayoutFrom(StringPicker* p) {
    // Goes down to the outermost list, calls the relayout of the screen under it, then lays out
    // the lists again on the way back up.
    if (!p) return;
    if (p->outer_picker)
        RelayoutFrom(p->outer_picker);
    else if (p->outer_relayout)
        p->outer_relayout();
    p->relayout();
}

// screen_relayout is a plain function pointer and cannot carry a picker, so the innermost one is
// found through running_picker.
void RelayoutPicker() {
    RelayoutFrom(running_picker);
}

// The format may hold up to two %s; an unused second text does no harm. Results longer than 511
// characters are cut.
std::string Formatted(const char* format, std::string_view a, std::string_view b = {}) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, std::string(a).c_str(), std::string(b).c_str());
    return buf;
}

// The tagline and origin lists share their form: plain entries and "@" list
// files. The chosen text goes to `target`; `current` follows a plain entry.
template <class Index>
int ChangeFromList(const std::vector<std::string>& list, Index& current, std::string& target,
                   std::size_t room, int title, int status, int help, int empty) {
    if (list.empty()) {
        EmptyNotice(LanguageText(static_cast<std::size_t>(empty)));
        return 0;
    }
    std::vector<std::string> strings;
    for (const std::string& e : list)
        strings.push_back(CutToScreen(!e.empty() && e[0] == '@'
                                          ? Formatted(" [%s] ", ListFileShownName(e))
                                          : Formatted(" %s ", e)));
    const int chosen = PickFromStrings(strings, static_cast<int>(current),
                                       LanguageText(static_cast<std::size_t>(title)),
                                       LanguageText(static_cast<std::size_t>(status)), help);
    // Esc leaves both the setting and its index as they were; 0 tells the caller that nothing was
    // taken.
    if (chosen < 0) return 0;
    // The value comes from the configured list, not from the shown strings, which carry blanks and
    // may be cut to the screen.
    const std::string& entry = list[static_cast<std::size_t>(chosen)];
    if (!entry.empty() && entry[0] == '@') {
        const std::string list_title = Formatted(
            "%s [%s] ", LanguageText(static_cast<std::size_t>(title)), ListFileShownName(entry));
        std::string line;
        // The name goes on without its "@". Cancelling here ends the whole choice; it does not
        // lead back to the first list.
        if (!PickFromListFile(std::string_view(entry).substr(1), line, list_title.c_str(),
                              LanguageText(static_cast<std::size_t>(empty))))
            return 0;
        // The list shows each line between two blanks; the setting takes the line.
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty() && line.back() == ' ') line.pop_back();
        target = Cut(line, room);
        return 1;
    }
    target = Cut(entry, room);
    // Remembered so that the list opens on this entry next time.
    current = static_cast<Index>(chosen);
    return 1;
}

}  // namespace

int PickFromStrings(const std::vector<std::string>& strings, int initial, const char* title,
                    const char* status_text, int help_category) {
    // Must come before the picker is built and before the clamp below, as both count on at least
    // one string.
    if (strings.empty()) return -1;
    StringPicker p(strings, title);
    // A remembered index may be out of date: 7 in a list of three opens on entry 2, and -1 on
    // entry 0.
    p.current = static_cast<unsigned>(std::clamp(initial, 0, static_cast<int>(strings.size()) - 1));
    p.bar_row = p.current;
    p.help_category = help_category;
    // Copied, because SetStatusLine is about to replace the text that is put back after the run.
    const std::string old_status = ScreenState.status_text;
    if (status_text) SetStatusLine(status_text);
    p.outer_picker = running_picker;
    const ScreenRelayoutFn saved_relayout = screen_relayout;
    // Only the outermost list keeps the screen's own relayout. For an inner list screen_relayout
    // is already RelayoutPicker, and calling that from RelayoutFrom would go round without end.
    if (!running_picker) p.outer_relayout = screen_relayout;
    running_picker = &p;
    screen_relayout = RelayoutPicker;
    p.run();
    // Both globals go back before p is destroyed; otherwise a later change of the screen size
    // would reach a dead picker.
    screen_relayout = saved_relayout;
    running_picker = p.outer_picker;
    if (status_text) SetStatusLine(old_status);
    // `chosen` starts at -1, so a run that ends without Enter also counts as cancelled.
    return p.aborted ? -1 : p.chosen;
}

// "@lists/tags.txt" is shown as "tags.txt". Both kinds of slash count as separators, and a name
// without one is shown whole.
std::string ListFileShownName(std::string_view entry) {
    if (!entry.empty() && entry[0] == '@') entry.remove_prefix(1);
    const std::size_t sep = entry.find_last_of("/\\");
    return std::string(sep == std::string_view::npos ? entry : entry.substr(sep + 1));
}

int PickFromListFile(std::string_view file_name, std::string& chosen, const char* title,
                     const char* empty_notice) {
    const std::string home = cfg ? cfg->paths.home_path : std::string();
    const int share = cfg ? cfg->paths.share_mode : kShareDenyNone;
    std::vector<std::string> lines;
    vfile f;
    // A file that cannot be opened leaves `lines` empty and ends in the same notice as an empty
    // file.
    if (f.fopen(join_path_name(home, file_name), "rt", share)) {
        // A line longer than the room is one entry, cut, never several.
        char buf[256];
        std::string line;
        bool open_line = false;
        while (f.fgets(buf, sizeof buf)) {
            std::string_view piece = buf;
            const bool ends = !piece.empty() && piece.back() == '\n';
            if (ends) piece.remove_suffix(1);
            // fgets delivers up to 255 characters at a time. A line of 600 arrives in three
            // pieces: the first fills the entry and the others are read but dropped, so memory
            // stays bounded. The entry closes only at the line's end.
            if (line.size() < kListLineRoom + 1) line.append(piece);
            open_line = !ends;
            if (ends) {
                lines.push_back(std::move(line));
                line.clear();
            }
        }
        // Keeps a last line that has no line break. After a closing line break open_line is false
        // and `line` empty, so no extra entry appears.
        if (open_line || !line.empty()) lines.push_back(std::move(line));
        f.fclose();
    }
    if (lines.empty()) {
        EmptyNotice(empty_notice);
        return 0;
    }
    std::vector<std::string> strings;
    for (std::string& l : lines) {
        if (l.size() > kListLineRoom) l.resize(kListLineRoom);
        while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ') l.pop_back();
        strings.push_back(CutToScreen(" " + l + " "));
    }
    // No status text is passed, so the status line stays as it is.
    const int i = PickFromStrings(strings, 0, title, nullptr, 0);
    if (i < 0) return 0;
    // The shown form is handed back, blanks included; ChangeFromList takes them off again.
    chosen = strings[static_cast<std::size_t>(i)];
    return 1;
}

// Returns 1 when a tagline was taken, 0 when the list was empty, cancelled or had no settings to
// go to.
int ChangeTagline() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return 0;
    return ChangeFromList(cfg->ident.taglines, CurrentTaglineIndex, s->tagline,
                          AreaSettings::kTagline, 352, 353, 1009, 354);
}

int ChangeOrigin() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return 0;
    return ChangeFromList(cfg->ident.origins, CurrentOriginIndex, s->origin, AreaSettings::kOrigin,
                          273, 272, 1006, 284);
}

void ChangeUsername() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return;
    const auto& users = cfg->ident.users;
    if (users.empty()) {
        EmptyNotice(LanguageText(285));
        return;
    }
    std::vector<std::string> strings;
    for (const ConfigUser& u : users) {
        char buf[512];
        // Names are padded to 35 characters so that the addresses line up; a longer name only
        // pushes its own address to the right.
        std::snprintf(buf, sizeof buf, " %-35s %s ", u.name.c_str(), u.addr.make_string().c_str());
        strings.push_back(CutToScreen(buf));
    }
    const int chosen = PickFromStrings(strings, static_cast<int>(CurrentUserIndex),
                                       LanguageText(275), LanguageText(274), 1008);
    if (chosen < 0) return;
    const ConfigUser& u = users[static_cast<std::size_t>(chosen)];
    // Name, address and index are set together, so that the next opening of the list points at the
    // user in force.
    CurrentUserIndex = static_cast<std::size_t>(chosen);
    s->user_name = Cut(u.name, AreaSettings::kName);
    s->user_address = u.addr;
    // The user writes from the first own address the user's address fits.
    for (const ConfigAka& aka : cfg->ident.akas) {
        const auto fits = [](std::uint16_t aka_part, std::uint16_t user_part) {
            return aka_part == ftn_wild_any || aka_part == user_part;
        };
        if (fits(aka.addr.zone, u.addr.zone) && fits(aka.addr.net, u.addr.net) &&
            fits(aka.addr.node, u.addr.node) && fits(aka.addr.point, u.addr.point)) {
            // The order of the configured addresses decides between several that fit. When none
            // fits, the area keeps the address it had.
            s->address = aka.addr;
            break;
        }
    }
}

// Returns the index of the chosen template, or -1 when nothing was chosen, so 0 is a real choice
// here, unlike in ChangeTagline.
int ChangeTemplate() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return -1;
    auto& kw = cfg->editor_kw;
    if (kw.templates.empty()) {
        EmptyNotice(LanguageText(287));
        return -1;
    }
    std::vector<std::string> strings;
    for (const TemplateEntry& t : kw.templates) {
        char buf[512];
        std::snprintf(buf, sizeof buf, " %-45s %s ", t.description.c_str(),
                      t.addr.make_string().c_str());
        strings.push_back(CutToScreen(buf));
    }
    const int chosen =
        PickFromStrings(strings, kw.template_current, LanguageText(132), LanguageText(133), 1007);
    if (chosen < 0) return -1;
    s->template_file =
        Cut(kw.templates[static_cast<std::size_t>(chosen)].file, AreaSettings::kPath);
    // The index is kept in the configuration, not in the area, so the list opens on the last
    // choice in whatever area it is called next.
    kw.template_current = chosen;
    return chosen;
}

void ChangeAka() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return;
    const auto& akas = cfg->ident.akas;
    // With fewer than two addresses there is nothing to choose between, so the notice appears
    // instead of a list.
    if (akas.size() < 2) {
        EmptyNotice(LanguageText(286));
        return;
    }
    std::vector<std::string> strings;
    int initial = 0;
    for (std::size_t i = 0; i < akas.size(); ++i) {
        std::string line(1, ' ');
        line += akas[i].addr.make_string();
        line += '@';
        line += akas[i].domain;
        line += ' ';
        strings.push_back(CutToScreen(line));
        // Opens the list on the address in use. If it is configured twice, the later entry is
        // taken; if it is missing, the list starts at the top.
        if (akas[i].addr == s->address) initial = static_cast<int>(i);
    }
    const int chosen =
        PickFromStrings(strings, initial, LanguageText(277), LanguageText(276), 1005);
    if (chosen < 0) return;
    s->address = akas[static_cast<std::size_t>(chosen)].addr;
}

// Lists the tables that translate into the local character set. `pair_index` gets the table number
// of each row: if tables 0, 2 and 5 fit, row 1 stands for table 2. Without a configuration it is
// left untouched.
std::vector<std::string> ImportCharsetStrings(std::vector<std::size_t>* pair_index) {
    std::vector<std::string> strings;
    if (!cfg) return strings;
    const auto& kw = cfg->editor_kw;
    std::vector<std::size_t> listed;
    std::size_t from_w = 0, to_w = 0;
    for (std::size_t i = 0; i < kw.xlat_tables.size(); ++i) {
        const CharsetMap& m = kw.xlat_tables[i];
        // An unset local character set counts as IBMPC; the comparison ignores case.
        if (!equal_nocase(m.export_name, kw.xlat_local.empty() ? "IBMPC" : kw.xlat_local)) continue;
        listed.push_back(i);
        from_w = std::max(from_w, m.import_name.size());
        to_w = std::max(to_w, m.export_name.size());
    }
    // A second pass, because the column widths are known only after all listed names were
    // measured.
    for (std::size_t i : listed) {
        const CharsetMap& m = kw.xlat_tables[i];
        char buf[256];
        // Source names are set to the right and target names to the left, so the arrows line up:
        // with a widest source of 7 characters, a name of 5 gets two more blanks in front.
        std::snprintf(buf, sizeof buf, " %*.*s -> %-*.*s ", static_cast<int>(from_w),
                      static_cast<int>(from_w), m.import_name.c_str(), static_cast<int>(to_w),
                      static_cast<int>(to_w), m.export_name.c_str());
        strings.push_back(CutToScreen(buf));
    }
    if (pair_index) *pair_index = listed;
    return strings;
}

// Returns 1 on every path, so the result does not tell whether the set changed;
// ReadChangeXlatImport compares the setting before and after instead.
int ChangeXlatImport() {
    AreaSettings* s = Settings();
    if (!cfg || !s) return 1;
    std::vector<std::size_t> pairs;
    const std::vector<std::string> strings = ImportCharsetStrings(&pairs);
    if (strings.size() < 2) {
        EmptyNotice(LanguageText(357));
        return 1;
    }
    int initial = 0;
    // The first table whose source is the current setting is preselected; without one the list
    // opens at the top.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (equal_nocase(cfg->editor_kw.xlat_tables[pairs[i]].import_name, s->xlat_import)) {
            initial = static_cast<int>(i);
            break;
        }
    const int chosen =
        PickFromStrings(strings, initial, LanguageText(355), LanguageText(356), 1010);
    if (chosen < 0) return 1;
    // The line's source name, whole even when it holds a blank.
    s->xlat_import =
        Cut(cfg->editor_kw.xlat_tables[pairs[static_cast<std::size_t>(chosen)]].import_name,
            AreaSettings::kXlat);
    return 1;
}

namespace {

// The message on screen stays; only the settings changed.
void Redisplay() {
    reader.redisplay = 1;
}

}  // namespace

// Like the other commands here it asks for a repaint even after a cancelled choice, since the list
// was drawn over the message.
void ReadChangeAka() {
    ChangeAka();
    Redisplay();
}
void ReadChangeOrigin() {
    ChangeOrigin();
    Redisplay();
}
void ReadChangeTagline() {
    ChangeTagline();
    Redisplay();
}
void ReadChangeTemplate() {
    ChangeTemplate();
    Redisplay();
}
void ReadChangeUsername() {
    ChangeUsername();
    Redisplay();
}
void ReadChangeXlatImport() {
    const AreaSettings* s = Settings();
    // A copy, not a reference: the choice overwrites the setting it is compared with below.
    const std::string before = s ? s->xlat_import : std::string();
    ChangeXlatImport();
    Redisplay();
    // The message on screen was translated from the set it was read in: it is
    // read again through the new one, keeping what reading it marked.
    Area* area = CurrentArea;
    MessageRecord* msg = reader.msg;
    s = Settings();
    // Nothing is read again when the set is unchanged, no message is loaded, or the area shows a
    // dump.
    if (!s || s->xlat_import == before || !area || !msg || !msg->msgno ||
        (area->cfg().attr.word[1] & ftn_attr::w1::HEX))
        return;
    // Saved before the load, which fills the same record anew; both marks and both counters are
    // put back after it, so that this second reading does not count as one.
    const std::uint32_t marks = msg->attr.word[1] & (ftn_attr::w1::TOU | ftn_attr::w1::FMU);
    const std::uint32_t timesread = msg->timesread, timesread_before = msg->timesread_before;
    if (!LoadMsgText(*area, *msg, msg->msgno, ReaderTextWidth(), 0)) {
        reader.redisplay = 0;  // gone meanwhile: the reader's own load says so
        return;
    }
    msg->attr.word[1] |= marks;
    msg->timesread = timesread;
    msg->timesread_before = timesread_before;
}
