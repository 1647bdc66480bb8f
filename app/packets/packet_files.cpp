// What QWK and SOUP packet exchange share.
#include "app/packets/packet_files.h"

#include <chrono>
#include <cstdio>

#include "app/areas/area.h"
#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/compiled_cache.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/qwk_settings.h"
#include "app/config/run_state.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/file.h"
#include "lib/log.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pfile.h"

// Holds the steps that packet import and export share, from cutting packet text into lines to
// looking after the export queue. For export, LoadPacketQueue fills the areas' export lists,
// ExportPacketArea passes the listed messages to the caller's writer and collects the failed
// numbers, and SavePacketQueue stores the entries that remain. After an import, FinishPacketImport
// clears the area marks, writes the toss log and starts the reply linker. The functions work on
// the shared area list, the configuration and the current character table.
bool ReadPacketFile(std::string_view name, std::string& out) {
    return read_whole_file(name, VSH_DENYNO, out);
}

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> PacketTextLines(std::string_view text) {
    if (!text.empty() && text.back() == 0x1A) text.remove_suffix(1);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one line end, so "a\r\n\nb" gives "a", an empty line and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool IsBarePacketName(std::string_view name, std::size_t max_len) {
    if (name.empty() || name.size() > max_len) return false;
    for (const char c : name) {
        // Plain ASCII ranges do not depend on the locale. Dots, slashes and colons fail, so "../x"
        // is refused and a name can carry neither a path nor an extension.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void PacketNotice(const std::string& text) {
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    log_printf(&ProgramLog, "! %s", text.c_str());
    SetStatusLine(text);
}

void ShowPacketProgress(std::string_view echo_id, std::uint32_t count) {
    // A redraw costs more than storing a short message: the count of a long
    // import is shown a few times a second, the first of each area at once.
    using clock = std::chrono::steady_clock;
    // Kept between calls and shared by all areas, which is why a count of 1 skips the time test
    // below.
    static clock::time_point shown;
    const clock::time_point now = clock::now();
    if (count > 1 && now - shown < std::chrono::milliseconds(100)) return;
    shown = now;
    char buf[128];
    // The precision is needed because a string_view has no terminating zero. With at most 80
    // characters of id, two of separator and ten digits, the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%.*s: %u",
                  static_cast<int>(std::min<std::size_t>(echo_id.size(), 80)), echo_id.data(),
                  count);
    SetStatusLine(buf);
}

// Pair with ClosePacketArea, which undoes lock and open in reverse order. An area that is not in
// the list leaves the current area as it was.
void OpenPacketArea(Area& area) {
    const long index = Areas.IndexById(area.cfg().areano);
    if (index >= 0) SetCurrentArea(Areas, static_cast<std::size_t>(index));
    area.Open();
    area.Lock();
    ApplyGroupSettings(area, 0);
}

void ClosePacketArea(Area& area) {
    area.Unlock();
    area.Close();
}

void FinishPacketImport(const std::string& toss_log, const std::string& reply_linker,
                        std::uint32_t imported) {
    vfile log;
    // Appends, so entries already in the log stay. If the log cannot be opened, the marks below
    // are still cleared.
    if (!toss_log.empty()) log.fopen(toss_log, "a", VSH_DENYNO);
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area& a = *Areas.at(i);
        if (!(a.state & kStateImport)) continue;
        // Taking the mark away keeps a later call from logging the area again for the same import.
        a.state = static_cast<std::uint8_t>((a.state & ~kStateImport) | kStateUnreadChanged);
        if (log.isopen()) log.printf("%s\n", std::string(a.echo_id()).c_str());
    }
    if (log.isopen()) log.fclose();
    // Comes after the loop, so marks are cleared even when nothing was imported.
    if (imported == 0) return;
    if (!reply_linker.empty()) {
        char text[400];
        // The language text serves as the format and receives the linker's command line; a longer
        // result is cut to the buffer.
        std::snprintf(text, sizeof text, LanguageText(365), reply_linker.c_str());
        RunShell(reply_linker, text, 7, true, 0);
    }
    AreasScanned = true;
}

// Blanks on both sides and zero bytes at the end are dropped first, so " 42 " gives 42. A sign or
// an empty text fails, and out is left untouched on failure.
bool ParsePacketNumber(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == 0))
        text.remove_suffix(1);
    // Eighteen digits stay below 10^18 and fit 64 bits, so the sum cannot overflow before it is
    // compared with max.
    if (text.empty() || text.size() > 18) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

namespace {

// The news-subscription file: every area it names (the text before the first
// ':', '!' or blank of a line) becomes an Internet area, a netmail area an
// e-mail area, any other a news area. A file that cannot be opened is no error.
void MarkSubscribedAreas(const std::string& path) {
    if (path.empty()) return;
    vfile f(path, "rt", VSH_DENYNO);
    if (!f.isopen()) return;
    AddCfgFile(path, 0);
    char line[513];
    while (f.fgets(line, sizeof line)) {
        const std::string_view text(line);
        const std::size_t end = text.find_first_of(":! ");
        // "comp.lang.c: 1-20" yields "comp.lang.c"; a line with none of the three characters is
        // skipped.
        if (end == std::string_view::npos) continue;
        Area* a = Areas.AreaByEchoId(text.substr(0, end));
        if (!a || a->is_separator()) continue;
        std::uint32_t& type = a->cfg().type;
        // Assigns the whole type instead of adding to it; of the old flags, netmail alone decides
        // the outcome.
        type = (type & area_type::netmail)
                   ? area_type::netmail | area_type::email | area_type::internet
                   : area_type::echomail | area_type::news | area_type::internet;
    }
}

}  // namespace

void MarkPacketAreas() {
    // Must come first, because it overwrites the type while the steps below add flags. In the
    // other order, an area both subscribed and in a QWK conference would lose its qwk flag.
    if (cfg) MarkSubscribedAreas(cfg->screen.soup_subscriptions);
    if (qwk_config) {
        for (int more = qwk_config->first_bbs(); more; more = qwk_config->next_bbs())
            for (const QwkConf& c : qwk_config->bbs()->confs)
                if (Area* a = Areas.AreaByEchoId(c.echo_id)) a->cfg().type |= area_type::qwk;
    }
    // Tested again because the QWK conferences above are marked even without cfg.
    if (!cfg) return;
    constexpr std::uint32_t kEmail = area_type::netmail | area_type::email | area_type::internet;
    if (!cfg->screen.soup_mail_area.empty())
        if (Area* a = Areas.AreaByEchoId(cfg->screen.soup_mail_area)) a->cfg().type |= kEmail;
    for (const MailListEntry& e : cfg->screen.mail_lists)
        if (Area* a = Areas.AreaByEchoId(e.echo_id)) a->cfg().type |= kEmail;
}

bool IsNoMsgidId(std::string_view id) {
    return prefix_nocase(id, "<NOMSGID_");
}

std::uint32_t PacketExportLevel() {
    if (!Xlat.current) return 0;
    return Xlat.current->level ? static_cast<std::uint32_t>(Xlat.current->level) : 2;
}

bool UsePacketCharset(const std::string& set) {
    // The message was read into the screen's code page: the table the read
    // left is no table for the way out.
    const char* local = line_model_charset.local_set ? line_model_charset.local_set : "IBMPC";
    // The level after the blank is cut off: "LATIN-1 2" gives "LATIN-1".
    const std::string name = set.substr(0, set.find(' '));
    if (name.empty() || equal_nocase(name, local)) {
        Xlat.current.reset();
        return false;
    }
    // A table that already leads from the local set to this one is kept, which saves loading it
    // again for each message.
    if (Xlat.current && equal_nocase(Xlat.current->name, local) &&
        includes_nocase(Xlat.current->value, name))
        return true;
    LoadCharsetTable(local, name);
    return Xlat.current != nullptr;
}

int ExportPacketArea(Area& area, int width, const std::function<bool(const MessageRecord&)>& take,
                     const std::function<bool(MessageRecord&)>& write,
                     std::vector<std::uint32_t>& failed) {
    OpenPacketArea(area);
    MessageRecord msg;
    int count = 0;
    // Works on a copy, so a change to the export list during loading or in a callback cannot upset
    // the loop.
    const std::vector<std::uint32_t> numbers(area.export_list.numbers().begin(),
                                             area.export_list.numbers().end());
    for (const std::uint32_t n : numbers) {
        // A message that does not load, or that take refuses, is neither counted nor added to
        // failed, and it leaves the list with the reset at the end.
        if (!LoadMsgText(area, msg, n, width, 0)) continue;
        if (!take(msg)) continue;
        if (write(msg)) {
            ++count;
            ShowPacketProgress(area.echo_id(), static_cast<std::uint32_t>(count));
        } else {
            failed.push_back(n);
        }
    }
    ResetMsg(msg);
    ClosePacketArea(area);
    area.export_list.reset();
    return count;
}

void LoadPacketQueue(const std::string& queue_name, std::size_t line_max,
                     const std::function<bool(const Area&)>& take) {
    std::string queue;
    // A queue that cannot be read counts as nothing to export.
    if (!ReadPacketFile(queue_name, queue)) return;
    for (std::string_view line : PacketTextLines(queue)) {
        line = line.substr(0, line_max);
        // The first blank ends the echo id: "SYSOP 123" adds 123 to the area SYSOP. Lines without
        // a blank, with a bad number or with an unknown area are passed over.
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        std::uint64_t n = 0;
        // The limit makes the later cast to 32 bits lossless.
        if (!ParsePacketNumber(line.substr(blank + 1), 0xFFFFFFFFu, n)) continue;
        Area* a = Areas.AreaByEchoId(line.substr(0, blank));
        if (a && take(*a)) a->export_list.insert(static_cast<std::uint32_t>(n));
    }
}

void SavePacketQueue(const std::string& queue_name, const std::vector<std::string>& keep,
                     std::string_view kind) {
    // With nothing left the file is removed, so the next LoadPacketQueue finds no old entries to
    // export again.
    if (keep.empty()) {
        force_delete(queue_name);
        return;
    }
    std::string text;
    for (const std::string& l : keep) text += l + "\n";
    pfile::write_file_atomic(queue_name, text);
    PacketNotice(std::to_string(keep.size()) + " " + std::string(kind) +
                 " message(s) were not exported and stay queued");
}
