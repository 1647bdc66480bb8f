// File attaches, file requests and update requests of netmail.
#include "app/write/attach_request.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/config_reader.h"
#include "app/config/editor_keywords.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/reader_keywords.h"
#include "app/config/run_state.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/control_lines.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/text/text_utils.h"
#include "app/text/tokens.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/write/attribute_keys.h"
#include "app/write/file_picker.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/menu.h"
#include "winkit/pickers.h"
#include "winkit/window_out.h"

namespace {

// Limit for the joined entries of one subject, counted with the blank that ends each entry. That
// last blank is trimmed before storing, so 71 collected characters become 70. MakeFileList and
// SaveFileMsgs must share this limit, or the subject shown would differ from that of the first
// message saved.
constexpr std::size_t kSubjectRoom = 71;

struct FileSpecState {
    std::vector<FileSpecEntry> entries;
    // Counts files, not entries: two attach specs matching 3 and 4 files give 7, while a request
    // name counts as 1.
    std::size_t total = 0;
};
// One list for the whole program, built on first use: MakeFileList fills it and SaveFileMsgs later
// walks it, so nothing may reset it between the two.
FileSpecState& specs() {
    static FileSpecState s;
    return s;
}

// Without a current area the type is 0, so every test of a type bit fails.
std::uint32_t area_type() {
    return CurrentArea ? CurrentArea->cfg().type : 0;
}
bool in_netmail() {
    return (area_type() & kTypeNet) != 0;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Control characters go as well as blanks. The cast keeps bytes from 0x80 up, which a signed char
// would make negative and so remove.
std::string trim_right(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
}

// An empty string counts as blank too.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Splits at spaces only, so a tab stays inside its word. No word is ever empty, which lets callers
// read its first character untested.
std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The target must have the size of a message's subject field, also when it is a caller's own
// buffer. Longer text is cut to leave room for the closing zero.
void copy_subject(char* subject, std::string_view text) {
    const std::size_t room = sizeof(MessageFields::subject);
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(subject, text.data(), n);
    subject[n] = '\0';
}

int display_width() {
    return cfg ? cfg->reader.margin : 79;
}

// A typed local path: a drive letter C to Z with a colon, a UNC name, or an
// absolute path of this system.
bool typed_path(std::string_view s) {
    // The delete mark may stand before a path, so it is stepped over before the path is judged.
    if (!s.empty() && s[0] == '^') s.remove_prefix(1);
    if (s.size() >= 2 && s[1] == ':') {
        const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        if (d >= 'C' && d <= 'Z') return true;
    }
    if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return true;
    return s.size() >= 2 && s[0] == '/' && s[1] != ' ';
}

// The attach bit wins over the request bit, and that over the update bit, when several are set.
// The defaults follow the same order; a zero for other gives an empty text when no bit is set.
const char* kind_text(const MessageRecord& msg, std::size_t att, std::size_t frq, std::size_t urq,
                      std::size_t other, const char* const defaults[4]) {
    const std::uint32_t w0 = msg.attr.word[0];
    if (w0 & ftn_attr::w0::ATT) return ScreenText(static_cast<int>(att), defaults[0]);
    if (w0 & ftn_attr::w0::FRQ) return ScreenText(static_cast<int>(frq), defaults[1]);
    if (w0 & ftn_attr::w0::URQ) return ScreenText(static_cast<int>(urq), defaults[2]);
    return other ? ScreenText(static_cast<int>(other), defaults[3]) : "";
}

void show_header(MessageRecord& msg) {
    header_view.use(CurrentArea, &msg);
    header_view.paint();
}

// Stores one message of a file save. The first keeps the edited text; each
// further one gets a new number and its kind's default text.
void SaveFileMsg(int count, MessageRecord& msg, const ftn_attr& attrs, std::uint32_t& save_mode,
                 int mode, const std::string& subject) {
    if (!CurrentArea) return;
    // Message 0 keeps its number, text and attributes. Later ones are built anew in the same
    // record, starting from the attributes captured before the first save.
    if (count != 0) {
        CurrentArea->NewMsgno(msg);
        SetMsgText(msg, 0);
        msg.attr = attrs;
        MakeDefaultText(msg);
        TextToLines(msg, display_width(), 1);
        if (area_type() & kTypeEcho) AddTearlineOrigin(mode, msg);
        // This changes the caller's variable, so an edited message replaces the existing one only
        // with its first part and every further part is stored as new.
        save_mode = SAVE_NEW;
    }
    // The lines are completed first and turned into text last, just before the save, so that the
    // stored text includes what was added to them.
    MakeCtrlLines(mode, msg, false);
    copy_subject(msg.subject, trim_right(subject));
    show_header(msg);
    LinesToText(msg);
    CurrentArea->SaveMsg(save_mode, msg);
}

}  // namespace

void ResetFileSpecList() {
    specs().entries.clear();
    specs().total = 0;
}

void FreeFileSpecList() {
    ResetFileSpecList();
}

std::size_t FileSpecFileCount() {
    return specs().total;
}

// This is the live list: the next MakeFileList or reset empties it, and references to its entries
// end there.
const std::vector<FileSpecEntry>& FileSpecEntries() {
    return specs().entries;
}

// Builds one subject part, ending in a blank so that parts can simply be joined. With the path
// prefix unchanged, the request name "pnt280.zip" and password "!abc" give "PNT280.ZIP !ABC ". For
// other kinds the found file's name follows the path, and a "^" leads it when the file is to be
// deleted.
std::string FileSubjectEntry(const FileSpecEntry& entry, const FoundFile* file, bool request) {
    std::string path = entry.spec;
    RewritePathPrefix(path, 1);
    std::string text = (entry.del ? "^" : "") + path + (file ? file->name : "") +
                       (entry.password.empty() ? "" : " ") + entry.password + " ";
    // Request names go to another system and are upper-cased there anyway;
    // a local path must keep its case on this system.
    return request ? upper(text) : text;
}

void MakeFileList(MessageRecord& msg, char* subject) {
    FileSpecState& st = specs();
    // The old list is dropped before any test, so a message outside netmail cannot inherit the
    // files of the one before.
    st.entries.clear();
    st.total = 0;
    if (!in_netmail()) return;

    // As a reference, this lets the attach bit set below reach the message and also steer the
    // choice of branch further down.
    std::uint32_t& w0 = msg.attr.word[0];
    const std::uint32_t kinds = ftn_attr::w0::FRQ | ftn_attr::w0::ATT | ftn_attr::w0::URQ;
    // Typing a path can turn a plain message into an attach, but only if the option is on, the
    // subject was really changed and no file kind is set yet. "C:\OUT\A.ZIP" qualifies, while "Re:
    // files" does not.
    if (editor_settings && editor_settings->flag(EditorSettings::AttachFiles) &&
        !equal_nocase(subject, msg.subject) && !(w0 & kinds) && typed_path(subject)) {
        w0 |= ftn_attr::w0::ATT;
        if (cfg) msg.attr.add(cfg->editor_kw.attr_attach);
        ShowMsgAttrs(msg);
    }

    const bool request = (w0 & ftn_attr::w0::FRQ) != 0;
    if (request) {
        for (const std::string& w : words(subject)) {
            // A word with "!" is the password of the name before it and is stored with its mark.
            // One that comes before any name is dropped.
            if (w[0] == '!') {
                if (!st.entries.empty())
                    st.entries.back().password = w.substr(0, FileSpecEntry::kPasswordWidth);
                continue;
            }
            FileSpecEntry e;
            e.spec = w.substr(0, FileSpecEntry::kSpecWidth);
            // Nothing is looked up on disk for a request, yet the count must not be 0, because
            // SaveFileMsgs skips such entries.
            e.found = 1;
            st.entries.push_back(std::move(e));
            ++st.total;
        }
    } else if (w0 & (ftn_attr::w0::ATT | ftn_attr::w0::URQ)) {
        const bool attach = (w0 & ftn_attr::w0::ATT) != 0;
        std::string text = subject;
        // An empty subject still opens a picker: in the configured attach directory or else the
        // home directory for attaches, and in the current directory for update requests.
        if (blank(text)) {
            if (attach)
                text = cfg && !cfg->editor_kw.attach_dir.empty() ? cfg->editor_kw.attach_dir
                                                                 : CfgHomeDir();
            else
                text.assign(1, '.');
        }
        const char* title =
            attach ? ScreenText(121, " Attach Files ") : ScreenText(122, " Update Request Files ");
        for (const std::string& w : words(text)) {
            // In an attach, a word starting with "!" is an ordinary file name, as attaches take no
            // password here.
            if (!attach && w[0] == '!') {
                if (!st.entries.empty())
                    st.entries.back().password = w.substr(0, FileSpecEntry::kPasswordWidth);
                continue;
            }
            FileSpecEntry e;
            std::string_view spec = w;
            // The mark is kept as a flag and cut from the spec, so the picker sees a bare path;
            // FileSubjectEntry puts it back.
            if (attach && spec[0] == '^') {
                e.del = true;
                spec.remove_prefix(1);
            }
            e.spec = std::string(spec.substr(0, FileSpecEntry::kSpecWidth));
            PickFiles(msg, title, e);
            // A spec for which nothing was picked leaves no entry, so later loops need no special
            // case for it.
            if (e.found == 0) continue;
            st.total += e.found;
            st.entries.push_back(std::move(e));
        }
    } else {
        return;
    }
    // With nothing found, the caller's subject stays as typed.
    if (st.total == 0) return;

    std::string built;
    bool full = false;
    for (const FileSpecEntry& e : st.entries) {
        // A request entry has no file list and stands for exactly one part.
        const std::size_t n = request ? 1 : e.files.size();
        for (std::size_t i = 0; i < n && !full; ++i) {
            const std::string part = FileSubjectEntry(e, request ? nullptr : &e.files[i], request);
            // The subject only shows what the first message will carry. Of three parts of 30
            // characters, two fit (60) and the third would make 90, over 71. The remaining entries
            // stay in the list, and SaveFileMsgs puts them into further messages.
            if (built.size() + part.size() > kSubjectRoom) {
                full = true;
                break;
            }
            built += part;
        }
        if (full) break;
    }
    copy_subject(subject, trim_right(built));
}

// Replaces the message's text with the template of its kind, tokens expanded. The built-in
// fallback is a lone carriage return. Only the text is set, so the caller has to rebuild the
// display lines, as SaveFileMsg does.
void MakeDefaultText(MessageRecord& msg) {
    static const char* const defaults[4] = {"\r", "\r", "\r", "\r"};
    std::string text = kind_text(msg, 166, 167, 168, 165, defaults);
    const std::size_t room = text.size() + 256;
    ExpandTokens(256, text, msg, msg, -1, room);
    // The size is read after the expansion, which may have changed the length, and includes one
    // byte for the closing zero.
    char* t = SetMsgText(msg, text.size() + 1);
    std::memcpy(t, text.data(), text.size());
    t[text.size()] = '\0';
}

// Spreads the listed files over as many messages as their subjects need, saving each through
// SaveFileMsg, then gives the record its edited text back. MakeFileList must have filled the list
// for this message; with an empty list nothing is saved.
void SaveFileMsgs(int mode, MessageRecord& msg) {
    static const char* const titles[4] = {" File Attach ", " File Request ", " Update Request ",
                                          ""};
    static const char* const status[4] = {"File Attaching [%i/%i] to %u:%u/%u.%u",
                                          "File Requesting [%i/%i] from %u:%u/%u.%u",
                                          "Update Requesting [%i/%i] from %u:%u/%u.%u", ""};
    const char* title = kind_text(msg, 169, 170, 171, 0, titles);
    const char* status_format = kind_text(msg, 172, 173, 174, 0, status);
    const bool request = (msg.attr.word[0] & ftn_attr::w0::FRQ) != 0;
    // Copied before the first save so that each further message starts from the same attributes,
    // whatever happens to the record in between.
    const ftn_attr attrs = msg.attr;
    FileSpecState& st = specs();
    const int total = static_cast<int>(st.total);
    const int colour = ColourSlot(ColourSetNo::Info, 1);
    if (total > 1) ShowProgress(kProgressOpen, colour, 0, total, title);

    const int gate = cfg ? cfg->editor_kw.zonegate : 2;
    // Matters only when the zones differ: 0 leaves the address alone, 1 always goes through the
    // zonegate, and another value asks, as does a missing configuration.
    if (gate != 0 && msg.dest.zone != msg.orig.zone) {
        vmenu menu;
        if (gate == 1 || AskZonegate(menu))
            MakeZonegateAddress(msg.dest_stored, msg.orig, msg.dest);
    }
    // A net of 0 means no stored destination has been set so far, so the message goes straight to
    // its real one.
    if (msg.dest_stored.net == 0) msg.dest_stored = msg.dest;

    // Saving a second message overwrites the text in the record, so the edited text is put aside
    // here and restored after the loop.
    const std::string kept = StoredText(msg);
    std::uint32_t save_mode = mode == 512 ? SAVE_EXISTING : SAVE_NEW;
    // One counts messages saved and the other files handled; they drift apart as soon as a subject
    // holds two files.
    int count = 0, running = 0;
    std::string buffer;
    for (const FileSpecEntry& e : st.entries) {
        if (e.found == 0) continue;
        const std::size_t n = request ? 1 : e.files.size();
        for (std::size_t i = 0; i < n; ++i) {
            ++running;
            if (total > 1) {
                ShowProgress(kProgressUpdate, colour, running, total, title);
                SetStatusLineF(status_format, running, total, msg.dest.zone, msg.dest.net,
                               msg.dest.node, msg.dest.point);
            }
            const std::string part = FileSubjectEntry(e, request ? nullptr : &e.files[i], request);
            // A full subject is stored before the entry that would overflow it;
            // an empty one (a first name longer than the subject allows) is not.
            if (!blank(buffer) && part.size() + buffer.size() > kSubjectRoom) {
                // With parts of 30, 30 and 30 characters, the third finds 60 in the buffer and
                // would make 90. The first two are saved as message 0, and the third starts the
                // buffer that the call after the loop saves as message 1.
                SaveFileMsg(count, msg, attrs, save_mode, mode, buffer);
                ++count;
                buffer = part;
            } else {
                buffer += part;
            }
        }
    }
    if (!blank(buffer)) SaveFileMsg(count, msg, attrs, save_mode, mode, buffer);

    // The record returns to the edited text, and its display lines are rebuilt to match, since
    // both may still belong to the last message saved.
    char* t = SetMsgText(msg, kept.size() + 1);
    std::memcpy(t, kept.data(), kept.size());
    t[kept.size()] = '\0';
    TextToLines(msg, display_width(), 1);
    if (total > 1) ShowProgress(kProgressClose, colour, 0, 0, nullptr);
}

// ---- parsing file lists ----

namespace {

// A zero byte counts as a separator too, because strchr also finds the end of its string. Hyphen
// and underscore are not listed, so they may be part of a file name.
bool is_separator(unsigned char c) {
    return c == '"' || std::strchr("()+,./\\:;<=>[]|", c) != nullptr || c == ' ' || c == 0xFF ||
           c == '@';
}

bool size_char(char c) {
    return std::strchr(".,0123456789bBkKmMgG", c) != nullptr;
}

// Looks for the same mark at positions 2 and 5, as in "12-31-95". The length test comes first to
// keep both positions inside the word.
bool looks_like_date(std::string_view w) {
    return w.size() > 5 && w[2] == w[5] && std::strchr("-/.", w[2]) != nullptr;
}

}  // namespace

// Returns true when the text holds no letter or digit, such as a ruled line, and empties it: the
// caller then takes the next line as the description. Otherwise only the tail is trimmed and false
// is returned.
bool TrimFileDesc(std::string& desc) {
    if (std::none_of(desc.begin(), desc.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
        desc.clear();
        return true;
    }
    while (!desc.empty()) {
        const unsigned char c = static_cast<unsigned char>(desc.back());
        if (c == ' ' || c < 32 || c >= 0x80)
            desc.pop_back();
        else
            break;
    }
    // Empty means "still waiting" to the callers, so a description that was present must not end
    // up empty.
    if (desc.empty()) desc.assign(1, ' ');
    return false;
}

// Reads an entry that starts exactly at text. "PNT280.ZIP  123K Point list" gives that name, the
// size "123K" and the description "Point list". True means a name was read but its description is
// still to come; false also covers text that is no entry, so callers must test the name.
bool ParseFileEntry(std::string& name, std::string* desc, std::string& size,
                    std::string_view text) {
    name.clear();
    size.clear();
    std::size_t i = 0;
    while (i < text.size() && !is_separator(static_cast<unsigned char>(text[i]))) ++i;
    // The first separator has to be a dot with a name before it and an extension character right
    // after it. "end. Next" and ".ZIP" therefore fail.
    if (i == 0 || i >= text.size() || text[i] != '.' || i + 1 >= text.size() ||
        is_separator(static_cast<unsigned char>(text[i + 1])))
        return false;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ') ++end;
    // The name runs to the next space, so "A.TAR.GZ" stays whole, and punctuation at its end is
    // then removed: "PNT280.ZIP)," becomes "PNT280.ZIP".
    std::string n(text.substr(0, end));
    while (!n.empty() && is_separator(static_cast<unsigned char>(n.back()))) n.pop_back();
    name = n;
    if (!desc) return false;

    std::size_t p = end;
    while (p < text.size() && text[p] == ' ') ++p;
    // Words starting with a digit, "-" or "[" are columns before the description. All are skipped,
    // and the first that passes as a size is kept: "123456 12-31-95 Node list" leaves "Node list".
    while (p < text.size() && (std::isdigit(static_cast<unsigned char>(text[p])) ||
                               text[p] == '-' || text[p] == '[')) {
        std::size_t q = p;
        while (q < text.size() && text[q] != ' ') ++q;
        const std::string_view w = text.substr(p, q - p);
        if (size.empty()) {
            std::size_t k = 0;
            while (k < w.size() && size_char(w[k])) ++k;
            const bool followed = k < w.size() && std::strchr("-/.", w[k]) != nullptr;
            // "12-31-95" is refused because a "-" follows its leading "12", and "31.12.95", made
            // wholly of size characters, by the date test. A single digit is too short to count; a
            // longer size is cut to the 8 columns of the list row.
            if (k >= 2 && !followed && !looks_like_date(w))
                size = std::string(w.substr(0, std::min<std::size_t>(k, 8)));
        }
        p = q;
        while (p < text.size() && text[p] == ' ') ++p;
    }
    *desc = p < text.size() ? std::string(text.substr(p)) : std::string(" ");
    return TrimFileDesc(*desc);
}

namespace {

std::string_view skip_lead(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= ' ' || c >= 0x80)
            ++i;
        else
            break;
    }
    // The result points into the same buffer as the argument; FindRequestCandidates subtracts the
    // two to learn the indent.
    return s.substr(i);
}

// "File:", "Name :" and the like at the start of p: the text after the colon.
bool label(std::string_view p, std::string_view a, std::string_view b, std::string_view& rest) {
    if (p.size() < 4) return false;
    if (!equal_nocase(p.substr(0, 4), a) && !equal_nocase(p.substr(0, 4), b)) return false;
    // Only blanks may stand between the four letters and the colon: "File : A.ZIP" is a label,
    // "Filename: A.ZIP" is not.
    std::size_t i = 4;
    while (i < p.size() && p[i] == ' ') ++i;
    if (i >= p.size() || p[i] != ':') return false;
    rest = skip_lead(p.substr(i + 1));
    return true;
}

std::string first_word(std::string_view s) {
    const auto end = s.find(' ');
    return std::string(s.substr(0, end));
}

bool extension_match(std::string_view at_dot, const std::vector<std::string>& extensions) {
    for (const std::string& ext : extensions) {
        const std::size_t n = std::min(ext.size(), at_dot.size());
        if (n < 2) continue;
        bool same = true;
        for (std::size_t k = 0; k < n && same; ++k)
            same = ext[k] == '?' || std::toupper(static_cast<unsigned char>(ext[k])) ==
                                        std::toupper(static_cast<unsigned char>(at_dot[k]));
        if (same) return true;
    }
    return false;
}

// Column 0 stays blank for the tag mark and the name starts in column 1; FileRequest reads the
// name back from there. Each row is padded or cut to 76 columns.
std::string candidate_row(const std::string& name, const std::string& size,
                          const std::string& desc) {
    char buf[512];
    std::snprintf(buf, sizeof buf, " %-12s %8s %s", name.c_str(), size.c_str(), desc.c_str());
    std::string row = buf;
    row.resize(76, ' ');
    return row;
}

std::string cut199(std::string_view s) {
    return std::string(s.substr(0, 199));
}

}  // namespace

// Walks the display lines with a name, size and description carried from line to line, and adds a
// row once both name and description are filled. An empty description means it is still awaited,
// while a single blank means there is none. The display array must end with a null pointer.
std::vector<std::string> FindRequestCandidates(const MessageRecord& msg, std::size_t first,
                                               const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    if (!msg.display) return out;
    std::size_t count = 0;
    while (msg.display[count]) ++count;
    std::string name, size, desc;
    // Both say that the next line is the description: the first after an announcement line in
    // fixed columns, the second after an entry that had only a name.
    bool announced = false, continues = false;
    int lines_since_name = 0;
    auto emit = [&] {
        out.push_back(candidate_row(name, size, desc));
        name.clear();
        size.clear();
        desc.clear();
        continues = false;
    };
    for (std::size_t n = first; n < count; ++n) {
        const LineRecord* line = msg.display[n];
        if (line->flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)) continue;
        const std::string_view raw = line->text ? line->text : "";
        const std::string_view p = skip_lead(raw);
        // A name waits through three further lines for its description. On the fourth it is given
        // up, before that line is examined.
        if (!name.empty() && desc.empty() && ++lines_since_name > 3) {
            name.clear();
            size.clear();
        }
        // Called on the spot, so that each return ends only the work on this line and still
        // reaches the test below that adds a finished row.
        [&] {
            if (announced) {
                announced = false;
                const auto sp = p.find(' ');
                desc = sp == std::string_view::npos ? std::string(1, ' ')
                                                    : cut199(skip_lead(p.substr(sp)));
                if (desc.empty()) desc.assign(1, ' ');
                return;
            }
            if (continues) {
                desc = cut199(p);
                // A line without letters or digits leaves the flag set, and the line after it is
                // tried next.
                continues = TrimFileDesc(desc);
                return;
            }
            std::string_view rest;
            if (name.empty() && (label(p, "File", "Name", rest))) {
                ParseFileEntry(name, nullptr, size, first_word(rest));
                desc.clear();
                lines_since_name = 0;
                return;
            }
            if (desc.empty() && label(p, "Desc", "Note", rest)) {
                desc = cut199(rest);
                TrimFileDesc(desc);
                return;
            }
            if (label(p, "Area", "Area", rest)) return;
            // The length test covers columns 45 to 53, where the origin label stands, and thereby
            // each fixed position read after it.
            if (name.empty() && raw.size() >= 54 && raw.substr(45, 9) == " Origin: " &&
                raw.find(" Bytes) ", 25) != std::string_view::npos && raw[16] == '/' &&
                raw[19] == '/' && raw[24] == '(') {
                ParseFileEntry(name, nullptr, size, first_word(p));
                desc.clear();
                announced = true;
                lines_since_name = 0;
                return;
            }
            if (p.empty()) {
                // An empty line ends the wait, so the name is offered without a description.
                if (!name.empty() && desc.empty()) desc.assign(1, ' ');
                if (name.empty()) desc.clear();
                return;
            }
            // Where the search for further names on this line goes on.
            std::size_t from = 0;
            // A name at the start of a line counts without any extension check, but only with an
            // indent of at most 4 bytes.
            if (name.empty() && static_cast<std::size_t>(p.data() - raw.data()) <= 4) {
                continues = ParseFileEntry(name, &desc, size, p);
                const auto dot = name.rfind('.');
                // An extension may have three characters: "PNT280.ZIP" gives 10 - 6 = 4 and
                // passes, "README.TEXT" gives 11 - 6 = 5 and is dropped here. The search below can
                // still accept it by its extension.
                if (!name.empty() && dot != std::string::npos && name.size() - dot > 4) {
                    name.clear();
                    size.clear();
                    desc.clear();
                    continues = false;
                }
                if (!name.empty()) {
                    lines_since_name = 0;
                    from = static_cast<std::size_t>(p.data() - raw.data()) + name.size();
                }
            }
            // A line may name several files ("NODEDIFF.A22 and PNT280.ZIP"):
            // each complete entry is offered and the search goes on after it;
            // a name still waiting for its description ends the line.
            for (;;) {
                // For "NODEDIFF.A22 and PNT280.ZIP", the first name arrives here with the rest of
                // the line as its description and is added. The search then finds the second,
                // which has no text after it, so the loop stops and the next line may describe it.
                if (!name.empty()) {
                    if (desc.empty()) break;
                    emit();
                }
                const std::size_t dot = raw.find('.', from);
                if (dot == std::string_view::npos) break;
                // Moved on before the test, so a dot that is refused cannot be found again.
                from = dot + 1;
                if (!extension_match(raw.substr(dot), extensions)) continue;
                std::size_t start = dot;
                while (start > 0 && !is_separator(static_cast<unsigned char>(raw[start - 1])))
                    --start;
                continues = ParseFileEntry(name, &desc, size, raw.substr(start));
                if (!name.empty()) {
                    lines_since_name = 0;
                    // Continues behind the whole name, so that a second dot in it does not start
                    // another entry.
                    from = std::max(from, start + name.size());
                }
            }
        }();
        if (!name.empty() && !desc.empty()) emit();
    }
    return out;
}

// Lets the user pick files named in the message, turns the record itself into a request and has
// the reply command write it, then loads the message again. The area, the scroll position and the
// unattended flag are changed on the way and put back near the end.
void FileRequest(MessageRecord& msg) {
    track_scope track("FileRequest");
    if (!CurrentArea || CurrentArea->msg_count == 0 || !msg.display || !msg.display[0]) return;
    const int saved_top = reader.scroll_top;
    const std::int32_t options = cfg ? cfg->reader.freq_options : FreqOpt::FromTop;
    ShowInfoWindow(ScreenText(96, " Wait "));
    const char* sender = msg.from_display[0] ? msg.from_display : msg.from;
    std::vector<std::string> candidates;
    auto named_row = [&](const std::string& name, const std::string& text) {
        char buf[256];
        // The widths add up to the 76 columns of the other rows, 1 + 12 + 10 + 52 + 1, and the
        // text starts in the same column as their descriptions.
        std::snprintf(buf, sizeof buf, " %-12.12s          %-52.52s ", name.c_str(), text.c_str());
        return std::string(buf);
    };
    if (msg.gif[0]) candidates.push_back(named_row(std::string(msg.gif) + ".GIF", sender));
    const std::vector<std::string> none;
    const auto found = FindRequestCandidates(
        msg, (options & FreqOpt::FromTop) ? 0 : static_cast<std::size_t>(std::max(0, saved_top)),
        cfg ? cfg->reader.freq_extensions : none);
    // Only the names found in the text are sorted; the picture stays first and the file list entry
    // last.
    if (options & FreqOpt::Sort) {
        std::vector<std::string> sorted = found;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                    return std::toupper(static_cast<unsigned char>(x)) <
                           std::toupper(static_cast<unsigned char>(y));
                });
        });
        candidates.insert(candidates.end(), sorted.begin(), sorted.end());
    } else {
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    if (!(options & FreqOpt::NoFiles)) {
        char text[160];
        std::snprintf(text, sizeof text, ScreenText(347, "Filelist from %s"), sender);
        candidates.push_back(named_row("FILES", text));
    }
    ShowInfoWindow(nullptr);

    std::string subject;
    if (!candidates.empty()) {
        // The first column carries the tag mark.
        for (std::string& c : candidates) c[0] = ' ';
        const int rows = platform::screen_rows();
        // On a screen of 25 rows at most 15 entries show, so the window ends at row 22; three
        // entries end it at row 10.
        const int bottom = 6 + std::min(static_cast<int>(candidates.size()), rows - 10) + 1;
        SetStatusLine(ScreenText(190, "Pick files to request"));
        // Set only around this pick and cleared right after it, so that other lists are not
        // affected.
        pick_tag_char = '+';
        help_push_category(3013);
        const int chosen =
            pick_string(6, 0, bottom, -1, ColourSlot(ColourSetNo::MarkSets, 0),
                        ColourSlot(ColourSetNo::MarkSets, 1), ColourSlot(ColourSetNo::MarkSets, 2),
                        ColourSlot(ColourSetNo::MarkSets, 4), candidates, 0, [] {
                            win_title(ScreenText(189, "Requestable files"), 2,
                                      ColourSlot(ColourSetNo::MarkSets, 3));
                        });
        help_pop_category();
        pick_tag_char = 0;
        // Nothing in the message has been changed yet, so leaving here only needs a redraw.
        if (chosen < 0) {
            reader.redisplay = 1;
            return;
        }
        const std::string list_name = join_path_name(CfgHomeDir(), "files.bbs");
        std::FILE* list = std::fopen(list_name.c_str(), "a");
        // The request goes on without the log file; each later use tests for null.
        if (!list) {
            ShowInfoWindowF(ScreenText(292, " Couldn't open %s "), list_name.c_str());
            kbd_wait_key(10000);
            ShowInfoWindow(nullptr);
        }
        auto take = [&](const std::string& row) {
            msg.attr.word[0] |= ftn_attr::w0::FRQ;
            const std::string_view body = skip_lead(std::string_view(row).substr(1));
            const std::string name = first_word(body);
            // A name is added only if it fits with its blank, so no name is cut in half and a
            // shorter one may still follow.
            if (subject.size() + name.size() + 1 < sizeof msg.subject) subject += name + " ";
            if (list) {
                const std::string rest(skip_lead(body.substr(name.size())));
                std::fprintf(list, "%-12s %s\n", name.c_str(), rest.c_str());
            }
        };
        bool any = false;
        for (const std::string& c : candidates)
            if (c[0] == '+') {
                take(c);
                any = true;
            }
        // With no row tagged, the one under the cursor is meant.
        if (!any) take(candidates[static_cast<std::size_t>(chosen)]);
        if (list) std::fclose(list);
        copy_subject(msg.subject, trim_right(subject));
    } else {
        ShowInfoWindow(ScreenText(191, " No requestable files were found in this msg! "));
        // Only the key 0x1C0D continues, with the subject left as it is; another key or none gives
        // up.
        const vkey k = kbd_wait_key(10000);
        ShowInfoWindow(nullptr);
        if (k != 0x1C0D) {
            reader.redisplay = 1;
            return;
        }
        msg.attr.word[0] |= ftn_attr::w0::FRQ;
    }

    CurrentArea->cfg().attr.word[1] &= ~ftn_attr::w1::HEX;
    reader.scroll_top = 0;
    const std::uint32_t home = reader.home_area_id ? reader.home_area_id : CurrentAreaId;
    std::uint32_t target = CurrentAreaId;
    const AreaSettings* set = CurrentArea->settings;
    if (set && !set->freq_target.empty()) {
        // An unknown area name is passed over, and the current area remains the proposal.
        const long i = Areas.IndexByEchoId(set->freq_target);
        if (i >= 0) target = Areas.at(static_cast<std::size_t>(i))->cfg().areano;
    }
    if (!set || !set->freq_no_ask) {
        std::uint32_t id = target;
        if (PickArea(ScreenText(188, ">>Filerequest In Area: "), 1, id) < 0) {
            reader.redisplay = 1;
            return;
        }
        target = id;
    }
    // Remembers an area opened here, so that one which was already open is not closed at the end.
    Area* opened = nullptr;
    if (target != CurrentAreaId) {
        Areas.SetCurrentById(target);
        if (CurrentArea && !CurrentArea->is_open()) {
            CurrentArea->Open();
            opened = CurrentArea;
        }
    }
    if (options & FreqOpt::Fast) UnattendedWriting = true;
    if (cfg)
        for (const FreqRedirect& r : cfg->reader.freq_redirects)
            if (r.from.compare(msg.orig) == 0) {
                msg.orig = r.to;
                break;
            }
    DispatchReaderCommand(0xFF7B);  // the reply command writes the request
    UnattendedWriting = false;
    if (opened && opened->is_open()) opened->Close();
    // The area goes back before the message is loaded again. The reload is needed because subject,
    // attributes and perhaps the origin were overwritten for the request.
    if (CurrentAreaId != home) Areas.SetCurrentById(home);
    if (the_keyboard.quit_request) DispatchReaderCommand(0xFF78);
    // The scroll bar takes one column from the text, so a margin of 80 leaves 79.
    const int width = cfg ? cfg->reader.margin - (cfg->switches[Sw::ReaderScrollBar] ? 1 : 0) : 79;
    LoadMessage(msg, width);
    reader.scroll_top = saved_top;
    reader.redisplay = 0;
}

void ReadFileRequest() {
    if (reader.msg) FileRequest(*reader.msg);
}
