// Saving a finished message and its copies.
#include "app/write/save.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/address/address_book.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/config/xlat_compiler.h"
#include "app/editor/editor.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/quotes.h"
#include "app/text/text_utils.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/write/attach_request.h"
#include "app/write/carbon_copies.h"
#include "lib/date.h"
#include "lib/log.h"
#include "lib/memory.h"
#include "msgbase/message.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/window.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

constexpr int kChange = 512, kComment = 112;

bool netmail(const Area& area) {
    return (area.cfg().type & kTypeNet) != 0;
}

bool file_msg(const MessageRecord& msg) {
    return (msg.attr.word[0] & (w0::FRQ | w0::ATT | w0::URQ)) != 0;
}

// Offers the zone gate for a message between zones unless one of `keep` is set.
void zone_gate(vmenu& menu, Area& area, MessageRecord& msg, std::uint32_t keep) {
    const int setting = cfg ? cfg->editor_kw.zonegate : 2;
    if (netmail(area) && setting != 0 && msg.dest.zone != msg.orig.zone &&
        !(msg.attr.word[0] & keep) && (setting == 1 || AskZonegate(menu)))
        MakeZonegateAddress(msg.dest_stored, msg.orig, msg.dest);
    if (msg.dest_stored.net == 0) msg.dest_stored = msg.dest;
}

void add_to_book(const Area& area, const MessageRecord& msg) {
    if (!cfg) return;
    AddressbookSettings s;
    s.home = cfg->paths.home_path;
    s.collect = cfg->ident.addrbook_collect;
    s.robot_names = cfg->ident.robot_names;
    for (const ConfigUser& u : cfg->ident.users) s.user_names.push_back(u.name);
    AddressbookPerson p;
    // An Internet addressee sent through the gate is known by the name shown,
    // not by the gate's name the to-name field holds.
    p.name = msg.to_display[0] ? msg.to_display : msg.to;
    p.internet = msg.inet_to;
    p.fido = msg.dest;
    p.area_type = static_cast<int>(area.cfg().type);
    if (area.settings) p.default_to = area.settings->default_to;
    AddToAddressbook(s, p, false);
}

void status_cc(const MessageRecord& m) {
    SetStatusLineF(LanguageText(99), m.to, unsigned{m.dest.zone}, unsigned{m.dest.net},
                   unsigned{m.dest.node}, unsigned{m.dest.point});
}

// A carbon copy uses the message's text, lines and RFC strings while it is
// made and saved; the message alone owns them. The text is made whole first:
// the copy is saved with it.
void share(MessageRecord& from, MessageRecord& to) {
    RestoreStoredText(from);
    to.text = from.text;
    to.lines = from.lines;
    to.display = from.display;
    to.line_count = from.line_count;
    to.message_id = from.message_id;
    to.in_reply_to = from.in_reply_to;
    to.references = from.references;
}
void release_shared(MessageRecord& copy) {
    copy.text = nullptr;
    copy.lines = nullptr;
    copy.display = nullptr;
    copy.message_id = nullptr;
    copy.in_reply_to = nullptr;
    copy.references = nullptr;
}

// A message the base did not take: said on the screen and in the log, its
// text kept in the edit file for the next write, and marked in the exit code.
void tell_not_stored(const Area& area, const MessageRecord& msg, bool keep_text) {
    ExitCode |= kExitNotStored;
    const std::string echo(area.echo_id());
    const std::string kept = keep_text ? KeepTextForRecovery(msg) : std::string();
    // A text kept beside the edit file is not offered; the user is told where it is.
    const bool apart = SealKeptApart(kept);
    log_printf(report_log, "! The message was not stored in %s.", echo.c_str());
    if (!kept.empty())
        log_printf(report_log,
                   apart ? "+ Its text is kept in %s."
                         : "+ Its text is kept in %s and offered at the next write.",
                   kept.c_str());
    char text[400];
    std::snprintf(text, sizeof text, "Msg NOT stored in %s - %s", echo.c_str(),
                  kept.empty() ? "see the log"
                  : apart      ? "its text is kept beside the edit file, see the log"
                               : "its text is offered again at the next write");
    SetStatusLine(text);
    if (!UnattendedWriting)
        TellUntilKey(kept.empty() ? " Msg NOT stored - see the log "
                     : apart      ? " Msg NOT stored - its text is kept beside the edit file "
                                  : " Msg NOT stored - its text comes back at the next write ");
}

// Runs one save of a message into the area. A base that refuses it, or whose
// file cannot be opened or written meanwhile, fails this save only; the
// program goes on. True when the base holds the message.
template <class Save>
bool store(Area& area, Save&& save) {
    try {
        RefusableWrite refusable;
        return save();
    } catch (const WriteRefused&) {
    }
    // The driver gave its files up with the failed write: take them again.
    try {
        RefusableWrite refusable;
        area.Resume();
    } catch (const WriteRefused&) {
    }
    return false;
}

// The copy kept in the configured sent-mail area, marked with the area it
// was written in.
void save_area_copy(const Area& area, Area& copy_area, MessageRecord& msg) {
    ClearReplyLinks(msg);
    RestoreStoredText(msg);
    const char* t = msg.text ? msg.text : "";
    if (*t == '\x01') ++t;
    if (strncasecmp(t, "AREA:", 5) != 0) {
        const std::string line =
            "\x01"
            "AREA:" +
            std::string(area.echo_id()) + "\r";
        const std::string text = line + (msg.text ? msg.text : "");
        std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
    }
    // The current area stays open: closing it would drop its settings and its
    // personal-mail list while the writer and the reader still use them.
    copy_area.Open();
    const std::uint32_t msgno = msg.msgno;
    copy_area.NewMsgno(msg);
    if (!store(copy_area, [&] { return copy_area.SaveMsg(SAVE_COPY | SAVE_NEW, msg); }))
        tell_not_stored(copy_area, msg, false);
    copy_area.Close();
    msg.msgno = msgno;
}

}  // namespace

void SetStoredOrigin(MessageRecord& msg, bool netmail_area) {
    msg.orig_stored = msg.orig;
    if (!netmail_area || msg.orig.point == 0 || !cfg) return;
    for (const ConfigAka& a : cfg->ident.akas) {
        if (a.addr.compare(msg.orig) != 0) continue;
        if (a.point_net) msg.orig_stored = ftn_addr{msg.orig.zone, a.point_net, msg.orig.point, 0};
        return;
    }
}

bool SaveMsgAndCopies(int mode, MessageRecord& msg, const MessageFields* before, bool text_kept) {
    Area& area = *CurrentArea;
    const bool net = netmail(area);
    vmenu menu;

    msg.charset_level = 0;
    Xlat.current.reset();
    if (const AreaSettings* st = area.settings; st && !st->xlat_export.empty()) {
        const std::string local = cfg ? cfg->editor_kw.xlat_local : std::string("IBMPC");
        msg.charset_level = LoadCharsetTable(local, st->xlat_export);
        if (msg.charset_level)
            CopyField(msg.charset,
                      CharsetLineValue(st->xlat_export, static_cast<int>(msg.charset_level)));
        else
            CopyField(msg.charset, LocalCharsetLabel() + " 2");
    }
    if (msg.attr.word[1] & w1::FMU) {
        if (area.format() == kFmtJam || area.format() == kFmtWCat)
            msg.received = time_now();
        else
            msg.arrived = time_now();
    }
    std::vector<std::unique_ptr<MessageRecord>> copies;
    const std::size_t ncopies = CarbonCopy(msg, copies);
    if (area.cfg().type & kTypeEcho) AddTearlineOrigin(mode, msg);
    SetStoredOrigin(msg, net);
    MakeCtrlLines(mode, msg, false);
    if (ncopies) status_cc(msg);
    LinesToText(msg);

    if (net && file_msg(msg) && FileSpecFileCount() > 0) {
        SaveFileMsgs(mode, msg);
        if (text_kept) ForgetKeptText();
    } else {
        header_view.use(&area, &msg);
        header_view.paint();
        zone_gate(menu, area, msg, w0::DIR | w0::CRA | w0::HLD);
        header_view.paint();
        ShowInfoWindow(LanguageText(96));
        const bool stored = store(area, [&] {
            if (mode == kChange && before) return area.SaveEditedMsg(*before, msg);
            return area.SaveMsg(mode == kChange ? SAVE_EXISTING : SAVE_NEW, msg);
        });
        ShowInfoWindow(nullptr);
        if (!stored) {
            // Nothing of it was stored: no copies of it either.
            tell_not_stored(area, msg, true);
            header_view.use(&area, &msg);
            return false;
        }
        // Stored: the text is no longer offered again (a copy that fails below
        // keeps its own).
        if (text_kept) ForgetKeptText();
        ShowInfoWindow(LanguageText(96));
        if (!((area.cfg().type & kTypeEcho) && mode == kComment)) add_to_book(area, msg);
        ShowInfoWindow(nullptr);
    }

    if (cfg && mode != kChange && !cfg->editor_kw.area_sent_copy.empty()) {
        Area* copy_area = Areas.AreaByEchoId(cfg->editor_kw.area_sent_copy);
        if (copy_area && copy_area != &area) save_area_copy(area, *copy_area, msg);
    }

    for (auto& cp : copies) {
        MessageRecord& c = *cp;
        share(msg, c);
        area.NewMsgno(c);
        status_cc(c);
        if (area.settings && area.settings->aka_match) MatchAka(c.orig, c.dest);
        SetStoredOrigin(c, net);
        MakeCtrlLines(mode, c, false);
        LinesToText(c);
        share(c, msg);
        if (net && file_msg(c)) {
            SaveFileMsgs(256, c);
        } else {
            header_view.use(&area, &c);
            header_view.paint();
            zone_gate(menu, area, c, w0::DIR);
            header_view.paint();
            ShowInfoWindow(LanguageText(96));
            const bool stored = store(area, [&] { return area.SaveMsg(SAVE_NEW, c); });
            ShowInfoWindow(nullptr);
            if (stored)
                add_to_book(area, c);
            else
                tell_not_stored(area, c, true);
        }
        share(c, msg);
        release_shared(c);
    }
    header_view.use(&area, &msg);
    return true;
}
