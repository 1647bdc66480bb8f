// One area of the list: its driver, message lists, saving and file requests.
#include "app/areas/area.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/driver_factory.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/switches.h"
#include "app/text/text_utils.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "app/write/writer.h"
#include "lib/log.h"
#include "msgbase/message.h"

AreaHooks area_hooks;
Area* CurrentArea = nullptr;
std::uint32_t CurrentAreaId = 0;
std::uint32_t CurrentOriginIndex = 0;

void Area::set_texts(std::string_view echo_id, std::string_view desc, std::string_view path) {
    home_->strings.assign(echo_id, desc, path);
}

void Area::set_mark_set(unsigned set, bool on) {
    if (set >= 16) return;
    const auto bit = static_cast<std::uint16_t>(1u << set);
    mark_bits = on ? static_cast<std::uint16_t>(mark_bits | bit)
                   : static_cast<std::uint16_t>(mark_bits & ~bit);
}

void Area::UpdateUnread() {
    if (!(state & kStateScanned)) return;
    // The position may lie past a count that shrank since; never go negative.
    const std::uint32_t lastread = home_->lastread_index;
    const std::int32_t unread =
        msg_count > lastread ? static_cast<std::int32_t>(msg_count - lastread) : 0;
    if (!(state & kStateUnreadKnown)) {
        last_unread = unread;
        state |= kStateUnreadKnown;
    }
    if (unread != last_unread)
        state |= kStateUnreadChanged;
    else
        state &= static_cast<std::uint8_t>(~kStateUnreadChanged);
    last_unread = unread;
    set_mark_set(0, unread != 0);
}

vmo_area& Area::MakeDriver() const {
    std::unique_ptr<vmo_area> made = CreateAreaDriver(home_->cfg.msgbase, *home_);
    if (!made) made = std::make_unique<SepArea>(*home_);
    driver_ = made.release();
    return *driver_;
}

void Area::Bind() {
    vmo_area& d = driver();
    d.msgno_list = &msgno_list;
    d.pm_list = &pm_list;
}

void Area::Open() {
    if (!settings && area_hooks.make_settings) settings = area_hooks.make_settings(*this);
    Bind();
    driver_->open();
    SyncCount();
    state |= kStateScanned;
    UpdateUnread();
    // A reply saved before the program was stopped gets the link it missed.
    if (driver_->open_count == 1) FinishReplyLinks(*this);
}

void Area::Close() {
    Bind();
    if (state & kStateLastreadByNumber) {
        driver_->lastread_index = msgno_list.position_of(driver_->lastread_msgno);
        state &= static_cast<std::uint8_t>(~kStateLastreadByNumber);
    }
    pm_list.reset();
    state &= static_cast<std::uint8_t>(~kStateReader);
    // The count stays what the open area held: the driver empties the list.
    const bool last_close = driver_->open_count == 1;
    if (!last_close) SyncCount();
    driver_->close();
    UpdateUnread();
    // A nested open keeps its settings until the last close.
    if (last_close || driver_->open_count == 0) {
        if (settings && area_hooks.free_settings) area_hooks.free_settings(settings);
        settings = nullptr;
    }
}

namespace {

void TraceScan(const char* what, const Area& area) {
    if (StartOpts.debug_trace) log_printf(&ProgramLog, "- %s: %s", what, area.echo_id().data());
}

}  // namespace

void Area::ScanArea() {
    TraceScan("ScanArea", *this);
    Bind();
    // A count-only scan would leave an open area's list without its numbers.
    if (is_open())
        driver_->scan();
    else
        driver_->scan_area();
    SyncCount();
    state |= kStateScanned;
    UpdateUnread();
}

void Area::ScanAreaPM(const std::function<bool(std::uint32_t, std::uint32_t)>& progress) {
    TraceScan("ScanAreaPM", *this);
    Bind();
    driver_->scan_progress = progress;
    driver_->scan_area_pm();
    driver_->scan_progress = nullptr;
    if (is_open()) driver_->scan();
    SyncCount();
    state |= kStateScanned | kStatePersonalScanned;
    UpdateUnread();
}

void Area::Lock() {
    Bind();
    driver_->lock();
}

void Area::Unlock() {
    Bind();
    driver_->unlock();
    TellUnfinished();  // the saves made under the lock are flushed here
}

void Area::Suspend() {
    Bind();
    driver_->suspend();
}

void Area::Resume() {
    Bind();
    driver_->resume();
}

int Area::LoadHeader(MessageRecord& msg, std::uint32_t msgno) {
    ResetMsg(msg);
    msg.msgno = msgno;
    Bind();
    const int r = driver_->load_hdr(msg);
    ScrubHeaderControls(msg);
    return r;
}

int Area::LoadMsg(MessageRecord& msg, std::uint32_t msgno) {
    ResetMsg(msg);
    msg.msgno = msgno;
    Bind();
    const int r = driver_->load_msg(msg);
    // A header field never holds a line end or a control-line mark of its own.
    ScrubHeaderControls(msg);
    return r;
}

std::size_t Area::WalkStored(std::span<const std::uint32_t> msgnos, const stored_visitor& visit) {
    Bind();
    return driver_->walk_stored(msgnos, visit);
}

void Area::SaveHdr(std::uint32_t save_mode, MessageRecord& msg) {
    RestoreStoredText(msg);  // the drivers take the raw text as stored
    Bind();
    driver_->save_hdr(save_mode, msg);
    TellUnfinished();
    if (is_open()) SyncCount();
}

void Area::TellUnfinished() {
    if (driver_->unfinished.empty()) return;
    HoldNotice(driver_->unfinished.str());
    driver_->unfinished.clear();
}

bool Area::SaveMsg(std::uint32_t save_mode, MessageRecord& msg) {
    constexpr std::uint32_t kFrq = ftn_attr::w0::FRQ, kUns = ftn_attr::w0::UNS;
    const std::uint32_t type = cfg().type;
    if (::cfg && ::cfg->switches[Sw::WazooRequest] && (msg.attr.word[0] & kFrq)) {
        if (WriteFileRequest(msg.subject, msg.dest, msg.attr.word[0])) {
            if (::cfg->reader.freq_options & FreqOpt::NoWazooMsg) return true;
            msg.attr.word[0] &= ~kFrq;
        } else {
            // The request stays in the message, so the mailer can still act on it.
            SetStatusLine("The file request could not be written - see the log");
        }
    }
    if (type & (area_type::email | area_type::news)) {
        if (msg.from_display[0]) CopyField(msg.from, msg.from_display);
        if (msg.to_display[0]) CopyField(msg.to, msg.to_display);
    }
    // Packets and other programs' texts hand over header fields: none keeps a
    // control byte into the base.
    ScrubHeaderControls(msg);
    RestoreStoredText(msg);  // the drivers take the raw text as stored
    Bind();
    // Every driver numbers a new message it stored; one it refused keeps 0.
    const bool is_new = save_mode & SAVE_NEW;
    if (is_new) msg.msgno = 0;
    driver_->save_failure.clear();
    driver_->save_msg(save_mode, msg);
    TellUnfinished();
    if (is_open()) SyncCount();
    if (is_new && msg.msgno == 0) return false;
    // A change the base refused (read-only, damaged, a failed write) stored nothing.
    if (!is_new && !driver_->save_failure.empty()) return false;
    const bool unsent = msg.attr.word[0] & kUns;
    if ((save_mode & SAVE_COPY) && !unsent) return true;
    UpdateUnread();
    if (!unsent) {
        // A new local message has nothing to send, yet it was written.
        if (is_new && (type & area_type::local)) RecordLocalMsg();
        return true;
    }
    RecordSavedMsg(*this, msg.msgno);
    return true;
}

namespace {

template <class T>
void TakeStored(T& mine, const T& was, const T& stored) {
    if (mine == was) mine = stored;
}
template <std::size_t N>
void TakeStored(char (&mine)[N], const char (&was)[N], const char (&stored)[N]) {
    if (std::strncmp(mine, was, N) == 0) std::memcpy(mine, stored, N);
}
template <std::size_t N>
void TakeStored(std::uint32_t (&mine)[N], const std::uint32_t (&was)[N],
                const std::uint32_t (&stored)[N]) {
    if (std::equal(mine, mine + N, was)) std::copy(stored, stored + N, mine);
}

// The header fields of `msg` that an edit from `was` did not change, as stored.
void TakeStoredHeader(const MessageFields& was, const MessageFields& stored, MessageRecord& msg) {
    TakeStored(msg.replyto, was.replyto, stored.replyto);
    TakeStored(msg.replies, was.replies, stored.replies);
    TakeStored(msg.nextreply, was.nextreply, stored.nextreply);
    TakeStored(msg.orig_stored, was.orig_stored, stored.orig_stored);
    TakeStored(msg.orig, was.orig, stored.orig);
    TakeStored(msg.dest_stored, was.dest_stored, stored.dest_stored);
    TakeStored(msg.dest, was.dest, stored.dest);
    TakeStored(msg.from, was.from, stored.from);
    TakeStored(msg.to, was.to, stored.to);
    TakeStored(msg.subject, was.subject, stored.subject);
    TakeStored(msg.written, was.written, stored.written);
    TakeStored(msg.arrived, was.arrived, stored.arrived);
    TakeStored(msg.received, was.received, stored.received);
    TakeStored(msg.cost, was.cost, stored.cost);
    TakeStored(msg.timesread, was.timesread, stored.timesread);
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t flipped = was.attr.word[i] ^ msg.attr.word[i];
        msg.attr.word[i] = (stored.attr.word[i] & ~flipped) | (msg.attr.word[i] & flipped);
    }
}

// Calls f on each message of a reply chain: the first, then its next-reply
// links (JAM keeps later replies there); bounded against loops. Each message
// is changed as it is stored now, under the base's lock.
template <class F>
void ForEachInChain(Area& area, std::uint32_t first, F&& f) {
    std::uint32_t n = first;
    for (int guard = 0; n && guard < 1000; ++guard) {
        if (!area.msgno_list.position_of(n)) return;
        bool found = false;
        std::uint32_t next = 0;
        header_change c;
        c.edit = [&](MessageRecord& m) {
            found = true;
            next = m.nextreply;
            return f(m);
        };
        area.UpdateHeader(n, c);
        if (!found) return;
        n = next;
    }
}

}  // namespace

bool Area::SaveEditedMsg(const MessageFields& before, MessageRecord& msg) {
    Lock();
    auto stored = std::make_unique<MessageRecord>();
    stored->msgno = msg.msgno;
    Bind();
    if (driver_->load_hdr(*stored)) TakeStoredHeader(before, *stored, msg);
    const bool saved = SaveMsg(SAVE_EXISTING, msg);
    Unlock();
    return saved;
}

void Area::DeleteMsg(MessageRecord& msg) {
    const std::uint32_t no = msg.msgno;
    msg.attr.word[1] |= ftn_attr::w1::DEL;
    // The parent drops its link to the message; an earlier sibling skips it.
    if (msg.replyto && msg.replyto != no && msgno_list.position_of(msg.replyto)) {
        bool found = false;
        std::uint32_t first = 0;
        header_change c;
        c.edit = [&](MessageRecord& parent) {
            found = true;
            bool changed = false;
            std::uint32_t* r = parent.replies;
            constexpr int kLinks = 30;
            for (int k = 0; k < kLinks; ++k) {
                if (r[k] != no) continue;
                if (k == 0 && msg.nextreply) {
                    r[0] = msg.nextreply;
                } else {
                    std::memmove(r + k, r + k + 1, sizeof(std::uint32_t) * (kLinks - 1 - k));
                    r[kLinks - 1] = 0;
                    --k;
                }
                changed = true;
            }
            first = parent.replies[0];
            return changed;
        };
        UpdateHeader(msg.replyto, c);
        if (found)
            ForEachInChain(*this, first, [&](MessageRecord& m) {
                if (m.nextreply != no || m.msgno == no) return false;
                m.nextreply = msg.nextreply;
                return true;
            });
    }
    // Replies to the message lose their parent link.
    for (std::uint32_t child : msg.replies) {
        if (!child || child == no) continue;
        ForEachInChain(*this, child, [&](MessageRecord& m) {
            if (m.replyto != no) return false;
            m.replyto = 0;
            return true;
        });
    }
    Bind();
    driver_->del_msg(msg);
    TellUnfinished();
    const std::uint32_t pos = msgno_list.remove(no);
    if (pos && driver_->lastread_index >= pos) --driver_->lastread_index;
    marks.remove(no);
    pm_list.remove(no);
    if (is_open()) SyncCount();
    UpdateUnread();
}

bool Area::DelMsg(MessageRecord& msg) {
    Bind();
    driver_->save_failure.clear();
    driver_->del_msg(msg);
    TellUnfinished();
    if (!driver_->save_failure.empty()) return false;
    // A base that refused the delete (read-only, owned by another user) still
    // holds the message, and not as deleted: then its number stays listed.
    auto probe = std::make_unique<MessageRecord>();
    probe->msgno = msg.msgno;
    if (driver_->load_hdr(*probe) && !(probe->attr.word[1] & ftn_attr::w1::DEL)) return false;
    msgno_list.remove(msg.msgno);
    if (is_open()) SyncCount();
    return true;
}

void Area::NewMsgno(MessageRecord& msg) {
    Bind();
    driver_->new_msgno(msg);
}

int Area::Renumber() {
    Bind();
    const int ok = driver_->renumber();
    if (is_open()) SyncCount();
    return ok;
}

void Area::UpdateTimesRead(MessageRecord& msg) {
    Bind();
    driver_->update_timesread(msg);
}

int Area::UpdateHeader(std::uint32_t msgno, const header_change& change) {
    Bind();
    return driver_->update_hdr(msgno, change);
}

LineRecord* Area::MakeDump(LineRecord** head, MessageRecord& msg) {
    Bind();
    return driver_->make_dump_msg(head, msg);
}

char* Area::UserLookup(char* name, std::size_t room) {
    Bind();
    return driver_->user_lookup(name, room);
}

void Area::UpdateHighwater() {
    Bind();
    driver_->update_highwater();
}

void Area::ResetHighwater() {
    Bind();
    driver_->reset_highwater();
}

bool AreaAsksBeforeWriting(const Area& area) {
    return (area.cfg().attr.word[1] & ftn_attr::w1::RO) != 0 || area.read_only_told();
}
