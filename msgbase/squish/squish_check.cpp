// Squish driver: the consistency check of a base (both chains and the index)
// and the dump of a message.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/date.h"
#include "lib/memory.h"
#include "lib/util.h"
#include "msgbase/squish/squish.h"
#include "platform/pfile.h"
#include "platform/pfileat.h"

namespace squish {

namespace {

// Reads up to `n` bytes at `offset`, repeating the read because one call may deliver less than was
// asked. End of file, a read error or a failed seek shows only as a count below `n`, so callers
// must compare the count. It moves the file position of `fd`.
std::size_t pread_all(int fd, std::uint64_t offset, void* buf, std::size_t n) {
    if (pfile::seek_fd(fd, static_cast<long long>(offset), SEEK_SET) < 0) return 0;
    auto* p = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        const long r = pfile::read_fd(fd, p + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// Eight hex digits, the "h" and the NUL take 10 of the 16 bytes.
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08Xh", v);
    return b;
}

// A frame's place in the used file (which ends below 4 GB).
struct extent {
    // `end` is exclusive, so two frames that touch (`end` of one equal to `begin` of the next) do
    // not overlap.
    std::uint32_t begin, end;
};

// The frame headers of a chain, read through a window of the data file: a
// chain in file order costs one read a window, not one a frame.
class frame_window {
  public:
    frame_window(int fd, std::uint64_t end) : fd_(fd), end_(end) {}

    // The frame header at `offset`; false when it cannot be read whole.
    bool get(std::uint64_t offset, frame_header& out) {
        // The sum is done in 64 bits, so an offset near 4 GB cannot wrap round and pass. Because
        // 28 bytes are known to fit before `end_`, `want` below is at least 28 too.
        if (offset + kFrameSize > end_) return false;
        // The header must lie wholly inside the bytes held; one that straddles the window's end
        // causes a new read starting at that header. Windows reach forward only, so a chain
        // running backwards through the file misses on nearly every frame. On the first call
        // nothing is held, which also counts as a miss.
        if (offset < start_ || offset + kFrameSize > start_ + held_) {
            // A window that served few frames was read for a chain out of
            // file order: the next one is smaller, and grows again in order.
            if (served_ < 4)
                span_ = std::max<std::size_t>(span_ / 4, 4096);
            else
                span_ = std::min<std::size_t>(span_ * 2, kMost);
            // The count belongs to one window, so it restarts after it has decided the new size.
            served_ = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(span_, end_ - offset));
            buf_.resize(std::max(want, kFrameSize));
            start_ = offset;
            // `held_` is what was really read, which may be less than `want`. Later requests are
            // tested against it, so stale bytes in the buffer are not handed out as a header.
            held_ = pfile::read_at(fd_, offset, buf_.data(), want);
            if (held_ < kFrameSize) return false;
        }
        ++served_;
        // Only the decoding happens here; the frame id, type and links are judged by the walk in
        // `check_base`.
        return out.load(std::span<const std::uint8_t>(buf_.data() + (offset - start_), kFrameSize));
    }

  private:
    static constexpr std::size_t kMost = 256 * 1024;
    int fd_;
    std::uint64_t end_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t start_ = 0, held_ = 0;
    // Starting `served_` at 4 makes the first miss take the growing branch, so the first read asks
    // for up to 128 KB. If that window serves only two frames, the next one is 32 KB, then 8 KB,
    // then the floor of 4 KB.
    std::size_t span_ = 64 * 1024, served_ = 4;
};

// A result that names the fault found.
check_result failed(std::string_view why) {
    check_result r;
    r.ok = false;
    r.problem.assign(why.data(), why.size());
    return r;
}

}  // namespace

// Works in stages, each relying on the one before: the message chain, the free chain, overlaps
// between all frames of both, the counts, then the index entry by entry. The first fault ends the
// check, and the frame counts in the result then cover only the frames walked so far; a broken
// message chain leaves `free_frames` at 0.
check_result check_base(int sqd_fd, const base_record& base, std::span<const index_entry> index,
                        bool deep) {
    check_result res;
    // Keeps the first fault and returns a copy of the result. Inside `walk`, which returns a bool,
    // the form `return fail(...), false` records the fault, drops that copy and yields false.
    auto fail = [&](std::string why) {
        if (res.ok) {
            res.ok = false;
            res.problem = std::move(why);
        }
        return res;
    };
    pfile::FileStat st;
    if (pfile::stat_fd(sqd_fd, st) != 0) return fail("the data file cannot be examined");
    // Whichever is smaller bounds the walks, so an end frame beyond the real file size does not
    // let a link lead past the bytes that exist.
    const std::uint64_t end =
        std::min<std::uint64_t>(base.end_frame, static_cast<std::uint64_t>(st.size));
    // No more than `end / 28` separate frames can fit, so more steps than that mean a frame was
    // met again. With an `end` of 2800 the limit is 101 steps for each chain.
    const std::uint64_t limit = end / kFrameSize + 1;
    // Message frames are compared with the index as they are met; only their
    // places are kept, for the overlap check, and sorted only when a chain
    // left file order.
    std::vector<extent> used;
    // `num_msg` comes from the file and may be any 32-bit value; capping it by `limit` keeps a
    // damaged count from reserving gigabytes.
    used.reserve(std::min<std::uint64_t>(base.num_msg, limit) + 16);
    // Shared by both walks: a free frame that lies before the last message frame also clears it,
    // and the sort is then needed.
    bool in_order = true;
    std::size_t chained = 0;
    frame_window frames(sqd_fd, end);

    std::size_t chain_fault = 0;  // the first index entry (from 1) the chain disagrees with
    // Follows one chain from `first` through the `next` links, adding each frame to `used` and
    // `count`. An empty chain has `first` 0, skips the loop and passes only if `last` is 0 as
    // well.
    auto walk = [&](std::uint32_t first, std::uint32_t last, std::uint16_t type, const char* name,
                    std::uint32_t& count) -> bool {
        std::uint32_t prev = 0, cur = first;
        std::uint64_t steps = 0;
        while (cur) {
            if (++steps > limit) return fail(std::string("the ") + name + " runs in a loop"), false;
            // Offsets below 256 lie in the base record, so 256 is the lowest place a frame can
            // have.
            if (cur < kBaseSize || std::uint64_t{cur} + kFrameSize > end)
                return fail(std::string("the ") + name + " leads to " + hex(cur) +
                            ", outside the used file"),
                       false;
            frame_header fh;
            if (!frames.get(cur, fh) || fh.id != kFrameId)
                return fail(std::string("the ") + name + " frame at " + hex(cur) +
                            " has no frame id"),
                       false;
            if (fh.type != type)
                return fail(std::string("the ") + name + " frame at " + hex(cur) +
                            " has the wrong type"),
                       false;
            // The first frame must link back to 0. This test also stops most loops before the step
            // limit does, since a frame entered a second time from elsewhere would need two
            // different predecessors.
            if (fh.prev != prev)
                return fail(std::string("the ") + name + " frame at " + hex(cur) +
                            " does not link back to " + hex(prev)),
                       false;
            // Once this passes, the frame's end is no greater than `end`, which comes from a
            // 32-bit field, so the narrowing cast into `extent` below loses nothing.
            if (std::uint64_t{cur} + kFrameSize + fh.frame_length > end)
                return fail(std::string("the ") + name + " frame at " + hex(cur) +
                            " runs past the used file"),
                       false;
            // The order of the tests matters: `msg_length` is known to be at least 238 before 238
            // is subtracted, so the unsigned difference cannot wrap. A message length of 290
            // leaves at most 52 bytes of control info. Free frames are not held to these lengths.
            if (type == kFrameMsg &&
                (fh.msg_length > fh.frame_length || fh.msg_length < kMsgHeaderSize ||
                 fh.ctrl_length > fh.msg_length - kMsgHeaderSize))
                return fail("the message frame at " + hex(cur) + " has lengths that disagree"),
                       false;
            const extent e{cur, static_cast<std::uint32_t>(cur + kFrameSize + fh.frame_length)};
            // Comparing with the previous frame alone is enough: if each frame begins at or after
            // the end of the one before, the list is sorted and free of overlaps.
            if (!used.empty() && e.begin < used.back().end) in_order = false;
            used.push_back(e);
            if (type == kFrameMsg) {
                // A mismatch is only noted here, because a broken link or a wrong count found
                // later takes precedence in the report. Frames beyond the end of the index are
                // just counted.
                if (chained < index.size() && index[chained].offset != cur && !chain_fault)
                    chain_fault = chained + 1;
                ++chained;
            }
            ++count;
            prev = cur;
            cur = fh.next;
        }
        // `prev` now holds the last frame visited, or 0 for an empty chain.
        if (prev != last)
            return fail(std::string("the ") + name + " ends at " + hex(prev) +
                        ", the base record says " + hex(last)),
                   false;
        return true;
    };
    if (!walk(base.first_frame, base.last_frame, kFrameMsg, "message chain", res.message_frames))
        return res;
    if (!walk(base.first_free, base.last_free, kFrameFree, "free chain", res.free_frames))
        return res;

    if (!in_order)
        std::sort(used.begin(), used.end(),
                  [](const extent& a, const extent& b) { return a.begin < b.begin; });
    // In sorted order, looking at neighbours finds an overlap if there is one, because no extent
    // is empty. Frames at 256 to 600 and 500 to 700 fail, since 500 is below 600.
    for (std::size_t i = 1; i < used.size(); ++i)
        if (used[i].begin < used[i - 1].end)
            return fail("the frames at " + hex(static_cast<std::uint32_t>(used[i - 1].begin)) +
                        " and " + hex(static_cast<std::uint32_t>(used[i].begin)) + " overlap");

    if (res.message_frames != base.num_msg)
        return fail("the message chain holds " + std::to_string(res.message_frames) +
                    " frames, the base record counts " + std::to_string(base.num_msg));
    // The frame count already equals the base record's here, so passing this test makes all three
    // counts agree.
    if (chained != index.size())
        return fail("the message chain holds " + std::to_string(chained) + " frames, the index " +
                    std::to_string(index.size()));
    std::vector<std::uint32_t> chain;
    if (chain_fault) {
        // The chain again, for the report.
        chain.reserve(chained);
        for (std::uint32_t cur = base.first_frame; cur && chain.size() < chained;) {
            frame_header fh;
            if (!frames.get(cur, fh)) break;
            chain.push_back(cur);
            cur = fh.next;
        }
    }
    // Faults are reported in index order: a number out of sequence at entry 3 is named before a
    // chain mismatch at entry 5.
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (i + 1 == chain_fault && i < chain.size())
            return fail("index entry " + std::to_string(i + 1) + " names " + hex(index[i].offset) +
                        ", the chain " + hex(chain[i]));
        // Equal numbers fail too, so a doubled entry is caught here.
        if (i && index[i].msgno <= index[i - 1].msgno)
            return fail("the index numbers are not ascending at entry " + std::to_string(i + 1));
        if (deep) {
            std::array<std::uint8_t, kMsgHeaderSize> hb{};
            msg_header h;
            const std::uint32_t at = index[i].offset;
            // This costs a seek and a read for each message. An entry that matched the chain names
            // a frame with at least 238 bytes behind its header, so the read stays inside the used
            // file.
            if (pread_all(sqd_fd, std::uint64_t{at} + kFrameSize, hb.data(), hb.size()) !=
                    hb.size() ||
                !h.load(hb))
                return fail("the header at " + hex(at) + " cannot be read");
            // The header's own number is compared only when its UMSGID bit is set; without the bit
            // the field is ignored.
            if ((h.attr & attr::UMSGID) && h.umsgid != index[i].msgno)
                return fail("the header at " + hex(at) + " carries number " +
                            std::to_string(h.umsgid) + ", the index " +
                            std::to_string(index[i].msgno));
        }
    }
    return res;
}

// Opens both files read-only and takes no lock itself, so the answer describes a settled base only
// if nobody writes to it meanwhile.
check_result check_files(std::string_view base_path, bool deep) {
    const std::string stem(base_path);
    vfile sqd(stem + ".sqd", VO_RDONLY | VO_BINARY, VSH_DENYNO);
    vfile sqi(stem + ".sqi", VO_RDONLY | VO_BINARY, VSH_DENYNO);
    if (!sqd.isopen() || !sqi.isopen()) {
        return failed("the base files cannot be opened");
    }
    std::array<std::uint8_t, kBaseSize> buf{};
    const std::size_t got = pread_all(sqd.handle(), 0, buf.data(), buf.size());
    // `load` would pad a short record with zeros, and an empty file would then look like a base
    // without messages.
    if (got < kBaseSize) {
        return failed("the data file is shorter than its base record");
    }
    base_record b;
    b.load(buf);
    const long long len = sqi.filelength();
    // Twelve bytes make a record, so a 30-byte index is two records and half of a third.
    // `parse_index` takes whole records only and would drop the tail unnoticed.
    if (len > 0 && static_cast<std::uint64_t>(len) % kIndexSize != 0) {
        return failed("the index file is cut inside a record");
    }
    // Each message takes at least a frame header in the data file: an index
    // longer than that is not read at all.
    const long long sqd_len = sqd.filelength();
    // A data file of 3056 bytes has room for (3056 - 256) / 28 = 100 frames, so an index above
    // 1200 bytes is refused before memory is allocated for it.
    const std::uint64_t room = sqd_len > static_cast<long long>(kBaseSize)
                                   ? (static_cast<std::uint64_t>(sqd_len) - kBaseSize) / kFrameSize
                                   : 0;
    if (len > 0 && static_cast<std::uint64_t>(len) / kIndexSize > room) {
        return failed("the index counts more messages than the data file can hold");
    }
    std::vector<std::uint8_t> raw(len > 0 ? static_cast<std::size_t>(len) : 0);
    // Shrinks the buffer to what was read; after a short read the missing entries show up as a
    // count mismatch in `check_base`.
    raw.resize(pread_all(sqi.handle(), 0, raw.data(), raw.size()));
    return check_base(sqd.handle(), b, parse_index(raw), deep);
}

}  // namespace squish

// Reads the base record, index entry, frame header and message header afresh from the files, so
// the dump shows what is stored rather than the copies in memory. Only the position comes from the
// in-memory index. On a null return `*head` is left as it was.
LineRecord* SquishArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("SquishMakeDump");
    if (!data_ || !head) return nullptr;
    const std::uint32_t pos = find_index(msg.msgno);
    if (pos == 0) return nullptr;
    SquishAreaData& d = *data_;

    std::array<std::uint8_t, squish::kBaseSize> bb{};
    squish::base_record base;
    base.load(
        std::span<const std::uint8_t>(bb.data(), vfile_read_at(d.sqd, 0, bb.data(), bb.size())));
    std::array<std::uint8_t, squish::kIndexSize> ib{};
    // Positions count from 1: the third message's record starts at byte 24.
    const std::size_t igot =
        vfile_read_at(d.sqi, std::uint64_t{pos - 1} * squish::kIndexSize, ib.data(), ib.size());
    const auto idx = squish::parse_index(std::span<const std::uint8_t>(ib.data(), igot));
    // If no whole record could be read, the zeroed entry stands in and the dump goes on with
    // offset 0.
    const squish::index_entry e = idx.empty() ? squish::index_entry{} : idx[0];
    std::array<std::uint8_t, squish::kFrameSize> fb{};
    squish::frame_header fh;
    // The result of the load is not tested, so a damaged frame still gets its dump; the Frame-ID
    // line marks a wrong id.
    fh.load(std::span<const std::uint8_t>(fb.data(),
                                          vfile_read_at(d.sqd, e.offset, fb.data(), fb.size())));
    std::array<std::uint8_t, squish::kMsgHeaderSize> hb{};
    vfile_read_at(d.sqd, std::uint64_t{e.offset} + squish::kFrameSize, hb.data(), hb.size());
    squish::msg_header h;
    h.load(hb);
    // Fills the caller's `msg`; the lines below are built from the raw structures instead.
    load_message(msg, MSGIO_HEADER | MSGIO_TEXT);

    // The name fields are fixed arrays that may be full to the last byte without a NUL, so the
    // length is bounded by the array size.
    auto text = [](const auto& field) {
        std::size_t n = 0;
        while (n < field.size() && field[n]) ++n;
        return std::string(field.data(), n);
    };
    // `%lu` takes an unsigned long, whose width differs between platforms, so each 32-bit value is
    // converted before it goes through the variable arguments.
    auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };
    LineRecord* cur = nullptr;
    LineRecord* first = msgbase_add_line(&cur, "Hexdump of Squish-style message header and text");
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Msgbase        : %s", path());
    msgbase_add_linef(&cur, "From           : %-36.36s", text(h.from).c_str());
    msgbase_add_linef(&cur, "To             : %-36.36s", text(h.to).c_str());
    msgbase_add_linef(&cur, "Subject        : %-72.72s", text(h.subject).c_str());
    msgbase_add_linef(&cur, "DateTime       : %-20.20s", text(h.date_text).c_str());
    msgbase_add_linef(&cur, "OrigAddr       : %u:%u/%u.%u", h.orig[0], h.orig[1], h.orig[2],
                      h.orig[3]);
    msgbase_add_linef(&cur, "DestAddr       : %u:%u/%u.%u", h.dest[0], h.dest[1], h.dest[2],
                      h.dest[3]);
    msgbase_add_linef(&cur, "Umsgid         : %lu", ul(h.umsgid));
    msgbase_add_linef(&cur, "Reply          : %lu", ul(h.replyto));
    msgbase_add_linef(&cur, "See            : %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu, %lu",
                      ul(h.replies[0]), ul(h.replies[1]), ul(h.replies[2]), ul(h.replies[3]),
                      ul(h.replies[4]), ul(h.replies[5]), ul(h.replies[6]), ul(h.replies[7]),
                      ul(h.replies[8]));
    msgbase_add_linef(&cur, "Attr           : %08lXh (%sb)", ul(h.attr),
                      to_binary_string(h.attr, 32).c_str());
    msgbase_add_linef(&cur, "DateWritten    : %s (%08lXh)", fat_stamp_text(h.date_written).c_str(),
                      ul(h.date_written));
    msgbase_add_linef(&cur, "DateArrived    : %s (%08lXh)", fat_stamp_text(h.date_arrived).c_str(),
                      ul(h.date_arrived));
    msgbase_add_linef(&cur, "UTC-Offset     : %u", h.utc_offset);
    msgbase_add_linef(&cur, "UserRecno      : %u (%s)", wide_ ? wide_->user_number : 0,
                      msgbase_cfg.first_username());
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Message Base Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "TotalMsgs      : %lu", ul(base.num_msg));
    msgbase_add_linef(&cur, "HighestMsg     : %lu", ul(base.high_msg));
    msgbase_add_linef(&cur, "NextMsgno      : %lu", ul(base.next_msgno));
    msgbase_add_linef(&cur, "HighWaterMark  : %lu", ul(base.high_water));
    msgbase_add_linef(&cur, "FirstFrame     : %08lXh (%lu)", ul(base.first_frame),
                      ul(base.first_frame));
    msgbase_add_linef(&cur, "LastFrame      : %08lXh (%lu)", ul(base.last_frame),
                      ul(base.last_frame));
    msgbase_add_linef(&cur, "FirstFreeFrame : %08lXh (%lu)", ul(base.first_free),
                      ul(base.first_free));
    msgbase_add_linef(&cur, "LastFreeFrame  : %08lXh (%lu)", ul(base.last_free),
                      ul(base.last_free));
    msgbase_add_linef(&cur, "EndFrame       : %08lXh (%lu)", ul(base.end_frame),
                      ul(base.end_frame));
    msgbase_add_linef(&cur, "Max/Skip/Days  : %lu  %lu  %u", ul(base.max_msg), ul(base.skip_msg),
                      base.keep_days);
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Message Index Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "FrameOffset    : %08lXh (%lu)", ul(e.offset), ul(e.offset));
    msgbase_add_linef(&cur, "MessageNumber  : %08lXh (%lu)", ul(e.msgno), ul(e.msgno));
    msgbase_add_linef(&cur, "HashValue      : %08lXh (%lu)", ul(e.hash), ul(e.hash));
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Message Frame Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Frame-ID       : %08lXh%s", ul(fh.id),
                      fh.id == squish::kFrameId ? "" : " (error, should be AFAE4453h!)");
    msgbase_add_linef(&cur, "ThisFrame      : %08lXh (%lu)", ul(e.offset), ul(e.offset));
    msgbase_add_linef(&cur, "PrevFrame      : %08lXh (%lu)", ul(fh.prev), ul(fh.prev));
    msgbase_add_linef(&cur, "NextFrame      : %08lXh (%lu)", ul(fh.next), ul(fh.next));
    msgbase_add_linef(&cur, "FrameLength    : %lu", ul(fh.frame_length));
    msgbase_add_linef(&cur, "TotalLength    : %lu", ul(fh.msg_length));
    msgbase_add_linef(&cur, "CtrlLength     : %lu", ul(fh.ctrl_length));
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    char line[160];
    // The 238 header bytes give 14 full rows and a last one at 00E0 with 14 bytes.
    for (std::size_t at = 0; at < hb.size(); at += 16) {
        const int n = static_cast<int>(std::min<std::size_t>(16, hb.size() - at));
        char hexpart[112];
        hexdump_line(hexpart, sizeof hexpart, hb.data() + at, n, nullptr, 2);
        std::snprintf(line, sizeof line, "%04zX   %s", at, hexpart);
        msgbase_add_line(&cur, line);
    }
    msgbase_add_line(&cur, "");
    *head = first;
    return first;
}
