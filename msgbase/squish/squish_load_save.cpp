// Squish driver: message frames and the free chain, loading, saving (with
// purge, reuse, merge and split of free frames), deleting and times read.
#include <algorithm>
#include <cstring>
#include <memory>

#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/open_shared.h"
#include "msgbase/squish/squish.h"

namespace {
std::string_view header_text(const char* p, std::size_t width) {
    std::size_t n = 0;
    while (n < width && p[n]) ++n;
    return std::string_view(p, n);
}
}  // namespace

bool SquishArea::read_frame(std::uint32_t offset, squish::frame_header& out, int want_type) {
    const SquishAreaData& d = *data_;
    const std::uint64_t end = std::min<std::uint64_t>(d.base.end_frame, length_of(data_->sqd));
    if (offset < squish::kBaseSize || std::uint64_t{offset} + squish::kFrameSize > end)
        return false;
    std::array<std::uint8_t, squish::kFrameSize> buf{};
    if (vfile_read_at(data_->sqd, offset, buf.data(), buf.size()) != buf.size()) return false;
    squish::frame_header fh;
    if (!fh.load(buf) || fh.id != squish::kFrameId) return false;
    if (want_type >= 0 && fh.type != want_type) return false;
    if (std::uint64_t{offset} + squish::kFrameSize + fh.frame_length > end) return false;
    out = fh;
    return true;
}

bool SquishArea::write_frame(std::uint32_t offset, const squish::frame_header& fh) {
    const auto b = fh.bytes();
    return write_at(data_->sqd, ".sqd", offset, b.data(), b.size());
}

bool SquishArea::set_next_frame(std::uint32_t offset, std::uint32_t next) {
    squish::frame_header fh;
    if (!read_frame(offset, fh, -1)) return false;
    fh.next = next;
    return write_frame(offset, fh);
}

bool SquishArea::set_prev_frame(std::uint32_t offset, std::uint32_t prev) {
    squish::frame_header fh;
    if (!read_frame(offset, fh, -1)) return false;
    fh.prev = prev;
    return write_frame(offset, fh);
}

bool SquishArea::add_free_frame(std::uint32_t offset, squish::frame_header& fh) {
    squish::base_record& b = data_->base;
    fh.type = squish::kFrameFree;
    fh.next = 0;
    fh.prev = b.last_free;
    // The frame turns free before the chain reaches it.
    if (!write_frame(offset, fh)) return false;
    if (b.last_free) {
        if (!set_next_frame(b.last_free, offset)) return false;
    } else {
        b.first_free = offset;
    }
    b.last_free = offset;
    return true;
}

squish::frame_header SquishArea::init_frame() const {
    squish::frame_header fh;
    fh.id = squish::kFrameId;
    return fh;
}

void SquishArea::split_frame(std::uint32_t offset, squish::frame_header& fh, std::uint32_t needed) {
    if (fh.frame_length < needed || fh.frame_length - needed < squish::kFrameSize) return;
    const std::uint32_t rest_ofs = offset + static_cast<std::uint32_t>(squish::kFrameSize) + needed;
    squish::frame_header rest = init_frame();
    rest.type = squish::kFrameFree;
    rest.frame_length = fh.frame_length - needed - static_cast<std::uint32_t>(squish::kFrameSize);
    rest.next = fh.next;
    rest.prev = offset;
    // Inside the frame being split, the header of the rest is not yet a frame of its own.
    if (!write_frame(rest_ofs, rest)) return;
    if (fh.next)
        set_prev_frame(fh.next, rest_ofs);
    else
        data_->base.last_free = rest_ofs;
    fh.frame_length = needed;
    fh.next = rest_ofs;
}

std::int64_t SquishArea::take_free_frame(std::uint32_t needed, squish::frame_header& out) {
    squish::base_record& b = data_->base;
    const int mode = wide_ ? wide_->reuse_mode : squish::REUSE_SPLIT;
    const bool merge = mode == squish::REUSE_SPLIT || mode == squish::REUSE_MERGE;
    // No chain in a file of this size can hold more frames than this.
    const std::uint64_t limit = b.end_frame / squish::kFrameSize + 1;
    std::uint64_t steps = 0;
    auto broken = [&] {
        data_->chains_suspect = true;
        mark_damaged("the free chain is broken");
        return std::int64_t{-1};
    };
    std::uint32_t cur = b.first_free;
    while (cur) {
        if (++steps > limit) return broken();
        squish::frame_header fh;
        if (!read_frame(cur, fh, squish::kFrameFree)) return broken();
        squish::frame_header run = fh;
        std::uint32_t run_last = cur;
        std::uint64_t total = fh.frame_length;
        if (total < needed && merge) {
            // Free frames that follow directly, in the file and in the chain.
            while (total < needed && run.next &&
                   std::uint64_t{run.next} ==
                       std::uint64_t{run_last} + squish::kFrameSize + run.frame_length) {
                if (++steps > limit) return broken();
                const std::uint32_t nxt = run.next;
                if (!read_frame(nxt, run, squish::kFrameFree)) return broken();
                total += squish::kFrameSize + run.frame_length;
                run_last = nxt;
            }
        }
        if (total >= needed) {
            fh.frame_length = static_cast<std::uint32_t>(total);
            fh.next = run.next;
            if (run_last == b.last_free) b.last_free = cur;
            if (mode == squish::REUSE_SPLIT) split_frame(cur, fh, needed);
            if (fh.prev) {
                if (!set_next_frame(fh.prev, fh.next)) return broken();
            } else {
                b.first_free = fh.next;
            }
            if (fh.next) {
                if (!set_prev_frame(fh.next, fh.prev)) return broken();
            } else {
                b.last_free = fh.prev;
            }
            out = fh;
            return cur;
        }
        cur = run.next;
    }
    return 0;
}

void SquishArea::report_damaged_message(std::uint32_t msgno, const char* why) {
    log_printf(msgbase_cfg.log, "! Message %lu of the Squish msgbase %s is damaged.",
               static_cast<unsigned long>(msgno), path());
    log_printf(msgbase_cfg.log, ": %s.", why);
    load_failure = std::string("it is damaged: ") + why;
}

int SquishArea::load_hdr(MessageRecord& msg) {
    vmo_track t("SquishLoadHdr");
    return load_message(msg, MSGIO_HEADER);
}

int SquishArea::load_msg(MessageRecord& msg) {
    vmo_track t("SquishLoadMsg");
    return load_message(msg, MSGIO_HEADER | MSGIO_TEXT);
}

int SquishArea::load_message(MessageRecord& msg, std::uint32_t mode) {
    load_failure.clear();
    if (!data_) return 0;
    // By number in the index as the base holds it now, never by a place in a
    // list read earlier: another program may have added or purged since.
    std::uint32_t pos = find_index(msg.msgno);
    if (pos == 0 && !data_->locked) {
        refresh();
        pos = find_index(msg.msgno);
    }
    if (pos == 0) return 0;
    const squish::index_entry e = data_->index[pos - 1];

    // The frame is checked before anything is read by its lengths.
    squish::frame_header fh;
    if (!read_frame(e.offset, fh, squish::kFrameMsg)) {
        report_damaged_message(msg.msgno, "its index entry points at no message frame");
        return 0;
    }
    if (fh.frame_length < squish::kMsgHeaderSize || fh.msg_length < squish::kMsgHeaderSize ||
        fh.msg_length > fh.frame_length ||
        fh.ctrl_length > fh.msg_length - squish::kMsgHeaderSize) {
        report_damaged_message(msg.msgno, "its frame lengths disagree");
        return 0;
    }
    std::array<std::uint8_t, squish::kMsgHeaderSize> hb{};
    if (vfile_read_at(data_->sqd, std::uint64_t{e.offset} + squish::kFrameSize, hb.data(),
                      hb.size()) != hb.size()) {
        report_damaged_message(msg.msgno, "its header cannot be read");
        return 0;
    }
    squish::msg_header h;
    h.load(hb);
    squish::header_to_record(h, msg, cfg.type, wide_ && wide_->direct);
    if (!(mode & MSGIO_TEXT)) return 1;

    const std::size_t max = msgbase_cfg.max_msg_size;
    const std::uint64_t body_ofs =
        std::uint64_t{e.offset} + squish::kFrameSize + squish::kMsgHeaderSize + fh.ctrl_length;
    std::vector<std::uint8_t> ctrl(std::min<std::size_t>(fh.ctrl_length, max));
    ctrl.resize(vfile_read_at(data_->sqd, body_ofs - fh.ctrl_length, ctrl.data(), ctrl.size()));
    std::string lines = squish::ctrl_info_lines(ctrl);
    if (lines.size() > max) lines.resize(max);
    const std::size_t body_len = std::min<std::size_t>(
        fh.msg_length - squish::kMsgHeaderSize - fh.ctrl_length, max - lines.size());
    char* text = SetMsgText(msg, lines.size() + body_len + 256);
    if (!lines.empty()) std::memcpy(text, lines.data(), lines.size());
    vfile_read_at(data_->sqd, body_ofs, text + lines.size(), body_len);
    return 1;
}

void SquishArea::save_hdr(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("SquishSaveHdr");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER, msg);
}

void SquishArea::save_msg(std::uint32_t save_mode, MessageRecord& msg) {
    vmo_track t("SquishSaveMsg");
    save_message((save_mode & ~SAVE_COPY) | MSGIO_HEADER | MSGIO_TEXT, msg);
}

void SquishArea::refuse_save(MessageRecord& msg, std::uint32_t mode, const char* why) {
    msgbase_save_failed(*this, msg, mode, why);
}

void SquishArea::save_message(std::uint32_t mode, MessageRecord& msg) {
    if (!data_) return;
    save_failure.clear();
    if (data_->no_write || !data_->usable) {
        msgbase_refuse_save(*this, msg, mode);
        return;
    }
    const bool took = !data_->locked;
    if (took) lock();
    SquishAreaData& d = *data_;
    squish::base_record& b = d.base;
    // Each step below leaves the files as before or after the save, or in a
    // state the next lock repairs: the frame, then its links, then the index,
    // then the base record.
    // A save of its own is flushed (and a failed flush told) as the lock is
    // given back, before it returns having stored the message.
    auto finish = [&] {
        const bool ok = commit();
        if (took) unlock();
        return ok;
    };
    // Nothing of a failed save reaches the base record; the next lock reads
    // the files again.
    auto fail = [&](const char* why) {
        d.dirty = false;
        d.seen_valid = false;
        d.chains_suspect = true;
        refuse_save(msg, mode, d.write_failed ? "a file of its msgbase could not be written" : why);
        if (took) unlock();
    };
    // An unsent message at or below the high-water mark must be exported again.
    auto lower_highwater = [&] {
        if ((msg.attr.word[0] & ftn_attr::w0::UNS) && msg.msgno && msg.msgno <= b.high_water) {
            b.high_water = msg.msgno - 1;
            mark_dirty(d.index.size());
        }
    };
    if (d.damaged) {
        log_printf(msgbase_cfg.log,
                   "! Message %lu was not saved into the damaged Squish msgbase %s.",
                   static_cast<unsigned long>(msg.msgno), path());
        return fail("its msgbase is damaged");
    }
    bool is_new = mode & MSGIO_NEW;
    bool with_text = (mode & MSGIO_TEXT) || is_new;
    // The message is stored: an index or base record that could not be
    // written after it the next lock completes, and the user is told so.
    auto done = [&](const char* unwritten) {
        const char* const what = is_new ? "stored in" : "changed in";
        d.saves.note(msg.msgno, what);
        if (!finish()) msgbase_stored_unfinished(*this, msg.msgno, what, unwritten, d.write_error);
    };
    std::uint32_t pos = 0;
    if (!is_new) {
        pos = find_index(msg.msgno);
        if (pos == 0) {
            // Another program deleted or purged it while it was being changed.
            log_printf(msgbase_cfg.log, "! Message %lu is no longer in the Squish msgbase %s.",
                       static_cast<unsigned long>(msg.msgno), path());
            scan();
            const bool as_new = with_text && (!vhooks::offer_save_as_new ||
                                              vhooks::offer_save_as_new(echo_id(), msg.msgno) != 0);
            if (!as_new) {
                if (took) unlock();
                return;
            }
            is_new = true;
            mode |= MSGIO_NEW;
        }
    }

    squish::msg_header h = squish::record_to_header(msg, wide_ && wide_->direct);
    const std::uint32_t hash = squish::name_hash(header_text(h.to.data(), h.to.size()),
                                                 msg.attr.word[0] & ftn_attr::w0::RCV);

    if (!with_text) {
        squish::index_entry& e = d.index[pos - 1];
        squish::frame_header fh;
        if (!read_frame(e.offset, fh, squish::kFrameMsg) ||
            fh.frame_length < squish::kMsgHeaderSize) {
            mark_damaged("the frame of message " + std::to_string(msg.msgno) + " is broken");
            return fail("its msgbase is damaged");
        }
        const auto hb = h.bytes();
        if (!write_at(d.sqd, ".sqd", std::uint64_t{e.offset} + squish::kFrameSize, hb.data(),
                      hb.size()))
            return fail("");
        e.hash = hash;
        mark_dirty(pos - 1);
        lower_highwater();
        return done("its index entry");
    }

    std::string ctrl, body;
    squish::build_ctrl_info(msg.text ? std::string_view(msg.text) : std::string_view(), ctrl, body);
    const std::uint64_t needed64 = squish::kMsgHeaderSize + ctrl.size() + body.size();
    if (needed64 > 0x7FFFFFFFu) {
        log_printf(msgbase_cfg.log, "! Message %lu is too long for the Squish msgbase %s.",
                   static_cast<unsigned long>(msg.msgno), path());
        return fail("it is too long for a Squish msgbase");
    }
    const auto needed = static_cast<std::uint32_t>(needed64);

    std::uint32_t old_ofs = 0;
    squish::frame_header oldfh;
    auto broken = [&](const char* why) {
        mark_damaged(why);
        fail("its msgbase is damaged");
    };
    if (!is_new) {
        old_ofs = d.index[pos - 1].offset;
        if (!read_frame(old_ofs, oldfh, squish::kFrameMsg))
            return broken("a message frame named by the index is broken");
    }
    auto frame_bytes = [&](const squish::frame_header& fh) {
        std::vector<std::uint8_t> out;
        out.reserve(squish::kFrameSize + needed);
        const auto fb = fh.bytes();
        const auto hb = h.bytes();
        out.insert(out.end(), fb.begin(), fb.end());
        out.insert(out.end(), hb.begin(), hb.end());
        out.insert(out.end(), ctrl.begin(), ctrl.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    auto fill = [&](squish::frame_header& fh) {
        fh.id = squish::kFrameId;
        fh.msg_length = needed;
        fh.ctrl_length = static_cast<std::uint32_t>(ctrl.size());
        fh.type = squish::kFrameMsg;
    };

    if (!is_new && oldfh.frame_length >= needed) {
        // The new text fits the old frame: one write replaces it whole.
        squish::frame_header fh = oldfh;
        fill(fh);
        const auto out = frame_bytes(fh);
        if (!write_at(d.sqd, ".sqd", old_ofs, out.data(), out.size())) return fail("");
        d.index[pos - 1] = {old_ofs, msg.msgno, hash};
        mark_dirty(pos - 1);
        lower_highwater();
        return done("its index entry");
    }

    if (is_new && b.max_msg) {
        // Purge: the oldest messages beyond the kept ones make room.
        while (d.index.size() >= b.max_msg && d.index.size() > b.skip_msg)
            if (!delete_at(b.skip_msg + 1)) return fail("its msgbase is damaged");
    }
    squish::frame_header probe;
    if (is_new && b.last_frame && !read_frame(b.last_frame, probe, squish::kFrameMsg))
        return broken("the last message frame is broken");
    if (!is_new && ((oldfh.prev && !read_frame(oldfh.prev, probe, squish::kFrameMsg)) ||
                    (oldfh.next && !read_frame(oldfh.next, probe, squish::kFrameMsg))))
        return broken("a neighbour in the message chain is broken");

    // 1. The frame: a free one off the free chain, or a new one at the end.
    std::uint32_t ofs = 0;
    squish::frame_header fh;
    const std::int64_t got = take_free_frame(needed, fh);
    if (got < 0) return fail("its msgbase is damaged");
    if (d.write_failed) return fail("");
    bool at_end = false;
    if (got > 0) {
        ofs = static_cast<std::uint32_t>(got);
    } else {
        const std::uint64_t end = std::uint64_t{b.end_frame} + squish::kFrameSize + needed;
        if (end > 0xFFFFFFFFu) {
            log_printf(msgbase_cfg.log, "! The Squish msgbase %s is full.", path());
            return fail("its msgbase is full");
        }
        ofs = b.end_frame;
        fh = init_frame();
        fh.frame_length = needed;
        b.end_frame = static_cast<std::uint32_t>(end);
        at_end = true;
    }
    if (is_new) {
        // Numbers stay ascending even when another program left the next number behind.
        std::uint32_t next = b.next_msgno;
        if (!d.index.empty() && next <= d.index.back().msgno) next = d.index.back().msgno + 1;
        msg.msgno = next;
        h.umsgid = next;
        fh.prev = b.last_frame;
        fh.next = 0;
    } else {
        fh.prev = oldfh.prev;
        fh.next = oldfh.next;
    }
    fill(fh);
    const auto out = frame_bytes(fh);
    // A changed message's new frame is claimed in the base record before the
    // chain or the index names it: another program that appends after a stop
    // here writes behind it, never over it. A frame from the end is written
    // first (nothing names the bytes behind the used file), one off the free
    // chain only once no chain names it. A stop in between leaves a frame on
    // neither chain: lost room, never a lost message. A new message needs no
    // claim: what a stop leaves of it, the next append writes over.
    auto claim = [&] { return is_new || write_base(); };
    if (!at_end && !claim()) return fail("");
    if (!write_at(d.sqd, ".sqd", ofs, out.data(), out.size())) return fail("");
    if (at_end && !claim()) return fail("");

    // 2. Its links in the message chain.
    bool linked = true;
    if (is_new) {
        if (b.last_frame)
            linked = set_next_frame(b.last_frame, ofs);
        else
            b.first_frame = ofs;
        b.last_frame = ofs;
    } else {
        if (oldfh.prev)
            linked = set_next_frame(oldfh.prev, ofs);
        else
            b.first_frame = ofs;
        if (!linked) {
        } else if (oldfh.next) {
            linked = set_prev_frame(oldfh.next, ofs);
        } else {
            b.last_frame = ofs;
        }
    }
    if (!linked) return fail("");

    // 3. The index entry, which makes the message the one readers find.
    if (is_new) {
        d.index.push_back({ofs, msg.msgno, hash});
        ++d.valid_count;
        mark_dirty(d.index.size() - 1);
    } else {
        d.index[pos - 1] = {ofs, msg.msgno, hash};
        mark_dirty(pos - 1);
    }
    if (!write_index()) return fail("");

    // 4. What the message left, then the base record.
    if (!is_new && !add_free_frame(old_ofs, oldfh)) return fail("");
    if (is_new) {
        ++b.num_msg;
        ++b.high_msg;
        b.next_msgno = msg.msgno + 1;
    }
    lower_highwater();
    done("the base record");
    if (is_new && msg.msgno && msgno_list) msgno_list->append(msg.msgno);
}

bool SquishArea::delete_at(std::uint32_t position) {
    vmo_track t("SquishDeleteMsg");
    SquishAreaData& d = *data_;
    squish::base_record& b = d.base;
    if (position == 0 || position > d.index.size()) return false;
    const squish::index_entry e = d.index[position - 1];
    squish::frame_header fh, probe;
    if (!read_frame(e.offset, fh, squish::kFrameMsg) ||
        (fh.prev && !read_frame(fh.prev, probe, squish::kFrameMsg)) ||
        (fh.next && !read_frame(fh.next, probe, squish::kFrameMsg))) {
        d.chains_suspect = true;
        mark_damaged("the frame of message " + std::to_string(e.msgno) +
                     " or a neighbour is broken");
        return false;
    }
    // The chain leaves the frame out, the frame turns free, the index moves up
    // over its entry (the last entry stands twice until the base record is
    // written and the index cut), then the base record.
    const bool ok = (fh.prev ? set_next_frame(fh.prev, fh.next) : true) &&
                    (fh.next ? set_prev_frame(fh.next, fh.prev) : true);
    if (!ok) return false;
    if (!fh.prev) b.first_frame = fh.next;
    if (!fh.next) b.last_frame = fh.prev;
    if (!add_free_frame(e.offset, fh)) {
        if (!d.write_failed) {
            d.chains_suspect = true;
            mark_damaged("the free chain is broken");
        }
        return false;
    }
    d.index.erase(d.index.begin() + (position - 1));
    if (position <= d.valid_count) --d.valid_count;
    if (b.num_msg) --b.num_msg;
    if (b.high_msg) --b.high_msg;
    mark_dirty(position - 1);
    if (!commit()) return false;
    const std::uint32_t listpos = msgno_list ? msgno_list->remove(e.msgno) : position;
    // The last-read position moves only when a message at or before it went.
    if (listpos && listpos <= lastread_index) --lastread_index;
    return true;
}

void SquishArea::del_msg(MessageRecord& msg) {
    vmo_track t("SquishDelMsg");
    if (!data_) return;
    save_failure.clear();
    if (data_->no_write || !data_->usable) {
        msgbase_refuse_save(*this, msg, MSGIO_DELETE);
        return;
    }
    const bool took = !data_->locked;
    if (took) lock();
    SquishAreaData& d = *data_;
    if (d.damaged) {
        log_printf(msgbase_cfg.log,
                   "! Message %lu was not deleted from the damaged Squish msgbase %s.",
                   static_cast<unsigned long>(msg.msgno), path());
        refuse_save(msg, MSGIO_DELETE, "its msgbase is damaged");
    } else if (const std::uint32_t pos = find_index(msg.msgno)) {
        if (delete_at(pos)) {
            d.saves.note(msg.msgno, "deleted from");
        } else {
            d.dirty = false;
            d.seen_valid = false;
            d.chains_suspect = true;
            refuse_save(msg, MSGIO_DELETE,
                        d.write_failed ? "a file of its msgbase could not be written"
                                       : "its msgbase is damaged");
        }
    }
    if (took) unlock();
}

void SquishArea::update_timesread(MessageRecord& msg) {
    vmo_track t("SquishArea::update_timesread");
    // The base keeps only a seen flag, which times read never takes away.
    if (!msg.timesread) return;
    header_change c;
    c.timesread = msg.timesread;
    update_hdr(msg.msgno, c);
}

namespace {

// The header fields that a header change may write (the UTC offset and the
// message id stay as stored).
constexpr stored_field kSquishFields[] = {
    {0, 4, true}, {4, 36},  {40, 36}, {76, 72}, {148, 8},  {156, 8}, {164, 4},
    {168, 4},     {174, 4}, {178, 4}, {182, 4}, {186, 4},  {190, 4}, {194, 4},
    {198, 4},     {202, 4}, {206, 4}, {210, 4}, {218, 20},
};

}  // namespace

int SquishArea::update_hdr(std::uint32_t msgno, const header_change& change) {
    vmo_track t("SquishArea::update_hdr");
    if (!data_) return HDR_NOT_FOUND;
    if (data_->no_write || !data_->usable) return HDR_REFUSED;  // a base we may only read
    const bool took = !data_->locked;
    if (took) lock();
    save_failure.clear();
    // A header change is not a message saved: it is left to the system's own
    // writing rather than flushed.
    const unsigned unflushed = data_->unflushed;
    int result = HDR_NOT_FOUND;
    const std::uint32_t pos = find_index(msgno);
    squish::frame_header fh;
    std::array<std::uint8_t, squish::kMsgHeaderSize> stored{};
    const std::uint32_t ofs = pos ? data_->index[pos - 1].offset : 0;
    if (pos && !data_->damaged && read_frame(ofs, fh, squish::kFrameMsg) &&
        fh.frame_length >= squish::kMsgHeaderSize &&
        vfile_read_at(data_->sqd, std::uint64_t{ofs} + squish::kFrameSize, stored.data(),
                      stored.size()) == stored.size()) {
        const bool direct = wide_ && wide_->direct;
        squish::msg_header h;
        h.load(stored);
        auto fresh = std::make_unique<MessageRecord>();
        fresh->msgno = msgno;
        squish::header_to_record(h, *fresh, cfg.type, direct);
        const MessageFields before = fresh->fields();
        result = HDR_UNCHANGED;
        if (change.apply(*fresh) &&
            merge_header_fields(stored, squish::record_to_header(before, direct).bytes(),
                                squish::record_to_header(*fresh, direct).bytes(), kSquishFields)) {
            write_at(data_->sqd, ".sqd", std::uint64_t{ofs} + squish::kFrameSize, stored.data(),
                     stored.size());
            // The index hash follows the to name and the received bit.
            h.load(stored);
            const std::uint32_t hash = squish::name_hash(header_text(h.to.data(), h.to.size()),
                                                         h.attr & ftn_attr::w0::RCV);
            squish::index_entry& e = data_->index[pos - 1];
            if (e.hash != hash) {
                e.hash = hash;
                mark_dirty(pos - 1);
            }
            // A message made unsent at or below the high-water mark is exported again.
            squish::base_record& b = data_->base;
            if ((fresh->attr.word[0] & ftn_attr::w0::UNS) &&
                !(before.attr.word[0] & ftn_attr::w0::UNS) && msgno <= b.high_water) {
                b.high_water = msgno - 1;
                mark_dirty(data_->index.size());
            }
            result = HDR_UPDATED;
        }
        if (data_->write_failed || !commit()) {
            if (data_->write_failed) save_failure = "its header could not be written";
            result = HDR_NOT_FOUND;
            data_->dirty = false;
            data_->seen_valid = false;
        }
    }
    if (data_) data_->unflushed = unflushed;
    if (took) unlock();
    return result;
}
