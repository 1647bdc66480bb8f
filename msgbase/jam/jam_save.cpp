// JAM driver: the save engine (new, changed and deleted messages) and the
// times-read update.
#include <cstring>
#include <memory>
#include <optional>

#include "ftn/text_lines.h"
#include "msgbase/jam/jam.h"
#include "msgbase/open_shared.h"

void JamArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("JamArea::save_hdr");
    save_message((save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER, msg);
}

void JamArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("JamArea::save_msg");
    save_message((save_mode & ~std::uint32_t{SAVE_COPY}) | MSGIO_HEADER | MSGIO_TEXT, msg);
}

void JamArea::del_msg(MessageRecord& msg) {
    vmo_track t("JamArea::del_msg");
    save_message(MSGIO_HEADER | MSGIO_DELETE, msg);
}

void JamArea::save_message(std::uint32_t mode, MessageRecord& msg) {
    if (!data_) return;
    if (data_->read_only || !data_->usable) {
        msgbase_refuse_save(*this, msg, mode);
        return;
    }
    // Should this save stop part-way, the next open walks every header.
    headers_walked_ = false;
    save_failure.clear();
    const bool took = !data_->held;
    if (took) lock();
    data_->write_failed = false;
    const bool is_new = mode & MSGIO_NEW;
    const bool with_text = mode & MSGIO_TEXT;
    auto fail = [&](const char* why) {
        msgbase_save_failed(*this, msg, mode, why);
        if (took) unlock();
    };
    // The lock found the base gone or no longer ours to write.
    if (data_->base_lost) return fail("its msgbase holds no JAM base header");
    if (!data_->usable || data_->read_only) {
        msgbase_refuse_save(*this, msg, mode);
        if (took) unlock();
        return;
    }

    jam::msg_header h;
    h.offset = msg.txtpos;
    h.txt_len = msg.txtlen;

    std::optional<msg_line_list> lines;
    std::string body;
    if (with_text && msg.text) {
        lines.emplace();
        lines->split(msg.text);
        h.txt_len = static_cast<std::uint32_t>(lines->classify());
        body.reserve(h.txt_len);
        for (const auto& l : lines->lines()) {
            if (l.type > JLT_ORIGIN) continue;
            body.append(l.text);
            body.push_back('\r');
        }
        const std::uint64_t jdt_size = length_of(data_->jdt);
        // New text always goes behind the old: until the header names it, the
        // stored message keeps its own text.
        if (jdt_size + body.size() > 0xFFFFFFFFu) return fail("its msgbase is full");
        h.offset = static_cast<std::uint32_t>(jdt_size);
    }

    jam::index_record idx;
    jam::msg_header old;
    std::vector<std::uint8_t> old_block;
    const std::uint32_t base = base_msgnum();
    std::uint32_t number = msg.msgno;
    if (is_new) {
        number = base + static_cast<std::uint32_t>(length_of(data_->jdx) / jam::kIndexSize);
        msg.msgno = number;
    } else if (!read_index(number, idx) || !read_header(idx.header_offset, old)) {
        // The message is gone (or its index names no header): nothing is written.
        scan();
        if (took) unlock();
        return;
    }

    std::vector<std::uint8_t> subs;
    if (with_text || is_new) {
        jam::subfield_walk kept;
        if (!is_new) {
            old_block = read_subfields(idx.header_offset, old.subfield_len);
            kept = jam::walk_subfields(old_block);
        }
        subs = jam::record_to_subfields(msg, lines ? &*lines : nullptr, kept.fields);
        h.subfield_len = static_cast<std::uint32_t>(subs.size());
    } else {
        // A header rewrite keeps the subfields that stand in the file.
        h.subfield_len = old.subfield_len;
    }

    h.signature = {'J', 'A', 'M', 0};
    h.revision = 1;
    h.reply_to = msg.replyto;
    h.reply_1st = msg.replies[0];
    h.reply_next = msg.nextreply;
    h.cost = msg.cost;
    h.times_read = msg.timesread;
    h.password_crc = jam::kNone;
    h.msgid_crc = jam::name_crc(msg.msgid);
    h.reply_crc = jam::name_crc(msg.reply);
    h.date_written = msg.written;
    h.date_received = msg.received;
    h.date_processed = msg.arrived;
    h.message_number = number;
    h.attribute = jam::attr_to_jam(msg.attr, cfg.type);
    if (!is_new) h.attribute2 = old.attribute2;
    if (mode & MSGIO_DELETE) h.attribute |= jam::attr::DELETED;
    idx.user_crc = jam::name_crc(msg.to);

    const std::uint32_t old_off = idx.header_offset;
    const std::uint64_t jhr_size = length_of(data_->jhr);
    std::uint64_t hdr_off = jhr_size;
    bool relocated = false;
    if (!is_new) {
        if (old.subfield_len != h.subfield_len)
            relocated = true;
        else
            hdr_off = idx.header_offset;
    }
    if (hdr_off + jam::kMsgHeaderSize + subs.size() > 0xFFFFFFFFu)
        return fail("its msgbase is full");

    int active_delta = is_new ? 1 : 0;
    if (mode & MSGIO_DELETE) {
        if (!(old.attribute & jam::attr::DELETED)) active_delta = -1;
        idx.user_crc = jam::kNone;
    }

    // Text first, then the header, then the index that makes it visible. A new
    // header (of a new message, or of a changed one that no longer fits its
    // old place) is written deleted and made live only once the index names
    // it, so that a stop in between leaves no live header outside the index
    // carrying the number the next message gets or the one it changes; a moved
    // message's old header is marked deleted last. What a stop after the index
    // leaves, the next open repairs (repair_moved_headers).
    constexpr const char* kWriteFailed = "a file of its msgbase could not be written";
    if (lines && !write_at(data_->jdt, ".jdt", h.offset, body.data(), body.size()))
        return fail(kWriteFailed);
    const std::uint32_t live_attr = h.attribute;
    if (is_new || relocated) h.attribute |= jam::attr::DELETED;
    const auto hb = h.bytes();
    std::vector<std::uint8_t> out(hb.begin(), hb.end());
    const bool write_subs = with_text || is_new;
    if (write_subs) out.insert(out.end(), subs.begin(), subs.end());
    if (!write_at(data_->jhr, ".jhr", hdr_off, out.data(), out.size())) return fail(kWriteFailed);

    idx.header_offset = static_cast<std::uint32_t>(hdr_off);
    if ((mode & MSGIO_DELETE) && wide_->hard_delete) idx.header_offset = jam::kNone;
    std::array<std::uint8_t, jam::kIndexSize> ib{};
    vbytes::ByteWriter iw{std::span<std::uint8_t>(ib)};
    iw.u32(idx.user_crc).u32(idx.header_offset);
    if (!write_at(data_->jdx, ".jdx", std::uint64_t{number - base} * jam::kIndexSize, ib.data(),
                  ib.size()))
        return fail(kWriteFailed);
    if (is_new || relocated) {
        h.attribute = live_attr;
        const auto lb = h.bytes();
        if (!write_at(data_->jhr, ".jhr", hdr_off, lb.data(), lb.size())) return fail(kWriteFailed);
    }

    // The message is stored now: what fails from here on the next open
    // repairs, and the user is told so.
    std::string unwritten;
    if (relocated) {
        // The old header stays where it was, marked deleted and without text.
        old.attribute |= jam::attr::DELETED;
        old.txt_len = 0;
        const auto ob = old.bytes();
        if (!write_at(data_->jhr, ".jhr", old_off, ob.data(), ob.size()))
            unwritten = "its old header and ";
    }

    const char* const what = (mode & MSGIO_DELETE) ? "deleted from"
                             : is_new              ? "stored in"
                                                   : "changed in";
    if (!count_change(active_delta)) {
        unwritten += "the base header's message count";
        msgbase_stored_unfinished(*this, number, what, unwritten, data_->write_error);
    }
    // A save of its own is flushed (and a failed flush told) as the lock is
    // given back, before it returns having stored the message.
    data_->saves.note(number, what);
    if (is_new && msgno_list) msgno_list->append(number);
    if (took) unlock();
}

void JamArea::update_timesread(MessageRecord& msg) {
    vmo_track t("JamArea::update_timesread");
    header_change c;
    c.timesread = msg.timesread;
    update_hdr(msg.msgno, c);
}

namespace {

// The fields of the fixed header that a header change may write; the others
// are kept as they stand.
constexpr stored_field kJamFields[] = {
    {12, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, {52, 4, true}, {72, 4},
};

template <std::size_t N>
bool same_text(const char (&a)[N], const char (&b)[N]) {
    return std::strncmp(a, b, N) == 0;
}

// The fields that JAM keeps in subfields, which a change in place cannot write.
bool same_subfield_fields(const MessageFields& a, const MessageFields& b) {
    return same_text(a.from, b.from) && same_text(a.to, b.to) && same_text(a.subject, b.subject) &&
           a.orig.compare(b.orig) == 0 && a.dest.compare(b.dest) == 0 &&
           a.orig_stored.compare(b.orig_stored) == 0 && a.dest_stored.compare(b.dest_stored) == 0 &&
           same_text(a.orig_domain, b.orig_domain) && same_text(a.dest_domain, b.dest_domain) &&
           same_text(a.msgid, b.msgid) && a.msgid_addr.compare(b.msgid_addr) == 0 &&
           same_text(a.reply, b.reply) && same_text(a.pid, b.pid);
}

}  // namespace

std::array<std::uint8_t, jam::kMsgHeaderSize> JamArea::encode_fixed(
    const MessageFields& msg) const {
    jam::msg_header h;
    h.reply_to = msg.replyto;
    h.reply_1st = msg.replies[0];
    h.reply_next = msg.nextreply;
    h.cost = msg.cost;
    h.times_read = msg.timesread;
    h.date_written = msg.written;
    h.date_received = msg.received;
    h.date_processed = msg.arrived;
    h.attribute = jam::attr_to_jam(msg.attr, cfg.type);
    return h.bytes();
}

int JamArea::update_hdr(std::uint32_t msgno, const header_change& change) {
    vmo_track t("JamArea::update_hdr");
    if (!data_) return HDR_NOT_FOUND;
    if (data_->read_only || !data_->usable) return HDR_REFUSED;  // a base we may only read
    const bool took = !data_->held;
    lock();
    headers_walked_ = false;
    data_->write_failed = false;
    save_failure.clear();
    // A header change is not a message saved: it is left to the system's own
    // writing rather than flushed.
    const unsigned unflushed = data_->unflushed;
    int result = HDR_NOT_FOUND;
    jam::index_record idx;
    jam::msg_header h;
    auto fresh = std::make_unique<MessageRecord>();
    fresh->msgno = msgno;
    if (read_index(msgno, idx) && read_header(idx.header_offset, h) &&
        load_message(*fresh, MSGIO_HEADER)) {
        const MessageFields before = fresh->fields();
        result = HDR_UNCHANGED;
        if (!change.apply(*fresh)) {
        } else if (!same_subfield_fields(before, *fresh)) {
            result = HDR_REFUSED;
        } else {
            auto stored = h.bytes();
            if (merge_header_fields(stored, encode_fixed(before), encode_fixed(*fresh),
                                    kJamFields)) {
                if (write_at(data_->jhr, ".jhr", idx.header_offset, stored.data(), stored.size())) {
                    count_change(0);
                    result = HDR_UPDATED;
                } else {
                    result = HDR_NOT_FOUND;
                    save_failure = "its header could not be written";
                }
            }
        }
    }
    data_->unflushed = unflushed;
    if (took) unlock();
    return result;
}
