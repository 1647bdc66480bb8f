// JAM driver: the repair, at open, of what a stopped save left: a second live
// header with a message's number (an edit that moved the header), and a count
// of active messages that is not the number of live headers (a save stopped
// between a header and the base header).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "lib/log.h"
#include "msgbase/jam/jam.h"
#include "platform/pfile.h"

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

// The index records of ".jdx" in pieces, handed to `visit` with the number of
// the first record (from 0) while it returns true. What the file holds no data
// for (the holes of a sparse file) and pieces of zeros name no message: they
// are passed over, so that time and memory follow what the file holds.
template <class Visit>
void for_index_pieces(vfile& jdx, std::uint64_t jdx_len, Visit visit) {
    constexpr std::size_t kPiece = 65536 * jam::kIndexSize;
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, jdx_len)));
    for (std::uint64_t pos = 0; pos < jdx_len;) {
        const std::uint64_t data = pfile::next_data(jdx.handle(), pos);
        pos = std::max(pos, data - data % jam::kIndexSize);
        if (pos >= jdx_len) break;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), jdx_len - pos));
        const std::size_t got = vfile_read_at(jdx, pos, piece.data(), want);
        const std::size_t whole = got - got % jam::kIndexSize;
        const bool zeros = whole > 0 && piece[0] == 0 &&
                           std::memcmp(piece.data(), piece.data() + 1, whole - 1) == 0;
        if (!zeros && whole > 0 &&
            !visit(pos / jam::kIndexSize, std::span<const std::uint8_t>(piece.data(), whole)))
            return;
        if (got < want) return;
        pos += want;
    }
}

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
    bool out_of_order = false;
    for_index_pieces(jdx, jdx_len, [&](std::uint64_t, std::span<const std::uint8_t> recs) {
        for (std::size_t k = 0; k < recs.size(); k += jam::kIndexSize) {
            vbytes::ByteReader r(recs.data() + k, jam::kIndexSize);
            const std::uint32_t user_crc = r.u32(), off = r.u32();
            if (off == jam::kNone || off < jam::kBaseHeaderSize) continue;
            if (off <= last) {
                out_of_order = true;
                return false;
            }
            before_last = last;
            last = off;
            // Our deletes take the recipient's CRC out of the index.
            if (user_crc != jam::kNone) ++kept;
        }
        return true;
    });
    if (out_of_order || kept != active_msgs) return true;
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
    // The header each index record names, in runs of records that stand
    // together in the file; a hole between them names none.
    struct run {
        std::uint64_t first = 0;
        std::vector<std::uint32_t> offsets;
    };
    std::vector<run> runs;
    for_index_pieces(d.jdx, jdx_len, [&](std::uint64_t first, std::span<const std::uint8_t> recs) {
        if (runs.empty() || runs.back().first + runs.back().offsets.size() != first)
            runs.push_back({first, {}});
        std::vector<std::uint32_t>& offsets = runs.back().offsets;
        for (std::size_t k = 0; k < recs.size(); k += jam::kIndexSize) {
            vbytes::ByteReader r(recs.data() + k + 4, 4);
            offsets.push_back(r.u32());
        }
        return true;
    });
    auto named = [&](std::uint32_t n) {
        if (n < base) return jam::kNone;
        const std::uint64_t i = n - base;
        auto r = std::upper_bound(runs.begin(), runs.end(), i,
                                  [](std::uint64_t v, const run& x) { return v < x.first; });
        if (r == runs.begin()) return jam::kNone;
        const run& in = *std::prev(r);
        return i - in.first < in.offsets.size() ? in.offsets[static_cast<std::size_t>(i - in.first)]
                                                : jam::kNone;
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
