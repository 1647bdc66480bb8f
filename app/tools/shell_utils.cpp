// The shell escape, external utilities and reports.
#include "app/tools/shell_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/screen_keywords.h"
#include "app/config/screen_setup.h"
#include "app/config/switches.h"
#include "app/editor/editor.h"
#include "app/reader/reader.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/text_utils.h"
#include "app/text/tokens.h"
#include "app/tools/write_out.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "ftn/address.h"
#include "lib/codec.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "platform/pproc.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/menu.h"
#include "winkit/video.h"
#include "winkit/video_init.h"

namespace {

// Runs the command shell and the configured utilities, uudecodes messages, writes two reports on
// the current area and touches semaphore files. Around a child process the calls go in pairs: the
// base is suspended and resumed, the screen released and reclaimed. The release leaves the screen
// block, its size and the cursor in file-level variables that the reclaim reads, so one child at a
// time can be served. A utility run writes the message to a file, expands the command, runs it and
// may load the file back into the same message. The reader commands at the end take their message
// from the global reader and ask it to redraw.
constexpr int kWaitMs = 10000;

std::string home_dir() {
    return CfgHomeDir();
}

// The reader's margin, less one column when the scroll bar is on: a margin of 80 gives 79. Without
// a configuration, or when the result is not positive, 79 is used, so callers get a usable width.
int wrap_width() {
    if (!cfg) return 79;
    const int w = cfg->reader.margin - (cfg->switches[Sw::ReaderScrollBar] ? 1 : 0);
    return w > 0 ? w : 79;
}

void notice(const char* text) {
    ShowInfoWindow(text);
    kbd_wait_key(kWaitMs);
    ShowInfoWindow(nullptr);
}

// Replaces every occurrence of `token` (without regard to case) by `value`.
void replace_all(std::string& text, std::string_view token, const std::string& value) {
    // The position moves past the inserted value, so a value that contains the token is not
    // expanded again, which would never end. The token must not be empty: it would match
    // everywhere.
    for (std::size_t pos = 0; pos + token.size() <= text.size();) {
        if (equal_nocase(std::string_view(text).substr(pos, token.size()), token)) {
            text.replace(pos, token.size(), value);
            pos += value.size();
        } else {
            ++pos;
        }
    }
}

std::string quote_value(std::string_view value) {
    return pproc::shell_quote(value);
}

// Searches by the configured number, not by the place in the list; the first entry wins when a
// number occurs twice. The pointer goes into the configuration, so it must not outlive it.
const UtilityCommand* find_utility(int n) {
    if (!cfg) return nullptr;
    for (const UtilityCommand& u : cfg->screen.utilities)
        if (static_cast<int>(u.number) == n) return &u;
    return nullptr;
}

std::string temp_name(const std::string& dir) {
    std::string name;
    // The file is created here and stays on disk, which keeps the name taken; only the descriptor
    // is closed. The caller has to remove the file.
    const int fd = pfile::make_temp(dir, "VRNTMP", name);
    if (fd >= 0) pfile::close_fd(fd);
    return name;
}

// Keeps the first position of a scan and puts it back.
struct PositionKeeper {
    Area* area;
    std::uint32_t index;
    // lastread_index() gives a reference into the area, so the value is copied here and assigned
    // through it in the destructor. A null area makes both ends do nothing.
    explicit PositionKeeper(Area* a) : area(a), index(a ? a->lastread_index() : 0) {}
    ~PositionKeeper() {
        if (area) area->lastread_index() = index;
    }
};

// Asks for a file name and has the report written under the home directory. The prompt edits a
// copy, so cancelling leaves the setting as it was; an accepted name is stored without the
// directory and offered again next time.
void report_command(std::string& setting, std::size_t title, const char* fallback,
                    void (*make)(const std::string&)) {
    if (!CurrentArea || CurrentArea->msg_count == 0) return;
    // Loading messages for a report can move the area's position; this puts it back on every way
    // out, after the report is done.
    PositionKeeper keep(CurrentArea);
    std::string name = setting;
    if (!InputPathname(name, 260, ScreenText(static_cast<int>(title), fallback), 0)) return;
    setting = name;
    make(prefix_path(home_dir(), name));
    reader.redisplay = 1;
}

}  // namespace

namespace {

// The screen and cursor as the shell's child found them, put back afterwards.
vid_rect_ptr ShellSavedScreen;
int ShellSavedRows = 0, ShellSavedCols = 0;
int ShellCursorRow = 0, ShellCursorCol = 0;

}  // namespace

void SuspendAreaForChild() {
    if (CurrentArea && CurrentArea->is_open()) CurrentArea->Suspend();
}

void ResumeAreaAfterChild() {
    if (CurrentArea && CurrentArea->is_open()) CurrentArea->Resume();
}

void ReleaseScreenForChild(int clear_attr, bool cursor) {
    // The size is kept beside the block because the block can only be put back on a screen of the
    // same shape.
    ShellSavedRows = platform::screen_rows();
    ShellSavedCols = platform::screen_cols();
    ShellSavedScreen = vid_save_rect(0, 0, ShellSavedRows - 1, ShellSavedCols - 1);
    // Filling comes after the save, or the blanks would be what is restored. Attribute 0 leaves
    // the picture standing.
    if (clear_attr != 0)
        vid_fill_box(0, 0, ShellSavedRows - 1, ShellSavedCols - 1, ' ', clear_attr);
    if (cursor) {
        // The position is stored only with this flag, so the reclaim must get the same flag, or it
        // would use the place of an earlier child.
        vid_get_cursor(ShellCursorRow, ShellCursorCol);
        vid_show_cursor();
    }
    platform::screen_flush();
}

void ReclaimScreenAfterChild(bool cursor) {
    // Setting the rows comes before the size comparison below, which has to see the final screen.
    if (cfg && cfg->screen.screen_mode > 0 && cfg->screen.screen_mode <= 255)
        vid_set_rows(cfg->screen.screen_mode);
    if (cursor) {
        vid_set_cursor(ShellCursorRow + 1, ShellCursorCol);
        vid_hide_cursor();
    }
    // A terminal resized meanwhile is laid out anew at the next key wait.
    const bool same_size =
        platform::screen_rows() == ShellSavedRows && platform::screen_cols() == ShellSavedCols;
    if (ShellSavedScreen && same_size)
        vid_restore_free(std::move(ShellSavedScreen));
    else
        vid_fill_box(0, 0, platform::screen_rows() - 1, platform::screen_cols() - 1, ' ', 7);
    // Drops the block that was not restored because the size differs; it must not wait for a later
    // child.
    ShellSavedScreen.reset();
    if (cfg) {
        // The child may have changed the terminal's colours, so intensity and palette are set
        // again from the configuration.
        vid_set_intensity(cfg->colours.intense_background);
        ApplyConfiguredPalette(*cfg);
    }
    platform::screen_flush();
}

int WaitKeyAfterChild(int timeout_ms) {
    // Only a negative value waits without a limit; 0 still goes to the timed wait.
    return timeout_ms < 0 ? kbd_flush_get_key() : kbd_wait_key(timeout_ms);
}

bool ShellPromptOn() {
    return cfg && cfg->switches[Sw::ShellPrompt] != 0;
}

std::string ShellPromptText() {
    return LanguageText(293);
}

int DosShell() {
    // The empty command asks for an interactive shell; 7 is the attribute the screen is cleared
    // with, the cursor is shown, and 0 means no pause afterwards.
    return RunShell("", ScreenText(85, "Vireon Shell. Type EXIT To Return."), 7, true, 0);
}

void TouchNetmailSemaphore(bool notify) {
    const std::string name = NetFlagFileName();
    if (!name.empty()) touch_file(name);
    if (!notify) return;
    // Without NETFLAGFILE there is nothing to touch: an empty box would say nothing.
    std::string text(1, ' ');
    text += name.empty() ? std::string_view("No netmail semaphore is configured (NETFLAGFILE)")
                         : std::string_view(name).substr(0, 296);
    text += ' ';
    ShowInfoWindow(text.c_str());
    HandleEvent(SoundEv::JobDone);
    kbd_wait_key(kWaitMs);
    ShowInfoWindow(nullptr);
}

std::string ExpandUtilityCommand(std::string_view command, const std::string& home,
                                 const std::string& file, const std::string& tmpfile,
                                 const MessageRecord& msg) {
    std::string text(command);
    // Trailing slashes go, so a template can write "@path/name": "/home/u/" becomes "/home/u",
    // while "/" alone stays.
    std::string dir = home;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    replace_all(text, "@path", quote_value(dir));
    replace_all(text, "@file", quote_value(file));
    replace_all(text, "@tmpfile", quote_value(tmpfile));
    TokenContext ctx = CurrentTokenContext(0, msg, -1);
    // Must be set before the expansion: names and subjects come from the message, and unquoted, a
    // blank or a semicolon in them would be read by the shell as syntax.
    ctx.quote = quote_value;
    ExpandTokens(0, text, msg, msg, ctx, 4096);
    // The token expander writes line ends as CRs: none belongs in a command.
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

int RunExternUtil(MessageRecord& msg, int n) {
    const std::string home = home_dir();
    const std::string file = ExternalEditFileName();
    const UtilityCommand* u = find_utility(n);
    if (!u) {
        ErrorBeep();
        return 1;
    }
    const std::uint32_t opt = u->options;
    // Mode 114 writes all lines, mode 115 leaves out tearline, origin, hidden and kludge lines.
    // Both replace the file's old content.
    const int write_mode = (opt & UtilOpt::WithControl) ? 114 : 115;
    WriteMsg(write_mode, file.c_str(), msg);
    std::string tmp;
    if (str_find_nocase("@tmpfile", u->command.c_str())) {
        tmp = temp_name(home);
        WriteMsg(write_mode, tmp.c_str(), msg);
    }
    const std::string command = ExpandUtilityCommand(u->command, home, file, tmp, msg);
    // Pause takes precedence when both pause options are set.
    const int wait = (opt & UtilOpt::Pause) ? 1 : (opt & UtilOpt::ErrorPause) ? -1 : 0;
    RunShell(command, "", (opt & UtilOpt::ScreenClear) ? 7 : 0, (opt & UtilOpt::StartCursor) != 0,
             wait);
    // The copy holds the message's text (perhaps private netmail): it goes after
    // every run, read back or not.
    if (!tmp.empty()) wipe_file(tmp);
    if (opt & UtilOpt::ReadBack) {
        // Mode 115 kept these two lines from the utility, so they are added from the record to the
        // end of the file before it is loaded, or the message would lose them.
        if (!(opt & UtilOpt::WithControl) && (msg.tearline[0] || msg.origin[0])) {
            if (std::FILE* f = std::fopen(file.c_str(), "a")) {
                if (msg.tearline[0]) std::fprintf(f, "--- %s\n", msg.tearline);
                if (msg.origin[0]) std::fprintf(f, " * Origin: %s\n", msg.origin);
                std::fclose(f);
            }
        }
        TextSettings s = CurrentTextSettings();
        // Cleared in a local copy; the current settings keep their marker.
        s.marker.clear();
        LoadTextFile(msg, file, s);
        // Comes after the load, which needs the file, and applies only together with ReadBack.
        if (opt & UtilOpt::DeleteFile) wipe_file(file);
        // Set for the line split alone, so that no character table touches the loaded text.
        msg.attr.word[1] |= ftn_attr::w1::TOU;
        TextToLines(msg, wrap_width(), 1);
        msg.attr.word[1] &= ~ftn_attr::w1::TOU;
    }
    return 1;
}

void MakeUserlist(const std::string& file_name) {
    Area* area = CurrentArea;
    if (!area) return;
    // Appends to an existing list, in binary mode because the lines bring their own CR and LF.
    std::FILE* f = std::fopen(file_name.c_str(), "ab");
    if (!f) return;
    const std::uint32_t count = area->msgno_list.count();
    const int colour = ColourSlot(ColourSetNo::Info, 1);
    ShowProgress(kProgressOpen, colour, 0, static_cast<int>(count),
                 ScreenText(265, " Generating Userlist "));
    // Each sender once, by the name itself: names that share a checksum are
    // still different people.
    std::set<std::string> seen;
    MessageRecord m;
    // Positions count from 1. Going from the newest down, a sender is listed with the address of
    // the latest message that loads.
    for (std::uint32_t pos = count; pos >= 1; --pos) {
        SetStatusLineF(ScreenText(88, "Reading Msg %u of %u"), pos, count);
        ShowProgress(kProgressUpdate, colour, static_cast<int>(count - pos + 1),
                     static_cast<int>(count), nullptr);
        if (!LoadMsgText(*area, m, area->msgno_list.at(pos), cfg ? cfg->reader.margin : 79, 0))
            continue;
        if (!seen.insert(m.from).second) continue;
        char name[128];
        name_last_first(name, sizeof name, m.from);
        std::string addr = m.orig.make_string();
        if (m.orig_domain[0]) addr += std::string("@") + m.orig_domain;
        // Fixed columns: the name cut or padded to 36, the address right-aligned in 24, 60
        // characters in all.
        std::fprintf(f, "%-36.36s%24.24s\r\n", name, addr.c_str());
    }
    ShowProgress(kProgressClose, colour, 0, 0, nullptr);
    std::fclose(f);
}

void MakePathreport(const std::string& file_name) {
    Area* area = CurrentArea;
    if (!area) return;
    std::FILE* f = std::fopen(file_name.c_str(), "w");
    if (!f) return;
    const std::uint32_t count = area->msgno_list.count();
    // The report reaches from the newest message down to the last read one: with 50 messages and
    // position 41, it reads 50 to 41. Position 0 counts as 1.
    const std::uint32_t last = std::max<std::uint32_t>(1, area->lastread_index());
    const int colour = ColourSlot(ColourSetNo::Info, 1);
    ShowProgress(kProgressOpen, colour, 0, static_cast<int>(count), "Generating PATH report");
    std::vector<ftn_domain_addr> seen;
    seen.reserve(32);
    MessageRecord m;
    for (std::uint32_t pos = count; pos >= last && pos >= 1; --pos) {
        SetStatusLineF(ScreenText(88, "Reading Msg %u of %u"), pos, count);
        ShowProgress(kProgressUpdate, colour, static_cast<int>(count - pos + 1),
                     static_cast<int>(count), nullptr);
        if (!LoadMsgText(*area, m, area->msgno_list.at(pos), cfg ? cfg->reader.margin : 79, 0))
            continue;
        ftn_domain_addr a(m.orig, m.orig_domain);
        // One line for each address here, whereas the user list goes by name.
        if (std::any_of(seen.begin(), seen.end(),
                        [&](const ftn_domain_addr& s) { return s.compare(a) == 0; }))
            continue;
        seen.push_back(a);
        std::string name = m.from_display[0] ? m.from_display : m.from;
        // Blanks separate the fields of a line, so the name has to be a single word.
        std::replace(name.begin(), name.end(), ' ', '_');
        std::string path;
        for (const LineRecord* l = m.lines; l; l = l->next)
            if ((l->kludge & KLUDGE_PATH) && l->text) {
                // Skips a leading 0x01 and then the six characters of "PATH: ", so "PATH: 10/1 20"
                // adds "10/1 20". The length test keeps the skip inside the string.
                const char* t = l->text[0] == '\x01' ? l->text + 1 : l->text;
                if (std::strlen(t) > 6) path += t + 6;
            }
        std::fprintf(f, "%s  %s  %s\n", name.c_str(), a.make_string(1).c_str(), path.c_str());
        if (pos == 1) break;
    }
    ShowProgress(kProgressClose, colour, 0, 0, nullptr);
    std::fclose(f);
}

void ReadDosShell() {
    DosShell();
    reader.redisplay = 1;
}

void ReadExternUtil() {
    // Relies on the utility commands having consecutive values: ExternUtil01 gives 1, the one
    // after it 2.
    const int n =
        static_cast<int>(reader.last_command) - static_cast<int>(ReaderCmd::ExternUtil01) + 1;
    if (!find_utility(n) || !reader.msg) {
        ReaderCannotAct();
        return;
    }
    reader.redisplay = RunExternUtil(*reader.msg, n);
}

std::string DefaultUudecodeDir() {
    return join_path_name(ppath::home_dir(), "vireon-uudecode");
}

void ReadUUDecode() {
    if (!reader.msg || !cfg) return;
    std::string dir = cfg->paths.uudecode_dir;
    if (dir.empty()) {
        // Files named by a stranger's message never land wherever the program
        // was started: one fixed directory of the user's.
        dir = DefaultUudecodeDir();
        // Only the default directory is created; a configured one that is missing ends in the
        // notice below.
        make_dir(dir);
    }
    pfile::FileStat st;
    if (!(pfile::stat_path(dir, st) == 0 && st.is_dir)) {
        notice(ScreenText(370, " Invalid path for uudecoding - file not written "));
        reader.redisplay = 1;
        return;
    }
    ShowInfoWindow(ScreenText(367, " Wait - uudecoding the current message "));
    const std::string file = ExternalEditFileName();
    WriteMsg(114, file.c_str(), *reader.msg);
    // The window closes before decoding, which may open a question about an existing file.
    ShowInfoWindow(nullptr);
    const std::string out = uudecode_file(file, dir, [](const std::string& path) {
        char prompt[320];
        std::snprintf(prompt, sizeof prompt, " %s exists - replace it? ", path.c_str());
        vmenu menu;
        return AskYesNo(menu, kQuestionRow, kQuestionCol, prompt, "Yes", "No", 0, false);
    });
    if (!out.empty()) {
        char text[400];
        std::snprintf(text, sizeof text, ScreenText(368, " Completed uudecode of %s "),
                      out.c_str());
        notice(text);
    } else {
        notice(ScreenText(369, " Could not find anything to uudecode in this message "));
    }
    reader.redisplay = 1;
}

void ReadMakeUserlist() {
    if (!cfg) return;
    report_command(cfg->paths.user_list_name, 264, " Userlist filename? ", MakeUserlist);
}

void ReadMakePathreport() {
    if (!cfg) return;
    // The name is kept for the run, like the user list's.
    static std::string name = "vireon.pth";
    report_command(name, 371, " Generating PATH report ", MakePathreport);
}

void ReadTouchSemaphore() {
    std::string name;
    // The name is used as typed, without the home directory the reports put before theirs.
    if (InputString(name, 260, ScreenText(378, " Enter name of semaphore file to touch "), 0))
        touch_file(name);
    reader.redisplay = 1;
}

void ReadTouchNetmailSemaphore() {
    TouchNetmailSemaphore(true);
    reader.redisplay = 1;
}
