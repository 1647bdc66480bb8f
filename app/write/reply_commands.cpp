// The reader's writing commands and the confirmation receipt.
#include "app/write/reply_commands.h"

#include <string_view>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/text/message_load.h"
#include "app/tools/delete_copy_move.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/write/templates.h"
#include "app/write/writer.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "winkit/menu.h"

ReplyHooks reply_hooks;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Cleared while a reply is redirected to the area of the message's AREA
// line: that area is then taken without the picker.
bool ask_reply_area = true;

// Every write of this file goes through here, so one replaced hook catches new messages, replies,
// changes and receipts alike.
void Writer(int mode, MessageRecord& source) {
    if (reply_hooks.make_msg)
        reply_hooks.make_msg(mode, source);
    else
        MakeMsg(mode, source);
}

// False also when no area is current, so callers that got true may use CurrentArea without testing
// it again.
bool HasMessages() {
    return CurrentArea && CurrentArea->msgno_list.count() != 0;
}

bool InHomeArea() {
    return CurrentAreaId == reader.home_area_id;
}

// Clears the flag in the area only; text already loaded as a dump stays one until LoadMessage runs
// again, as ReadChangeMsg and MakeConfirmationReceipt do.
void HexOff() {
    if (CurrentArea) CurrentArea->cfg().attr.word[1] &= ~w1::HEX;
}

// The read-only question of a read-only area; true when writing goes on.
bool MayWrite() {
    // No current area, or one that does not ask, counts as permission, and reader.redisplay then
    // keeps the value the caller gave it.
    if (!CurrentArea || !AreaAsksBeforeWriting(*CurrentArea)) return true;
    bool yes = false;
    if (reply_hooks.ask_write_read_only) {
        yes = reply_hooks.ask_write_read_only();
    } else {
        vmenu menu;
        yes = AskWriteReadOnly(menu);
    }
    // The answer is also left in reader.redisplay: a refusal asks for the message to be painted
    // again, since nothing will be written over it.
    reader.redisplay = yes ? 0 : 1;
    return yes;
}

bool AskChange(const char* warning) {
    if (reply_hooks.ask_change_msg) return reply_hooks.ask_change_msg(warning);
    vmenu menu;
    return AskChangeMsg(menu, warning);
}

// A reply in the current area (the home area or the one chosen for it).
void WriteReply(int mode) {
    // An empty home area has nothing to reply to, but an empty area chosen as the target is fine:
    // the message answered comes from the home area.
    if (!HasMessages() && InHomeArea()) return;
    reader.scroll_top = 0;
    HexOff();
    // The source is still the message being read, even when OtherAreaReply has made another area
    // current. The question comes first, so a refusal never reaches the writer.
    if (MayWrite() && reader.msg) Writer(mode, *reader.msg);
}

// A reply command: in the area of the message's AREA line when the area asks
// for that, else here.
void ReplyCommand(int mode) {
    const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
    const MessageRecord* msg = reader.msg;
    if (InHomeArea() && s && s->other_reply_no_ask && msg && msg->echo_id && *msg->echo_id) {
        const long index = Areas.IndexByEchoId(msg->echo_id);
        // An unknown area (negative index) or the home area itself falls through to an ordinary
        // reply here.
        if (index >= 0 && Areas.AreaIdAt(index) != reader.home_area_id) {
            // Only the id is changed. OtherAreaReply sees that it differs from the home id, takes
            // it as the choice, and does the real switch with SetCurrentById.
            CurrentAreaId = Areas.AreaIdAt(index);
            ask_reply_area = false;
            if (mode == WriterMode::Comment)
                ReadOtherAreaCommentReply();
            else
                ReadOtherAreaQuoteReply();
            ask_reply_area = true;
            // However the answer ended, the reader is back in its own area.
            if (CurrentAreaId != reader.home_area_id) Areas.SetCurrentById(reader.home_area_id);
            return;
        }
    }
    WriteReply(mode);
}

void OtherAreaReply(int mode) {
    if (!HasMessages() || !reader.msg) return;
    const MessageRecord& msg = *reader.msg;
    const std::uint32_t home = reader.home_area_id;
    long chosen = -1;
    if (CurrentAreaId == home) {
        const AreaSettings* s = CurrentArea ? CurrentArea->settings : nullptr;
        // The proposal is refined in steps: the current area, then the configured reply target if
        // it exists, then the area the message names if it is in the list. The last one found
        // wins.
        std::uint32_t proposed = CurrentAreaId;
        if (s && !s->other_reply_target.empty())
            if (const long i = Areas.IndexByEchoId(s->other_reply_target); i >= 0)
                proposed = Areas.AreaIdAt(i);
        reader.scroll_top = 0;
        HexOff();
        // A filled fwdarea goes before echo_id; with neither, the proposal stays as the settings
        // left it.
        const std::string_view named = msg.fwdarea[0]
                                           ? std::string_view(msg.fwdarea)
                                           : std::string_view(msg.echo_id ? msg.echo_id : "");
        if (!named.empty())
            for (std::size_t i = 0; i < Areas.count(); ++i) {
                const Area* a = Areas.at(i);
                // Separators are entries of the area list too, but cannot be written in.
                if (a && !a->is_separator() && equal_nocase(a->echo_id(), named)) {
                    proposed = a->cfg().areano;
                    break;
                }
            }
        if (ask_reply_area || !(s && s->other_reply_no_ask)) {
            std::uint32_t at = proposed;
            chosen = reply_hooks.pick_area ? reply_hooks.pick_area(LanguageText(184), at)
                                           : PickArea(LanguageText(184), 0, at, true);
        } else {
            chosen = proposed;
        }
    } else {
        // An id that already differs from home was chosen by the caller, so no picker is shown.
        chosen = CurrentAreaId;
    }
    // A cancelled pick puts the id back and has the message painted again, because the picker was
    // drawn over it.
    if (chosen < 0) {
        CurrentAreaId = home;
        reader.redisplay = 1;
        return;
    }
    int show_hidden = 0, show_control = 0, show_quotes = 0;
    // The home area is made current first so that its display switches can be read and carried
    // over; the quoted text then follows what the user sees while reading.
    if (Areas.SetCurrentById(home) >= 0 && CurrentArea && CurrentArea->settings) {
        show_hidden = CurrentArea->settings->show_hidden;
        show_control = CurrentArea->settings->show_control;
        show_quotes = CurrentArea->settings->show_quotes;
    }
    const auto target = static_cast<std::uint32_t>(chosen);
    if (Areas.SetCurrentById(target) < 0) {
        Areas.SetCurrentById(home);
        return;
    }
    // Kept in a variable so that the area closed below is the one opened here, whatever is current
    // after the writer.
    Area* area = CurrentArea;
    if (target != home) {
        area->Open();
        // Done after Open and tested again, because the target's settings may be absent.
        if (area->settings) {
            area->settings->show_hidden = show_hidden;
            area->settings->show_control = show_control;
            area->settings->show_quotes = show_quotes;
        }
    }
    WriteReply(mode);
    // The home area was open before this command and must stay open, so only a different target is
    // closed.
    if (target != home) {
        area->Close();
        Areas.SetCurrentById(home);
    }
}

}  // namespace

bool IsMsgFromUser(const MessageRecord& msg) {
    if (!cfg) return false;
    // The name shown is compared when there is one, else the stored sender name.
    const std::string_view name = msg.from_display[0] ? msg.from_display : msg.from;
    const bool netmail = CurrentArea && (CurrentArea->cfg().type & kTypeNet);
    for (const ConfigUser& u : cfg->ident.users) {
        if (!msg.orig.match(u.addr) || !equal_nocase(u.name, name)) continue;
        if (u.addr.net == ftn_wild_any && msg.orig.net && netmail) {
            for (const ConfigAka& aka : cfg->ident.akas)
                if (msg.orig.match(aka.addr)) return true;
            continue;
        }
        return true;
    }
    return false;
}

void ReadEnterMsg() {
    reader.scroll_top = 0;
    HexOff();
    reader.redisplay = 0;
    // No test for existing messages here: a new message can be the first of an empty area.
    if (MayWrite() && reader.msg) Writer(WriterMode::New, *reader.msg);
}

void ReadReply() {
    // A plain reply sent to the AREA line's area goes out as a quote-reply.
    ReplyCommand(WriterMode::Reply);
}

void ReadQuoteReply() {
    ReplyCommand(WriterMode::QuoteReply);
}

void ReadCommentReply() {
    ReplyCommand(WriterMode::Comment);
}

void ReadOtherAreaQuoteReply() {
    OtherAreaReply(WriterMode::QuoteReply);
}

void ReadOtherAreaCommentReply() {
    OtherAreaReply(WriterMode::Comment);
}

void ReadChangeMsg() {
    if (!HasMessages() || !reader.msg) return;
    MessageRecord& msg = *reader.msg;
    // Set before the questions, so that a refusal can simply return and the message is painted
    // again.
    reader.redisplay = 1;
    // The loaded text is a dump in this mode. It is read again as plain text, or the writer would
    // be given the dump to edit.
    if (CurrentArea->cfg().attr.word[1] & w1::HEX) {
        HexOff();
        LoadMessage(msg, ReaderTextWidth());
    }
    if (IsMsgFromUser(msg)) {
        reader.redisplay = 0;
    } else if (AskChange(LanguageText(211))) {
        reader.redisplay = 0;
    } else {
        return;
    }
    const std::uint32_t a = msg.attr.word[0];
    // A local message outside a local area gets a second question unless it is clearly still
    // unsent. LOC with UNS passes silently; LOC with SNT, or LOC alone, asks.
    if ((a & w0::LOC) && !(CurrentArea->cfg().type & kTypeLocal) &&
        ((a & w0::SNT) || !(a & w0::UNS)))
        reader.redisplay = AskChange(LanguageText(373)) ? 0 : 1;
    // reader.redisplay carries the verdict of the questions above: 0 means go on, 1 means some
    // answer was no.
    if (!reader.redisplay && MayWrite()) Writer(WriterMode::Change, msg);
}

void MakeConfirmationReceipt(MessageRecord& msg) {
    // 1 answers without asking, 2 asks, and other values refuse; without a configuration the user
    // is asked.
    const int handling = cfg ? cfg->paths.receipt_answer : 2;
    bool yes = handling == 1;
    if (handling == 2) {
        if (reply_hooks.ask_honor_receipt) {
            yes = reply_hooks.ask_honor_receipt();
        } else {
            vmenu menu;
            yes = AskHonorReceipt(menu);
        }
    }
    // Cleared before the tests below, so a refused or unsuitable request does not stay pending.
    ReceiptPending = false;
    if (!yes || !CurrentArea || !(CurrentArea->cfg().type & kTypeNet)) return;
    if (!(msg.attr.word[0] & (w0::CFM | w0::RRQ))) return;
    reader.scroll_top = 0;
    HexOff();
    SetStatusLine(LanguageText(308));
    Writer(101, msg);
    reader.scroll_top = 0;
    // The writer gets msg by a changeable reference, so it is loaded again before the reader goes
    // on with it.
    LoadMessage(msg, ReaderTextWidth());
}
