// JAM driver: the repair, at open, of what a stopped save left: a second live
// header with a message's number (an edit that moved the header), and a count
// of active messages that is not the number of live headers (a save stopped
// between a header and the base header).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/log.h"
#include "msgbase/jam/jam.h"

namespace {

// The headers of ".jhr" one behind the other, read in large pieces.
class header_walk {
  public:
    explicit header_walk(vfile& jhr, std::uint64_t size) : jhr_(jhr), size_(size) {}
    // The header at `at`; false at the end or where no header stands.
    bool at(std::uint64_t ofs, jam::msg_header& out) {
        if (ofs + jam::kMsgHeaderSize > size_) return false;
        if (ofs < start_ || ofs + jam::kMsgHeaderSize > start_ + buf_.size()) {
            start_ = ofs;
            buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - ofs)));
            buf_.resize(vfile_read_at(jhr_, ofs, buf_.data(), buf_.size()));
            if (buf_.size() < jam::kMsgHeaderSize) return false;
        }
        const std::size_t rel = static_cast<std::size_t>(ofs - start_);
        return out.load(std::span<const std::uint8_t>(buf_.data() + rel, jam::kMsgHeaderSize)) &&
               out.signature_ok();
    }

  private:
    static constexpr std::size_t kPiece = 1 << 20;
    vfile& jhr_;
    std::uint64_t size_;
    std::uint64_t start_ = 0;
    std::vector<std::uint8_t> buf_;
};

// Whether the headers may hold what a stopped save leaves, told from the index
// and the few headers at the end of ".jhr", without walking the others. Every
// header a save writes anew (a new message's, or a changed one's that no
// longer fits its place) goes to the end of ".jhr" and the index then names
// it; a base that only ever grew that way has its index naming headers in
// file order, one live header per entry that our saves did not delete, and
// behind the header of the next-to-last entry nothing live but the last one.
// A save stopped part-way breaks one of these: a moved header named out of
// order (or, for the last message, its old header still live in front of
// it), a live header nobody names at the end, or ActiveMsgs off by one.
bool headers_may_need_repair(vfile& jhr, std::uint64_t jhr_len, vfile& jdx, std::uint64_t jdx_len,
                             std::uint32_t active_msgs) {
    std::uint64_t last = 0, before_last = 0;
    std::uint32_t kept = 0;
    // The index in pieces; a piece of zeros (a hole in the file) names nothing.
    constexpr std::size_t kPiece = 65536 * jam::kIndexSize;
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, jdx_len)));
    for (std::uint64_t pos = 0; pos < jdx_len; pos += kPiece) {
        const std::size_t got = vfile_read_at(jdx, pos, piece.data(), piece.size());
        if (got > 0 && piece[0] == 0 && std::memcmp(piece.data(), piece.data() + 1, got - 1) == 0) {
            if (got < piece.size()) break;
            continue;
        }
        for (std::size_t k = 0; k + jam::kIndexSize <= got; k += jam::kIndexSize) {
            vbytes::ByteReader r(piece.data() + k, jam::kIndexSize);
            const std::uint32_t user_crc = r.u32(), off = r.u32();
            if (off == jam::kNone || off < jam::kBaseHeaderSize) continue;
            if (off <= last) return true;
            before_last = last;
            last = off;
            // Our deletes take the recipient's CRC out of the index.
            if (user_crc != jam::kNone) ++kept;
        }
        if (got < piece.size()) break;
    }
    if (kept != active_msgs) return true;
    // From the end of the next-to-last named header (the base header when
    // there is none) to the end of the file: only the last named header may
    // be live there.
    std::uint64_t from = jam::kBaseHeaderSize;
    header_walk walk(jhr, jhr_len);
    jam::msg_header h;
    if (before_last) {
        if (!walk.at(before_last, h)) return true;
        from = before_last + jam::kMsgHeaderSize + h.subfield_len;
    }
    bool met_last = last == 0;
    std::uint64_t at = from;
    for (; walk.at(at, h); at += jam::kMsgHeaderSize + h.subfield_len) {
        if (at == last)
            met_last = true;
        else if (!(h.attribute & jam::attr::DELETED))
            return true;
    }
    // A walk that stopped short of the end met something that is no header.
    return at != jhr_len || !met_last;
}

}  // namespace

bool JamArea::repair_headers(bool fix) {
    JamAreaData& d = *data_;
    const std::uint32_t base = base_msgnum();
    const std::uint64_t jdx_len = length_of(d.jdx);
    const std::uint64_t jhr_len = length_of(d.jhr);
    // The first open of this area in the program's run walks every header:
    // a save of an earlier run that was stopped, whatever others wrote since,
    // is found there. Later opens, with no save of ours begun since the last
    // walk, cost the index and the last headers unless those show a stop.
    if (!fix && headers_walked_ &&
        !headers_may_need_repair(d.jhr, jhr_len, d.jdx, jdx_len, d.base.active_msgs))
        return false;
    // The whole index, read over without being cleared first.
    const auto want = static_cast<std::size_t>(jdx_len - jdx_len % jam::kIndexSize);
    const auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    const std::size_t entries = vfile_read_at(d.jdx, 0, raw.get(), want) / jam::kIndexSize;
    auto named = [&](std::uint32_t n) {
        if (n < base || n - base >= entries) return jam::kNone;
        vbytes::ByteReader r(raw.get() + std::size_t{n - base} * jam::kIndexSize + 4, 4);
        return r.u32();
    };
    // A live header that the index does not name for its number, where the
    // index names another header of that number: what an edit that moved the
    // header left. The one the index names is the message (made live where the
    // edit stopped before that); the other is marked deleted.
    struct stray {
        std::uint32_t at, named;
        jam::msg_header h;
    };
    std::vector<stray> found;
    std::uint32_t live = 0;
    header_walk walk(d.jhr, jhr_len);
    jam::msg_header h;
    std::uint64_t at = jam::kBaseHeaderSize;
    for (; walk.at(at, h); at += jam::kMsgHeaderSize + h.subfield_len) {
        if (h.attribute & jam::attr::DELETED) continue;
        const std::uint32_t to = named(h.message_number);
        if (to == at) {
            ++live;
        } else if (to != jam::kNone) {
            found.push_back({static_cast<std::uint32_t>(at), to, h});
        }
    }
    // The count is set only from a walk that met every header to the end.
    const bool recount = at == jhr_len && live != d.base.active_msgs;
    if (!fix) {
        headers_walked_ = found.empty() && !recount;
        return !headers_walked_;
    }
    std::size_t repaired = 0;
    for (stray& s : found) {
        jam::msg_header current;
        if (!read_header(s.named, current) || current.message_number != s.h.message_number)
            continue;
        if (current.attribute & jam::attr::DELETED) {
            current.attribute &= ~jam::attr::DELETED;
            const auto b = current.bytes();
            if (!write_at(d.jhr, ".jhr", s.named, b.data(), b.size())) break;
            ++live;
        }
        s.h.attribute |= jam::attr::DELETED;
        s.h.txt_len = 0;
        const auto b = s.h.bytes();
        if (!write_at(d.jhr, ".jhr", s.at, b.data(), b.size())) break;
        ++repaired;
    }
    if (repaired || (at == jhr_len && live != d.base.active_msgs)) {
        log_printf(msgbase_cfg.log,
                   "+ The JAM msgbase %s was left by an interrupted write; repaired.", path());
        if (repaired)
            log_printf(msgbase_cfg.log, ": %zu message(s) had a second header.", repaired);
        if (at == jhr_len && live != d.base.active_msgs)
            log_printf(msgbase_cfg.log, ": ActiveMsgs was %lu, the live headers are %lu.",
                       static_cast<unsigned long>(d.base.active_msgs),
                       static_cast<unsigned long>(live));
        // The count of active messages follows what a whole walk found.
        if (at == jhr_len) d.base.active_msgs = live;
        ++d.base.mod_counter;
        write_base_header();
    }
    return repaired != 0;
}
