// Area-list files shared with mailers: scans, semaphores, export lists, flag files.
#include "app/areas/mailer_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/areas/area_sort.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/error_text.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/adept/adept.h"
#include "msgbase/message.h"
#include "msgbase/pcboard/pcboard.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/search.h"
#if __has_include("msgbase/hudson/hudson.h")
#include "msgbase/hudson/hudson.h"
#define VRN_HAVE_HUDSON 1
#endif
#if __has_include("msgbase/hudson/virebase.h")
#include "lib/str_util.h"
#include "msgbase/hudson/virebase.h"
#define VRN_HAVE_VIREBASE 1
#endif

namespace {

bool IsCtrlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsCtrlOrBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    while (!s.empty() && IsCtrlOrBlank(s.front())) s.remove_prefix(1);
    return s;
}

bool HasSeparator(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

std::string HomeFile(std::string_view name) {
    return join_path_name(CfgHomeDir(), name);
}

// A semaphore or flag name of the configuration; empty when none.
std::string SemName(Sem::Index which) {
    if (!cfg) return {};
    return std::string(Trim(cfg->paths.semaphores[which]));
}

// Names that the list files of the areas are joined to: the area path, else home.
std::string AreaPathFile(std::string_view name) {
    std::string dir = cfg ? cfg->paths.area_path : std::string();
    if (Trim(dir).empty()) dir = CfgHomeDir();
    return prefix_path(copy_dir_path(dir), name);
}

void Status(const char* text) {
    SetStatusLine(text ? text : "");
}

// The status line a scan's progress takes while it runs, given back at once
// when the scan ends, however it ends.
class StatusWhileScanning {
  public:
    StatusWhileScanning() : before_(ScreenState.status_text) {}
    ~StatusWhileScanning() {
        if (told_) SetStatusLine(before_);
    }
    StatusWhileScanning(const StatusWhileScanning&) = delete;
    StatusWhileScanning& operator=(const StatusWhileScanning&) = delete;
    // Drawn on the terminal now: nothing else reaches it until the scan ends.
    void tell(const std::string& text) {
        SetStatusLine(text);
        platform::screen_flush();
        told_ = true;
    }

  private:
    std::string before_;
    bool told_ = false;
};

bool BlankerRunning() {
    return ScreenState.blanker_window > 0;
}

}  // namespace

void AppendListLine(std::string_view file_name, std::string_view text) {
    const std::string name(file_name);
    vfile f;
    unsigned long tries = 0;
    for (;;) {
        if (f.fopen(name, "at+", VSH_DENYRW)) break;
        const int err = f.status();
        bool retry = false;
        if (err == EACCES) {
            ++tries;
            retry = vhooks::wait_lock_retry(tries, 0, name.c_str()) != 0;
        }
        if (!retry) {
            errno = err;
            save_os_error();
            ReportFatal(ErrOpen, __FILE__, __LINE__, "A semaphore file could not be opened.",
                        {name, os_error_text()});
            return;
        }
    }
    if (tries) vhooks::wait_lock_retry(0, 0, nullptr);

    const std::string_view want = TrimRight(text);
    f.fseek(0, SEEK_SET);
    char line[261];
    bool ends_with_break = true;
    while (f.fgets(line, sizeof line)) {
        const std::string_view got(line);
        if (!got.empty()) ends_with_break = got.back() == '\n';
        if (equal_nocase(TrimRight(got), want)) return;
    }
    f.fseek(0, SEEK_END);
    // A last line another program left without its break must not swallow ours.
    if (!ends_with_break) f.fputs("\n");
    f.printf("%.*s\n", static_cast<int>(want.size()), want.data());
    f.fclose();
}

std::string OutboundBaseName(const ftn_addr& dest, bool make_dirs) {
    if (!cfg) return {};
    std::string base = cfg->paths.outbound_dir;
    strip_backslash(base);
    if (Trim(base).empty()) return {};
    char part[32];
    if (!cfg->ident.akas.empty() && dest.zone != cfg->ident.akas.front().addr.zone) {
        std::snprintf(part, sizeof part, ".%03X", static_cast<unsigned>(dest.zone));
        base += part;
        if (make_dirs && !is_directory(base)) make_dir(base);
    }
    std::snprintf(part, sizeof part, "/%04X%04X", static_cast<unsigned>(dest.net),
                  static_cast<unsigned>(dest.node));
    base += part;
    if (dest.point) {
        base += ".PNT";
        if (make_dirs && !is_directory(base)) make_dir(base);
        std::snprintf(part, sizeof part, "/%08X", static_cast<unsigned>(dest.point));
        base += part;
    }
    return base;
}

bool WriteFileRequest(std::string_view file_list, const ftn_addr& dest, std::uint32_t attr_word0) {
    const std::string base = OutboundBaseName(dest, true);
    if (base.empty()) {
        log_printf(&ProgramLog, "! A file request could not be written: no outbound directory.");
        return false;
    }
    // One requested file a line; a password ("!") or time ("$") stays with its file.
    std::string lines(file_list);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char next = i + 1 < lines.size() ? lines[i + 1] : '\0';
        if (lines[i] == ' ' && next != '!' && next != '$') lines[i] = '\n';
    }

    const std::string req = base + ".REQ";
    vfile f;
    bool written = f.fopen(req, "at", VSH_DENYNO) != nullptr;
    if (written) {
        f.printf("%s\n", lines.c_str());
        written = f.fflush() == 0 && f.okay();
        if (f.fclose() != 0) written = false;
    }
    if (!written) {
        errno = f.status();
        save_os_error();
        log_printf(&ProgramLog, "! A file request could not be written.");
        log_printf(&ProgramLog, ": %s", req.c_str());
        log_printf(&ProgramLog, ": %s", os_error_text());
        return false;
    }

    using A = ftn_attr::w0;
    char flavour = 'F';
    if (attr_word0 & A::IMM)
        flavour = 'I';
    else if (attr_word0 & A::CRA)
        flavour = 'C';
    else if (attr_word0 & A::DIR)
        flavour = 'D';
    else if (attr_word0 & A::HLD)
        flavour = 'H';
    const std::string flow = base + "." + flavour + "LO";
    if (touch_file(flow) != 0) {
        log_printf(&ProgramLog, "! The flow file of a file request could not be touched.");
        log_printf(&ProgramLog, ": %s", flow.c_str());
        return false;
    }
    return true;
}

void RecordLocalMsg() {
    ExitCode |= 1;
    ++SavedMsgs.local;
}

void RecordSavedMsg(Area& area, std::uint32_t msgno) {
    const std::uint32_t type = area.cfg().type;
    if (type & area_type::local) {
        RecordLocalMsg();
    } else if (type & area_type::netmail) {
        ExitCode |= 2;
        ++SavedMsgs.netmail;
    } else {
        ExitCode |= 4;
        ++SavedMsgs.other;
    }
    if (!cfg) return;
    const std::string no = std::to_string(msgno);
    if (area.format() == msgbase_format::jam &&
        (type & (area_type::echomail | area_type::netmail))) {
        std::string dir = cfg->paths.jam_path;
        if (Trim(dir).empty()) dir = CfgHomeDir();
        dir = copy_dir_path(dir);
        const std::string list = dir + ((type & area_type::echomail) ? "echo" : "net") + "mail.jam";
        std::string path(area.path());
        RewritePathPrefix(path, 1);
        AppendListLine(list, path + " " + no);
    }
    const std::string echo(area.echo_id());
    if (type & area_type::qwk) {
        AppendListLine(HomeFile("vireqwk.lst"), echo + " " + no);
    } else if (type & (area_type::email | area_type::news)) {
        AppendListLine(HomeFile("viresoup.lst"), echo + " " + no);
    } else {
        const std::string exportlist = SemName(Sem::ExportList);
        if (!exportlist.empty()) AppendListLine(AreaPathFile(exportlist), echo);
    }
}

std::uint32_t SetCurrentArea(AreaList& list, std::size_t index) {
    Area* area = list.at(index);
    if (!area) return 0;
    CurrentArea = area;
    CurrentAreaId = area->cfg().areano;
    CurrentOriginIndex = area->cfg().originno;
    return CurrentAreaId;
}

namespace {

// The names of a scan-list file: each line split at commas, blanks and tabs.
// With `remove` the file is deleted once read. A missing file gives none.
std::vector<std::string> ReadScanList(const std::string& file, bool remove) {
    std::vector<std::string> names;
    vfile f;
    if (!f.fopen(file, "rt", VSH_DENYNO)) return names;
    char line[512];
    while (f.fgets(line, sizeof line)) {
        std::string_view s = Trim(line);
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ',' || s[i] == ' ' || s[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < s.size() && s[j] != ',' && s[j] != ' ' && s[j] != '\t') ++j;
            if (j > i) names.emplace_back(s.substr(i, j - i));
            i = j;
        }
    }
    f.fclose();
    if (remove) force_delete(file);
    return names;
}

// Splits mode 10's list text into the file (joined to home when it has no
// path) and the delete option.
std::vector<std::string> ScanListFromText(std::string_view text) {
    text = Trim(text);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    std::string file(text.substr(0, end));
    const std::string_view options = Trim(text.substr(end));
    if (file.empty()) return {};
    if (!HasSeparator(file)) file = HomeFile(file);
    const bool remove = options.size() == 7 && (options[0] == '-' || options[0] == '/') &&
                        equal_nocase(options.substr(1), "delete");
    return ReadScanList(file, remove);
}

std::uint32_t FormatsInUse(const AreaList& list) {
    std::uint32_t used = list.formats_in_use;
    for (std::size_t i = 0; i < list.count(); ++i) used |= list.at(i)->format();
    return used;
}

// Opens the package-wide files of the formats in use once for a whole scan,
// not once per area; returns what WideClose is to close again. PCBoard user
// files that an open area already holds stay its own.
std::uint32_t WideOpen(std::uint32_t used) {
#ifdef VRN_HAVE_VIREBASE
    if ((used & msgbase_format::virebase) && VireWide()) virebase_wide_open();
#endif
#ifdef VRN_HAVE_HUDSON
    if ((used & msgbase_format::hudson) && HudsWide()) hudson_wide_open();
#endif
    if (used & msgbase_format::pcboard) {
        const PcbWideData* w = pcb_wide_data();
        if (w && !w->user_files_open)
            PcbWideOpen();
        else
            used &= ~msgbase_format::pcboard;
    }
    if (used & msgbase_format::xbbs) XbbsWideOpen();
    return used;
}

void WideClose(std::uint32_t used) {
    if (used & msgbase_format::xbbs) XbbsWideClose();
    if (used & msgbase_format::pcboard) PcbWideClose();
#ifdef VRN_HAVE_HUDSON
    if ((used & msgbase_format::hudson) && HudsWide()) hudson_wide_close();
#endif
#ifdef VRN_HAVE_VIREBASE
    if ((used & msgbase_format::virebase) && VireWide()) virebase_wide_close();
#endif
    (void)used;
}

int ScanAreasWithNames(AreaList& list, int mode, std::size_t index, bool pm,
                       std::uint32_t& pm_total, std::uint32_t& pm_areas,
                       const std::vector<std::string>& names, std::string_view mask) {
    int result = 0;
    std::uint32_t group = 0;
    if (mode == kScanGroup) {
        if (Area* a = list.at(index)) group = a->cfg().groupid;
    }
    const auto selects = [&](std::size_t i, const Area& a) {
        const std::uint8_t fl = a.cfg().flags;
        const bool scan = fl & kScanStart, excl = fl & kScanExclude, incl = fl & kScanInclude;
        const bool x3 = pm && (fl & kScanPersonal), x4 = pm && (fl & kScanPersonalExclude),
                   x5 = pm && (fl & kScanPersonalInclude);
        const bool y = scan || x3;
        const bool z = incl || x5 || (x4 && y);
        switch (mode) {
            case kScanStartup:
                return y && !(excl && !z);
            case kScanAll:
                return !(excl && !z);
            case kScanMarked:
                return a.in_mark_set(list.current_mark_set);
            case kScanOne:
                return i == index;
            case kScanMatching:
                return includes_nocase(a.echo_id(), mask);
            case kScanUnscanned:
                return !(a.state & (pm ? kStatePersonalScanned : kStateScanned));
            case kScanListFile:
                for (const auto& n : names)
                    if (wildcard_match_simple(a.echo_id(), n)) return true;
                return false;
            case kScanGroup:
                return a.cfg().groupid == group;
            case kScanNetmail:
                return (a.cfg().type & area_type::netmail) != 0;
            default:
                return false;
        }
    };
    // Scanning an area changes no other area's selection, so the areas to
    // scan are picked first and only they are put in the scan order; the
    // list keeps its own order, so it need not be sorted there and back on
    // every scan.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Area& a = *list.at(i);
        if (!a.is_separator() && selects(i, a)) order.push_back(i);
    }
    // Only where the program sorts its area list (its hook wired) does the
    // scan keep an order of its own.
    if (cfg && !Trim(cfg->areas.scan_order).empty() && area_hooks.sort_areas) {
        const std::string spec = cfg->areas.scan_order.substr(0, AreaList::kSortWidth - 1);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return CompareAreasBy(list.at(x), list.at(y), spec, list.current_mark_set) < 0;
        });
        // Callers sort the list back after a scan that had an order of its own.
        result = 1;
    }
    const std::uint32_t used = WideOpen(FormatsInUse(list));
    const bool list_only = cfg && (cfg->screen.personal_options & PersonalOpt::ListOnly) != 0;
    bool stopped = false;
    ProgressPace pace, esc_pace;
    StatusWhileScanning status;
    for (const std::size_t i : order) {
        // A key stuffed is looked at for every area, the terminal as the
        // clock moves on: asking it is a system call, which costs more than
        // many a count.
        if ((kbd_has_stuffed() || esc_pace.due()) && kbd_take_esc()) {
            stopped = true;
            break;
        }
        SetCurrentArea(list, i);
        Area& a = *list.at(i);
        const std::uint8_t fl = a.cfg().flags;
        const bool x3 = pm && (fl & kScanPersonal), x4 = pm && (fl & kScanPersonalExclude),
                   x5 = pm && (fl & kScanPersonalInclude);
        const bool h = mode != kScanStartup ? pm : x3;
        if (!a.is_open()) {
            a.msgno_list.reset();
            a.marks.reset();
            a.pm_list.reset();
        }
        result = 1;
        // The area being scanned is told as the clock moves on, not for each
        // area: a count takes less time than drawing the line.
        const auto tell = [&](std::uint32_t looked, std::uint32_t of) {
            if (BlankerRunning()) return;
            std::string text = std::string("Scanning Area: ") + std::string(a.echo_id());
            if (of) text += "  " + std::to_string(looked) + " of " + std::to_string(of);
            if (pm) text += "  (" + std::to_string(pm_total) + " personal)  Esc stops";
            status.tell(text);
        };
        if (pace.due()) tell(0, 0);
        if (h && !(x4 && !x5)) {
            // A scan that reads each message of a large area tells how far
            // it has come, and stops at an Esc.
            a.ScanAreaPM([&](std::uint32_t looked, std::uint32_t of) {
                if (pace.due()) tell(looked, of);
                if ((kbd_has_stuffed() || esc_pace.due()) && kbd_take_esc()) stopped = true;
                return !stopped;
            });
            if (!a.pm_list.empty()) {
                pm_total += a.pm_list.count();
                ++pm_areas;
                if (list_only) a.pm_list.reset();
            }
            if (stopped) break;
        } else {
            a.ScanArea();
        }
    }
    // An Esc typed while the scan passed the areas it left out ended the
    // scan there, and was taken.
    if (!stopped && order.size() < list.count()) kbd_take_esc();
    WideClose(used);
    return result;
}

}  // namespace

int ScanAreas(AreaList& list, int mode, std::size_t index, bool pm, std::uint32_t& pm_total,
              std::uint32_t& pm_areas, const char* list_text, std::string_view mask) {
    std::vector<std::string> names;
    if (mode == kScanListFile) {
        std::string text;
        if (list_text)
            text = list_text;
        else if (list.scan_lists.count())
            text = list.scan_lists.pairs.front().second;
        names = ScanListFromText(text);
    }
    return ScanAreasWithNames(list, mode, index, pm, pm_total, pm_areas, names, mask);
}

namespace {

bool SemExists(const std::string& name) {
    return !name.empty() && file_exists(name);
}

// Runs a packet routine for its semaphore; without the routine the
// semaphore stays for a build that has it.
int PacketSemaphore(Sem::Index which, int (*routine)(), bool counts) {
    const std::string name = SemName(which);
    if (!routine || !SemExists(name)) return 0;
    routine();
    force_delete(name);
    return counts ? 1 : 0;
}

}  // namespace

void CheckSemaphores() {
    if (!cfg) return;
    int changed = 0;
    changed += PacketSemaphore(Sem::QwkInbound, area_hooks.import_qwk, true);
    PacketSemaphore(Sem::QwkOutbound, area_hooks.export_qwk, false);
    changed += PacketSemaphore(Sem::SoupInbound, area_hooks.import_soup, true);
    PacketSemaphore(Sem::SoupOutbound, area_hooks.export_soup, false);

    const std::string leave = SemName(Sem::LeaveProgram);
    if (SemExists(leave) && area_hooks.area_screen_running && area_hooks.area_screen_running()) {
        if (area_hooks.area_screen_leave) area_hooks.area_screen_leave();
        kbd_stuff_key(0xFEA0);
        force_delete(leave);
        return;
    }

    struct ScanSem {
        Sem::Index which;
        int mode;
        bool pm;
    };
    static constexpr ScanSem kScans[] = {
        {Sem::RescanAll, kScanAll, false},       {Sem::RescanList, kScanListFile, false},
        {Sem::RescanNet, kScanNetmail, false},   {Sem::PerscanAll, kScanAll, true},
        {Sem::PerscanList, kScanListFile, true}, {Sem::PerscanNet, kScanNetmail, true},
    };
    for (const ScanSem& s : kScans) {
        const std::string name = SemName(s.which);
        if (!SemExists(name)) continue;
        std::uint32_t total = 0, areas = 0;
        if (s.mode == kScanListFile) {
            // The semaphore is itself the list, read and then deleted.
            changed += ScanAreasWithNames(Areas, s.mode, 0, s.pm, total, areas,
                                          ReadScanList(name, true), {});
        } else {
            changed += ScanAreas(Areas, s.mode, 0, s.pm, total, areas);
            force_delete(name);
        }
    }

    if (changed) {
        if (area_hooks.sort_areas) area_hooks.sort_areas(cfg->areas.area_order);
        if (area_hooks.area_screen_running && area_hooks.area_screen_running() &&
            !BlankerRunning() && area_hooks.area_screen_rebuild)
            area_hooks.area_screen_rebuild();
        Areas.WriteLastread();
    }
}

bool RenumberArea() {
    Area* area = CurrentArea;
    if (!area) return false;
    if (!area->Renumber()) {
        if (area_hooks.sound_event) area_hooks.sound_event("JobFailed");
        Status("This area cannot be renumbered");
        kbd_wait_key(5000);
        return false;
    }
    area->marks.reset();
    area->export_list.reset();
    if (area->cfg().type & area_type::netmail) {
        const std::string flag = NetFlagFileName();
        if (!flag.empty()) touch_file(flag);
    }
    const std::string text = std::to_string(area->msg_count) + " Messages Renumbered - Press Key";
    Status(text.c_str());
    kbd_wait_key(5000);
    return true;
}

void ClearReplyLinks(MessageRecord& msg) {
    msg.replyto = 0;
    for (auto& r : msg.replies) r = 0;
    msg.nextreply = 0;
}

void ShowSizeWarningHelp() {
    help_set_category(9002);
    RunHelpKeyHandler();
    help_set_category(1000);
}

void ShowMsgbaseErrorHelp() {
    help_set_category(9008);
    RunHelpKeyHandler();
}

void SetDriverStatus(const char* text) {
    Status(text);
}

std::string NetFlagFileName() {
    const std::string name = SemName(Sem::NetFlagFile);
    return name.empty() ? name : AreaPathFile(name);
}

std::string EchoFlagFileName() {
    const std::string name = SemName(Sem::EchoFlagFile);
    return name.empty() ? name : AreaPathFile(name);
}
