// The message writer (MakeMsg): headers, passes, reply subjects and links.
#include "app/write/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/reader/reader.h"
#include "app/reader/view.h"
#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/text/text_utils.h"
#include "app/text/tokens.h"
#include "app/tools/delete_copy_move.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/write/attach_request.h"
#include "app/write/compose.h"
#include "app/write/save.h"
#include "lib/crc.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/memory.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pfile.h"
#include "platform/pscreen.h"
#include "winkit/menu.h"
#include "winkit/window_out.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Writer modes.
constexpr int kReceipt = 101, kCrossPost = 102, kForward = 103, kQuote = 109, kReply = 111,
              kComment = 112, kNew = 256, kChange = 512;

// Entries a Squish header keeps: the first reply and eight further ones.
constexpr std::size_t kSquishReplies = 9;

bool is_reply(int mode) {
    return mode == kQuote || mode == kReply || mode == kComment;
}

// The width the writer builds lines at: the display margin less one.
int display_width() {
    int w = cfg ? cfg->reader.margin : 0;
    if (w <= 0 || w > platform::screen_cols()) w = platform::screen_cols();
    return w > 2 ? w - 1 : 1;
}

bool switch_on(std::size_t sw) {
    return cfg ? cfg->switches[sw] != 0 : kDefaultSwitches[sw] != 0;
}

// The own address that MatchAka picks for `addr`, with its domain.
void own_origin(MessageRecord& msg, const ftn_addr& addr) {
    msg.orig = addr;
    const int i = MatchAka(msg.orig, addr);
    if (i >= 0 && cfg && static_cast<std::size_t>(i) < cfg->ident.akas.size())
        CopyField(msg.orig_domain, cfg->ident.akas[static_cast<std::size_t>(i)].domain);
}

// The new message as a copy of `source` (forward, change): it owns its own raw
// text and has no lines or RFC strings of its own yet.
void copy_source(MessageRecord& msg, const MessageRecord& source) {
    ResetMsg(msg);
    msg.fields() = source.fields();
    ForgetSplit(msg);
    msg.text = DupStoredText(source);
    msg.lines = nullptr;
    msg.display = nullptr;
    msg.message_id = nullptr;
    msg.in_reply_to = nullptr;
    msg.references = nullptr;
    msg.attr.word[1] &= ~w1::TOU;
    // The lines of a message being written are what is stored: they keep its line ends.
    TextToLines(msg, display_width(), 0, true);
}

bool area_is(const Area& area, std::uint32_t bits) {
    return (area.cfg().type & bits) != 0;
}

class Writer {
  public:
    Writer(int mode, MessageRecord& source) : mode_(mode), source_(source) {}
    void run();

  private:
    Area& area() const { return *CurrentArea; }
    AreaSettings* settings() const { return CurrentArea ? CurrentArea->settings : nullptr; }
    bool same_area() const { return CurrentAreaId == home_id_; }
    ftn_addr area_address() const {
        const AreaSettings* s = settings();
        return s ? s->address : area().cfg().aka;
    }

    bool start_crosspost_pass();
    void first_switch();
    void reply_fields();
    void forward_fields();
    void header_and_text();
    void save();
    void after_save();
    void end_pass();

    int mode_;
    MessageRecord& source_;
    std::unique_ptr<MessageRecord> msg_ = std::make_unique<MessageRecord>();
    std::unique_ptr<MessageRecord> snapshot_ = std::make_unique<MessageRecord>();
    std::unique_ptr<MessageFields> before_;  // a changed message as it was loaded
    // The text, names and subject as written (in the local set), for the
    // cross-post copies.
    struct Written {
        std::string text, from, to, subject, from_display, to_display;
    };
    std::optional<Written> local_;
    CrossPostList xpost_;
    std::size_t xcount_ = 0;
    bool receipt_ = false;
    int forward_ = 0;
    int action_ = WriterAction::Save;
    int body_start_ = 0;
    // The edit file keeps the text, marked unfinished, until the base holds it.
    bool text_kept_ = false;
    std::uint32_t link_target_ = 0;
    std::uint32_t link_key_ = 0;  // ReplyTargetKey of the link target as it was answered
    std::string answered_id_;     // the REPLY the reply was begun with
    std::uint32_t home_id_ = 0;
    Area* opened_ = nullptr;  // the area a cross-post pass opened, closed at its end
    ftn_addr home_addr_;
    vmenu menu_;
};

void Writer::run() {
    if (!CurrentArea) {
        ResetMsg(source_);
        return;
    }
    EditorActive = true;
    home_id_ = reader.home_area_id ? reader.home_area_id : CurrentAreaId;
    const Area* home = Areas.AreaById(home_id_);
    home_addr_ = (home ? home : CurrentArea)->cfg().aka;

    if (settings() && settings()->template_always_ask && mode_ != kChange &&
        writer_menu_hooks.change_template)
        writer_menu_hooks.change_template();
    ApplyGroupSettings(area(), 0);
    if (mode_ == kReceipt) {
        receipt_ = true;
        mode_ = kReply;
    }

    bool first = true;
    for (;;) {
        if (!first && !start_crosspost_pass()) {
            if (xcount_ == 0) break;
            continue;
        }
        action_ = WriterAction::Save;
        body_start_ = 0;
        const bool wrap_mark = editor_settings && editor_settings->flag(EditorSettings::WrapMark);
        ResetFileSpecList();
        if (mode_ != kCrossPost) ResetMsg(*msg_);
        first_switch();
        if (mode_ != kCrossPost) header_and_text();
        if (first) {
            if (xpost_.areas.size() > CrossPostList::kMax) {
                xpost_.areas.resize(CrossPostList::kMax);
                SetStatusLineF("Cross-posting to the first %zu areas only", CrossPostList::kMax);
            }
            xcount_ = xpost_.areas.size();
        }
        if (action_ == WriterAction::Save) {
            save();
            after_save();
        } else {
            xpost_.active = false;
            xcount_ = 0;
        }
        end_pass();
        if (editor_settings) editor_settings->set_flag(EditorSettings::WrapMark, wrap_mark);
        FreeFileSpecList();
        first = false;
        if (xcount_ == 0) break;
        if (xpost_.active)
            if (const Area* next = Areas.at(xpost_.areas[xcount_ - 1]))
                SetStatusLineF(LanguageText(299), std::string(next->echo_id()).c_str());
    }

    EditorActive = false;
    if (cfg) cfg->editor_kw.template_current = 0;
    if (AreaSettings* s = settings()) {
        s->address = home_addr_;
        if (!s->language_file.empty()) LoadLanguage(s->language_file);
    }
    ResetMsg(source_);
    // The views must not keep the records this call releases.
    header_view.use(CurrentArea, &source_);
    body_view.use(CurrentArea, &source_, 0);
}

// Steps of a cross-post pass before the common ones; false when the entry
// names no area (the entry is used up all the same).
bool Writer::start_crosspost_pass() {
    const std::uint32_t index = xpost_.areas[xcount_ - 1];
    Area* target = Areas.at(index);
    if (!target || target->is_separator()) {
        --xcount_;
        return false;
    }
    mode_ = kCrossPost;
    SetCurrentArea(Areas, index);
    if (!same_area()) {
        area().Open();
        opened_ = &area();
        ApplyGroupSettings(area(), kCrossPost);
    }
    MessageRecord& m = *msg_;
    // Each copy starts from the text as written, in the local set: the first
    // area's copy was translated for that area, names and subject too.
    if (local_) {
        std::memcpy(SetMsgText(m, local_->text.size() + 1), local_->text.c_str(),
                    local_->text.size() + 1);
        CopyField(m.from, local_->from);
        CopyField(m.to, local_->to);
        CopyField(m.subject, local_->subject);
        CopyField(m.from_display, local_->from_display);
        CopyField(m.to_display, local_->to_display);
    }
    m.attr.word[1] |= w1::TOU;
    TextToLines(m, display_width(), 1, true);
    m.attr.word[1] &= ~w1::TOU;
    m.orig = area_address();
    const std::string local = cfg ? cfg->editor_kw.xlat_local : std::string("IBMPC");
    m.charset_level = LoadCharsetTable(local, settings() ? settings()->xlat_export : "");
    if (Xlat.current && !is_blank(Xlat.current->value.c_str()))
        CopyField(m.charset, Xlat.current->value);
    else
        CopyField(m.charset, LocalCharsetLabel() + " 2");
    own_origin(m, area_address());
    if (area_is(area(), kTypeEcho)) AddTearlineOrigin(kCrossPost, m);
    MakeCtrlLines(kCrossPost, m, false);
    LinesToText(m);
    --xcount_;
    return true;
}

void Writer::first_switch() {
    MessageRecord& m = *msg_;
    Area& a = area();
    switch (mode_) {
        case kForward:
            copy_source(m, source_);
            for (auto* f : {m.inet_from, m.inet_to, m.inet_replyto, m.replyaddr, m.replyto_kludge,
                            m.rfc_from, m.from_display, m.to_display, m.organization, m.origin})
                f[0] = 0;
            m.rfc_to[0] = 0;
            [[fallthrough]];
        case kCrossPost:
            a.NewMsgno(m);
            ClearReplyLinks(m);
            break;
        case kNew:
            win_fill(6, 0, platform::screen_rows() - 2, platform::screen_cols() - 1, ' ',
                     ColourSlot(kColourSetBody, 0));
            [[fallthrough]];
        case kQuote:
        case kReply:
        case kComment:
            a.NewMsgno(m);
            m.timesread = 1;
            break;
        case kChange:
            copy_source(m, source_);
            before_ = std::make_unique<MessageFields>(source_.fields());
            break;
        default:
            break;
    }
    m.orig_stored = m.orig;
    m.board = a.cfg().board;
    m.dest_stored = m.dest;
    if (mode_ == kCrossPost) return;

    if (mode_ != kChange || (editor_settings && editor_settings->flag(EditorSettings::Restamp) &&
                             (m.attr.word[1] & w1::FMU))) {
        m.written = time_now();
        m.arrived = 0;
        m.received = 0;
    }
    if (mode_ != kChange) m.attr = settings() ? settings()->attributes : a.cfg().attr;

    if (is_reply(mode_)) {
        reply_fields();
        // The answered message's names and subject become this one's header.
        ScrubHeaderControls(m);
    }
    if (mode_ == kForward && source_.fwdorig.net == 0) forward_fields();
    if (mode_ == kForward) {
        // The forward is the user's message: the original's id went into the
        // forward lines, and its address must not come back as this one's
        // sender (the line model takes the sender from the MSGID where no
        // origin line names one).
        m.msgid[0] = 0;
        m.msgid_addr = ftn_addr{};
    }
    if (mode_ != kChange) {
        if (settings()) CopyField(m.from, settings()->user_name);
        m.attr.word[1] |= w1::NWM;
        if (!area_is(a, kTypeLocal)) m.attr.word[0] |= w0::UNS;
        own_origin(m, area_address());
    } else {
        if (!area_is(a, kTypeLocal)) m.attr.word[0] |= w0::UNS;
        m.attr.word[0] &= ~(w0::SNT | w0::RCV);
    }

    if (mode_ == kForward || mode_ == kNew) {
        m.reply[0] = 0;
        DBG_FREE(m.references);
        DBG_FREE(m.in_reply_to);
        m.references = m.in_reply_to = nullptr;
        if (area_is(a, kTypeNet)) {
            m.to[0] = 0;
            m.dest = m.dest_stored = ftn_addr{};
        }
        const std::string def_to = settings() ? settings()->default_to : std::string();
        if (!area_is(a, kTypeNet) ||
            (area_is(a, kTypeEmail) && def_to.find('@') != std::string::npos))
            CopyField(m.to, def_to);
    }
    ApplyGroupSettings(a, mode_);
    if (mode_ != kChange) {
        m.orig = area_address();
        if (AreaSettings* s = settings()) {
            if (area_is(a, kTypeEmail | kTypeNews)) CopyField(m.inet_from, s->own_inet_addr);
            if (!is_blank(s->user_name.c_str())) CopyField(m.from, s->user_name);
        }
        if (switch_on(Sw::TearlineEmpty)) m.tearline[0] = 0;
    }
    forward_ = 0;
    if (m.dest_stored.net == 0) m.dest_stored = m.dest;
}

// The fields every kind of reply takes from the message it answers.
void Writer::reply_fields() {
    MessageRecord& m = *msg_;
    MessageRecord& s = source_;
    Area& a = area();
    if (mode_ == kQuote || mode_ == kComment) {
        s.attr.word[1] &= ~w1::TOU;
        const int margin = cfg ? cfg->editor_kw.quote_width : 70;
        // The names and subject were translated when the message was read.
        TextToLines(s, -(margin > 0 ? margin : 70), 0);
        if (s.attr.word[1] & w1::ROT) Rot13Msg(s);
    }
    if (receipt_ && cfg) m.attr = cfg->editor_kw.attr_receipt;
    if (s.attr.word[0] & w0::PVT) m.attr.word[0] |= w0::PVT;
    if ((s.attr.word[0] & w0::FRQ) && mode_ == kReply && !receipt_) {
        if (cfg) m.attr = cfg->editor_kw.attr_freq_reply;
        m.attr.word[0] |= w0::FRQ;
    }
    const bool fwd = s.fwdorig.net != 0;
    if (mode_ == kComment && fwd) {
        CopyField(s.from, s.fwdfrom);
        CopyField(s.from_display, s.fwdfrom);
        s.orig = s.orig_stored = s.fwdorig;
        CopyField(s.to, s.fwdto);
        CopyField(s.to_display, s.fwdto);
        s.dest = s.dest_stored = s.fwddest;
        CopyField(s.subject, s.fwdsubj);
        s.inet_from[0] = 0;
        s.inet_replyto[0] = 0;
    }
    if (AreaSettings* st = settings(); st && st->aka_match && st->address.compare(a.cfg().aka) == 0)
        MatchAka(st->address, s.orig);

    if (mode_ == kComment && !fwd) {
        CopyField(m.to, s.to);
        CopyField(m.to_display, s.to_display);
        m.dest = s.dest;
        CopyField(m.inet_to, s.inet_to);
    } else {
        CopyField(m.to, s.from_display[0] ? s.from_display : s.from);
        CopyField(m.to_display, s.from_display);
        m.dest = s.orig;
        CopyField(m.inet_to, s.inet_replyto[0] ? s.inet_replyto : s.inet_from);
    }
    CopyField(m.subject, s.subject);
    MakeReplySubject(m, settings() ? settings()->reply_prefix : 0, a.cfg().type);
    CopyField(m.dest_domain, s.orig_domain);
    CopyField(m.reply, mode_ == kComment && fwd ? s.fwdmsgid : s.msgid);
    answered_id_ = m.reply;

    if (area_is(a, kTypeNet)) {
        if (s.message_id) m.in_reply_to = DBG_STRDUP(s.message_id);
        if (switch_on(Sw::ReplyInternetAddr) || std::strlen(s.replyaddr) >= 36) {
            CopyField(m.replyaddr, s.replyaddr);
            CopyField(m.replyto_kludge, s.replyto_kludge);
            if (m.replyto_kludge[0]) {
                m.dest.parse(m.replyto_kludge);
                if (const char* blank = std::strchr(m.replyto_kludge, ' ')) {
                    CopyField(m.to_display, m.to);
                    CopyField(m.to, skip_blanks(blank + 1));
                }
            }
        } else if (s.replyaddr[0]) {
            CopyField(m.to_display, m.to);
            CopyField(m.to, s.replyaddr);
        }
    } else {
        std::string refs = s.references ? s.references : "";
        if (s.message_id) {
            if (!refs.empty()) refs += ' ';
            refs += s.message_id;
        }
        if (!refs.empty()) m.references = DBG_STRDUP(refs.c_str());
    }

    if (same_area()) {
        const bool direct = (cfg && cfg->reader.reply_linking == 1) || a.format() == kFmtJam;
        link_target_ = direct ? s.msgno : FindLastReply(a, s);
        link_key_ = link_target_ ? ReplyTargetKey(a, link_target_) : 0;
        m.replyto = link_target_;
        if (link_target_ && link_target_ == s.msgno) s.replies[0] = m.msgno;
    }
}

// A message forwarded for the first time names where it came from.
void Writer::forward_fields() {
    MessageRecord& m = *msg_;
    if (m.fwdorig.net != 0) return;
    CopyField(m.fwdfrom, m.from_display[0] ? m.from_display : m.from);
    m.fwdorig = m.orig;
    CopyField(m.fwdto, m.to_display[0] ? m.to_display : m.to);
    m.fwddest = m.dest;
    CopyField(m.fwdsubj, m.subject, 127);
    const Area* home = Areas.AreaById(home_id_);
    if (home && area_is(*home, kTypeEcho))
        CopyField(m.fwdarea, home->echo_id());
    else
        m.fwdarea[0] = 0;
    CopyField(m.fwdmsgid, m.msgid);
}

void Writer::header_and_text() {
    MessageRecord& m = *msg_;
    action_ = WriterAction::Keep;
    if (!receipt_) {
        CopyField(snapshot_->from, m.from);
        CopyField(snapshot_->to, m.to);
        CopyField(snapshot_->subject, m.subject);
        snapshot_->attr = m.attr;
        if (UnattendedWriting)
            MakeFileList(m, m.subject);
        else
            action_ = EditHeaderMenu(menu_, mode_, m);
    }
    if (action_ == WriterAction::Keep) {
        if (mode_ == kChange || mode_ == kForward) {
            if (mode_ == kForward) forward_ = 1;
        } else {
            if (receipt_) {
                bool loaded = false;
                if (cfg && !cfg->paths.receipt_text.empty())
                    loaded =
                        LoadTextFile(m, prefix_path(cfg->paths.home_path, cfg->paths.receipt_text));
                std::string text = loaded && m.text && *m.text ? std::string(m.text)
                                                               : "\r\rConfirmation Receipt\r\r";
                ExpandTokens(kReply, text, m, source_,
                             static_cast<int>(Areas.IndexById(CurrentAreaId)));
                std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
            } else {
                MakeDefaultText(m);
            }
            TextToLines(m, display_width(), 0, true);
        }
        action_ = WriterAction::Save;
    }
    text_kept_ = (writer_compose ? writer_compose : ComposeText)(
        mode_, action_, forward_, body_start_, xpost_, m, source_, *snapshot_);
}

void Writer::save() {
    MessageRecord& m = *msg_;
    // A text kept from a reply to another message came back with that reply's
    // REPLY: it is not linked to the message answered now.
    if (is_reply(mode_) && answered_id_ != m.reply) {
        link_target_ = 0;
        m.replyto = 0;
    }
    // The reply link is written after the reply: a note of it, made first,
    // lets the next open of the area write it when the program is stopped
    // between the two.
    // A target that could not be read has no key, and a note of it could never link.
    if (same_area() && is_reply(mode_) && link_target_ && link_key_)
        NoteReplyLink(area(), link_target_, link_key_, m.written);
    if (m.inet_from[0] && std::strlen(m.inet_from) < 36) {
        CopyField(m.from_display, m.from);
        CopyField(m.from, m.inet_from);
    }
    // The copies to come start from the text as written, before the save
    // translates it for this area.
    if (mode_ != kCrossPost && xcount_ > 0) {
        Xlat.current.reset();
        LinesToText(m);
        local_ =
            Written{m.text ? m.text : "", m.from, m.to, m.subject, m.from_display, m.to_display};
    }
    if (mode_ == kCrossPost)
        area().SaveMsg(SAVE_NEW, m);
    else
        SaveMsgAndCopies(mode_, m, before_.get(), std::exchange(text_kept_, false));
}

void Writer::after_save() {
    if (!same_area() || !is_reply(mode_)) return;
    MessageRecord& m = *msg_;
    Area& a = area();
    if (link_target_ && LinkReply(a, link_target_, link_key_, m.msgno, m.written)) {
        DropReplyLinkNote(a, link_target_, m.written);
    } else if (link_target_ && m.msgno && !a.driver().save_failure.empty()) {
        // The note of the link stays: the next open of the area writes it.
        HoldNotice("The reply was stored as #" + std::to_string(m.msgno) +
                   "; the link to it from #" + std::to_string(link_target_) +
                   " could not be written now: the next open of the area writes it.");
    }

    if (!switch_on(Sw::DeleteAskOriginal) || receipt_ || area_is(a, kTypeEcho)) return;
    TextToLines(source_, display_width(), 0);
    if (source_.attr.word[1] & w1::ROT) Rot13Msg(source_);
    header_view.use(&a, &source_);
    header_view.paint();
    body_view.use(&a, &source_, body_start_);
    body_view.paint();
    if (AskDeleteOriginal(menu_)) {
        a.marks.remove(source_.msgno);
        a.pm_list.remove(source_.msgno);
        DeleteMsg(a, source_, -1);
    }
}

void Writer::end_pass() {
    if (!same_area()) {
        area().UpdateUnread();
        // Whoever opened an area closes it: the writer only the areas of its
        // cross-post passes, the command that handed over another area the rest.
        if (opened_ == CurrentArea) area().Close();
        opened_ = nullptr;
        Areas.SetCurrentById(home_id_);
        if (CurrentArea) ApplyGroupSettings(area(), 0);
    }
    if (CurrentArea) area().UpdateUnread();
}

}  // namespace

void MakeReplySubject(MessageRecord& msg, int setting, std::uint32_t type) {
    const bool inet = (type & (kTypeEmail | kTypeNews)) != 0;
    std::uint32_t n = 0;
    if (setting != 0 || inet) {
        const char* rest = ParseRePrefix(msg.subject, n);
        if (!rest) {
            const bool file = (msg.attr.word[0] & (w0::FRQ | w0::URQ)) != 0;
            CopyField(msg.subject, std::string(file ? "" : "Re: ") + msg.subject);
        } else if (setting == 2 && !inet) {
            if (n != 0xFFFFFFFFu) ++n;
            CopyField(msg.subject, "Re^" + std::to_string(n) + ":" + rest);
        }
        return;
    }
    const char* p = msg.subject;
    while (const char* rest = ParseRePrefix(p, n)) p = skip_blanks(rest);
    if (p != msg.subject) std::memmove(msg.subject, p, std::strlen(p) + 1);
}

const char* ParseRePrefix(const char* subject, std::uint32_t& count) {
    count = 0;
    if (!subject || (subject[0] != 'R' && subject[0] != 'r') ||
        (subject[1] != 'e' && subject[1] != 'E'))
        return nullptr;
    if (subject[2] == ':') {
        count = 1;
        return subject + 3;
    }
    if (subject[2] != '^') return nullptr;
    const char* p = subject + 3;
    std::uint64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        // A count beyond 32 bits stays at the highest value.
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(*p - '0'), 0xFFFFFFFFu);
        ++p;
    }
    if (p == subject + 3 || *p != ':') return nullptr;
    count = static_cast<std::uint32_t>(n);
    return p + 1;
}

std::uint32_t FindLastReply(Area& area, const MessageRecord& msg) {
    std::uint32_t last = msg.msgno;
    std::uint32_t next = msg.replies[0];
    auto scratch = std::make_unique<MessageRecord>();
    // Every message is met at most once on a sound chain; more steps than the
    // area holds messages mean the links run in a circle.
    for (std::uint32_t steps = 0; next && area.msgno_list.position_of(next); ++steps) {
        if (steps >= area.msgno_list.count()) return 0;
        if (!LoadMsgHeader(area, *scratch, next)) return 0;
        last = next;
        next = scratch->replies[0];
    }
    return last;
}

std::uint32_t ReplyTargetKey(Area& area, std::uint32_t msgno) {
    auto scratch = std::make_unique<MessageRecord>();
    if (!LoadMsgText(area, *scratch, msgno, display_width(), 0)) return 0;
    const MessageRecord& h = *scratch;
    std::string id = h.msgid;
    // Without a MSGID the sender and the time written tell the message.
    if (id.empty()) id = std::string(h.from) + '\n' + std::to_string(h.written);
    const std::uint32_t key = crc32_string(id, false, 0xFFFFFFFFu);
    return key ? key : 1;
}

bool LinkReply(Area& area, std::uint32_t target, std::uint32_t target_key, std::uint32_t reply_no,
               std::uint32_t written) {
    if (!target || !target_key || !reply_no || !area.msgno_list.position_of(target)) return false;
    auto stamp = [written](MessageRecord& h) {
        // The reply time lives in the last four driver bytes.
        std::memcpy(h.driver_bytes + sizeof h.driver_bytes - 4, &written, 4);
    };
    const std::uint32_t format = area.format();
    bool linked = false;
    std::uint32_t follow = 0;  // JAM: where the chain goes on
    // The original and its chain are read and changed under the base's lock.
    struct AreaLock {
        Area& a;
        explicit AreaLock(Area& area) : a(area) { a.Lock(); }
        ~AreaLock() { a.Unlock(); }
        AreaLock(const AreaLock&) = delete;
        AreaLock& operator=(const AreaLock&) = delete;
    } held(area);
    // The number may name another message now (a base renumbered or renamed
    // over while the reply was written): only the message answered is linked.
    if (ReplyTargetKey(area, target) != target_key) return false;
    header_change c;
    c.edit = [&](MessageRecord& h) {
        follow = 0;
        for (std::uint32_t r : h.replies)
            if (r == reply_no) {
                linked = true;
                return false;
            }
        if (h.replies[0] == 0) {
            h.replies[0] = reply_no;
        } else if (format == kFmtJam) {
            follow = h.replies[0];
            return false;
        } else if (format == kFmtSquish) {
            std::size_t i = 1;
            while (i < kSquishReplies && h.replies[i]) ++i;
            if (i == kSquishReplies) return false;  // no entry the base stores is free
            h.replies[i] = reply_no;
        } else {
            h.replies[0] = reply_no;
        }
        stamp(h);
        return true;
    };
    int r = area.UpdateHeader(target, c);
    if (linked) return true;
    if (r == HDR_UPDATED) return true;
    if (!follow) return false;

    // JAM: to the end of the next-reply chain, walked through the base under its
    // lock by number: members another program added are not in this reader's list.
    header_change tail;
    tail.edit = [&](MessageRecord& h) {
        follow = 0;
        if (h.nextreply == reply_no) {
            linked = true;
            return false;
        }
        if (h.nextreply) {
            follow = h.nextreply;
            return false;
        }
        h.nextreply = reply_no;
        stamp(h);
        return true;
    };
    std::unordered_set<std::uint32_t> seen;
    bool done = false;
    // Every message is met at most once on a sound chain; a loop ends the walk.
    for (std::uint32_t cur = follow; cur && !done && seen.insert(cur).second;) {
        if (cur == reply_no) {
            done = true;
            break;
        }
        r = area.UpdateHeader(cur, tail);
        done = linked || r == HDR_UPDATED;
        cur = follow;
    }
    return done;
}

void MakeMsg(int mode, MessageRecord& source) {
    Writer(mode, source).run();
}

namespace {

// Reply links not yet written, one a line: target, the highest number in the
// area when the note was made, the reply's writing time, the target's
// ReplyTargetKey, the echo id.
struct PendingLink {
    std::uint32_t target = 0, high = 0, written = 0, key = 0;
    std::string echo;
};

std::string PendingLinksPath() {
    return cfg ? prefix_path(cfg->paths.home_path, "replies.pnd") : std::string();
}

// Far more than the notes of any run; a line the bound cuts is not read.
constexpr std::size_t kPendingLinksMax = 1 << 20;

std::vector<PendingLink> ReadPendingLinks(const std::string& path) {
    std::vector<PendingLink> out;
    std::string text;
    if (path.empty() || !read_regular_lines(path, VSH_DENYNO, kPendingLinksMax, text)) return out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        PendingLink p;
        unsigned long t = 0, h = 0, w = 0, k = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lu %lu %lu %lu %n", &t, &h, &w, &k, &used) != 4 ||
            used <= 0 || t == 0 || t > 0xFFFFFFFFul || h > 0xFFFFFFFFul || w > 0xFFFFFFFFul ||
            k > 0xFFFFFFFFul)
            continue;
        p.target = static_cast<std::uint32_t>(t);
        p.high = static_cast<std::uint32_t>(h);
        p.written = static_cast<std::uint32_t>(w);
        p.key = static_cast<std::uint32_t>(k);
        p.echo = line.substr(static_cast<std::size_t>(used));
        out.push_back(std::move(p));
    }
    return out;
}

void WritePendingLinks(const std::string& path, const std::vector<PendingLink>& links) {
    if (path.empty()) return;
    if (links.empty()) {
        pfile::force_delete(path);
        return;
    }
    std::string text;
    for (const auto& p : links)
        text += std::to_string(p.target) + " " + std::to_string(p.high) + " " +
                std::to_string(p.written) + " " + std::to_string(p.key) + " " + p.echo + "\n";
    pfile::write_file_atomic(path, text);
}

}  // namespace

void NoteReplyLink(Area& area, std::uint32_t target, std::uint32_t target_key,
                   std::uint32_t written) {
    const std::string path = PendingLinksPath();
    if (path.empty()) return;
    std::vector<PendingLink> links = ReadPendingLinks(path);
    const std::uint32_t count = area.msgno_list.count();
    links.push_back({target, count ? area.msgno_list.at(count) : 0, written, target_key,
                     std::string(area.echo_id())});
    WritePendingLinks(path, links);
}

void DropReplyLinkNote(const Area& area, std::uint32_t target, std::uint32_t written) {
    const std::string path = PendingLinksPath();
    std::vector<PendingLink> links = ReadPendingLinks(path);
    const auto gone = std::remove_if(links.begin(), links.end(), [&](const PendingLink& p) {
        return p.target == target && p.written == written && p.echo == area.echo_id();
    });
    if (gone == links.end()) return;
    links.erase(gone, links.end());
    WritePendingLinks(path, links);
}

void FinishReplyLinks(Area& area) {
    const std::string path = PendingLinksPath();
    pfile::FileStat st;
    if (path.empty() || pfile::stat_path(path, st) != 0) return;
    std::vector<PendingLink> links = ReadPendingLinks(path);
    std::vector<PendingLink> kept;
    // This area's notes by the message each answers, and where the first of
    // them begins: one walk of the area serves them all.
    std::unordered_multimap<std::uint32_t, const PendingLink*> mine;
    std::uint32_t from = area.msgno_list.count() + 1;
    for (const PendingLink& p : links) {
        if (p.echo != area.echo_id()) {
            kept.push_back(p);
            continue;
        }
        mine.emplace(p.target, &p);
        from = std::min(from, area.msgno_list.position_of(p.high) + 1);
    }
    auto scratch = std::make_unique<MessageRecord>();
    for (std::uint32_t pos = from; !mine.empty() && pos <= area.msgno_list.count(); ++pos) {
        const std::uint32_t n = area.msgno_list.at(pos);
        if (!LoadMsgHeader(area, *scratch, n)) continue;
        // The reply, when it was stored: behind the number noted, answering
        // the target, written at the time noted (to the two seconds some
        // formats keep).
        const std::uint32_t w = scratch->written;
        const auto [first, last] = mine.equal_range(scratch->replyto);
        for (auto it = first; it != last; ++it) {
            const PendingLink& p = *it->second;
            if (n > p.high && w + 2 >= p.written && w <= p.written + 2)
                LinkReply(area, p.target, p.key, n, p.written);
        }
    }
    if (kept.size() != links.size()) WritePendingLinks(path, kept);
}
