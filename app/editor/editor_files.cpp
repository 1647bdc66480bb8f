// The internal editor's files: the external edit file (autosave, recovery,
// reload), importing a file as text, quote, uuencode or base64, exporting
// the text, the block or the paste buffer, and the spell checker.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/editor/editor.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "ftn/attributes.h"
#include "lib/codec.h"
#include "lib/file.h"
#include "lib/log.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pfile.h"
#include "platform/pproc.h"
#include "winkit/key_wait.h"
#include "winkit/menu.h"
#include "winkit/pickers.h"
#include "winkit/video.h"
#include "winkit/window.h"

std::string EditExportName;

namespace {

constexpr std::size_t kNameRoom = 260;
constexpr int kHelpImport = 5002, kHelpExport = 5001;

int ShareMode() {
    return cfg ? cfg->paths.share_mode : VSH_DENYNO;
}

// Every occurrence of `from` (any case) replaced by `to`.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!from.empty() && prefix_nocase(text.substr(i), from)) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// The import name of the current area, or of the run when no area is open.
std::string& AreaImportName() {
    static std::string without_area;
    if (CurrentArea && CurrentArea->settings) return CurrentArea->settings->import_file;
    return without_area;
}

// The configuration's import name buffer that the prompt edits.
std::string ImportNameBuffer;

// Puts the status line back and the cursor as it was, when it goes.
class WaitNotice {
  public:
    WaitNotice() : saved_(ScreenState.status_text), hidden_(vid_cursor_hidden()) {
        vid_hide_cursor();
        const char* wait = LanguageText(96);
        SetStatusLine(wait[0] ? wait + 1 : wait);
    }
    ~WaitNotice() {
        SetStatusLine(saved_);
        if (!hidden_) vid_show_cursor();
    }
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

  private:
    std::string saved_;
    bool hidden_;
};

LineRecord* InsertBelow(InternalEditor& e, LineRecord*& where, const std::string& text,
                        bool classify) {
    where = Editinsertlinebelow(e, where, text.c_str());
    if (classify) EditClassifyLine(e, where);
    return where;
}

std::string UuLine(const unsigned char* data, std::size_t n) {
    auto ch = [](unsigned v) { return static_cast<char>(v ? v + 32 : 0x60); };
    std::string line(1, ch(static_cast<unsigned>(n)));
    for (std::size_t i = 0; i < n; i += 3) {
        const unsigned a = data[i], b = i + 1 < n ? data[i + 1] : 0,
                       c = i + 2 < n ? data[i + 2] : 0;
        line.push_back(ch(a >> 2));
        line.push_back(ch(((a & 3) << 4) | (b >> 4)));
        line.push_back(ch(((b & 15) << 2) | (c >> 6)));
        line.push_back(ch(c & 63));
    }
    line.push_back('\n');
    return line;
}

}  // namespace

namespace {

// The text under the unfinished-message marker line, as a recovery file holds it.
std::string MarkedText(std::string_view text) {
    std::string marked(kEditMarker);
    marked += "\r\n";
    marked += text;
    return marked;
}

// Copies of the program that share a home each hold one slot, a byte locked in
// the lock file next to the edit file, for as long as they run; slot 0 edits
// the configured file, slot k the name with "-k" before its extension. A file
// whose slot nobody holds was left behind by a copy that ended.
constexpr int kCopySlots = 32;

std::string ConfiguredEditFile() {
    const char* name = editor_settings ? editor_settings->editor_file() : "vireon.msg";
    return join_path_name(CfgHomeDir(), name && *name ? name : "vireon.msg");
}

std::string SlotFileName(const std::string& configured, int slot) {
    if (slot == 0) return configured;
    const std::size_t base = configured.find_last_of('/') + 1;
    std::size_t dot = configured.rfind('.');
    if (dot == std::string::npos || dot < base) dot = configured.size();
    return configured.substr(0, dot) + "-" + std::to_string(slot) + configured.substr(dot);
}

struct CopySlot {
    std::string lock_name;  // the lock file the slot is held in
    vfile lock;
    int slot = 0;
    // Where texts go that the edit file cannot take (a link in its place).
    std::string kept_elsewhere;
};

CopySlot& OwnSlot() {
    static CopySlot own;
    const std::string lock_name = ConfiguredEditFile() + ".lck";
    if (own.lock_name == lock_name) return own;
    // Another home (a test, a configuration read again): the slot is taken there.
    if (own.lock.isopen()) own.lock.close();
    own.lock_name = lock_name;
    own.slot = 0;
    own.kept_elsewhere.clear();
    own.lock.open(lock_name, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO);
    // Without a lock file (a home we may not write) the copies share slot 0.
    if (!own.lock.isopen()) return own;
    for (int k = 0; k < kCopySlots; ++k)
        if (own.lock.lock(static_cast<std::uint64_t>(k), 1) == 0) {
            own.slot = k;
            return own;
        }
    return own;
}

// True when a running copy (this one included) holds the slot.
bool SlotHeld(const std::string& lock_name, int slot) {
    vfile probe(lock_name, VO_RDWR | VO_BINARY, VSH_DENYNO);
    if (!probe.isopen()) return false;
    if (probe.lock(static_cast<std::uint64_t>(slot), 1) != 0) return true;
    probe.unlock(static_cast<std::uint64_t>(slot), 1);
    return false;
}

bool HasMarkerLine(const std::string& name) {
    std::string head;
    if (!read_regular_lines(name, ShareMode(), 255, head)) return false;
    head.resize(std::min(head.find('\n'), head.size()));
    return str_find_nocase(kEditMarker, head.c_str()) != nullptr;
}

// Made beside the edit file while an external editor works on it, whose text
// is then unfinished without a marker line (the editor would show one). Only
// an end that skips every exit step (SIGKILL, a power loss) leaves it there.
std::string EditingMarkName(const std::string& name) {
    return name + ".open";
}

bool HasMarker(const std::string& name) {
    return HasMarkerLine(name) || (file_exists(name) && file_exists(EditingMarkName(name)));
}

// A file a copy that ended left, taken over by this copy's own.
void RemoveEditFile(const std::string& name) {
    force_delete(name);
    force_delete(EditingMarkName(name));
}

// The unfinished message EditFileHasMarker found, for the EditLoadFile after it.
std::string OfferedFile;

// A new file of the user's beside `name` holding the text; its name, or ""
// when none can be made.
std::string KeepBeside(const std::string& name, std::string_view text) {
    const std::size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
    std::string made;
    const int fd = pfile::make_temp(dir, name.substr(slash + 1) + ".kept-", made);
    if (fd < 0) return {};
    pfile::close_fd(fd);
    if (pfile::write_private_file_atomic(made, text) == 0) return made;
    force_delete(made);
    return {};
}

// A whole file written so that a stop leaves the old one or the new one. It
// can hold private netmail: readable by the user alone, whatever mode an older
// file had, and never written through a symbolic link. A text the edit file
// cannot take (a link stands in its place) is kept in a file of its own
// beside it, which the log and the status line name. Returns the file that
// holds the text, "" when none does.
std::string WriteRecoveryFile(const std::string& name, std::string_view text) {
    if (pfile::write_private_file_atomic(name, text) == 0) {
        // The file now says itself whether it is unfinished.
        force_delete(EditingMarkName(name));
        return name;
    }
    std::string& elsewhere = OwnSlot().kept_elsewhere;
    if (!elsewhere.empty() && pfile::write_private_file_atomic(elsewhere, text) == 0)
        return elsewhere;
    // Each name on a line of its own, so that the lines echoed at the exit
    // show it whole.
    log_printf(report_log, "! The edit file cannot be written: %s", name.c_str());
    elsewhere = KeepBeside(name, text);
    if (elsewhere.empty()) {
        log_printf(report_log, ": Nor can a file beside it: the text is NOT kept.");
        return {};
    }
    log_printf(report_log, ": The text is kept in %s", elsewhere.c_str());
    return elsewhere;
}

// The header of an unfinished message stands on lines of its own after the
// marker line, so that the message comes back addressed as it was.
constexpr std::string_view kKeptTo = "\x01KEPT-TO: ";
constexpr std::string_view kKeptDest = "\x01KEPT-DEST: ";
constexpr std::string_view kKeptSubject = "\x01KEPT-SUBJECT: ";
// The MSGID a kept reply answers; a kept header without it answers none.
constexpr std::string_view kKeptReply = "\x01KEPT-REPLY: ";

// The marker line and the header lines of `msg` (when given).
std::string MarkerAndHeader(const MessageRecord* msg, const char* marker = kEditMarker) {
    std::string out = std::string(marker) + "\r\n";
    if (!msg) return out;
    // Line ends in a field would end its line early: they become blanks.
    auto line = [&](std::string_view tag, std::string_view value) {
        out += tag;
        for (const char c : value) out += c == '\r' || c == '\n' ? ' ' : c;
        out += "\r\n";
    };
    line(kKeptTo, std::string_view(msg->to, ::strnlen(msg->to, sizeof msg->to)));
    const ftn_addr& d = msg->dest;
    line(kKeptDest, std::to_string(d.zone) + ":" + std::to_string(d.net) + "/" +
                        std::to_string(d.node) + "." + std::to_string(d.point));
    line(kKeptSubject,
         std::string_view(msg->subject, ::strnlen(msg->subject, sizeof msg->subject)));
    if (msg->reply[0])
        line(kKeptReply, std::string_view(msg->reply, ::strnlen(msg->reply, sizeof msg->reply)));
    return out;
}

// Takes the header lines off the front of a kept text (the marker line
// already gone) and, with a message, puts their values into its header (the
// address only in netmail, where the message is addressed by it).
void TakeKeptHeader(std::string& text, MessageRecord* msg) {
    bool kept_header = false;
    for (;;) {
        std::string_view tag;
        for (const std::string_view t : {kKeptTo, kKeptDest, kKeptSubject, kKeptReply})
            if (std::string_view(text).starts_with(t)) tag = t;
        if (tag.empty()) break;
        // The text answers what its own header said, and nothing without a REPLY.
        if (!kept_header && msg) msg->reply[0] = 0;
        kept_header = true;
        std::size_t end = text.find('\n');
        if (end == std::string::npos) end = text.size();
        std::string value = text.substr(tag.size(), end - tag.size());
        if (!value.empty() && value.back() == '\r') value.pop_back();
        text.erase(0, std::min(end + 1, text.size()));
        if (!msg) continue;
        if (tag == kKeptTo) {
            CopyField(msg->to, value.c_str());
        } else if (tag == kKeptSubject) {
            CopyField(msg->subject, value.c_str());
        } else if (tag == kKeptReply) {
            CopyField(msg->reply, value.c_str());
        } else if (CurrentArea && (CurrentArea->cfg().type & kTypeNet)) {
            ftn_addr a;
            a.reset_parse(value.c_str());
            if (a.net != 0) msg->dest = a;
        }
    }
}

}  // namespace

std::string ExternalEditFileName() {
    const CopySlot& own = OwnSlot();
    return SlotFileName(ConfiguredEditFile(), own.slot);
}

std::vector<std::string> LeftBehindEditFiles() {
    const std::string configured = ConfiguredEditFile();
    const CopySlot& own = OwnSlot();
    std::vector<std::string> found;
    for (int k = 0; k < kCopySlots; ++k) {
        if (k == own.slot) continue;
        const std::string name = SlotFileName(configured, k);
        if (file_exists(name) && HasMarker(name) && !SlotHeld(own.lock_name, k))
            found.push_back(name);
    }
    return found;
}

// --- the external edit file ----------------------------------------------------------------

void Editsavefile(InternalEditor& e, int mode) {
    WaitNotice wait;
    std::string text;
    if (mode == 1024) text = MarkerAndHeader(e.msg, e.marker);
    for (const LineRecord* l = Editfindfirstline(e); l; l = l->next) {
        // Words a wrap left for this line stand in front of it, the newest
        // first (the wrap moves words only: the text is the same).
        if (l == e.wave_line)
            for (auto x = e.wave_pushes.rbegin(); x != e.wave_pushes.rend(); ++x) text += *x;
        std::string_view t = LineText(l);
        if (!t.empty() && t.back() == '\n') {
            t.remove_suffix(1);
            text.append(t);
            text += "\r\n";
        } else {
            text.append(t);
        }
    }
    WriteRecoveryFile(ExternalEditFileName(), text);
}

void EditSaveFile(InternalEditor& e) {
    const std::string before = OwnSlot().kept_elsewhere;
    Editsavefile(e, 1024);
    // The first text the edit file could not take: the user learns where it went.
    if (const std::string& now = OwnSlot().kept_elsewhere; !now.empty() && now != before)
        TellUntilKey(" The edit file cannot be written: the text is kept in " + now + " ");
}

namespace {
// The edit file an external editor works on, while its text is not stored.
std::string ExternalEditing;
}  // namespace

ExternalEditScope::ExternalEditScope(bool external) : outer_(ExternalEditing) {
    if (!external) return;
    ExternalEditing = ExternalEditFileName();
    marked_ = pfile::write_private_file_atomic(EditingMarkName(ExternalEditing), "") == 0;
}

ExternalEditScope::~ExternalEditScope() {
    if (marked_) force_delete(EditingMarkName(ExternalEditing));
    ExternalEditing = outer_;
}

void EditKeepForRecovery() {
    if (CurrentEditor) {
        Editsavefile(*CurrentEditor, 1024);
        return;
    }
    // The external editor's file holds the newest text: it becomes unfinished.
    if (ExternalEditing.empty() || HasMarkerLine(ExternalEditing)) return;
    std::string text;
    if (read_whole_file(ExternalEditing, ShareMode(), text))
        WriteRecoveryFile(ExternalEditing, MarkedText(text));
}

std::string KeepTextForRecovery(const MessageRecord& msg) {
    std::string text = MarkerAndHeader(&msg);
    for (const LineRecord* l = msg.lines; l; l = l->next) {
        if (l->kludge || (l->flags & LINE_KLUDGE)) continue;
        // A quote broken at the width goes on without the prefix the wrap copied.
        std::string_view t = l->prev && !(l->prev->flags & LINE_HARDCR)
                                 ? LineOwnText(l)
                                 : std::string_view(l->text ? l->text : "");
        bool hard = (l->flags & LINE_HARDCR) || !l->next;
        if (!t.empty() && t.back() == '\n') {
            t.remove_suffix(1);
            hard = true;
        }
        text.append(t);
        if (hard)
            text += "\r\n";
        else if (!t.empty() && t.back() != ' ' && !(l->flags & LINE_WORDSPLIT))
            text += ' ';
    }
    return WriteRecoveryFile(ExternalEditFileName(), text);
}

void ForgetKeptText() {
    RemoveEditFile(ExternalEditFileName());
    // What a file beside it holds is this text too: the next gets its own.
    std::string& elsewhere = OwnSlot().kept_elsewhere;
    if (!elsewhere.empty()) force_delete(elsewhere);
    elsewhere.clear();
}

bool SealKeptApart(const std::string& kept) {
    std::string& elsewhere = OwnSlot().kept_elsewhere;
    if (kept.empty() || kept != elsewhere) return false;
    elsewhere.clear();
    return true;
}

bool EditFileHasMarker() {
    OfferedFile.clear();
    const std::string own = ExternalEditFileName();
    if (HasMarker(own)) {
        OfferedFile = own;
        return true;
    }
    const std::vector<std::string> left = LeftBehindEditFiles();
    if (left.empty()) return false;
    OfferedFile = left.front();
    return true;
}

std::optional<std::string> TakeUnfinishedMessage(MessageRecord* msg) {
    if (!EditFileHasMarker()) return std::nullopt;
    const std::string name = OfferedFile;
    OfferedFile.clear();
    if (!AskLoadUnfinished()) return std::nullopt;
    std::string text;
    if (!read_whole_file(name, ShareMode(), text)) return std::nullopt;
    if (const std::size_t eol = text.find('\n');
        eol != std::string::npos &&
        str_find_nocase(kEditMarker, text.substr(0, eol).c_str()) != nullptr)
        text.erase(0, eol + 1);
    // A copy that ended left it: this copy's own file keeps it from now on.
    const std::string own = ExternalEditFileName();
    if (name != own && !WriteRecoveryFile(own, MarkedText(text)).empty()) RemoveEditFile(name);
    TakeKeptHeader(text, msg);
    return text;
}

void EditLoadFile(InternalEditor& e) {
    // The unfinished message just offered, else this copy's own edit file.
    const std::string own = ExternalEditFileName();
    const std::string name = OfferedFile.empty() ? own : OfferedFile;
    OfferedFile.clear();
    std::string whole;
    if (!e.msg || !read_whole_file(name, ShareMode(), whole)) return;
    vid_hide_cursor();
    EditNotice(LanguageText(96));
    MessageRecord& msg = *e.msg;
    LineRecord* first = Editfindfirstline(e);
    FreeLineList(first);
    msg.lines = nullptr;
    e.current = nullptr;

    // A marker line in front (looked for in its first 255 bytes) is not text.
    std::string_view body = whole;
    const std::size_t eol = body.find('\n');
    const std::string head(body.substr(
        0, std::min(eol == std::string_view::npos ? body.size() : eol + 1, std::size_t{255})));
    if (str_find_nocase(kEditMarker, head.c_str()) != nullptr) body.remove_prefix(head.size());
    char* text = SetMsgText(msg, body.size() + 256);
    std::memcpy(text, body.data(), body.size());
    text[body.size()] = 0;
    // A copy that ended left it: the text is this copy's now, kept by its own file.
    if (name != own && !WriteRecoveryFile(own, MarkedText(text)).empty()) RemoveEditFile(name);
    {
        std::string rest(text);
        const std::size_t before = rest.size();
        TakeKeptHeader(rest, &msg);
        if (rest.size() != before) {
            std::memcpy(text, rest.c_str(), rest.size() + 1);
            // The header view shows the header that came back.
            if (header_view.is_open()) {
                header_view.use(CurrentArea, &msg);
                header_view.paint();
                Editdispins(e);
                if (e.window > 0) win_select(e.window);
            }
        }
    }

    // The file holds the text in the local character set already.
    const bool had_tou = (msg.attr.word[1] & ftn_attr::w1::TOU) != 0;
    msg.attr.word[1] |= ftn_attr::w1::TOU;
    TextToLines(msg, e.margin - 1, 1);
    if (!had_tou) msg.attr.word[1] &= ~ftn_attr::w1::TOU;
    for (LineRecord* l = msg.lines; l; l = l->next) {
        std::string t(LineText(l));
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
        t.push_back(l->flags & LINE_HARDCR ? '\n' : ' ');
        SetLineText(l, t);
    }
    if (!msg.lines) {
        msg.lines = Editinsertlinebelow(e, nullptr, nullptr);
        SetLineText(msg.lines, "\n");
    }
    EditNotice(nullptr);

    LineRecord* top = msg.lines;
    for (int i = e.line_index - e.row; i > 0 && top->next; --i) top = top->next;
    e.current = top;
    int stepped = 0;
    for (int i = e.row; i > 0 && e.current->next; --i) {
        e.current = e.current->next;
        ++stepped;
    }
    e.row = e.min_row + stepped;
    Editgetthisrow(e, e.current);
    Editrefresh(e, top, e.min_row);
    e.col = e.min_col;
}

// --- import --------------------------------------------------------------------------------------

void Editimptxt(InternalEditor& e, const char* name, int kind) {
    if (e.msg) e.msg->lines = Editfindfirstline(e);
    Editimport(e, e.current, name, kind);
    Editrefresh(e, e.current, e.row);
    e.col = e.min_col;
}

void EditImportText(InternalEditor& e) {
    Editimptxt(e, nullptr, 0);
}

void EditImportQuotebuf(InternalEditor& e) {
    const std::string name = MakeQuotebufName();
    Editimptxt(e, name.c_str(), 1);
}

void Editimport(InternalEditor& e, LineRecord* where, const char* name, int kind) {
    Editsavefile(e, 1024);
    SetStatusLine(LanguageText(38));
    std::string& area_name = AreaImportName();
    if (name)
        area_name = name;
    else if (area_name.empty())
        area_name = "*";
    ImportNameBuffer = area_name;

    int choice = 0;
    if (kind == 0) {
        vmenu menu;
        choice = AskImport(menu);
        if (choice < 0 || choice > 3) return;
    }
    if (!InputPathname(ImportNameBuffer, static_cast<int>(kNameRoom), LanguageText(39),
                       kHelpImport))
        return;
    area_name = ImportNameBuffer;
    std::string file = ImportNameBuffer;
    const bool wild = file.find_first_of("*?") != std::string::npos;
    if (!wild && is_directory(file)) {
        if (file.back() != '/') file.push_back('/');
        file.push_back('*');
    }
    if (file.find_first_of("*?") != std::string::npos) {
        const int title = ColourSlot(ColourSetNo::Info, 3);
        SetProgressTitle(LanguageText(40), 2, title);
        win_record* w = win_find(e.window);
        const int top = w ? w->row1 : e.start_row, bottom = w ? w->row2 : e.end_row;
        char picked[kNameRoom];
        const char* got =
            pick_file(top, e.start_col, bottom, e.end_col, 0, ColourSlot(ColourSetNo::Info, 2),
                      ColourSlot(ColourSetNo::Info, 1), ColourSlot(ColourSetNo::Info, 4), 1, file,
                      picked, sizeof picked);
        if (!got) return;
        file = got;
    }

    const bool binary = choice == 2 || choice == 3;
    vfile f(file, binary ? "rb" : "rt", ShareMode());
    // Only a regular file is text to take: a directory or a pipe is not.
    pfile::FileStat st;
    if (!f.isopen() || pfile::stat_fd(f.handle(), st) != 0 || !st.is_file) {
        char notice[300];
        std::snprintf(notice, sizeof notice, LanguageText(292), file.c_str());
        EditNotice(notice);
        kbd_wait_key(10000);
        EditNotice(nullptr);
        return;
    }
    SetStatusLineF(LanguageText(49), file.c_str());
    const std::string base = base_name(file.c_str());
    const auto framed = [&](const std::string& text) {
        return ReplaceAllNoCase(text, "@file", base) + "\n";
    };

    const std::string head = cfg ? cfg->editor_kw.import_head : "=== Cut ===";
    const std::string tail = cfg ? cfg->editor_kw.import_tail : "";
    if (!head.empty()) InsertBelow(e, where, framed(head), true);

    if (choice == 2) {
        InsertBelow(e, where, "begin 644 " + base + "\n", true);
        unsigned char chunk[45];
        for (;;) {
            const std::size_t n = f.fread(chunk, 1, sizeof chunk);
            InsertBelow(e, where, UuLine(chunk, n), false);
            if (n == 0) break;
        }
        InsertBelow(e, where, "end\n", true);
    } else if (choice == 3) {
        InsertBelow(e, where, "Content-type: application/octet-stream; name=\"" + base + "\"\n",
                    true);
        InsertBelow(e, where, "Content-transfer-encoding: base64\n", true);
        InsertBelow(e, where, "\n", true);
        unsigned char chunk[54];
        for (;;) {
            const std::size_t n = f.fread(chunk, 1, sizeof chunk);
            char out[80];
            const char* end = base64_engine::encode(out, sizeof out, chunk, n, true);
            InsertBelow(e, where, std::string(out, static_cast<std::size_t>(end - out)) + "\n",
                        true);
            if (n == 0) break;
        }
    } else {
        const std::string local = cfg ? cfg->editor_kw.xlat_local : "IBMPC";
        std::string from = CurrentArea && CurrentArea->settings ? CurrentArea->settings->xlat_import
                                                                : std::string();
        if (from.empty() && cfg) from = cfg->editor_kw.xlat_import;
        const std::uint32_t level = LoadCharsetTable(from, local);
        const char soft = editor_settings ? editor_settings->soft_cr_char : 0;
        // Tearline, origin and SEEN-BY of imported text must not pass for our own.
        static constexpr std::size_t kOrder[] = {CfgEditorKw::NeutTearline, CfgEditorKw::NeutOrigin,
                                                 CfgEditorKw::NeutSeenBy};
        char buf[2042];
        while (f.fgets(buf, sizeof buf)) {
            std::string line = XlatStr(buf, level, Xlat.current.get(), false, false);
            if (cfg)
                for (std::size_t k : kOrder) {
                    const auto& pair = cfg->editor_kw.neutralise[k];
                    if (!pair.find.empty() && prefix_nocase(line, pair.find))
                        line = pair.replace + line.substr(pair.find.size());
                }
            // Nor do its control lines: the header of the message is the writer's,
            // not the file's (an imported MSGID would become its origin).
            std::replace(line.begin(), line.end(), '\x01', '@');
            if (choice == 1) line = " > " + line;
            std::replace(line.begin(), line.end(), '\t', ' ');
            if (soft) std::replace(line.begin(), line.end(), '\x8D', soft);
            // A last line without its line end still ends its paragraph.
            if (line.empty() || line.back() != '\n') line.push_back('\n');
            LineRecord* l = InsertBelow(e, where, line, true);
            if (static_cast<int>(line.size()) >= LineMargin(e, l)) {
                int c = 0, r = 0;
                LineRecord* at = l;
                if (LineRecord* last = Editwrapins(e, at, c, r, false)) where = last;
            }
        }
    }

    if (!tail.empty() || !head.empty())
        InsertBelow(e, where, framed(tail.empty() ? head : tail), true);
    f.fclose();
}

// --- export --------------------------------------------------------------------------------------

void EditExportText(InternalEditor& e) {
    if (LineRecord* p = PasteBuffer())
        Editexport(e, p, false);
    else if (LineRecord* a = Editfindanchor(e))
        Editexport(e, a, true);
    else
        Editexport(e, Editfindfirstline(e), false);
}

void Editexport(InternalEditor& e, LineRecord* first, bool stop_at_current) {
    SetStatusLine(LanguageText(50));
    if (!InputString(EditExportName, static_cast<int>(kNameRoom), LanguageText(51), kHelpExport))
        return;
    std::string name = EditExportName;
    const bool append = !name.empty() && name[0] == '+';
    if (append) name.erase(0, 1);
    vfile f(name, append ? "at" : "wt", ShareMode());
    if (!f.isopen()) return;
    SetStatusLineF(LanguageText(52), EditExportName.c_str());
    f.fputs("\n");
    for (const LineRecord* l = first; l; l = l->next) {
        if (stop_at_current && l == e.current) break;
        const std::string_view t = LineText(l);
        f.fwrite(t.data(), 1, t.size());
        if (t.empty() || t.back() != '\n') f.fputs("\n");
    }
    f.fclose();
}

// --- spell check
// -----------------------------------------------------------------------------------

void EditSpellCheck(InternalEditor& e) {
    const char* checker = editor_settings ? editor_settings->spell_checker() : "";
    if (!checker || !*checker) return;
    Editsavefile(e, 114);
    // The file name goes into a shell command line: quoted as one word.
    const std::string command =
        ReplaceAllNoCase(checker, "@file", pproc::shell_quote(ExternalEditFileName()));
    char title[300];
    std::snprintf(title, sizeof title, LanguageText(345), command.c_str());
    RunShell(command, title, 7, true, 0);
    EditLoadFile(e);
}

// --- the quote buffer's name
// -------------------------------------------------------------------------
