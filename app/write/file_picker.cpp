// The file picker.
#include "app/write/file_picker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/areas/area_defs.h"
#include "app/config/colours.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/config/language.h"
#include "app/config/switches.h"
#include "app/tools/shell_utils.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "app/write/attribute_keys.h"
#include "lib/find_first.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/pick_list.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Commands of the picker's key set.
namespace PickCmd {
// Expands a typed file specification, scans the matching files and hands the chosen ones back in a
// FileSpecEntry. PickFiles drives it: FilePickPattern makes the pattern, ScanFiles collects the
// files, and then no match shows a message, one match is taken as it stands, and several go to the
// vfileselect list. The list works by reference on the vector and the totals that PickFiles owns,
// so the choice is read from those after run() returns. The tagged flags and the tagged counts
// must change together, because PickFiles sorts by the flags and then cuts the list by the count.
inline constexpr std::uint16_t Abort = 0xFF00, ExitAsk = 0xFF01, Shell = 0xFF02, First = 0xFF03,
                               Last = 0xFF04, Next = 0xFF05, Previous = 0xFF06, Tag = 0xFF07,
                               TagAll = 0xFF08, QuitAtOnce = 0xFF0A, Accept = 0xFF0B,
                               ToggleTag = 0xFF0C, Untag = 0xFF0E, UntagAll = 0xFF0F,
                               Ignore = 0xFFA2;
}

bool less_nocase(const FoundFile& a, const FoundFile& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) {
                                            // The casts to unsigned char matter: tolower is
                                            // undefined for a negative value, which a name byte
                                            // above 0x7F gives where char is signed.
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

bool has_wildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever a multiple of three digits is left. For 1234567 that is at i = 1
        // (six left) and i = 4 (three left), giving 1.234.567. The test on i keeps 123 from
        // starting with a dot.
        if (i && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// The list of several files. It holds references, so the vector and the totals must outlive it,
// and the vector must not be resized while it runs. Commands that finish the choice return 0,
// those that stay in the list return 1.
class vfileselect : public vwinpick {
  public:
    vfileselect(std::vector<FoundFile>& files, FilePickTotals& totals, int screen_cols,
                bool scroll_bar)
        : files_(files), totals_(totals), cols_(screen_cols), scroll_bar_(scroll_bar) {}

    void open() override { display_page(); }

    void after_move() override {
        // The totals stand to the right of the dividing line, which PickFiles draws at cols_ - 36.
        // With h = 15 there, rows is 16, so the four lines take rows 12 to 15, just under the
        // horizontal line at row 11.
        const int col = cols_ - 34;
        const int last = rows - 1;
        auto show = [&](int row, std::size_t text, const char* fallback, std::uint64_t n) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s %10s", ScreenText(text, fallback),
                          grouped(n).c_str());
            win_print(row, col, window_color, buf);
        };
        show(last - 3, 55, "Selected Files      ", totals_.tagged);
        show(last - 2, 56, "         Bytes      ", totals_.tagged_bytes);
        show(last - 1, 57, "Total    Files      ", totals_.files);
        show(last, 58, "         Bytes      ", totals_.bytes);
        // Over the line that parts the list from the totals.
        if (scroll_bar_)
            win_draw_scrollbar(1, columns, 0, rows, 0, scrollbar_color, static_cast<int>(current),
                               static_cast<int>(files_.size()));
    }

    void print_line(unsigned index, unsigned row, int bar) override {
        if (index >= files_.size()) return;
        const FoundFile& f = files_[index];
        // The other columns need 26 cells and the totals pane 36, hence 62. On an 80-column screen
        // the name gets 18 cells, and 18 + 26 fills the 44 columns of the list exactly. Longer
        // names are cut by the format's precision.
        const int name_width = std::max(1, cols_ - 62);
        const char mark = f.tagged ? '\x10' : ' ';
        char buf[400];
        std::snprintf(buf, sizeof buf, "%c%-*.*s %8llu %2u-%02u-%02u %2u:%02u ", mark, name_width,
                      name_width, f.name.c_str(), static_cast<unsigned long long>(f.size), f.day,
                      f.month, f.year % 100, f.hour, f.minute);
        std::string line = buf;
        // Padding wipes what stood on the row before. Cutting keeps a row made too long, by a size
        // of more than eight digits for instance, from running over the dividing line.
        line.resize(static_cast<std::size_t>(std::max(0, columns)), ' ');
        win_print(static_cast<int>(row), 0, bar ? bar_color : window_color, line);
        // The mark is printed a second time because it has its own colour: a tagged row shows it
        // in color2, but under the bar it keeps the bar's colour.
        const int mark_attr = bar ? bar_color : f.tagged ? color2 : window_color;
        win_print(static_cast<int>(row), 0, mark_attr, std::string(1, mark));
    }

    void scroll(int dir) override {
        // The region ends at columns - 1, so the dividing line and the totals beside the list stay
        // where they are.
        win_scroll_region(0, 0, static_cast<int>(max_bar_row), columns - 1, 1, dir == 1 ? 1 : 0);
    }

    int handle_key() override {
        // The idle tick is dealt with before the key lookup, otherwise it would end in the default
        // case and could beep.
        if (key == kKeyIdleTick) {
            KeyWaitIdle(PickCmd::QuitAtOnce);
            return 1;
        }
        vkey k = key;
        std::uint16_t cmd = 0;
        // Values from 0xFE80 up are already commands, so 0xFF0A arrives as QuitAtOnce unchanged.
        // Lower values are real keys and go through the picker's key set.
        if (k < 0xFE80) {
            cmd = KeySetCommand(LowerListKey(k), KeySet::FilePicker);
        } else {
            cmd = k;
        }
        return command(cmd);
    }

    int command(std::uint16_t cmd) {
        switch (cmd) {
            case PickCmd::Abort:
                // Untagging clears the counts as well as the flags. No redraw is needed since the
                // list is about to close.
                untag_all();
                aborted = 1;
                return 0;
            case PickCmd::ExitAsk: {
                vmenu menu;
                if (AskQuit(menu)) return command(PickCmd::QuitAtOnce);
                return 1;
            }
            case PickCmd::Shell:
                DosShell();
                return 1;
            case PickCmd::First:
                move_home();
                return 1;
            case PickCmd::Last:
                move_end();
                return 1;
            case PickCmd::Next:
                move_down();
                return 1;
            case PickCmd::Previous:
                move_up();
                return 1;
            case PickCmd::Tag:
                // Tagging moves the bar down, so repeating the key tags a run of files. A file
                // that is already tagged stays so and is not counted again.
                tag(current, true);
                move_down();
                return 1;
            case PickCmd::TagAll:
                for (FoundFile& f : files_) f.tagged = true;
                // The tagged totals are copied from the full totals, which PickFiles must
                // therefore have summed before the list runs.
                totals_.tagged = totals_.files;
                totals_.tagged_bytes = totals_.bytes;
                display_page();
                return 1;
            case PickCmd::QuitAtOnce:
                // The flag outlives the picker: EditMsgHeader tests it after its form ends and
                // then treats the header as cancelled.
                the_keyboard.quit_request = 1;
                return command(PickCmd::Abort);
            case PickCmd::Accept:
                // With nothing tagged, the file under the bar is the choice. With three files
                // tagged, those three are the choice, and the one under the bar is not added.
                if (totals_.tagged == 0) tag(current, true);
                return 0;
            case PickCmd::ToggleTag:
                if (current < files_.size() && files_[current].tagged)
                    return command(PickCmd::Untag);
                return command(PickCmd::Tag);
            case PickCmd::Untag:
                tag(current, false);
                move_down();
                return 1;
            case PickCmd::UntagAll:
                untag_all();
                display_page();
                return 1;
            case PickCmd::Ignore:
                return 1;
            default:
                // A key without a picker command may still be bound to a macro. The beep sounds
                // when that fails too.
                if (!PlayKeyMacro(key, KeySet::FilePicker)) ErrorBeep();
                return 1;
        }
    }

  private:
    void tag(unsigned index, bool on) {
        // Leaving when the state is already right keeps the totals true: a file of 500 bytes
        // tagged twice adds 500 once. It also means the unsigned counts are lowered just for files
        // that were counted before.
        if (index >= files_.size() || files_[index].tagged == on) return;
        FoundFile& f = files_[index];
        f.tagged = on;
        if (on) {
            ++totals_.tagged;
            totals_.tagged_bytes += f.size;
        } else {
            --totals_.tagged;
            totals_.tagged_bytes -= f.size;
        }
    }
    // Resets flags and counts without drawing, so a caller that keeps the list open has to call
    // display_page itself.
    void untag_all() {
        for (FoundFile& f : files_) f.tagged = false;
        totals_.tagged = 0;
        totals_.tagged_bytes = 0;
    }

    std::vector<FoundFile>& files_;
    FilePickTotals& totals_;
    int cols_;
    bool scroll_bar_;
};

// Whether the pattern matches a plain file at all.
bool AnyFile(const std::string& pattern) {
    // Uses the same search settings as ScanFiles, so the two agree on what counts as a match. The
    // loop stops at the first entry that is not a directory.
    vfindfile find;
    find.set_spec(pattern);
    find.include_readonly();
    find.include_archived();
    bool any = false;
    for (bool more = find.first(); more && !any; more = find.next()) any = !find.is_directory();
    find.close();
    return any;
}

}  // namespace

std::string FilePickPattern(FileSpecEntry& entry) {
    // The star is added before the copy is made, so the entry and the scanned pattern both carry
    // it. From here on, entry.spec keeps the user's spelling for the window's border, while the
    // copy gets the rewritten prefix and native form.
    if (!entry.spec.empty() && (entry.spec.back() == '\\' || entry.spec.back() == '/'))
        entry.spec += '*';
    std::string copy = entry.spec;
    RewritePathPrefix(copy, 0);
    copy = ppath::to_native(copy);
    if (copy.empty()) {
        entry.spec += '*';
        return "*";
    }
    pfile::FileStat st;
    // Testing for wildcards first means a pattern is not looked up as if it were a path.
    if (!has_wildcard(copy) && pfile::stat_path(copy, st) == 0 && st.is_dir) {
        entry.spec += entry.spec.find('\\') != std::string::npos ? "\\*" : "/*";
        copy += "/*";
    }
    return copy;
}

std::vector<FoundFile> ScanFiles(const std::string& pattern) {
    std::vector<FoundFile> out;
    vfindfile find;
    find.set_spec(pattern);
    find.include_readonly();
    find.include_archived();
    for (bool more = find.first(); more; more = find.next()) {
        if (find.is_directory()) continue;
        FoundFile f;
        f.year = static_cast<std::uint32_t>(find.year());
        f.month = static_cast<std::uint32_t>(find.month());
        f.day = static_cast<std::uint32_t>(find.day());
        f.hour = static_cast<std::uint32_t>(find.hour());
        f.minute = static_cast<std::uint32_t>(find.minute());
        f.second = static_cast<std::uint32_t>(find.second());
        // A negative size is raised to 0 before the cast, since -1 would turn into an enormous
        // unsigned number and spoil the byte totals.
        f.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, find.size()));
        f.name = find.name();
        out.push_back(std::move(f));
    }
    find.close();
    std::sort(out.begin(), out.end(), less_nocase);
    return out;
}

std::string FilePickDirectory(const std::string& pattern) {
    // Works on the text of the pattern, without looking at the disk. For "out/a*.zip" the part
    // kept is "out/", and with "/work" as the current directory the result is "/work/out/". The
    // slash is added to the current directory just where it lacks one, so the root does not give
    // "//out/".
    const auto slash = pattern.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    if (!ppath::is_absolute(dir)) {
        std::string cwd = ppath::current_dir();
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        dir = cwd + dir;
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

void PickFiles(MessageRecord& msg, const char* title, FileSpecEntry& entry) {
    const int screen_rows = platform::screen_rows(), screen_cols = platform::screen_cols();
    // Sizes the whole layout. A 25-row screen gives h = 15: the window spans rows 6 to 23, and the
    // list gets h + 1 = 16 rows inside the frame. Very low screens still get 6.
    const int h = std::max(6, screen_rows - 10);
    // This must come before the window is titled, because it may also extend entry.spec, which the
    // border shows.
    const std::string pattern = FilePickPattern(entry);

    const int frame = ColourSlot(ColourSetNo::MarkSets, 0);
    const int border = ColourSlot(ColourSetNo::MarkSets, 1);
    const int normal = ColourSlot(ColourSetNo::MarkSets, 2);
    const int title_attr = ColourSlot(ColourSetNo::MarkSets, 3);
    const int bar = ColourSlot(ColourSetNo::MarkSets, 4);
    const int tagged_attr = ColourSlot(ColourSetNo::MarkSets, 5);

    int window = -1;
    // A plain name that matches a file is taken without a window. A wildcard opens one, and so
    // does a name that matches nothing, so that the message about it has somewhere to appear.
    const bool show = has_wildcard(pattern) || !AnyFile(pattern);
    const std::string saved_status = ScreenState.status_text;
    // The attribute keys are off while the picker shows, and on again after it
    // only where they were on before it (the header editor's subject).
    MessageRecord* const attr_msg = AttrKeysMessage();
    if (show) {
        SetAttrKeys(0, &msg);
        vid_hide_cursor();
        window = win_open(6, 0, h + 8, screen_cols - 1, frame, border, normal);
        if (window > 0) {
            const int split = screen_cols - 36;
            win_vline(0, split, h + 1, frame, normal);
            win_hline(h - 4, split, 36, frame, normal);
            std::string shown = " " + entry.spec;
            while (shown.size() > 1 && shown.back() == ' ') shown.pop_back();
            shown += ' ';
            // Cut to end before the second title, which starts at screen_cols - 34. At 80 columns
            // the split is 44, so at most 42 characters remain.
            if (shown.size() > static_cast<std::size_t>(std::max(0, split - 2)))
                shown.resize(static_cast<std::size_t>(std::max(0, split - 2)));
            win_border_text(shown, false, 1, title_attr);
            win_border_text(std::string(" ") + (title ? title : "") + " ", false, screen_cols - 34,
                            title_attr);
        }
        SetStatusLine(ScreenText(54, "Select Files"));
        win_print(h / 2, 0, normal, ScreenText(59, "             Scanning Directory             "));
        // Seen while the scan runs, which takes a while on a large or remote directory.
        platform::screen_flush();
    }

    std::vector<FoundFile> files = ScanFiles(pattern);
    FilePickTotals totals;
    totals.files = static_cast<std::uint32_t>(files.size());
    for (const FoundFile& f : files) totals.bytes += f.size;

    bool aborted = false;
    if (files.empty()) {
        win_print(h / 2, 0, normal, ScreenText(60, "             * NO FILES FOUND *             "));
        SetStatusLine(ScreenText(61, "Press any key to continue"));
        kbd_wait_key(10000);
        // Counts as a cancelled choice, so the entry ends up with no files.
        aborted = true;
    } else if (files.size() == 1) {
        // A single match is chosen without asking, even when a wildcard opened the window. The
        // totals are set by hand because no picker exists to keep them.
        files[0].tagged = true;
        totals.tagged = 1;
        totals.tagged_bytes = files[0].size;
    } else {
        // Wipes the scanning message, whose built-in text is 44 characters wide.
        win_print(h / 2, 0, normal, std::string(44, ' '));
        vfileselect picker(files, totals, screen_cols,
                           cfg && cfg->switches[Sw::FileListScrollBar] != 0);
        picker.top_row = 0;
        picker.left_col = 0;
        picker.rows = h + 1;
        picker.columns = screen_cols - 36;
        picker.frame_type = frame;
        picker.border_color = border;
        picker.window_color = normal;
        picker.title_color = title_attr;
        picker.bar_color = bar;
        picker.color2 = tagged_attr;
        picker.scrollbar_color = border;
        picker.title = title;
        picker.help_category = 4005;
        picker.min_index = 0;
        picker.max_index = static_cast<unsigned>(files.size() - 1);
        // The last row the bar can reach. With h = 15, five files give 4 and a hundred give 14.
        // This branch has at least two files, so neither subtraction can wrap below zero.
        picker.max_bar_row = static_cast<unsigned>(
            std::min<std::size_t>(files.size(), static_cast<std::size_t>(h)) - 1);
        picker.current = 0;
        picker.bar_row = 0;
        picker.run();
        aborted = picker.aborted != 0;
    }

    // Cleared whatever the outcome, so a cancelled choice leaves nothing from an earlier one. In
    // that case entry.spec keeps the pattern and does not become a directory.
    entry.files.clear();
    entry.found = 0;
    if (!aborted && totals.tagged > 0) {
        // Brings the tagged files to the front, still in name order, so that the cut below drops
        // just the untagged ones. With b and d tagged among a to e, the order becomes b, d, a, c,
        // e and two are kept.
        std::stable_sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) {
            return a.tagged != b.tagged ? a.tagged : less_nocase(a, b);
        });
        files.resize(totals.tagged);
        entry.files = std::move(files);
        entry.spec = FilePickDirectory(pattern);
        entry.found = totals.tagged;
    }

    if (show) {
        // Closing (not just forgetting) the window gives the header its screen back.
        if (window > 0 && win_select(window) == WERR_NONE) win_close();
        SetStatusLine(saved_status);
        if (attr_msg) SetAttrKeys(1, attr_msg);
        vid_show_cursor();
    }
}
