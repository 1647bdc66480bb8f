// Deleting, copying, moving and forwarding messages.
#include "app/tools/delete_copy_move.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/control_lines.h"
#include "app/text/message_load.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/write/reply_commands.h"
#include "app/write/writer.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// The base's lock for one step; never held while the user is asked anything.
class LockedArea {
  public:
    // The destructor releases the lock on every way out of the block, an exception included.
    // Copying is ruled out because a second object would unlock the base twice.
    explicit LockedArea(Area& area) : area_(area) { area_.Lock(); }
    ~LockedArea() { area_.Unlock(); }
    LockedArea(const LockedArea&) = delete;
    LockedArea& operator=(const LockedArea&) = delete;

  private:
    // Only a reference is held, so the area must outlive the lock.
    Area& area_;
};

// A read-only area is changed only when the user says so.
bool MayChange(const Area& area) {
    // An installed hook answers in place of the menu; without one the user is asked on the screen.
    if (!AreaAsksBeforeWriting(area)) return true;
    if (reply_hooks.ask_write_read_only) return reply_hooks.ask_write_read_only();
    vmenu menu;
    return AskWriteReadOnly(menu);
}

// The base kept messages the user asked to delete: said where it cannot be missed.
void TellNotDeleted(const Area& area, int count) {
    char text[300];
    std::snprintf(text, sizeof text, " %d msg(s) NOT deleted - %s keeps them ", count,
                  std::string(area.echo_id()).c_str());
    TellUntilKey(text);
}

// The scroll bar takes one column from the text. The width is never below 1, however narrow the
// screen.
int BodyWidth() {
    int w = platform::screen_cols();
    if (cfg && cfg->switches[Sw::ReaderScrollBar]) --w;
    return w < 1 ? 1 : w;
}

const char* Text(std::size_t slot) {
    return LanguageText(slot);
}

// The area list's current entry and CurrentArea have to change together, or code that reads one
// would work on a different area than code that reads the other.
void MakeCurrent(Area& area) {
    Areas.SetCurrentById(area.cfg().areano);
    CurrentArea = &area;
}

// The body is painted from the message's lines, so the callers load the text with LoadMsgText
// first; a header alone is not enough.
void ShowMsgForQuestion(Area& area, MessageRecord& m) {
    header_view.use(&area, &m);
    header_view.paint();
    body_view.use(&area, &m, 0);
    body_view.paint();
}

bool IsUnsent(const MessageRecord& m) {
    return (m.attr.word[0] & w0::UNS) && !(m.attr.word[0] & w0::RCV) && !(m.attr.word[1] & w1::DEL);
}

// Puts the source's AREA line in front of a text that begins with another.
void PrefixAreaLine(MessageRecord& m, std::string_view source_echo) {
    // The stored text has to be back in place before its beginning is compared.
    RestoreStoredText(m);
    if (!m.text) return;
    const char* t = m.text;
    if (*t == 1) ++t;
    static constexpr char kArea[] = "AREA:";
    // The comparison stops at the first character that differs. A NUL differs too, so a text
    // shorter than "AREA:" is not read beyond its end.
    for (int i = 0; i < 5; ++i)
        if (std::toupper(static_cast<unsigned char>(t[i])) != kArea[i]) return;
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "A" of AREA would become part of the escape.
    std::string text =
        "\x01"
        "AREA:";
    text += source_echo;
    text += '\r';
    text += m.text;
    // The new text was built in a string of its own, since SetMsgText gives the message another
    // buffer. The NUL is copied along but not counted in txtlen.
    std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
    m.txtlen = static_cast<std::uint32_t>(text.size());
}

}  // namespace

// Chooses the message to go on with, joins the thread around the deleted one, deletes it and sets
// the reading position. The callers hold the base's lock. On return msg.msgno is the number to
// read next, so a caller that still needs the deleted number must have saved it.
bool DeleteMsg(Area& area, MessageRecord& msg, int direction) {
    const std::uint32_t no = msg.msgno;
    if (no == 0) return false;
    VTag& list = area.msgno_list;
    const std::uint32_t count = list.count();
    const std::uint32_t pos = area.lastread_index();
    std::uint32_t next = 0;
    // Only when the reader stands on the deleted message does it have to move. Otherwise it stays
    // on the message it is at.
    if (pos && list.at(pos) == no) {
        // Going back, the previous message is taken, or the second when the first is deleted.
        // Going forward it is the following one, or the previous one at the end: position 5 of 5
        // leads to 4. With a single message it is 0.
        std::uint32_t to = 0;
        if (direction == -1)
            to = pos > 1 ? pos - 1 : (count >= 2 ? 2 : 0);
        else
            to = pos < count ? pos + 1 : (count > 1 ? pos - 1 : 0);
        // The target is kept as a number and not as a position, because positions behind the
        // deleted message shift when the list gets shorter.
        next = list.at(to);
    } else {
        next = list.at(pos);
    }

    // The parent's first reply passes to the deleted message's first reply,
    // and that reply's parent link to the parent. Each header is changed as
    // it is stored now, under the base's lock.
    auto listed = [&](std::uint32_t n) { return n && n != no && list.position_of(n) != 0; };
    const std::uint32_t parent = listed(msg.replyto) ? msg.replyto : 0;
    const std::uint32_t child = listed(msg.replies[0]) ? msg.replies[0] : 0;
    // Set when the parent's stored header really named this message as its first reply. The
    // child's edit reads it, so the parent has to be done first.
    bool parent_linked = false;
    if (parent) {
        header_change c;
        c.edit = [&](MessageRecord& p) {
            if (p.replies[0] != no) return false;
            parent_linked = true;
            p.replies[0] = child;
            return true;
        };
        area.UpdateHeader(parent, c);
    }
    if (child) {
        header_change c;
        c.edit = [&](MessageRecord& m) {
            if (m.replyto != no) return false;
            // With 5 answered by 7 and 7 by 9, deleting 7 makes 9 the first reply of 5 and 5 the
            // parent of 9. If 5 did not point to 7, message 9 is left without a parent.
            m.replyto = parent_linked ? parent : 0;
            return true;
        };
        area.UpdateHeader(child, c);
    }

    msg.attr.word[1] |= w1::DEL;
    bool deleted = false;
    try {
        // A base file that cannot be written fails this delete only.
        RefusableWrite refusable;
        deleted = area.DelMsg(msg);
    } catch (const WriteRefused&) {
        // The first RefusableWrite ended with the try block, so Resume needs one of its own. A
        // second refusal is swallowed: the delete has failed either way.
        try {
            RefusableWrite refusable;
            area.Resume();
        } catch (const WriteRefused&) {
        }
    }
    // The flag file is touched only after a delete that succeeded, and only for netmail in these
    // two formats. An empty name means that there is none to touch.
    if (deleted && (area.cfg().type & kTypeNet) &&
        (area.format() == kFmtOpus || area.format() == kFmtFts1)) {
        const std::string flag = NetFlagFileName();
        if (!flag.empty()) touch_file(flag);
    }
    if (!deleted) {
        // The base kept it: the reader stays on it.
        SetStatusLineF("Message %lu was not deleted from %s", static_cast<unsigned long>(no),
                       std::string(area.echo_id()).c_str());
        next = no;
    }
    // Looked up after the delete, when the list has its final order. After a failure next is the
    // old number, so the reader finds its message again.
    area.lastread_index() = list.position_of(next);
    msg.msgno = next;
    area.UpdateUnread();
    return deleted;
}

// Handles either the marked messages or the one being read. The questions come first, and leaving
// them changes nothing in the base.
void DelMsgs(Area& area, MessageRecord& msg) {
    track_scope traced("DelMsgs");
    vmenu menu;
    bool marked = false;
    if (!area.marks.empty()) {
        const int r = AskMarkedOrCurrent(menu, Text(198));
        if (r < 0) {
            RaiseReaderEvent(SoundEv::WaitSound);
            return;
        }
        marked = r == 1;
    }
    if (!MayChange(area)) {
        RaiseReaderEvent(SoundEv::WaitSound);
        return;
    }

    if (marked) {
        RaiseReaderEvent(SoundEv::MsgDeleted);
        // A copy, because the loop takes numbers out of area.marks while it runs.
        const std::vector<std::uint32_t> marks(area.marks.numbers().begin(),
                                               area.marks.numbers().end());
        const int total = static_cast<int>(marks.size());
        const int colour = ColourSlot(kColourSetInfo, 1);
        ShowProgress(kProgressOpen, colour, 0, total, Text(199));
        bool aborted = false, ask = true;
        int kept = 0;
        auto m = std::make_unique<MessageRecord>();
        for (int i = 1; i <= total; ++i) {
            // Esc is looked at between two messages: what is deleted stays deleted, and the rest
            // keep their marks.
            if (kbd_take_esc()) {
                RaiseReaderEvent(SoundEv::JobFailed);
                aborted = true;
                break;
            }
            SetStatusLineF(Text(200), static_cast<unsigned>(i), static_cast<unsigned>(total));
            ShowProgress(kProgressUpdate, colour, i, total, nullptr);
            const std::uint32_t no = marks[static_cast<std::size_t>(i - 1)];
            // A marked number may have left the list since it was marked, or its header may not
            // load. It is passed over and not counted as kept.
            if (!area.msgno_list.position_of(no) || !LoadMsgHeader(area, *m, no)) continue;
            if (ask && IsUnsent(*m)) {
                // So far only the header is loaded, but the question shows the message with its
                // body.
                LoadMsgText(area, *m, no, BodyWidth(), 0);
                ShowProgress(kProgressClose, colour, 0, 0, nullptr);
                ShowMsgForQuestion(area, *m);
                const int a = AskDeleteMsg(menu, true, *m);
                ShowProgress(kProgressOpen, colour, i, total, Text(199));
                // 0 keeps this message, by the user's choice and so without counting it as a
                // failure. 2 deletes it and all later unsent ones without asking.
                if (a == 0) continue;
                if (a == 2) ask = false;
            }
            bool deleted = false;
            {
                // The lock covers this one delete and is free again before the next message can
                // bring up a question.
                LockedArea lock(area);
                deleted = DeleteMsg(area, *m, -1);
            }
            if (!deleted) {
                ++kept;
                continue;
            }
            // The saved number is needed here, because DeleteMsg has put the next one into
            // m->msgno.
            area.pm_list.remove(no);
            area.marks.remove(no);
        }
        // A complete run clears all marks, those of messages passed over included. After Esc or a
        // failed delete only the deleted messages lose theirs, so the user can try the rest again.
        if (!aborted && kept == 0) {
            area.marks.reset();
            reader.marked_read = 0;
        }
        ShowProgress(kProgressClose, colour, 0, 0, nullptr);
        if (kept) TellNotDeleted(area, kept);
        // The reader goes on at the position the deletions left.
        msg.msgno = area.msgno_list.at(area.lastread_index());
        RaiseReaderEvent(SoundEv::WaitSound);
        return;
    }

    // Both lists are cleared of the number first, since DeleteMsg replaces msg.msgno.
    area.marks.remove(msg.msgno);
    area.pm_list.remove(msg.msgno);
    // If other messages are still marked, the user has just chosen the current one over them and
    // is not asked again. Otherwise only the answer 1 deletes.
    const bool answered_current = !area.marks.empty();
    if (answered_current || AskDeleteMsg(menu, false, msg) == 1) {
        RaiseReaderEvent(SoundEv::MsgDeleted);
        bool deleted = false;
        {
            LockedArea lock(area);
            // The reader's own direction decides which neighbour comes up next, so reading goes on
            // the way it was going.
            deleted = DeleteMsg(area, msg, reader.direction);
        }
        if (!deleted) TellNotDeleted(area, 1);
    }
    RaiseReaderEvent(SoundEv::WaitSound);
}

// Deletes without any question, which is why an area that would ask before a change is refused
// with false.
bool TwitDeleteMsg(MessageRecord& msg) {
    track_scope traced("TwitDeleteMsg");
    Area* area = CurrentArea;
    // A read-only area keeps its messages; a twit there is only hidden.
    if (!area || AreaAsksBeforeWriting(*area)) return false;
    RaiseReaderEvent(SoundEv::MsgDeleted);
    // Done before the delete, while msg.msgno is still the number of the twit.
    area->marks.remove(msg.msgno);
    area->pm_list.remove(msg.msgno);
    {
        LockedArea lock(*area);
        DeleteMsg(*area, msg, reader.direction);
    }
    RaiseReaderEvent(SoundEv::WaitSound);
    return true;
}

void ReadDeleteMsg() {
    Area* area = CurrentArea;
    if (!area || !reader.msg || area->msgno_list.empty()) {
        ReaderCannotAct();
        return;
    }
    DelMsgs(*area, *reader.msg);
}

// Asks for the kind of job, the messages and the destination, then works through a list of
// numbers: load from the source, save to the destination and, for a move, delete from the source.
// A forward branches off to the writer instead. CurrentArea is switched on the way and is the
// source again at every return.
void CopyMsgs(MessageRecord& msg) {
    Area* source = CurrentArea;
    if (!source) return;
    vmenu menu;
    const int mode = AskCopyMoveForward(menu);
    if (mode < 0) return;
    const bool move = mode == CopyMode::Move, forward = mode == CopyMode::Forward;
    track_scope traced(move ? "MoveMsgs" : forward ? "ForwardMsgs" : "CopyMsgs");
    const char* title = Text(move ? 186 : forward ? 187 : 185);
    const char* prompt = Text(move ? 193 : 192);
    const char* info = Text(move ? 195 : 194);
    const char* status = Text(move ? 197 : 196);
    const int load_flags = move ? 0x300 : 0x280;

    bool marked = false;
    // A forward takes only the message being read, so marks play no part in it.
    if (!forward && !source->marks.empty()) {
        const int r = AskMarkedOrCurrent(menu, prompt);
        if (r < 0) return;
        marked = r == 1;
    }

    const AreaSettings* s = source->settings;
    // The source itself is the first proposal. A configured target replaces it only if an area
    // with that name exists.
    std::uint32_t dest_id = source->cfg().areano;
    // No forward destination is configured: a forward proposes the area read.
    const std::string target = forward ? std::string() : s ? s->copy_target : std::string();
    if (!target.empty())
        if (Area* a = Areas.AreaByEchoId(target)) dest_id = a->cfg().areano;
    // With copy_no_ask the proposal is used as it stands and the area list is not shown.
    if (!(s && s->copy_no_ask)) {
        std::uint32_t bar = dest_id;
        const long picked = PickArea(title, 6, bar);
        // Done before the answer is looked at, so that leaving the list also ends with the source
        // as the current area.
        MakeCurrent(*source);
        if (picked < 0) return;
        dest_id = static_cast<std::uint32_t>(picked);
    }
    Area* dest = Areas.AreaById(dest_id);
    if (!dest || dest->is_separator()) return;

    if (!MayChange(*dest)) return;
    // A move takes the messages out of the source as well.
    if (move && !forward && dest != source && !MayChange(*source)) return;

    if (forward) {
        // 2 means that the user is asked each time; any other value but 0 switches the forward
        // lines on.
        int fwd = s ? s->use_fwd_lines : 0;
        if (fwd == 2) fwd = AskFwdKludges(menu) ? 1 : 0;
        // The choice reaches the writer through this global, so it has to be set before MakeMsg.
        ForwardWithFwdLines = fwd != 0;
        const bool other = dest != source;
        if (other) dest->Open();
        // The writer works in the current area, so the destination is made current for the call
        // and the source again afterwards.
        MakeCurrent(*dest);
        MakeMsg(CopyMode::Forward, msg);
        if (other) dest->Close();
        MakeCurrent(*source);
        return;
    }

    ShowInfoWindow(info);
    // The reader's own area is open already; a second open and close would
    // drop its personal-mail list.
    const bool other = dest != source;
    if (other) dest->Open();
    // The settings are read only after this call, so that ds sees what it has put in place.
    ApplyGroupSettings(*dest, 0);
    const AreaSettings* ds = dest->settings;
    // Echo names in an AREA line are added only if the destination asks for them, and never in
    // netmail.
    const bool area_line = (ds ? ds->copy_mark_source : 0) && !(dest->cfg().type & kTypeNet);
    MakeCurrent(*source);

    std::vector<std::uint32_t> numbers;
    // The numbers are fixed before the loop, so that deleting from the source cannot disturb the
    // walk through them.
    if (marked)
        numbers.assign(source->marks.numbers().begin(), source->marks.numbers().end());
    else
        numbers.push_back(msg.msgno);
    const std::string dest_echo(dest->echo_id()), source_echo(source->echo_id());
    std::vector<std::uint32_t> moved;
    bool ask = true, stopped = false;
    auto m = std::make_unique<MessageRecord>();
    const unsigned total = static_cast<unsigned>(numbers.size());
    for (unsigned i = 1; i <= total; ++i) {
        if (kbd_take_esc()) {
            RaiseReaderEvent(SoundEv::JobFailed);
            stopped = true;
            break;
        }
        if (marked) SetStatusLineF(status, i, total, dest_echo.c_str());
        const std::uint32_t no = numbers[i - 1];
        if (!LoadMsgText(*source, *m, no, BodyWidth(), load_flags)) continue;
        // Decided anew for each message: a move that the user declines for an unsent message still
        // copies it but leaves the original in place.
        bool take_out = move;
        if (move && ask && IsUnsent(*m)) {
            ShowInfoWindow(nullptr);
            ShowMsgForQuestion(*source, *m);
            const int a = AskDeleteMsg(menu, true, *m);
            if (a == 0) take_out = false;
            if (a == 2) ask = false;
            ShowInfoWindow(info);
        }
        // The links belong to the source's thread: the copy starts without
        // them, and the source's neighbours are joined when it goes.
        const std::uint32_t replyto = m->replyto, first_reply = m->replies[0];
        MakeCurrent(*dest);
        // The copy must not arrive in the destination already flagged as deleted.
        m->attr.word[1] &= ~w1::DEL;
        m->board = dest->cfg().board;
        ClearReplyLinks(*m);
        // Only a message that is both local and sent, coming from another format into a Squish
        // base, is flagged as scanned here. Between two Squish bases the flag stays as loaded.
        if (dest->format() == kFmtSquish && source->format() != kFmtSquish &&
            (m->attr.word[0] & w0::LOC) && (m->attr.word[0] & w0::SNT))
            m->attr.word[1] |= w1::SCN;
        if (area_line) PrefixAreaLine(*m, source_echo);
        bool saved = false;
        {
            // The destination is locked for the save alone. Its lock is gone before the source is
            // locked below, so the two are not held together.
            LockedArea lock(*dest);
            saved = dest->SaveMsg(SAVE_NEW | SAVE_COPY, *m);
        }
        MakeCurrent(*source);
        if (!saved) {
            // The source stays as it is; nothing further goes to that area.
            RaiseReaderEvent(SoundEv::JobFailed);
            char text[300];
            std::snprintf(text, sizeof text, " Msg %lu was not stored in %s; it stays in %s ",
                          static_cast<unsigned long>(no), dest_echo.c_str(), source_echo.c_str());
            ShowInfoWindow(nullptr);
            TellUntilKey(text);
            stopped = true;
            break;
        }
        if (!take_out) continue;
        // The record has been through a save in the other area. DeleteMsg needs the source's
        // number and links again, or it would look for the wrong message and could not join its
        // neighbours.
        m->msgno = no;
        m->replyto = replyto;
        m->replies[0] = first_reply;
        {
            LockedArea lock(*source);
            DeleteMsg(*source, *m, -1);
        }
        source->pm_list.remove(no);
        moved.push_back(no);
    }

    // The destination's unread count is brought up to date before the area is closed, and it is
    // closed only if it was opened here.
    MakeCurrent(*dest);
    dest->UpdateUnread();
    if (other) dest->Close();
    MakeCurrent(*source);
    if (move) {
        // A marked move that ran to its end clears all marks. After a stop, or for a single
        // message, only the messages moved lose theirs. A copy leaves the marks alone.
        if (marked && !stopped)
            source->marks.reset();
        else
            for (std::uint32_t no : moved) source->marks.remove(no);
        for (std::uint32_t no : moved) source->pm_list.remove(no);
    }
    ShowInfoWindow(nullptr);
}

void ReadCopyMoveForward() {
    Area* area = CurrentArea;
    MessageRecord* msg = reader.msg;
    if (!area || !msg) {
        ReaderCannotAct();
        return;
    }
    // The number is saved because the position is looked up again after the job, when messages may
    // have left the list.
    const std::uint32_t no = msg->msgno;
    auto place = [&] {
        const VTag& list = area->msgno_list;
        // With 10, 20 and 40 in the list and 30 gone, a position of 3 holds 40, which is above 30,
        // so it steps back to 2 and message 20. The count is tested first, which keeps at() within
        // the list.
        std::uint32_t pos = list.locate(no, true);
        // The nearest number below when the number itself is gone.
        if (pos > list.count() || (pos && list.at(pos) > no)) --pos;
        area->lastread_index() = pos;
    };
    // The position is set before the job as well, so that a delete during a move starts from the
    // message being read.
    place();
    area->cfg().attr.word[1] &= ~w1::HEX;
    if (!area->msgno_list.empty()) CopyMsgs(*msg);
    place();
    // A move may have taken the last message out; position 0 then stands for an empty area.
    if (area->msgno_list.empty()) area->lastread_index() = 0;
}
