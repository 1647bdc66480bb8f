// Writing messages to a file, the printer, the clipboard, the quote buffer.
#include "app/tools/write_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/colours.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/text_utils.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/write/templates.h"
#include "lib/char_proxies.h"
#include "lib/clipboard.h"
#include "lib/date.h"
#include "lib/error_text.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "lib/str_util.h"
#include "lib/visible_text.h"
#include "msgbase/message.h"
#include "platform/pcp437.h"
#include "platform/plocale.h"
#include "platform/pproc.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/video.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Language entries of the header block.
constexpr int kTextFrom = 161, kTextTo = 162, kTextSubj = 163, kTextFile = 164, kTextVia = 179,
              kTextDate = 311;

// The output of one write command.
struct Output {
    vfile device;              // the print device or the printer command's pipe
    pproc::shell_writer pipe;  // the printer command, while it runs
    bool device_open = false;
    bool scratch = false;  // the next file is written from scratch, else appended
    bool header = true;
    int width = 79;
    bool failed = false;  // a write failed: the command stops
};
Output out;

const char* Text(std::size_t slot) {
    return LanguageText(slot);
}

int ShareMode() {
    return cfg ? cfg->paths.share_mode : VSH_DENYNO;
}

// All of the bytes, or false with errno set.
bool WriteAll(vfile& f, std::string_view bytes) {
    while (!bytes.empty()) {
        const long n = f.write(bytes.data(), bytes.size());
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A byte string stored with its length in the first byte.
std::string_view CountedBytes(const std::string& s) {
    if (s.empty()) return {};
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(s[0]), s.size() - 1);
    return std::string_view(s).substr(1, n);
}

// Marks a byte of a stored text that stands for no character of its set:
// kNotText plus the byte, beyond every Unicode character.
constexpr char32_t kNotText = 0x110000;

// A character of a message as written out: 0x01 as "@", other control
// characters as "." -- except that a file shows ESC, DEL and the C1 controls
// as visible escapes, as the log does, and so does a byte of no character, so
// that nothing in the file acts on the terminal that shows it.
void AppendShown(std::string& out, char32_t c, bool printing) {
    if (c >= kNotText) {
        out += visible_text(std::string(1, static_cast<char>(c - kNotText)));
        return;
    }
    if (c < 32 && !(c == 27 && !printing)) {
        out += c == 1 ? '@' : '.';
        return;
    }
    char enc[4];
    const std::string_view bytes(enc, platform::utf8_encode(c, enc, sizeof enc));
    if (c < 32 || c == 0x7F || (c >= 0x80 && c < 0xA0))
        out += visible_text(bytes);
    else
        out += bytes;
}

// The message's lines as WriteMsg writes them.
std::string MessageText(int mode, MessageRecord& msg, bool printing) {
    std::string text;
    if (mode == 117 && out.header)
        for (const std::string& l : FormatMsgHeader(CurrentArea, msg, out.width)) text += l + "\n";
    const int page_len = cfg ? cfg->paths.printer_page_lines : 60;
    const bool form_feed = cfg ? cfg->switches[Sw::PrinterFormFeed] != 0 : true;
    int page_line = 6;
    for (LineRecord** d = msg.display; d && *d; ++d) {
        const LineRecord& l = **d;
        if (!l.text) continue;
        if (mode == 115 && (l.flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)))
            continue;
        if (mode == 117) {
            for (const char c : std::string_view(l.text)) {
                const auto b = static_cast<unsigned char>(c);
                if (b < 32)
                    AppendShown(text, b, printing);
                else
                    text += c;
            }
        } else {
            text += l.text;
        }
        text += '\n';
        if (printing) {
            ++page_line;
            if (page_len > 0 && page_line % page_len == 0 && form_feed) text += '\f';
        }
    }
    if (mode == 117) {
        text += '\n';
        if (printing && form_feed) text += '\f';
    }
    return text;
}

// Writes to the open print device; a failure ends the printing.
void PrintBytes(std::string_view bytes) {
    if (!out.device_open || bytes.empty()) return;
    if (WriteAll(out.device, bytes)) return;
    const int error = errno;
    SetStatusLineF("The printer took no more: %s", os_error_meaning(error));
    out.failed = true;
}

bool OpenPrinter() {
    if (!cfg) return false;
    const std::string& dev = cfg->paths.printer_device;
    if (!dev.empty() && dev[0] == '|') {
        // A command from the configuration; the message reaches it on its input only.
        out.pipe = pproc::start_shell_writer(std::string_view(dev).substr(1));
        if (out.pipe.fd < 0) return false;
        out.device.attach(out.pipe.fd);
    } else {
        // A device or an ordinary file: written at its end, never created.
        if (out.device.open(dev, VO_WRONLY | VO_APPEND | VO_TEXT, ShareMode(), VS_IWRITE) < 0)
            return false;
    }
    out.device_open = true;
    PrintBytes(CountedBytes(cfg->paths.printer_start));
    return true;
}

void ClosePrinter(bool reset) {
    if (!out.device_open) return;
    if (reset && !out.failed && cfg) PrintBytes(CountedBytes(cfg->paths.printer_end));
    out.device.close();
    out.device_open = false;
    if (out.pipe.pid > 0) {
        out.pipe.fd = -1;  // closed with the device
        const int code = pproc::finish_shell_writer(out.pipe);
        if (code != 0) {
            out.failed = true;
            ShowLanguageNotice(format_string(" The printer command failed (exit code %d) ", code));
        }
    }
}

enum class Written { Ok, NotOpened, Failed };

// Writes the text into the file; on a failure the file goes back to the
// length it had and the user is told.
Written WriteFile(const std::string& name, std::string_view text, bool scratch) {
    vfile f;
    const int access = VO_WRONLY | VO_CREAT | VO_TEXT | (scratch ? VO_TRUNC : VO_APPEND);
    // Message text (perhaps private netmail): a new file is the owner's alone.
    if (f.open(name, access, ShareMode(), VS_IREAD | VS_IWRITE | VS_IPRIVATE) < 0) {
        ShowLanguageNotice(format_string(Text(292), name.c_str()));
        return Written::NotOpened;
    }
    const long long before = scratch ? 0 : f.filelength();
    if (WriteAll(f, text)) {
        if (f.close() == 0) return Written::Ok;
    }
    const int error = errno ? errno : EIO;
    if (f.isopen()) {
        f.chsize(before < 0 ? 0 : before);
        f.close();
    }
    ShowLanguageNotice(
        format_string(" Couldn't write %s: %s ", name.c_str(), os_error_meaning(error)));
    return Written::Failed;
}

std::string Fit(std::string s, int width) {
    s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return s;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
}

// Puts text at a column of a fixed-width line, cut at its end.
void Put(std::string& line, int col, std::string_view text) {
    const int n = static_cast<int>(line.size());
    if (col < 0 || col >= n) return;
    const std::size_t len = std::min<std::size_t>(text.size(), static_cast<std::size_t>(n - col));
    line.replace(static_cast<std::size_t>(col), len, text.substr(0, len));
}

bool IsMailOrNews(const Area* area) {
    return area && (area->cfg().type & (kTypeEmail | kTypeNews)) != 0;
}

std::string DateText(std::uint32_t seconds, int date_size) {
    if (!seconds || date_size <= 0) return {};
    std::string buf(static_cast<std::size_t>(date_size) + 1, '\0');
    const std::tm t = time_to_tm(seconds);
    const std::size_t n = format_time(buf.data(), buf.size(), Text(kTextDate), t);
    buf.resize(std::min(n, static_cast<std::size_t>(date_size)));
    return buf;
}

Area* CurrentWithMessages() {
    Area* a = CurrentArea;
    return a && !a->msgno_list.empty() ? a : nullptr;
}

}  // namespace

void ScrubControlChars(std::string& text) {
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 && b != '\r' && b != '\n') c = '.';
    }
}

std::vector<std::string> FormatMsgHeader(const Area* area, const MessageRecord& m, int n) {
    if (n < 1) n = 1;
    int name_col = 8, addr_col = 44, date_col = -20, date_size = 20;
    if (cfg) {
        // The places as configured, laid out for this width rather than the screen's.
        const HeaderPlaces& p = cfg->reader.configured_places;
        name_col = p.name.pos;
        addr_col = p.node.pos;
        date_col = p.date.pos;
        date_size = p.date.width;
    }
    for (int* v : {&name_col, &addr_col, &date_col}) {
        if (*v < 0) *v += n;
        *v = std::clamp(*v, 0, n);
    }
    if (date_size < 0) date_size += n;
    addr_col = std::max(addr_col, name_col);
    date_col = std::max(date_col, addr_col);
    const bool mailnews = IsMailOrNews(area);

    int box = ColourSlot(ColourSetNo::Header, 0);
    if (box < 0 || box > 7) box = 0;
    const std::string frame(static_cast<std::size_t>(n), static_cast<char>(box_set(box)[kBoxTop]));
    std::vector<std::string> lines;

    // The frame with the area.
    std::string top = frame;
    if (area) {
        const std::string left = HeaderAreaLeft(*area);
        const std::string right = HeaderAreaRight(*area, m);
        Put(top, 1, left.substr(0, static_cast<std::size_t>(std::max(n - 2, 0))));
        Put(top, std::max(1, n - 1 - static_cast<int>(right.size())), right);
        top.resize(static_cast<std::size_t>(n), ' ');
    }
    lines.push_back(top);

    // The message line: number or position, links, attributes.
    {
        std::string line = HeaderMsgNumbers(area, m);
        std::string attrs = m.attr.make_string();
        const int room = std::max(0, n - addr_col);
        if (static_cast<int>(attrs.size()) > room) attrs.resize(static_cast<std::size_t>(room));
        if (static_cast<int>(line.size()) <= addr_col) {
            line = Fit(std::move(line), addr_col);
        } else {
            const int keep = std::max(0, n - static_cast<int>(attrs.size()) - 1);
            if (static_cast<int>(line.size()) > keep) line.resize(static_cast<std::size_t>(keep));
            line += ' ';
        }
        lines.push_back(Fit(line + attrs, n));
    }

    // Sender and addressee.
    struct Party {
        int label;
        const char *rfc, *display, *inet, *name;
        std::uint32_t date;
        bool sender;
    };
    const Party parties[2] = {
        {kTextFrom, m.rfc_from, m.from_display, m.inet_from, m.from, m.written, true},
        {kTextTo, m.rfc_to, m.to_display, m.inet_to, m.to, m.arrived, false},
    };
    for (const Party& p : parties) {
        std::string line(static_cast<std::size_t>(n), ' ');
        Put(line, 0, Fit(Text(p.label), name_col));
        const bool rfc = p.rfc[0] != 0;
        std::string name;
        if (rfc && p.display[0])
            name = std::string(p.display) + " <" + p.inet + ">";
        else if (rfc && p.inet[0])
            name = p.inet;
        else
            name = p.display[0] ? p.display : p.name;
        const int field = (mailnews || rfc) ? date_col - name_col : addr_col - name_col;
        Put(line, name_col, Fit(std::move(name), field));
        if (!mailnews && (!rfc || (!p.display[0] && !p.inet[0]))) {
            std::string addr;
            if (p.sender) {
                if (m.orig.net) addr = m.orig.make_string(m.orig_domain, 2);
            } else if (area && (area->cfg().type & kTypeNet) && m.dest.net) {
                addr = m.dest.make_string(m.dest_domain, 2);
                if (m.dest_stored.net &&
                    (m.dest_stored.net != m.dest.net || m.dest_stored.node != m.dest.node))
                    addr += format_string(" %s %u/%u", Text(kTextVia),
                                          static_cast<unsigned>(m.dest_stored.net),
                                          static_cast<unsigned>(m.dest_stored.node));
            }
            Put(line, addr_col, Fit(std::move(addr), date_col - addr_col));
        }
        Put(line, date_col, Fit(DateText(p.date, date_size), n - date_col));
        lines.push_back(line);
    }

    // The subject.
    {
        const bool files = (m.attr.word[0] & (w0::ATT | w0::FRQ | w0::URQ)) != 0;
        std::string line = Text(files ? kTextFile : kTextSubj);
        line.append(m.subject, strnlen(m.subject, 199));
        lines.push_back(Fit(std::move(line), n));
    }
    lines.push_back(frame);

    for (std::string& l : lines) {
        l = TrimRight(std::move(l));
        ScrubControlChars(l);
    }
    return lines;
}

bool WriteMsgHeader(const Area* area, const MessageRecord& msg, vfile& f, int width,
                    std::string_view line_end) {
    std::string text;
    for (const std::string& l : FormatMsgHeader(area, msg, width)) {
        text += l;
        text += line_end;
    }
    return WriteAll(f, text);
}

namespace {

// The characters of a stored text (or field), decoded by its set (a CHRS
// value), else read as the screen's page: the file gets the message's
// letters, also those the screen's page lacks. A soft line end that is no
// letter is dropped.
std::u32string StoredChars(std::string_view raw, std::string_view set) {
    // "LATIN-1 2" is iso-8859-1; the PC's set ("IBMPC") is the screen's page.
    const std::string name = MimeCharsetName(set);
    const bool utf8 = name == "utf-8";
    const char32_t* high =
        name.empty() || name == "ibm437" || utf8 ? nullptr : platform::single_byte_set(name);
    const bool soft_is_letter = SoftCrIsLetterOnScreen(set);
    std::u32string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const auto b = static_cast<unsigned char>(raw[at]);
        long c = b < 128 ? b : -1;
        if (utf8)
            c = platform::utf8_decode(raw, at);
        else
            ++at;
        if (c >= 0) {
            out += static_cast<char32_t>(c);
        } else if (b != 0x8D || soft_is_letter) {
            const char32_t u = utf8 ? 0 : high ? high[b - 128] : platform::screen_to_unicode(b);
            out += u ? u : kNotText + b;
        }
    }
    return out;
}

// A text of the screen's page as characters.
char32_t ScreenChar(unsigned char b) {
    return b < 128 ? b : platform::screen_to_unicode(b);
}
std::u32string ScreenChars(std::string_view bytes) {
    std::u32string out;
    for (const char c : bytes) out += ScreenChar(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

// The layout counts bytes: it runs on texts in which every character is one
// byte (CharProxies).
std::string Utf8FileText(Area* area, MessageRecord& msg, bool header_block, int header_width) {
    const std::string_view set = msg.charset;
    CharProxies proxies;
    const std::u32string body = StoredChars(StoredText(msg), set);
    proxies.note(body);
    // Names and subject as stored; one of encoded words as the screen shows it.
    auto stored = std::make_unique<MessageRecord>();
    const bool have = area && msg.msgno && area->LoadHeader(*stored, msg.msgno) == 1;
    const struct {
        const char *shown, *kept;
        std::size_t room;
    } fields[] = {{msg.from, stored->from, sizeof msg.from},
                  {msg.to, stored->to, sizeof msg.to},
                  {msg.subject, stored->subject, sizeof msg.subject}};
    std::u32string field_chars[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view kept(fields[i].kept, strnlen(fields[i].kept, fields[i].room));
        field_chars[i] =
            have && kept.find("=?") == std::string_view::npos
                ? StoredChars(kept, set)
                : ScreenChars({fields[i].shown, strnlen(fields[i].shown, fields[i].room)});
        proxies.note(field_chars[i]);
    }

    const int runs = proxies.runs();
    std::vector<std::vector<std::string>> header(static_cast<std::size_t>(runs));
    std::vector<std::vector<std::string>> lines(static_cast<std::size_t>(runs));
    for (int r = 0; r < runs; ++r) {
        auto copy = std::make_unique<MessageRecord>();
        copy->fields() = msg.fields();
        ForgetSplit(*copy);
        copy->text = nullptr;
        copy->lines = nullptr;
        copy->display = nullptr;
        copy->message_id = copy->in_reply_to = copy->references = nullptr;
        CopyField(copy->from, proxies.encode(field_chars[0], r));
        CopyField(copy->to, proxies.encode(field_chars[1], r));
        CopyField(copy->subject, proxies.encode(field_chars[2], r));
        const std::string text = proxies.encode(body, r);
        std::memcpy(SetMsgText(*copy, text.size() + 1), text.c_str(), text.size() + 1);
        // Characters already: no table touches them.
        copy->attr.word[1] |= ftn_attr::w1::TOU;
        copy->charset_level = 0;
        TextToLines(*copy, msg.wrap_width > 0 ? msg.wrap_width : 79, 0);
        if (header_block) header[r] = FormatMsgHeader(area, *copy, header_width);
        for (LineRecord** d = copy->display; d && *d; ++d)
            if ((*d)->text) lines[r].emplace_back((*d)->text);
    }

    std::string text;
    for (const auto* block : {&header, &lines}) {
        for (std::size_t i = 0; i < (*block)[0].size(); ++i) {
            std::vector<std::string_view> forms;
            for (const auto& run : *block)
                forms.emplace_back(i < run.size() ? std::string_view(run[i]) : std::string_view());
            for (const char32_t c : proxies.decode(forms, ScreenChar)) AppendShown(text, c, false);
            text += '\n';
        }
    }
    return text + '\n';
}

void WriteMsg(int mode, const char* name, MessageRecord& msg) {
    if (mode == 114 || mode == 115) out.scratch = true;
    const bool printing = mode == 117 && name && std::strcmp(name, kPrintMarker) == 0;
    if (printing) {
        if (out.device_open) PrintBytes(platform::screen_to_locale(MessageText(mode, msg, true)));
        return;
    }
    std::string file = name ? name : "";
    expand_env_vars(file);
    // The file is for the user's other programs: in the locale's character set.
    std::string text;
    if (mode != 117)
        text = MessageText(mode, msg, false);
    else if (msg.text && platform::locale_codeset() == "UTF-8" &&
             !(CurrentArea && (CurrentArea->cfg().attr.word[1] & w1::HEX)))
        text = Utf8FileText(CurrentArea, msg, out.header, out.width);
    else
        text = platform::screen_to_locale(MessageText(mode, msg, false));
    // A file that does not open costs this message only; a failed write ends the command.
    if (WriteFile(file, text, out.scratch) == Written::Failed) out.failed = true;
}

void WriteMsgs(MessageRecord& msg) {
    track_scope traced("WriteMsgs");
    Area* area = CurrentWithMessages();
    if (!area) return;
    out.device.close();
    out = Output{};
    vmenu menu;
    bool marked = false;
    if (!area->marks.empty()) {
        const int r = AskMarkedOrCurrent(menu, Text(201));
        if (r < 0) return;
        marked = r == 1;
    }
    const int to = AskWriteTo(menu);
    if (to < 0) return;
    const int where = to & 7;
    if (where == 4) marked = false;
    out.header = !(to & 8);
    out.width = where == 2 && cfg ? cfg->paths.printer_width : 79;
    if (out.width < 1) out.width = 79;

    // The window and the device go on every way out.
    struct Closer {
        ~Closer() {
            ShowInfoWindow(nullptr);
            ClosePrinter(false);
            out.device.close();
        }
    } closer;

    std::string name;
    if (where == 1) {
        AreaSettings* s = area->settings;
        name = s ? s->write_file : (cfg ? cfg->paths.write_to_file : std::string());
        for (;;) {
            if (!InputPathname(name, 260, Text(202), 3011)) return;
            if (is_directory(name)) {
                add_backslash(name);
                name += "vireon.txt";
            }
            if (s) s->write_file = name;
            ShowInfoWindowF(" %s ", name.c_str());
            // Every name is a file here: PRN and LPT1 are asked about like any other.
            if (!file_exists(name)) {
                out.scratch = false;
                break;
            }
            const int a = AskFileExists(menu);
            if (a < 0) continue;
            out.scratch = a == 1;
            break;
        }
    }

    const int width = out.width;
    if (marked) {
        if (where == 2 && !OpenPrinter()) SetStatusLine("The printer could not be opened");
        ShowInfoWindow(nullptr);
        const std::vector<std::uint32_t> marks(area->marks.numbers().begin(),
                                               area->marks.numbers().end());
        const int total = static_cast<int>(marks.size());
        const int colour = ColourSlot(kColourSetInfo, 1);
        ShowProgress(kProgressOpen, colour, 0, total, Text(203));
        auto m = std::make_unique<MessageRecord>();
        for (int i = 1; i <= total && !out.failed; ++i) {
            if (kbd_take_esc()) {
                RaiseReaderEvent(SoundEv::JobFailed);
                break;
            }
            SetStatusLineF(Text(204), static_cast<unsigned>(i), static_cast<unsigned>(total));
            ShowProgress(kProgressUpdate, colour, i, total, nullptr);
            if (!LoadMsgText(*area, *m, marks[static_cast<std::size_t>(i - 1)], width, 0)) continue;
            if (where == 2) {
                if (out.device_open) WriteMsg(117, kPrintMarker, *m);
            } else {
                WriteMsg(117, name.c_str(), *m);
                // Overwrite replaces the old content with the first message only.
                out.scratch = false;
            }
        }
        ClosePrinter(true);
        ShowProgress(kProgressClose, colour, 0, 0, nullptr);
        return;
    }

    auto m = std::make_unique<MessageRecord>();
    if (where == 1) {
        ShowInfoWindowF(Text(205), name.c_str());
        if (LoadMsgText(*area, *m, msg.msgno, width, 0)) WriteMsg(117, name.c_str(), *m);
    } else if (where == 2) {
        ShowInfoWindow(Text(206));
        if (LoadMsgText(*area, *m, msg.msgno, width, 0)) {
            if (OpenPrinter())
                WriteMsg(117, kPrintMarker, *m);
            else
                SetStatusLine("The printer could not be opened");
            ClosePrinter(true);
        }
    } else if (where == 4) {
        ShowInfoWindow(Text(96));
        if (LoadMsgText(*area, *m, msg.msgno, 79, 0)) {
            // Made in memory: no file of fixed name lies in the home directory meanwhile.
            const std::string text = MessageText(117, *m, false);
            vclipboard clip;
            if (!clip.write_text(text)) SetStatusLine("No terminal took the clipboard text");
        }
    }
}

void ReadWriteMsgs() {
    if (!reader.msg || !CurrentWithMessages()) {
        ReaderCannotAct();
        return;
    }
    WriteMsgs(*reader.msg);
}

void ReadWriteQuotebuf() {
    Area* area = CurrentWithMessages();
    MessageRecord* msg = reader.msg;
    if (!area || !msg || !msg->msgno) {
        ReaderCannotAct();
        return;
    }
    // The quote is made from the message as stored.
    auto source = std::make_unique<MessageRecord>();
    if (!LoadMsgText(*area, *source, msg->msgno, 79, 0)) {
        ReaderCannotAct();
        return;
    }
    const std::string tpl = area->settings ? area->settings->template_file : std::string();
    TemplateToText(WriterMode::QuoteBuffer, *msg, *source, tpl,
                   static_cast<int>(area->cfg().areano));
    const int margin = cfg ? cfg->editor_kw.quote_width : 70;
    const bool to_you = msg->attr.word[1] & w1::TOU;
    msg->attr.word[1] |= w1::TOU;
    TextToLines(*msg, -std::max(margin, 1), 0);
    if (!to_you) msg->attr.word[1] &= ~w1::TOU;
    const std::string local = cfg ? cfg->editor_kw.xlat_local : std::string("IBMPC");
    msg->charset_level = LoadCharsetTable(local, local);
    LinesToText(*msg);

    const std::string name = MakeQuotebufName();
    ShowInfoWindowF(" %s ", name.c_str());
    const int qmode = cfg ? cfg->editor_kw.quote_buffer_mode : 1;
    int write = 1;  // 1 from scratch, 2 append, 0 nothing
    if (qmode == 2) {
        write = 2;
    } else if (qmode == 1 && file_exists(name)) {
        vmenu menu;
        const int a = AskFileExists(menu);
        write = a == 0 ? 2 : a == 1 ? 1 : 0;
    }
    if (write) {
        std::string text = StoredText(*msg);
        std::replace(text.begin(), text.end(), '\r', '\n');
        WriteFile(name, text, write == 1);
        RaiseReaderEvent(SoundEv::JobDone);
        kbd_wait_key(1000);
    }
    ShowInfoWindow(nullptr);
}
