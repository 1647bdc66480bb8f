// Composing a message: template, editors, cross-post lines, the save menu's loop.
#include "app/write/compose.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/editor/editor.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/line_model.h"
#include "app/text/text_utils.h"
#include "app/tools/write_out.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/write/templates.h"
#include "lib/file.h"
#include "lib/log.h"
#include "lib/memory.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/plocale.h"
#include "platform/ppath.h"
#include "platform/pproc.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/search.h"

ComposeHooks compose_hooks;

namespace {

using w1 = ftn_attr::w1;

// Entries of one cross-post line, list files included; a bound so that a
// huge list file cannot hold the writer.
constexpr std::size_t kMaxCrossPostEntries = 4096;

// A language text used as a printf format, when its conversions agree with
// those of its built-in text; otherwise the built-in text.
const char* FormatText(std::size_t slot) {
    const char* text = LanguageText(slot);
    if (text && LanguageFormatAgrees(slot, text)) return text;
    const auto defaults = LanguageDefaults();
    return slot < defaults.size() ? defaults[slot].text : "%s";
}

bool Switch(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

const AreaSettings* CurrentSettings() {
    return CurrentArea ? CurrentArea->settings : nullptr;
}

std::string HomeDir() {
    return cfg ? cfg->paths.home_path : std::string();
}

// The width the writer wraps its lines at: the display margin less one.
int EditWidth() {
    const int cols = platform::screen_cols() > 0 ? platform::screen_cols() : 80;
    int w = cfg ? cfg->reader.margin : 0;
    if (w <= 0 || w > cols) w = cols;
    return w > 2 ? w - 1 : 1;
}

bool ExternalEditorApplies() {
    const char* cmd = editor_settings ? editor_settings->external_editor() : nullptr;
    return cmd && *cmd && !editor_settings->flag(EditorSettings::Builtin);
}

// A sender name that belongs to the user: the area's writing name or one of
// the configured user names.
bool IsOwnSender(const MessageRecord& msg) {
    const std::string_view name = msg.from_display[0] ? msg.from_display : msg.from;
    if (const AreaSettings* a = CurrentSettings(); a && equal_nocase(name, a->user_name))
        return true;
    if (cfg)
        for (const ConfigUser& u : cfg->ident.users)
            if (equal_nocase(name, u.name)) return true;
    return false;
}

void SetLineText(LineRecord& line, std::string_view text) {
    char* t = static_cast<char*>(DBG_MALLOC(text.size() + 1));
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
    t[text.size()] = 0;
    FreeLineText(&line);
    line.text = t;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

void PaintHeader(MessageRecord& msg) {
    if (!header_view.is_open()) return;
    header_view.use(CurrentArea, &msg);
    header_view.paint();
}

void ShowMessage(MessageRecord& msg, int body_start) {
    PaintHeader(msg);
    if (!body_view.is_open()) return;
    body_view.use(CurrentArea, &msg, body_start);
    body_view.paint();
}

std::string ReadFileBytes(const std::string& name) {
    std::string out;
    read_whole_file(name, cfg ? cfg->paths.share_mode : 0x40, out);
    return out;
}

// The user's editor reads and writes the locale's character set; the message
// is kept in the screen's code page until it is stored.
bool EditFileToLocale(const std::string& name) {
    std::string bytes;
    if (!read_whole_file(name, cfg ? cfg->paths.share_mode : 0x40, bytes)) return false;
    const std::string text = platform::screen_to_locale(bytes);
    if (text == bytes) return true;
    vfile f;
    if (f.open(name, VO_WRONLY | VO_TRUNC | VO_BINARY, VSH_DENYWR) < 0) return false;
    const bool ok = f.write(text.data(), text.size()) == static_cast<long>(text.size());
    return f.close() == 0 && ok;
}

// Lines typed below the origin line would be read as part of it and lost
// when the origin is made again: they go above the tearline. True when any moved.
bool KeepTextBelowOrigin(MessageRecord& msg) {
    RestoreStoredText(msg);
    if (!msg.text) return false;
    std::vector<std::string> lines;
    for (std::string_view t = msg.text; !t.empty();) {
        const std::size_t end = t.find('\r');
        lines.emplace_back(t.substr(0, end));
        t.remove_prefix(end == std::string_view::npos ? t.size() : end + 1);
    }
    std::size_t origin = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(" * Origin: ", 0) == 0) origin = i;
    if (origin == lines.size()) return false;
    std::vector<std::string> typed;
    for (std::size_t i = origin + 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == '\x01' || l.rfind("SEEN-BY:", 0) == 0) continue;
        if (l.find_first_not_of(' ') != std::string::npos) typed.push_back(l);
    }
    if (typed.empty()) return false;
    std::size_t at = origin;
    if (at > 0 && lines[at - 1].rfind("---", 0) == 0 &&
        (lines[at - 1].size() == 3 || lines[at - 1][3] == ' '))
        --at;
    std::string text;
    for (std::size_t i = 0; i < at; ++i) text += lines[i] + '\r';
    for (const std::string& l : typed) text += l + '\r';
    for (std::size_t i = at; i <= origin; ++i) text += lines[i] + '\r';
    std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
    return true;
}

// The text read back from the editor, into the screen's code page; returns
// how many characters the page cannot hold (each became '?').
std::size_t EditTextFromLocale(MessageRecord& msg, std::string& stored) {
    RestoreStoredText(msg);
    if (!msg.text) return 0;
    std::size_t lost = 0;
    const std::string text = platform::locale_to_screen(msg.text, &lost, &stored);
    std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
    return lost;
}

// Internal editor: hidden and control lines go unless the area keeps them;
// quotes broken at the width are whole again; each line ends in "\n" at a
// paragraph end, else in a blank.
void PrepareEditorLines(MessageRecord& msg) {
    const AreaSettings* a = CurrentSettings();
    const bool keep_hidden = a && a->show_hidden, keep_control = a && a->show_control;
    // The editor holds each quote line whole, whatever width the lines were
    // last laid out at.
    JoinCarriedQuotes(msg.lines);
    LineRecord* first = nullptr;
    for (LineRecord* l = msg.lines; l;) {
        if (((l->flags & LINE_HIDDEN) && !keep_hidden) ||
            ((l->flags & LINE_KLUDGE) && !keep_control)) {
            LineRecord* next = l->next;
            DeleteLine(l);
            l = next;
            continue;
        }
        std::string t(TrimRight(l->text ? l->text : ""));
        t += (l->flags & LINE_HARDCR) ? '\n' : ' ';
        SetLineText(*l, t);
        if (!first) first = l;
        l = l->next;
    }
    msg.lines = first;
}

// A text just written is in the local set: stored without translation (unless
// the save picks a table) under that set's name.
void MarkLocalText(MessageRecord& msg) {
    LoadCharsetTable("N/A", "N/A");
    CopyField(msg.charset, LocalCharsetLabel() + " 2");
    msg.charset_level = 2;
}

// After the internal editor: paragraph ends from the "\n" marks, the raw text
// rebuilt in the local character set.
void RebuildAfterEditor(MessageRecord& msg) {
    const bool inet = CurrentArea && (CurrentArea->cfg().type & (kTypeEmail | kTypeNews));
    for (LineRecord* l = msg.lines; l; l = l->next) {
        if (!l->text) continue;
        const bool hard = std::strchr(l->text, '\n') || (l->next && (l->next->flags & LINE_QUOTE));
        l->flags = hard ? std::uint32_t{LINE_HARDCR} : 0u;
        std::string t(TrimRight(l->text));
        if (inet && t == "--") {
            t = "-- ";
            l->flags = LINE_HARDCR;
        }
        SetLineText(*l, t);
    }
    MarkLocalText(msg);
    LinesToText(msg);
}

void TextToEditLines(MessageRecord& msg, bool forward) {
    // The text is in the local set already (a forward's too, made from the
    // lines the reader showed): no table left from reading may touch it again.
    MarkLocalText(msg);
    msg.attr.word[1] |= w1::TOU | (forward ? w1::POS : 0u);
    // Names and subject of a message being written are in the screen's code page
    // already. The lines are what will be stored: they keep the text's line ends.
    TextToLines(msg, EditWidth(), 0, true);
    msg.attr.word[1] &= ~(w1::TOU | w1::POS);
}

bool IsCrossPostLine(const LineRecord& l) {
    if (l.flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)) return false;
    const char* t = l.text ? l.text : "";
    return std::strlen(t) >= 3 && (t[0] == 'X' || t[0] == 'x') &&
           (t[1] == 'C' || t[1] == 'c' || t[1] == 'P' || t[1] == 'p') && t[2] == ':';
}

bool IsCarbonCopyLine(const LineRecord& l) {
    const char* t = l.text ? l.text : "";
    return std::strlen(t) >= 3 && equal_nocase(std::string_view(t, 3), "CC:");
}

void Notice(std::string_view text) {
    (compose_hooks.notice ? compose_hooks.notice : ShowLanguageNotice)(text);
}

bool ConfirmCrossPost(std::size_t copies, bool netmail) {
    return (compose_hooks.confirm_crosspost ? compose_hooks.confirm_crosspost : AskCrossPost)(
        copies, netmail);
}

}  // namespace

bool AskCrossPost(std::size_t copies, bool netmail) {
    // Nobody to ask: nothing is sent under the user's name unasked.
    if (UnattendedWriting) return false;
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, " Cross-post into %zu areas%s? ", copies,
                  netmail ? ", netmail among them" : "");
    vmenu menu;
    return AskYesNo(menu, kQuestionRow, kQuestionCol, prompt, "Yes", "No", 0, false);
}

namespace {

void SplitEntries(std::string_view text, std::vector<std::string>& out) {
    std::size_t i = 0;
    while (i < text.size() && out.size() < kMaxCrossPostEntries) {
        while (i < text.size() &&
               (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i]))))
            ++i;
        const std::size_t b = i;
        while (i < text.size() && text[i] != ',' &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > b) out.emplace_back(text.substr(b, i - b));
    }
}

// The entries of a list file, those beginning with "@" left out; false when
// the file is refused or cannot be opened.
bool ReadListFile(std::string_view name, std::vector<std::string>& out, bool quiet) {
    const std::string path = CrossPostListFile(name);
    if (path.empty()) {
        if (!quiet)
            log_printf(report_log,
                       "! A cross-post list file outside the configured directories: %.*s",
                       static_cast<int>(name.size()), name.data());
        return false;
    }
    std::FILE* f = fsopen(ppath::resolve(path), "rt", cfg ? cfg->paths.share_mode : 0x40);
    if (!f) return false;
    char buf[256];
    std::vector<std::string> words;
    // Pieces of at most 255 characters; a word cut between pieces stays cut.
    while (std::fgets(buf, sizeof buf, f) && words.size() < kMaxCrossPostEntries)
        SplitEntries(buf, words);
    std::fclose(f);
    for (std::string& w : words)
        if (w[0] != '@') out.push_back(std::move(w));
    return true;
}

struct ScanCounts {
    std::uint64_t total = 0;
    std::uint64_t quoted = 0;
};

// One cross-post line; returns the line the walk goes on after. A dry run only
// collects the areas, changing no line.
LineRecord* ProcessCrossPostLine(MessageRecord& msg, LineRecord* line, CrossPostList& xpost,
                                 ScanCounts& counts, bool dry = false) {
    const int style = cfg ? cfg->editor_kw.crosspost_note : 3;
    std::vector<std::string> entries;
    SplitEntries(std::string_view(line->text).substr(3), entries);
    const std::string_view current = CurrentArea ? CurrentArea->echo_id() : std::string_view();
    LineRecord* cur = line;
    int matched = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string entry = entries[i];
        bool hidden = false;
        if (!entry.empty() && entry[0] == '#') {
            entry.erase(0, 1);
            hidden = true;
        }
        if (!entry.empty() && entry[0] == '@') {
            std::vector<std::string> listed;
            if (ReadListFile(std::string_view(entry).substr(1), listed, dry) && !listed.empty()) {
                entry = listed[0];
                for (std::size_t k = 1; k < listed.size() && entries.size() < kMaxCrossPostEntries;
                     ++k)
                    entries.push_back(listed[k]);
                if (!entry.empty() && entry[0] == '#') {
                    entry.erase(0, 1);
                    hidden = true;
                }
            }
        }
        if (entry.empty()) continue;
        for (std::size_t a = 0; a < Areas.count(); ++a) {
            Area* area = Areas.at(a);
            if (!area || area->is_separator() || !wildcard_match_simple(area->echo_id(), entry))
                continue;
            // An area named twice (two entries, or a list file and the line)
            // gets one copy and one note.
            const auto index = static_cast<std::uint32_t>(a);
            bool listed = false;
            for (std::uint32_t x : xpost.areas) listed = listed || x == index;
            ++matched;
            if (listed) continue;
            if (style == 3 && !hidden && !dry) {
                const std::string echo(area->echo_id());
                char note[256];
                std::snprintf(note, sizeof note, FormatText(314), echo.c_str());
                cur = AddLine(cur, note);
                counts.total += std::strlen(note);
            }
            if (!equal_nocase(area->echo_id(), current) &&
                xpost.areas.size() < CrossPostList::kMax) {
                xpost.areas.push_back(index);
                xpost.active = true;
            }
        }
    }
    if (dry) return line;
    if (matched && style != 4) {
        if (line == msg.lines) msg.lines = line->next;
        if (cur == line) cur = line->prev;
        DeleteLine(line);
        if (!cur) return nullptr;
    }
    return cur;
}

}  // namespace

std::string ExpandEditorCommand(std::string_view command, int line, std::string_view file) {
    const std::string quoted = pproc::shell_quote(file);
    const std::string number = std::to_string(line);
    std::string out;
    std::size_t i = 0;
    auto token_at = [&](std::string_view token) {
        if (command.size() - i < token.size()) return false;
        for (std::size_t k = 0; k < token.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(command[i + k])) != token[k]) return false;
        return true;
    };
    while (i < command.size()) {
        if (token_at("@line")) {
            out += number;
            i += 5;
        } else if (token_at("@file")) {
            out += quoted;
            i += 5;
        } else {
            out += command[i++];
        }
    }
    return out;
}

std::uint32_t QuotePercent(std::uint64_t total, std::uint64_t quoted) {
    if (total == 0) return 0;
    if (quoted > total) quoted = total;
    const std::uint64_t tenths = (total - quoted) * 1000 / total;
    std::uint64_t r = tenths / 10;
    if (tenths % 10 >= 5) ++r;
    return static_cast<std::uint32_t>(100 - r);
}

std::string CrossPostListFile(std::string_view name) {
    std::string n = ppath::to_native(name);
    if (n.empty()) return {};
    const std::string home = HomeDir();
    const auto slash = n.find_last_of('/');
    if (slash == std::string::npos) return home.empty() ? std::string() : prefix_path(home, n);
    // No climbing out of a directory by "..".
    for (std::size_t p = 0; p <= n.size();) {
        const std::size_t e = std::min(n.find('/', p), n.size());
        if (n.compare(p, e - p, "..") == 0 && e - p == 2) return {};
        p = e + 1;
    }
    std::string dir = n.substr(0, slash + 1);
    std::vector<std::string> allowed{home};
    if (cfg) {
        const CfgPaths& p = cfg->paths;
        for (const std::string* d :
             {&p.area_path, &p.template_dir, &p.sound_dir, &p.uudecode_dir, &p.inbound_dir,
              &p.outbound_dir, &p.nodelist_dir, &p.xlat_source_dir})
            allowed.push_back(*d);
    }
    for (std::string d : allowed) {
        if (d.empty()) continue;
        d = ppath::to_native(d);
        add_backslash(d);
        if (d == dir) return n;
    }
    return {};
}

void ScanCrossPostLines(MessageRecord& msg, CrossPostList& xpost) {
    // A line of someone else's message is never the user's command: a leading
    // blank keeps the cross-post scan and the carbon copies from taking it.
    for (LineRecord* l = msg.lines; l; l = l->next)
        if ((IsCrossPostLine(*l) || IsCarbonCopyLine(*l)) &&
            ForeignTextHolds(xpost.foreign, l->text))
            SetLineText(*l, std::string(" ") + l->text);

    // Many copies, or copies into netmail, only on a yes that saw their number.
    bool allowed = true;
    {
        CrossPostList probe;
        ScanCounts ignored;
        for (LineRecord* l = msg.lines; l; l = l->next)
            if (IsCrossPostLine(*l)) ProcessCrossPostLine(msg, l, probe, ignored, true);
        bool netmail = false;
        for (const std::uint32_t a : probe.areas)
            if (const Area* area = Areas.at(a); area && (area->cfg().type & kTypeNet))
                netmail = true;
        if (probe.areas.size() > kCopiesWithoutAsking || netmail)
            allowed = ConfirmCrossPost(probe.areas.size(), netmail);
    }

    ScanCounts counts;
    for (LineRecord* l = msg.lines; l;) {
        if (l->flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)) {
            l = l->next;
            continue;
        }
        if (allowed && IsCrossPostLine(*l)) {
            LineRecord* after = ProcessCrossPostLine(msg, l, xpost, counts);
            l = after ? after->next : msg.lines;
            continue;
        }
        const std::size_t len = l->text ? std::strlen(l->text) : 0;
        counts.total += len;
        if (l->flags & LINE_QUOTE) counts.quoted += len;
        l = l->next;
    }
    MakeLineIndex(msg, -1, -1, -1);
    msg.quote_percent = QuotePercent(counts.total, counts.quoted);
}

namespace {

// A text kept from a refused save or an ended run, taken back for the
// external editor: it replaces the template as the text the editor starts on.
bool TakeKeptText(MessageRecord& msg) {
    if (UnattendedWriting) return false;
    const std::optional<std::string> kept = TakeUnfinishedMessage(&msg);
    if (!kept) return false;
    std::string text;  // lines end in a bare CR in a message
    text.reserve(kept->size() + 1);
    for (std::size_t i = 0; i < kept->size(); ++i) {
        const char c = (*kept)[i];
        if (c == '\n') {
            if (i == 0 || (*kept)[i - 1] != '\r') text += '\r';
            continue;
        }
        text += c;
    }
    std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
    // The file holds the text in the local character set already.
    msg.attr.word[1] |= w1::TOU;
    TextToLines(msg, EditWidth(), 0, true);
    msg.attr.word[1] &= ~w1::TOU;
    return true;
}

}  // namespace

bool ComposeText(int mode, int& action, int& forward, int& body_start, CrossPostList& xpost,
                 MessageRecord& msg, MessageRecord& source, const MessageRecord& snapshot) {
    using namespace WriterAction;
    if (!(action == Edit || (mode == WriterMode::Forward && action == Save))) return false;
    if (mode == WriterMode::Change && !IsOwnSender(msg)) action = Save;

    const AreaSettings* a = CurrentSettings();
    ShowInfoWindow(LanguageText(96));
    if (mode != WriterMode::Change) {
        if (!Switch(Sw::TearlineEmpty) && a) CopyField(msg.tearline, a->tearline);
        if (a && a->tagline_append) CopyField(msg.tagline, a->tagline);
        AddTearlineOrigin(mode, msg);
        if (a) {
            CopyField(msg.gif, a->gif);
            CopyField(msg.organization, a->organization);
        }
    }
    if (!(mode == WriterMode::Change && action != Save)) {
        const long home = Areas.IndexById(reader.home_area_id);
        if (TemplateToText(mode, msg, source, a ? a->template_file : std::string(),
                           static_cast<int>(home), &xpost.foreign))
            PaintHeader(msg);
        TextToEditLines(msg, true);
        // The template's text, a forwarded message's too, is in the local set
        // whatever set the message it was made from was stored in.
        MarkLocalText(msg);
    } else if (!msg.lines && msg.text) {
        TextToEditLines(msg, false);
    }

    int start_line = body_start + 1;
    int number = start_line;
    for (const LineRecord* l = msg.lines; l; l = l->next, ++number)
        if ((l->flags & LINE_POSITION) && !(l->flags & LINE_QUOTE)) start_line = number;

    const bool external = ExternalEditorApplies();
    const std::string edit_file = ExternalEditFileName();
    // The edit file may hold an unfinished message: offered before it is made again.
    const bool took_kept = external && TakeKeptText(msg);
    if (external) {
        force_delete(edit_file);
        WriteMsg(114, edit_file.c_str(), msg);
        if (file_exists(edit_file) && !EditFileToLocale(edit_file))
            log_printf(report_log, "! The edit file could not be converted: %s", edit_file.c_str());
        if (!file_exists(edit_file))
            log_printf(report_log, "! The edit file could not be written: %s", edit_file.c_str());
    }
    ShowInfoWindow(nullptr);

    // An end from inside the run (a hangup) keeps what the external editor wrote.
    const ExternalEditScope keep_on_end(external);
    // The edit file keeps a text to be saved marked unfinished, from the end
    // of the editor that made it until the base holds it.
    bool kept = false;
    for (int cycle = 0;; ++cycle) {
        if (cycle > 0) {
            action = Save;
            forward = 0;
        }
        if (mode == WriterMode::Forward) action = Save;

        if (external && !forward) {
            const std::string command =
                ExpandEditorCommand(editor_settings->external_editor(), start_line, edit_file);
            const std::uint32_t before = file_ftime(edit_file);
            // The time keeps two seconds; a quick editor is caught by the contents.
            const std::string bytes_before = ReadFileBytes(edit_file);
            char shown[512];
            std::snprintf(shown, sizeof shown, FormatText(283), command.c_str());
            int status = 0;
            const bool started = RunShell(command, shown, 7, true, 0, nullptr, &status) == 0;
            const bool unchanged =
                file_ftime(edit_file) == before && ReadFileBytes(edit_file) == bytes_before;
            if (!started || status != 0) {
                // A missing or failing editor: the template it never touched is no message.
                log_printf(report_log, "! The editor ended with exit status %d: %s", status,
                           command.c_str());
                if (unchanged || !started) {
                    action = Drop;
                    Notice(" The editor failed (exit status " + std::to_string(status) +
                           "): nothing to save ");
                    break;
                }
                // Said until a key: the save menu's own status line follows.
                Notice(" The editor ended with exit status " + std::to_string(status) + " ");
            }
            if (action != Save) {
                action = Save;
                if (unchanged && !took_kept && std::strcmp(msg.from, snapshot.from) == 0 &&
                    std::strcmp(msg.to, snapshot.to) == 0 &&
                    std::strcmp(msg.subject, snapshot.subject) == 0 &&
                    msg.attr.word[0] == snapshot.attr.word[0] &&
                    msg.attr.word[1] == snapshot.attr.word[1])
                    action = Drop;
            }
        } else if (!forward) {
            ShowInfoWindow(LanguageText(96));
            action = Save;
            PrepareEditorLines(msg);
            ShowInfoWindow(nullptr);
            if (start_line != 0) --start_line;
            if (!UnattendedWriting)
                action = compose_hooks.internal_editor
                             ? compose_hooks.internal_editor(mode, start_line, msg)
                             : RunInternalEditor(mode, start_line, msg);
            EditorActive = false;
            ShowInfoWindow(LanguageText(96));
            if (action != Drop) RebuildAfterEditor(msg);
            if (action == Save && !UnattendedWriting) kept = !KeepTextForRecovery(msg).empty();
            ShowInfoWindow(nullptr);
        }

        if (action == Save) {
            ShowInfoWindow(LanguageText(96));
            std::size_t lost = 0;
            std::string stored_as;  // the stand-ins written for them
            bool moved = false;
            // Every line end of the edited file is kept: the editor laid the text out.
            TextSettings edited = CurrentTextSettings();
            edited.hard = true;
            if (external && !LoadTextFile(msg, edit_file, edited))
                log_printf(report_log, "! The edit file could not be read back: %s",
                           edit_file.c_str());
            else if (external) {
                lost = EditTextFromLocale(msg, stored_as);
                moved = KeepTextBelowOrigin(msg);
                MarkLocalText(msg);
            }
            TextToEditLines(msg, mode == WriterMode::Forward);
            ScanCrossPostLines(msg, xpost);
            ShowInfoWindow(nullptr);
            std::vector<std::string> told;
            if (lost)
                told.push_back(std::to_string(lost) +
                               " character(s) of the edited text cannot be shown here: stored as " +
                               stored_as);
            if (moved)
                told.push_back("Text typed below the origin line was moved above the tearline");
            if (!UnattendedWriting) {
                ShowMessage(msg, body_start);
                // Said over the text until a key: the save menu takes the status line at once.
                for (const std::string& t : told)
                    if (!the_keyboard.quit_request) Notice(" " + t + " ");
                for (;;) {
                    if (the_keyboard.quit_request) {
                        action = Save;
                        break;
                    }
                    if (compose_hooks.ask_save) {
                        action = compose_hooks.ask_save(msg);
                    } else {
                        vmenu menu;
                        action = AskSaveMsg(menu, msg);
                    }
                    if (action != View) break;
                    ShowMessage(msg, body_start);
                    if (compose_hooks.view_message)
                        compose_hooks.view_message(msg);
                    else
                        GetReaderCommand(0);
                }
            } else {
                // Nobody at the keys: the status line only.
                for (const std::string& t : told) SetStatusLine(t);
            }
        }
        // Edited again or dropped, the text is no longer one waiting to be stored.
        if (kept && action != Save) {
            ForgetKeptText();
            kept = false;
        }
        if (action != Edit) break;
        EditorActive = true;
        PaintHeader(msg);
    }
    // What the external editor wrote stays marked unfinished beyond its run,
    // until the base holds it.
    if (external && action == Save) kept = !KeepTextForRecovery(msg).empty();
    // A text taken back is not given up by an editor that failed or a drop:
    // it waits for the next write again, where Esc declines it.
    if (took_kept && action == Drop) KeepTextForRecovery(msg);
    return kept;
}
