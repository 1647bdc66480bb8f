// Squish driver: format start-up and exit, files, refresh and its checks,
// locking, opening and closing an area, the last-read file and the scans.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "ftn/user_files.h"
#include "lib/crc.h"
#include "lib/error_text.h"
#include "lib/log.h"
#include "msgbase/fido/fido.h"
#include "msgbase/open_shared.h"
#include "msgbase/squish/squish.h"
#include "platform/pfileat.h"
#include "platform/ppath.h"

namespace {
std::unique_ptr<SquishWideData> g_wide;

// The first-fit position of a last-read number among ascending numbers.
void lastread_position(std::span<const std::uint32_t> nums, std::uint32_t stored,
                       std::uint32_t& index, std::uint32_t& msgno) {
    const auto it = std::upper_bound(nums.begin(), nums.end(), stored);
    index = static_cast<std::uint32_t>(it - nums.begin());
    msgno = 0;
    if (index > 0 && nums[index - 1] == stored)
        msgno = stored;
    else if (it != nums.end())
        msgno = *it;
}

// The entries that count as present (ascending numbers from the first, none
// unused; two equal leading numbers make an empty area) among the first
// limit of an index file, read in pieces up to the first that does not.
std::vector<squish::index_entry> read_valid_index(vfile& sqi, std::uint64_t limit) {
    // Room for all at once: a list that grows is copied and its pages
    // touched again at each step.
    std::vector<squish::index_entry> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1u << 24)));
    constexpr std::size_t kPiece = 16384;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit)) *
                                  squish::kIndexSize);
    std::uint32_t prev = 0;
    for (std::uint64_t at = 0; at < limit; at += kPiece) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - at));
        const std::size_t got =
            vfile_read_at(sqi, at * squish::kIndexSize, raw.data(), want * squish::kIndexSize);
        vbytes::ByteReader r(raw.data(), got - got % squish::kIndexSize);
        while (r.remaining() >= squish::kIndexSize) {
            const squish::index_entry e = squish::read_index_entry(r);
            if (out.size() == 1 && e.msgno == out[0].msgno) return {};
            if (e.msgno == squish::kUnused || e.msgno <= prev) return out;
            prev = e.msgno;
            out.push_back(e);
        }
        if (got < want * squish::kIndexSize) break;
    }
    return out;
}
}  // namespace

void SquishInit(std::string_view userfile_dir, std::int32_t user_number, bool direct,
                int reuse_mode, int scan_mode) {
    vmo_track t("SquishInit");
    g_wide = std::make_unique<SquishWideData>();
    g_wide->userfile_dir = userfile_dir;
    g_wide->direct = direct;
    g_wide->reuse_mode = reuse_mode >= 0 && reuse_mode <= 3 ? reuse_mode : squish::REUSE_SPLIT;
    g_wide->scan_mode = scan_mode == 1 ? 1 : 2;
    g_wide->user_number =
        user_number < 0 ? FidoFindUser(userfile_dir) : static_cast<std::uint32_t>(user_number);
}

void SquishExit() {
    g_wide.reset();
}

const SquishWideData* squish_wide_data() {
    return g_wide.get();
}

SquishArea::~SquishArea() = default;

std::string SquishArea::file_name(const char* ext) const {
    return std::string(path()) + ext;
}

void SquishArea::attach_data() {
    if (!g_wide) g_wide = std::make_unique<SquishWideData>();
    wide_ = g_wide.get();
    data_ = std::make_unique<SquishAreaData>();
}

void SquishArea::detach_data() {
    data_.reset();
    wide_ = nullptr;
}

std::uint64_t SquishArea::length_of(vfile& f) {
    if (!f.isopen()) return 0;
    const long long n = f.filelength();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

bool SquishArea::write_at(vfile& f, const char* ext, std::uint64_t offset, const void* buf,
                          std::size_t n) {
    // A base we may only read is never written (saves were refused before this).
    if (!data_ || data_->no_write || data_->write_failed) return false;
    int err = 0;
    if (vfile_write_at(f, offset, buf, n, &err)) {
        data_->unflushed |= &f == &data_->sqd ? 1u : 2u;
        return true;
    }
    // What was written so far leaves the base as before or after the operation
    // (or as the next lock repairs it): the operation stops, the program goes on.
    SquishAreaData& d = *data_;
    d.write_failed = true;
    d.write_error = err ? err : EIO;
    d.seen_valid = false;
    d.chains_suspect = true;
    errno = d.write_error;
    save_os_error();
    log_printf(msgbase_cfg.log, "! A Squish msgbase file could not be written.");
    log_printf(msgbase_cfg.log, ": %s.", file_name(ext).c_str());
    log_printf(msgbase_cfg.log, ": %s", os_error_text());
    return false;
}

bool SquishArea::test_open(vfile& f, const char* ext) {
    vmo_track t("SquishTestOpen");
    const std::string name = file_name(ext);
    const auto r = msgbase_open_base(name, true);
    if (r.fd >= 0) {
        f.attach(r.fd);
        data_->no_write = data_->no_write || r.read_only;
        return true;
    }
    raw_close();
    if (r.gave_up)
        msgbase_fatal(1, __FILE__, __LINE__, "A Squish msgbase file could not be opened.",
                      {name + "."}, r.error ? r.error : EACCES);
    // A missing directory or a file we may not read: reported, the area stays empty.
    data_->usable = false;
    msgbase_tell_unavailable(*this, "Squish", name, r.error);
    return false;
}

void SquishArea::raw_open() {
    vmo_track t("SquishRawOpen");
    data_->usable = true;
    data_->no_write = false;
    if (!test_open(data_->sqd, ".sqd") || !test_open(data_->sqi, ".sqi")) return;
    // The frames are read in runs of the driver's own choosing.
    pfile::no_read_ahead(data_->sqd.handle());
    unavailable = false;
    if (data_->no_write) msgbase_tell_read_only(*this, "Squish");
}

void SquishArea::raw_close() {
    vmo_track t("SquishRawClose");
    if (!data_) return;
    flush_written();
    if (data_->sqd.isopen()) data_->sqd.close();
    if (data_->sqi.isopen()) data_->sqi.close();
    // Closing the descriptor gave the lock back.
    data_->locked = false;
}

void SquishArea::mark_damaged(const std::string& why) {
    if (!data_) return;
    if (!data_->damaged || data_->damage != why) {
        log_printf(msgbase_cfg.log, "! The Squish msgbase %s is damaged; it is left unchanged.",
                   path());
        log_printf(msgbase_cfg.log, ": %s.", why.c_str());
    }
    data_->damaged = true;
    data_->damage = why;
}

void SquishArea::refresh() {
    vmo_track t("SquishRefresh");
    SquishAreaData& d = *data_;
    if (!d.sqd.isopen()) return;
    const bool suspect = d.chains_suspect;
    const std::string old_damage = d.damaged ? d.damage : std::string();
    d.damaged = false;
    d.damage.clear();
    d.dirty = false;
    const std::uint64_t sqd_len = length_of(d.sqd);
    const std::uint64_t sqi_len = length_of(d.sqi);
    if (sqd_len == 0 && sqi_len == 0) {
        // A new area.
        d.base = squish::base_record::make_new(path());
        const auto b = d.base.bytes();
        d.index.clear();
        d.valid_count = 0;
        d.chains_suspect = false;
        d.needs_repair = false;
        if (write_at(d.sqd, ".sqd", 0, b.data(), b.size())) remember_files(b);
        return;
    }
    std::array<std::uint8_t, squish::kBaseSize> buf{};
    const std::size_t got = vfile_read_at(d.sqd, 0, buf.data(), buf.size());
    if (d.seen_valid && old_damage.empty() && !d.needs_repair && got == buf.size() &&
        buf == d.seen_base) {
        pfile::FileStat st;
        if (pfile::stat_fd(d.sqi.handle(), st) == 0 && st.size == d.seen_sqi_size &&
            st.mtime.tv_sec * 1000000000LL + st.mtime.tv_nsec == d.seen_sqi_mtime_ns) {
            // Nobody changed the base since this driver last saw it.
            d.chains_suspect = suspect;
            return;
        }
    }
    d.seen_valid = false;
    d.needs_repair = false;
    d.repair_reason.clear();
    d.base = squish::base_record{};
    d.base.load(std::span<const std::uint8_t>(buf.data(), got));

    // Every count and offset of the base record is checked against the files
    // before anything is read by it. The base record is written whole and last,
    // so a fault in it is damage; a disagreement between it and the index is
    // what an interrupted write leaves, and is repaired.
    const auto& b = d.base;
    auto frame_ok = [&](std::uint32_t ofs) {
        return ofs == 0 ||
               (ofs >= squish::kBaseSize && std::uint64_t{ofs} + squish::kFrameSize <= b.end_frame);
    };
    std::string why, soft;
    if (sqd_len < squish::kBaseSize)
        why = "the data file is shorter than its base record";
    else if (b.len != squish::kBaseSize || b.frame_size != squish::kFrameSize)
        why = "the base record has a wrong record or frame header size";
    else if (b.end_frame < squish::kBaseSize || b.end_frame > sqd_len)
        why = "the end of the used file lies outside the data file";
    else if (!frame_ok(b.first_frame) || !frame_ok(b.last_frame) || !frame_ok(b.first_free) ||
             !frame_ok(b.last_free))
        why = "a chain end lies outside the used file";
    else if ((b.first_frame == 0) != (b.last_frame == 0) ||
             (b.first_free == 0) != (b.last_free == 0) || (b.num_msg == 0) != (b.first_frame == 0))
        why = "the chain ends disagree with each other";
    else if (sqi_len % squish::kIndexSize != 0)
        why = "the index file is cut inside a record";
    else if (std::uint64_t{b.num_msg} * squish::kIndexSize != sqi_len)
        soft = "the base record counts " + std::to_string(b.num_msg) + " messages, the index " +
               std::to_string(sqi_len / squish::kIndexSize);

    // Every message takes at least a frame header in the used data file, so
    // no more entries are read than it can hold, whatever the base record or
    // the index's length says; the index is read in pieces.
    const std::uint64_t used = std::min<std::uint64_t>(b.end_frame, sqd_len);
    const std::uint64_t room =
        used > squish::kBaseSize ? (used - squish::kBaseSize) / squish::kFrameSize : 0;
    std::uint64_t count = std::min<std::uint64_t>(b.num_msg, sqi_len / squish::kIndexSize);
    if (count > room) {
        if (why.empty())
            why = "the index counts " + std::to_string(count) +
                  " messages, more than the data file can hold";
        count = room;
    }
    // The entries are read in pieces straight into their place, and those
    // readers take are kept in place: the index is held once.
    d.index.clear();
    d.index.shrink_to_fit();
    d.index.reserve(static_cast<std::size_t>(count));
    constexpr std::size_t kPiece = 16384;
    std::vector<std::uint8_t> raw;
    for (std::uint64_t at = 0; at < count; at += kPiece) {
        raw.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, count - at)) *
                   squish::kIndexSize);
        const std::size_t got =
            vfile_read_at(d.sqi, at * squish::kIndexSize, raw.data(), raw.size());
        vbytes::ByteReader r(raw.data(), got - got % squish::kIndexSize);
        while (r.remaining() >= squish::kIndexSize) {
            d.index.push_back(squish::read_index_entry(r));
        }
        if (got < raw.size()) break;
    }
    // A delete stopped after the index moved up leaves the last entry twice:
    // readers take the ascending entries inside the used file.
    std::size_t kept = 0;
    bool skipped = false;
    for (const auto& e : d.index) {
        const bool inside = e.offset >= squish::kBaseSize &&
                            std::uint64_t{e.offset} + squish::kFrameSize <= b.end_frame;
        if (e.msgno == squish::kUnused || e.msgno == 0 ||
            (kept && e.msgno <= d.index[kept - 1].msgno) || !inside) {
            skipped = true;
            continue;
        }
        d.index[kept++] = e;
    }
    d.index.resize(kept);
    if (skipped && soft.empty()) soft = "the index holds entries that name no message";
    d.valid_count = static_cast<std::uint32_t>(d.index.size());
    d.chains_suspect = suspect || !soft.empty();
    if (why.empty() && soft.empty()) remember_files(buf);
    if (why.empty() && !soft.empty()) {
        d.needs_repair = true;
        d.repair_reason = soft;
    }
    if (!why.empty()) {
        // The same fault found again is not reported again.
        d.damaged = why == old_damage;
        d.damage = d.damaged ? why : std::string();
        mark_damaged(why);
    }
}

void SquishArea::check_chains() {
    SquishAreaData& d = *data_;
    if (d.damaged || d.needs_repair || !d.chains_suspect) return;
    const auto r = squish::check_base(d.sqd.handle(), d.base, d.index, false);
    if (r.ok) {
        d.chains_suspect = false;
    } else {
        d.needs_repair = true;
        d.repair_reason = r.problem;
    }
}

namespace {

// A frame header read straight from the data file, inside `end`.
bool read_frame_at(vfile& sqd, std::uint64_t ofs, std::uint64_t end, squish::frame_header& out) {
    if (ofs < squish::kBaseSize || ofs + squish::kFrameSize > end) return false;
    std::array<std::uint8_t, squish::kFrameSize> buf{};
    if (vfile_read_at(sqd, ofs, buf.data(), buf.size()) != buf.size()) return false;
    if (!out.load(buf) || out.id != squish::kFrameId) return false;
    return ofs + squish::kFrameSize + out.frame_length <= end;
}

bool message_frame_sound(const squish::frame_header& fh) {
    return fh.type == squish::kFrameMsg && fh.frame_length >= squish::kMsgHeaderSize &&
           fh.msg_length >= squish::kMsgHeaderSize && fh.msg_length <= fh.frame_length &&
           fh.ctrl_length <= fh.msg_length - squish::kMsgHeaderSize;
}

// A frame of the used file, in file order.
struct tile {
    std::uint32_t ofs;
    squish::frame_header fh;
};

// The number a message frame's header carries (0 when none).
std::uint32_t header_number(vfile& sqd, std::uint32_t ofs) {
    std::array<std::uint8_t, squish::kMsgHeaderSize> hb{};
    if (vfile_read_at(sqd, std::uint64_t{ofs} + squish::kFrameSize, hb.data(), hb.size()) !=
        hb.size())
        return 0;
    squish::msg_header h;
    return h.load(hb) && (h.attr & squish::attr::UMSGID) ? h.umsgid : 0;
}

// Two index entries that name one frame: an edit that wrote its new frame
// behind the end in the base record and named it before the base record
// claimed it, stopped there, and another program appended its own message over
// it. The frame belongs to the entry whose number its header carries (else to
// the later entry, the append); the other goes back to the frame its message
// had, which that edit took off the message chain and left a message frame,
// or is dropped when there is none: its message is gone either way.
void resettle_shared_frames(vfile& sqd, std::vector<squish::index_entry>& all,
                            const std::vector<tile>& tiles) {
    std::map<std::uint32_t, std::vector<std::size_t>> by_frame;
    for (std::size_t i = 0; i < all.size(); ++i) by_frame[all[i].offset].push_back(i);
    std::vector<std::size_t> drop;
    for (const auto& [ofs, entries] : by_frame) {
        if (entries.size() < 2) continue;
        const std::uint32_t carried = header_number(sqd, ofs);
        std::size_t owner = entries.back();
        for (std::size_t i : entries)
            if (carried && all[i].msgno == carried) owner = i;
        for (std::size_t i : entries) {
            if (i == owner || all[i].msgno == all[owner].msgno) continue;
            const auto home = std::find_if(tiles.begin(), tiles.end(), [&](const tile& t) {
                return message_frame_sound(t.fh) && !by_frame.count(t.ofs) &&
                       header_number(sqd, t.ofs) == all[i].msgno;
            });
            if (home != tiles.end()) {
                all[i].offset = home->ofs;
            } else {
                drop.push_back(i);
            }
        }
    }
    std::sort(drop.rbegin(), drop.rend());
    for (std::size_t i : drop) all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

bool SquishArea::repair(std::string& why) {
    vmo_track t("SquishRepair");
    SquishAreaData& d = *data_;
    squish::base_record& b = d.base;
    const std::uint64_t sqd_len = length_of(d.sqd);
    const std::uint64_t sqi_len = length_of(d.sqi);
    if (sqi_len % squish::kIndexSize != 0) {
        why = "the index file is cut inside a record";
        return false;
    }
    const std::uint64_t room = (sqd_len - squish::kBaseSize) / squish::kFrameSize;
    if (sqi_len / squish::kIndexSize > room) {
        why = "the index counts more messages than the data file can hold";
        return false;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(sqi_len));
    if (vfile_read_at(d.sqi, 0, raw.data(), raw.size()) != raw.size()) {
        why = "the index cannot be read";
        return false;
    }
    std::vector<squish::index_entry> all = squish::parse_index(raw);

    // The used file ends where the base record says, or behind a message frame
    // an entry names that an append stopped before the base record.
    std::uint64_t end = b.end_frame;
    for (const auto& e : all) {
        squish::frame_header fh;
        if (read_frame_at(d.sqd, e.offset, sqd_len, fh) && message_frame_sound(fh))
            end = std::max<std::uint64_t>(
                end, std::uint64_t{e.offset} + squish::kFrameSize + fh.frame_length);
    }
    if (end > 0xFFFFFFFFu) {
        why = "the used file is too long";
        return false;
    }
    // Frames lie one behind the other from the base record to the end.
    std::vector<tile> tiles;
    for (std::uint64_t at = squish::kBaseSize; at < end;) {
        squish::frame_header fh;
        if (tiles.size() > room || !read_frame_at(d.sqd, at, end, fh)) {
            why = "the frames do not follow each other at " + std::to_string(at);
            return false;
        }
        tiles.push_back({static_cast<std::uint32_t>(at), fh});
        at += squish::kFrameSize + fh.frame_length;
    }
    auto tile_at = [&](std::uint32_t ofs) -> tile* {
        auto it = std::lower_bound(tiles.begin(), tiles.end(), ofs,
                                   [](const tile& x, std::uint32_t v) { return x.ofs < v; });
        return it != tiles.end() && it->ofs == ofs ? &*it : nullptr;
    };
    resettle_shared_frames(d.sqd, all, tiles);
    // The index decides which messages the base holds. An entry is dropped
    // only where an interrupted write explains it: past the count of the base
    // record, a doubled last entry, or a frame already put on the free chain.
    std::vector<squish::index_entry> kept;
    std::vector<bool> is_msg(tiles.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& e = all[i];
        tile* tl = tile_at(e.offset);
        const bool sound = tl && message_frame_sound(tl->fh) && e.msgno != 0 &&
                           e.msgno != squish::kUnused &&
                           (kept.empty() || e.msgno > kept.back().msgno) &&
                           !is_msg[static_cast<std::size_t>(tl - tiles.data())];
        if (sound) {
            is_msg[static_cast<std::size_t>(tl - tiles.data())] = true;
            kept.push_back(e);
            continue;
        }
        const bool doubled = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            return k.msgno == e.msgno && k.offset == e.offset;
        });
        const bool freed = tl && tl->fh.type == squish::kFrameFree;
        if (i >= b.num_msg || doubled || freed) continue;
        why = "index entry " + std::to_string(i + 1) + " names no message frame";
        return false;
    }

    // The new chains: messages in index order, every other frame free in file order.
    std::vector<std::uint32_t> msgs, frees;
    for (const auto& e : kept) msgs.push_back(e.offset);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (!is_msg[i]) frees.push_back(tiles[i].ofs);
    auto relink = [&](const std::vector<std::uint32_t>& chain, std::uint16_t type) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            tile* tl = tile_at(chain[i]);
            squish::frame_header fh = tl->fh;
            fh.prev = i ? chain[i - 1] : 0;
            fh.next = i + 1 < chain.size() ? chain[i + 1] : 0;
            fh.type = type;
            if (fh.bytes() != tl->fh.bytes() && !write_frame(chain[i], fh)) return false;
        }
        return true;
    };
    if (!relink(frees, squish::kFrameFree) || !relink(msgs, squish::kFrameMsg)) {
        why = "a frame could not be written";
        return false;
    }
    d.index = kept;
    d.valid_count = static_cast<std::uint32_t>(kept.size());
    b.num_msg = b.high_msg = static_cast<std::uint32_t>(kept.size());
    b.first_frame = msgs.empty() ? 0 : msgs.front();
    b.last_frame = msgs.empty() ? 0 : msgs.back();
    b.first_free = frees.empty() ? 0 : frees.front();
    b.last_free = frees.empty() ? 0 : frees.back();
    b.end_frame = static_cast<std::uint32_t>(end);
    if (!kept.empty() && b.next_msgno <= kept.back().msgno) b.next_msgno = kept.back().msgno + 1;
    d.dirty = true;
    d.dirty_from = 0;
    d.needs_repair = false;
    if (!commit()) {
        d.needs_repair = true;
        why = "the index or base record could not be written";
        return false;
    }
    d.chains_suspect = false;
    return true;
}

void SquishArea::lock() {
    vmo_track t("SquishLock");
    if (!data_ || !data_->usable) return;
    if (!data_->locked) {
        auto take = [&] {
            if (!msgbase_cfg.locking) return;
            const int err = msgbase_lock_retry(data_->sqd.handle(), 0, 1, path());
            if (err) {
                const std::string name = std::string(path()) + ".SQD.";
                raw_close();
                msgbase_fatal(14, __FILE__, __LINE__, "A Squish msgbase file could not be locked.",
                              {name}, err);
            }
        };
        take();
        // A base another program wrote anew and renamed over ours (a packer)
        // is the base now: the lock, the reading and every write go to its files.
        auto replaced = [&] {
            return !pfile::is_file_at(data_->sqd.handle(), file_name(".sqd")) ||
                   !pfile::is_file_at(data_->sqi.handle(), file_name(".sqi"));
        };
        bool reopened = false;
        for (int tries = 0; tries < 3 && data_->usable && replaced(); ++tries) {
            log_printf(msgbase_cfg.log,
                       "+ The Squish msgbase %s was replaced by another program; its files are "
                       "opened again.",
                       path());
            raw_close();
            raw_open();
            if (data_->usable) take();
            data_->seen_valid = false;
            reopened = true;
        }
        if (!data_->usable) return;
        SquishAreaData& d = *data_;
        d.locked = true;
        d.write_failed = false;
        // Between lock and unlock the base record and index in memory are the
        // truth: a second lock must not read over changes not yet written.
        refresh();
        // What another program may have left half-written is walked under the lock.
        check_chains();
        if (d.needs_repair && !d.damaged) {
            // Only a base we may write is repaired; one we may only read is read.
            std::string why = d.repair_reason;
            if (!d.no_write && repair(why)) {
                log_printf(msgbase_cfg.log,
                           "+ The Squish msgbase %s was left by an interrupted write; repaired.",
                           path());
                log_printf(msgbase_cfg.log, ": %s.", d.repair_reason.c_str());
                d.repair_reason.clear();
            } else if (!d.no_write) {
                d.needs_repair = false;
                mark_damaged(why);
            }
        }
        // The list follows the base that is there now.
        if (reopened && msgno_list) scan();
    }
}

int SquishArea::flush_written() {
    SquishAreaData& d = *data_;
    vfile* const files[] = {&d.sqd, &d.sqi};
    return msgbase_flush_written(*this, "Squish", files, d.unflushed, d.saves);
}

void SquishArea::remember_files(const std::array<std::uint8_t, squish::kBaseSize>& base_bytes) {
    SquishAreaData& d = *data_;
    pfile::FileStat st;
    d.seen_valid = pfile::stat_fd(d.sqi.handle(), st) == 0;
    d.seen_base = base_bytes;
    d.seen_sqi_size = st.size;
    d.seen_sqi_mtime_ns = st.mtime.tv_sec * 1000000000LL + st.mtime.tv_nsec;
}

void SquishArea::mark_dirty(std::size_t from) {
    SquishAreaData& d = *data_;
    if (!d.dirty || from < d.dirty_from) d.dirty_from = from;
    d.dirty = true;
}

bool SquishArea::write_index() {
    SquishAreaData& d = *data_;
    const std::size_t from = std::min(d.dirty_from, d.index.size());
    const auto tail = squish::index_bytes(std::span(d.index).subspan(from));
    if (!tail.empty() &&
        !write_at(d.sqi, ".sqi", from * squish::kIndexSize, tail.data(), tail.size()))
        return false;
    d.dirty_from = d.index.size();
    return true;
}

bool SquishArea::write_base() {
    SquishAreaData& d = *data_;
    const auto b = d.base.bytes();
    if (!write_at(d.sqd, ".sqd", 0, b.data(), b.size())) return false;
    // A delete leaves the last entry twice until the index is cut here: another
    // program appending by the count of the base record writes over that one.
    const std::uint64_t len = std::uint64_t{d.index.size()} * squish::kIndexSize;
    if (length_of(d.sqi) > len) {
        if (pfile::truncate_fd(d.sqi.handle(), static_cast<std::int64_t>(len)) != 0) {
            d.write_failed = true;
            d.write_error = errno ? errno : EIO;
            d.seen_valid = false;
            return false;
        }
        d.unflushed |= 2u;
    }
    remember_files(b);
    return true;
}

bool SquishArea::commit() {
    SquishAreaData& d = *data_;
    if (!d.dirty) return true;
    // Only what this program changed under the lock goes back, and never into
    // a base that did not read right: the index first, the base record last.
    if (d.damaged || d.no_write || d.needs_repair || d.write_failed) return false;
    if (!write_index() || !write_base()) return false;
    d.dirty = false;
    d.dirty_from = 0;
    return true;
}

void SquishArea::unlock() {
    vmo_track t("SquishUnlock");
    if (!data_ || !data_->locked) return;
    SquishAreaData& d = *data_;
    commit();
    d.dirty = false;
    d.dirty_from = 0;
    // What the save wrote is on the disk before another program may read it.
    flush_written();
    if (msgbase_cfg.locking) pfile::unlock_range(d.sqd.handle(), 0, 1);
    d.locked = false;
}

bool SquishArea::open_exact(vfile& sqi, vfile& sqd, std::uint32_t& lastread) const {
    if (msgbase_cfg.share_mode != VSH_DENYNO) return false;
    const std::string native = ppath::to_native(path());
    const auto [where, stem] = pfile::split_dir_name(native);
    const pfile::DirAt dir(where);
    if (!dir.ok() || stem.empty()) return false;
    const std::string name(stem);
    const int d = dir.open_read_exact(name + ".sqd");
    if (d < 0) return false;
    sqd.attach(d);
    const int i = dir.open_read_exact(name + ".sqi");
    if (i < 0) {
        sqd.close();
        return false;
    }
    sqi.attach(i);
    // No last-read file yet: none is made by a count.
    lastread = 0;
    const int l = dir.open_read_exact(name + ".sql");
    if (l < 0) {
        if (errno == ENOENT && !dir.has_in_any_case(name + ".sql")) return true;
        lastread = read_lastread();
        return true;
    }
    vfile sql(l);
    const std::uint32_t user = wide_ ? wide_->user_number : (g_wide ? g_wide->user_number : 0);
    std::uint8_t b[4] = {};
    if (pfile::read_at(l, std::uint64_t{user} * 4, b, 4) == 4)
        lastread = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
    return true;
}

std::uint32_t SquishArea::read_lastread() const {
    const std::uint32_t user = wide_ ? wide_->user_number : (g_wide ? g_wide->user_number : 0);
    vfile f(file_name(".sql"), VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return 0;
    std::uint8_t b[4] = {};
    if (f.lseek(std::int64_t{user} * 4, SEEK_SET) < 0 || f.read(b, 4) != 4) return 0;
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

void SquishArea::save_lastread() {
    vmo_track t("SquishSaveLastread");
    if (!wide_ || (data_ && (data_->no_write || !data_->usable))) return;
    vfile f(file_name(".sql"), VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return;
    const std::uint32_t v = lastread_number();
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    if (f.lseek(std::int64_t{wide_->user_number} * 4, SEEK_SET) >= 0) f.write(b, 4);
}

void SquishArea::open() {
    vmo_track t("SquishOpen");
    if (count_open("a Squish", false, __FILE__, __LINE__)) {
        attach_data();
        raw_open();
        refresh();
        check_chains();
        // What an interrupted write left is repaired now, under the lock, where
        // the base may be written; a base we may only read is only read.
        if (data_->needs_repair && !data_->no_write && data_->usable) {
            lock();
            unlock();
        }
        scan();
    }
}

void SquishArea::close() {
    vmo_track t("SquishClose");
    if (count_close("a Squish", false, __FILE__, __LINE__)) {
        save_lastread();
        if (data_->locked) unlock();
        raw_close();
        if (msgno_list) msgno_list->reset();
        detach_data();
    }
    close_done();
}

void SquishArea::suspend() {
    vmo_track t("SquishSuspend");
    if (!data_) return;
    save_lastread();
    if (data_->locked) unlock();
    raw_close();
}

void SquishArea::resume() {
    vmo_track t("SquishResume");
    if (data_) raw_open();
}

void SquishArea::scan() {
    vmo_track t("SquishScan");
    raw_scan(true, false);
}

void SquishArea::scan_area() {
    vmo_track t("SquishScanArea");
    raw_scan(false, false);
}

void SquishArea::scan_area_pm() {
    vmo_track t("SquishScanAreaPM");
    raw_scan(true, true);
    if (msgno_list) {
        const std::uint32_t n = msgno_list->count();
        msgno_list->reset();
        msgno_list->resize(n);
    }
}

void SquishArea::raw_scan(bool store, bool personal) {
    vmo_track t("SquishRawScan");
    const SquishWideData* wide = g_wide ? g_wide.get() : nullptr;
    const SquishWideData defaults;
    if (!wide) wide = &defaults;
    std::uint32_t lastread = 0;

    std::vector<squish::index_entry> scratch;
    std::span<const squish::index_entry> index;
    std::uint32_t n = 0;
    if (data_) {
        lastread = read_lastread();
        index = data_->index;
        n = data_->valid_count;
    } else {
        // A closed area is read, never created or written: by exact names in
        // its directory where it can be, else through the usual opens.
        vfile sqi, sqd;
        if (!open_exact(sqi, sqd, lastread)) {
            lastread = read_lastread();
            sqi.open(file_name(".sqi"), VO_RDONLY | VO_BINARY | VO_REGULAR, msgbase_cfg.share_mode);
            sqd.open(file_name(".sqd"), VO_RDONLY | VO_BINARY | VO_REGULAR, msgbase_cfg.share_mode);
        }
        // A base not made yet is a new area; a missing directory or a file we may
        // not read is not.
        if (!sqd.isopen()) {
            const int err = sqd.status();
            if (err != ENOENT || !msgbase_parent_dir_exists(file_name(".sqd")))
                msgbase_tell_unavailable(*this, "Squish", file_name(".sqd"), err);
        }
        std::uint64_t count = 0;
        auto size_of = [](vfile& f) -> long long {
            pfile::FileStat st;
            return f.isopen() && pfile::stat_fd(f.handle(), st) == 0 ? st.size : 0;
        };
        const long long sqi_len = size_of(sqi);
        if (sqi_len > 0) count = static_cast<std::uint64_t>(sqi_len) / squish::kIndexSize;
        // Each message takes at least a frame header in the data file.
        const long long sqd_len = size_of(sqd);
        const std::uint64_t room =
            sqd_len > static_cast<long long>(squish::kBaseSize)
                ? (static_cast<std::uint64_t>(sqd_len) - squish::kBaseSize) / squish::kFrameSize
                : 0;
        if (count == 1 || (wide->scan_mode == 1 && sqi.isopen())) {
            std::array<std::uint8_t, squish::kBaseSize> buf{};
            if (sqd.isopen() && vfile_read_at(sqd, 0, buf.data(), buf.size()) == buf.size()) {
                squish::base_record b;
                b.load(buf);
                if (b.num_msg > count)
                    log_printf(msgbase_cfg.log,
                               "! The Squish msgbase %s counts %lu messages, its index %lu.",
                               path(), static_cast<unsigned long>(b.num_msg),
                               static_cast<unsigned long>(count));
                count = std::min<std::uint64_t>(count, b.num_msg);
            }
        }
        count = std::min(count, room);
        if (sqi.isopen()) scratch = read_valid_index(sqi, count);
        index = scratch;
        n = static_cast<std::uint32_t>(scratch.size());
    }

    // The numbers are held once: in the list when it stores them.
    std::vector<std::uint32_t> own;
    std::span<const std::uint32_t> numbers;
    if (msgno_list) msgno_list->reset();
    if (store && msgno_list) {
        msgno_list->reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) msgno_list->append(index[i].msgno);
        numbers = msgno_list->numbers();
    } else {
        own.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) own[i] = index[i].msgno;
        numbers = own;
        if (msgno_list) msgno_list->resize(n);
    }
    std::uint32_t lr_index = 0, lr_msgno = 0;
    lastread_position(numbers, lastread, lr_index, lr_msgno);
    lastread_index = lr_index;
    lastread_msgno = lr_msgno;

    int pm_count = -1;
    if (personal && pm_list) {
        pm_list->reset();
        pm_count = 0;
        std::vector<std::uint32_t> hashes;
        const int names = (msgbase_cfg.pm_options & 4) ? msgbase_cfg.username_count()
                                                       : std::min(1, msgbase_cfg.username_count());
        for (int k = 0; k < names; ++k)
            hashes.push_back(string_hash(msgbase_cfg.usernames[static_cast<std::size_t>(k)], true));
        for (std::uint32_t i = lr_index; i < n; ++i) {
            const auto& e = index[i];
            if (e.hash & 0x80000000u) continue;
            if (std::find(hashes.begin(), hashes.end(), e.hash) == hashes.end()) continue;
            pm_list->append(e.msgno);
            ++pm_count;
        }
    }

    if (msgbase_cfg.trace_scans)
        log_printf(msgbase_cfg.log, "- %s: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   echo_id(), n, lr_index, static_cast<unsigned long>(n ? numbers.front() : 0),
                   static_cast<unsigned long>(n ? numbers.back() : 0),
                   static_cast<unsigned long>(lastread), wide->user_number, pm_count);
}

std::uint32_t SquishArea::find_index(std::uint32_t msgno) const {
    if (!data_ || msgno == 0 || data_->valid_count == 0) return 0;
    const auto first = data_->index.begin();
    const auto last = first + data_->valid_count;
    const auto it =
        std::lower_bound(first, last, msgno,
                         [](const squish::index_entry& e, std::uint32_t v) { return e.msgno < v; });
    if (it == last || it->msgno != msgno) return 0;
    return static_cast<std::uint32_t>(it - first) + 1;
}

void SquishArea::new_msgno(MessageRecord& msg) {
    if (!data_) return;
    // The number the save will give: never at or below a number already present.
    std::uint32_t next = data_->base.next_msgno;
    if (!data_->index.empty() && next <= data_->index.back().msgno)
        next = data_->index.back().msgno + 1;
    msg.msgno = next;
}

char* SquishArea::user_lookup(char* name, std::size_t room) {
    if (!name || room == 0) return nullptr;
    const std::string dir = g_wide ? g_wide->userfile_dir : std::string();
    std::string file = prefix_path(dir, "user.bbs");
    vfile f(file, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return nullptr;
    MaximusUser user;
    user.set_file(&f);
    return user.find_wild_into(name, room);
}

int SquishArea::renumber() {
    return 0;
}
