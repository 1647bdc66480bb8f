// Text utilities: ROT13, text and lines.
#include "app/text/text_utils.h"

#include <algorithm>
#include <cstring>

#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/quotes.h"
#include "lib/file.h"
#include "lib/str_util.h"

namespace {

// The length is tested first, so a text shorter than the prefix is a plain mismatch and substr
// takes exactly as many bytes as the prefix has.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

// Puts the text into the record as its raw text (tracked, NUL-terminated).
void SetRawText(MessageRecord& msg, const std::string& text) {
    // The extra byte leaves room for the terminating NUL. An empty text still gets its one-byte
    // buffer, with nothing to copy into it.
    char* t = SetMsgText(msg, text.size() + 1);
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
}

}  // namespace

bool IsControlByte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as less than 0x20. The
    // cast keeps the national letters of the 8-bit sets from being taken for controls.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

std::string WithoutControls(std::string_view value) {
    std::string out(value);
    // Each control byte becomes one blank, so the length stays the same: "A\r\nB" turns into "A",
    // two blanks, "B".
    std::replace_if(out.begin(), out.end(), IsControlByte, ' ');
    return out;
}

namespace {

// N is deduced from the array, so each field is bounded by its own size. The loop also ends at the
// first NUL and leaves the bytes behind it alone.
template <std::size_t N>
void Scrub(char (&field)[N]) {
    for (std::size_t i = 0; i < N && field[i]; ++i)
        if (IsControlByte(field[i])) field[i] = ' ';
}

// For strings held by pointer, whose size is not known here: a null pointer is accepted, and any
// other text must end with a NUL.
void ScrubOwned(char* text) {
    for (; text && *text; ++text)
        if (IsControlByte(*text)) *text = ' ';
}

}  // namespace

// Fixed arrays go through Scrub and the last three, held by pointer, through ScrubOwned. A new
// text field of the header has to be added here by hand, or its control bytes stay in.
void ScrubHeaderControls(MessageFields& m) {
    Scrub(m.orig_domain);
    Scrub(m.dest_domain);
    Scrub(m.from);
    Scrub(m.to);
    Scrub(m.subject);
    Scrub(m.msgid);
    Scrub(m.reply);
    Scrub(m.pid);
    Scrub(m.wcat.orig_title);
    Scrub(m.wcat.dest_title);
    Scrub(m.wcat.network);
    Scrub(m.wcat.int_attach);
    Scrub(m.wcat.ext_attach);
    Scrub(m.inet_from);
    Scrub(m.inet_to);
    Scrub(m.inet_replyto);
    Scrub(m.replyaddr);
    Scrub(m.replyto_kludge);
    Scrub(m.rfc_from);
    Scrub(m.rfc_to);
    Scrub(m.cc);
    Scrub(m.bcc);
    Scrub(m.organization);
    Scrub(m.from_display);
    Scrub(m.to_display);
    Scrub(m.to_pseudonym);
    Scrub(m.from_pseudonym);
    Scrub(m.fwdfrom);
    Scrub(m.fwdto);
    Scrub(m.fwdsubj);
    Scrub(m.fwdarea);
    Scrub(m.fwdmsgid);
    Scrub(m.charset);
    Scrub(m.tagline);
    Scrub(m.tearline);
    Scrub(m.origin);
    Scrub(m.gif);
    ScrubOwned(m.message_id);
    ScrubOwned(m.in_reply_to);
    ScrubOwned(m.references);
}

void Rot13Msg(MessageRecord& msg) {
    for (LineRecord* l = msg.lines; l; l = l->next) {
        // Structural lines must stay readable to other programs, so a line with any one of these
        // flags is left as it is.
        if (l->flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)) continue;
        for (char* c = MutableLineText(l); *c; ++c) {
            const unsigned char b = static_cast<unsigned char>(*c);
            // Only ASCII letters are rotated, within their own case: 'N' is 13, and (13 + 13) % 26
            // = 0 gives 'A'. A second run restores the text.
            if (b >= 'A' && b <= 'Z')
                *c = static_cast<char>('A' + (b - 'A' + 13) % 26);
            else if (b >= 'a' && b <= 'z')
                *c = static_cast<char>('a' + (b - 'a' + 13) % 26);
        }
    }
}

// Each global may still be null. The defaults of TextSettings then stand for the part it would
// have supplied.
TextSettings CurrentTextSettings() {
    TextSettings s;
    if (cfg) s.tab_width = cfg->reader.tab_size;
    if (editor_settings) {
        // The mark is tested for null as well as the flag, because a std::string must not be
        // assigned from a null pointer.
        if (editor_settings->flag(EditorSettings::WrapMark) && editor_settings->wrap_mark())
            s.marker = editor_settings->wrap_mark();
        s.crlf = editor_settings->flag(EditorSettings::CrLf);
        s.hard = editor_settings->flag(EditorSettings::HardBreaks);
    }
    if (CurrentArea) {
        const std::uint32_t f = CurrentArea->format();
        s.pcboard = f == kFmtPcb;
        // Either the editor's setting or the area's format is enough to demand hard line ends; the
        // format never switches the setting off.
        s.hard = s.hard || f == kFmtPcb || f == kFmtWCat;
        s.ezycom = f == kFmtEzycom;
    }
    return s;
}

bool LoadTextFile(MessageRecord& msg, std::string_view file_name) {
    return LoadTextFile(msg, file_name, CurrentTextSettings());
}

bool LoadTextFile(MessageRecord& msg, std::string_view file_name, const TextSettings& s) {
    std::vector<std::uint8_t> bytes;
    {
        // The block closes the file before the text is worked on. A failed open returns before msg
        // is touched, so the old text survives.
        vfile f(file_name, VO_RDONLY | VO_BINARY, cfg ? cfg->paths.share_mode : VSH_DENYNO);
        if (f.status() != 0) return false;
        std::uint8_t buf[8192];
        for (long n; (n = f.read(buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    }
    // Carriage returns are dropped; Ctrl-Z ends the text.
    std::string raw;
    for (std::uint8_t b : bytes) {
        if (b == 0x1A) break;
        if (b != '\r') raw += static_cast<char>(b);
    }
    // A width of 0 or less counts as 1 and anything above 8 as 8.
    const int tabw = std::clamp(s.tab_width, 1, 8);
    std::string out;  // grows with the expanded text, never into a fixed size
    bool verbatim = false;
    bool pending_join = false;  // the last line ended inside a paragraph
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t end = raw.find('\n', pos);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(pos, std::min<std::size_t>(end - pos, 4095));
        pos = end + 1;
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            line.replace(tab, 1, static_cast<std::size_t>(tabw), ' ');
        // Ends the current output line. A blank at the end of a joined paragraph is taken off
        // first, so it does not stand before the CR.
        auto end_paragraph = [&] {
            if (pending_join && !out.empty() && out.back() == ' ') out.pop_back();
            out += '\r';
            pending_join = false;
        };
        // Without a marker there are no verbatim blocks.
        if (!s.marker.empty() && line == s.marker) {
            // The marker line itself is not stored. It switches the block on or off and leaves
            // only a CR.
            verbatim = !verbatim;
            end_paragraph();
            continue;
        }
        if (line.find_first_not_of(' ') == std::string::npos) {
            // The empty line stays a line of its own after the paragraph it ends.
            const bool in_paragraph = pending_join;
            end_paragraph();
            if (in_paragraph) out += '\r';
            continue;
        }
        // A marker inside a line becomes a single CR, a hard break at that place. The search goes
        // on behind the inserted CR.
        if (!s.marker.empty())
            for (std::size_t m = line.find(s.marker); m != std::string::npos;
                 m = line.find(s.marker, m + 1))
                line.replace(m, s.marker.size(), 1, '\r');
        const std::string_view trimmed =
            std::string_view(line).substr(std::min(line.find_first_not_of(' '), line.size()));
        // The line is not empty here, so line[0] is valid. Three equal first characters cover
        // "---" and "...", but also a line indented by three blanks. CC: and XC: may be indented,
        // SEEN-BY: may not.
        const bool own_line = s.hard || verbatim || line[0] == 0x01 || IsQuoteLine(line.c_str()) ||
                              (line.size() >= 3 && line[0] == line[1] && line[1] == line[2]) ||
                              line.rfind(" * Origin: ", 0) == 0 || StartsNoCase(trimmed, "CC:") ||
                              StartsNoCase(trimmed, "XC:") || StartsNoCase(line, "SEEN-BY: ");
        // A line that stands on its own (a tearline, a control line) is never
        // joined to the paragraph above it.
        if (own_line && pending_join)
            end_paragraph();
        else if (pending_join && !out.empty() && out.back() != ' ')
            out += ' ';
        out += line;
        if (own_line) {
            out += '\r';
            pending_join = false;
        } else {
            pending_join = true;
        }
    }
    // The text ends with a CR in every case; an empty file gives a text of just "\r".
    if (out.empty() || out.back() != '\r') out += '\r';
    SetRawText(msg, out);
    return true;
}

void LinesToText(MessageRecord& msg) {
    LinesToText(msg, CurrentTextSettings());
}

void LinesToText(MessageRecord& msg, const TextSettings& s) {
    const CharsetTable* table = Xlat.current.get();
    // Without a table the level is 0; a table that states no level counts as level 2.
    const std::uint32_t level =
        table ? (table->level ? static_cast<std::uint32_t>(table->level) : 2) : 0;
    // The fixed fields are translated into a bounded copy of their own size.
    XlatField(msg.from_display, level, table);
    XlatField(msg.to_display, level, table);
    XlatField(msg.from, level, table);
    XlatField(msg.to, level, table);
    using w0 = ftn_attr::w0;
    // With one of these attributes the subject holds file names, which a translation would change.
    if (!(msg.attr.word[0] & (w0::FRQ | w0::ATT | w0::URQ))) XlatField(msg.subject, level, table);

    const std::string eol = s.crlf && !s.pcboard ? "\r\n" : "\r";
    // A quote that the wrap broke goes on after its line without the prefix
    // the wrap copied: the text is what it was at any width.
    auto stored = [&](const LineRecord* l) {
        return !s.hard && l->prev && !(l->prev->flags & LINE_HARDCR) ? LineOwnText(l)
                                                                     : std::string_view(l->text);
    };
    std::string out;  // grows geometrically
    for (LineRecord* l = msg.lines; l; l = l->next) {
        // The pieces of a wrapped control line are put together again without a blank and without
        // translation. The inner loop moves l along, so the pieces are not visited twice.
        if (l->kludge) {
            out += l->text;
            while ((l->flags & LINE_CONTINUED) && l->next) {
                l = l->next;
                out += l->text;
            }
            out += eol;
            continue;
        }
        const std::string_view text = stored(l);
        AppendXlatOwnText(out, text, level, table);
        // The next line is looked at in the form in which it will be stored, because its first
        // character decides about the joining blank.
        const std::string_view next = l->next ? stored(l->next) : std::string_view();
        const bool more = !next.empty();
        // The line end is soft only when this line has text and no hard return and the next one is
        // not empty. "The quick" and "fox" then give "The quick fox", or with ezycom "The quick ",
        // byte 0x8D, "fox".
        if (!text.empty() && !(l->flags & LINE_HARDCR) && more) {
            const char last = out.empty() ? 0 : out.back();
            // A word split at the width is joined back without a blank.
            if ((s.ezycom || !s.hard) && !(l->flags & LINE_WORDSPLIT) && last != ' ' &&
                next.front() != ' ')
                out += ' ';
            if (s.ezycom) out += static_cast<char>(0x8D);
            // With hard set the line still gets its line end below, after the 0x8D if there is
            // one.
            if (!s.hard) continue;
        }
        out += eol;
    }
    SetRawText(msg, out);
}
