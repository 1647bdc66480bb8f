// Hudson-family bases: the per-board scans, the base-wide scans inside a
// base-wide open, and the number-to-record lookup.
#include <algorithm>
#include <string>

#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/str_util.h"
#include "msgbase/hudson/hudson.h"

namespace {

// Compares without regard to case, with the first user name alone unless bit 4 of pm_options
// brings in the others. With no names set up n is 0 and nothing matches.
bool is_user_name(std::string_view name) {
    const auto& names = msgbase_cfg.usernames;
    const std::size_t n =
        (msgbase_cfg.pm_options & 4) ? names.size() : std::min<std::size_t>(1, names.size());
    for (std::size_t i = 0; i < n; ++i)
        if (equal_nocase(name, names[i])) return true;
    return false;
}

void report_invalid_boards(const HudsWideData& w, std::uint32_t invalid) {
    if (!invalid) return;
    vlog* log = msgbase_cfg.log;
    log_printf(log, "! Found %u msgs with an invalid board number (0 or >%u).", invalid,
               w.layout->boards);
    log_printf(log, "! In the %s msgbase at %s.", w.layout->word, w.base_dir.c_str());
    log_printf(log, ": Info: Your msgbase may be partially corrupted.");
    log_printf(log, "+ Advice: Run a msgbase index rebuild/recover utility.");
}

void report_count(const HudsWideData& w, std::uint32_t counted, std::uint32_t board,
                  std::uint32_t active, const char* echo) {
    // echo is null when wide_scan calls, since that knows boards only by number; raw_scan passes
    // the name of its area.
    vlog* log = msgbase_cfg.log;
    if (echo)
        log_printf(log, "! Counted %u active msgs in %s board %u (%s).", counted, w.layout->word,
                   board, echo);
    else
        log_printf(log, "! Counted %u active msgs in %s board %u.", counted, w.layout->word, board);
    log_printf(log, "! According to msginfo%s there should be %u active msgs.", w.layout->ext,
               active);
    log_printf(log, ": Info: A program did not update msginfo%s correctly.", w.layout->ext);
    log_printf(log, "+ Advice: Run a msgbase index rebuild utility.");
}

void trace_board(const HudsWideData& w, std::uint32_t board, const HudsScanEntry& e, int pm) {
    if (!msgbase_cfg.trace_scans) return;
    const unsigned u = static_cast<unsigned>(w.user_number);
    // A negative pm says that personal mail was not looked for and drops that part of the line; 0
    // is a real result and is shown.
    if (pm < 0)
        log_printf(msgbase_cfg.log, "- b:%u: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u", board,
                   e.counted, e.lr_index, static_cast<unsigned long>(e.first),
                   static_cast<unsigned long>(e.highest), static_cast<unsigned long>(e.lastread),
                   u);
    else
        log_printf(msgbase_cfg.log, "- b:%u: t:%u, l:%u, fm:%lu, hm:%lu, lr:%lu, u:%u, pm:%i",
                   board, e.counted, e.lr_index, static_cast<unsigned long>(e.first),
                   static_cast<unsigned long>(e.highest), static_cast<unsigned long>(e.lastread), u,
                   pm);
}

// One more present message of a board, in index order.
inline void count_message(HudsScanEntry& e, std::uint32_t n) {
    // e.lastread must be set before the first call. lr_index ends as the position of the last
    // message at or below it, and lr_msgno as the first number at or above it. With 3, 5, 9 and
    // lastread 6, lr_index is 2 and lr_msgno 9; with lastread 20 they are 3 and 0; with lastread 0
    // they are 0 and 3.
    ++e.counted;
    if (!e.first) e.first = n;
    if (n > e.highest) e.highest = n;
    if (n <= e.lastread) e.lr_index = e.counted;
    if (!e.lr_msgno && n >= e.lastread) e.lr_msgno = n;
}

}  // namespace

namespace huds {

// Fills the table for the valid boards in a single walk through the index, so that later area
// scans can be answered from memory. Board b has entry b - 1.
void wide_scan(HudsWideData& w) {
    vmo_track t(step_name(w, "WideScan"));
    const std::uint32_t boards = w.layout->boards;
    w.base_scanned = true;
    w.scan_table.assign(boards, HudsScanEntry{});
    for (std::uint32_t b = 1; b <= boards; ++b) {
        w.scan_table[b - 1].active = w.active(b);
        // The lastread numbers must be in place before the walk, as count_message compares each
        // message with them.
        w.scan_table[b - 1].lastread = w.lastread_of(b);
    }
    std::uint32_t invalid = 0;
    for (const HudsIdx& r : w.index) {
        if (w.is_deleted(r)) continue;
        // Has to come before the table is used, since board 0 would point in front of its first
        // entry.
        if (!w.valid_board(r.board)) {
            ++invalid;
            continue;
        }
        count_message(w.scan_table[r.board - 1], r.msgno);
    }
    report_invalid_boards(w, invalid);
    for (std::uint32_t b = 1; b <= boards; ++b) {
        const HudsScanEntry& e = w.scan_table[b - 1];
        trace_board(w, b, e, -1);
        if (e.counted != e.active) report_count(w, e.counted, b, e.active, nullptr);
    }
}

// Collects the unread messages addressed to the user on all valid boards. It counts them in the
// table of wide_scan and so runs that first if it has not been done. The personal counts are added
// to what is there, so a second run on the same table would double them; scan_area_pm checks
// pm_scanned for that reason.
void wide_scan_pm(HudsWideData& w) {
    vmo_track t(step_name(w, "WideScanPM"));
    const bool scanned_now = !w.base_scanned;
    if (scanned_now) wide_scan(w);
    w.pm_scanned = true;
    w.pm.clear();
    constexpr std::size_t kChunk = 100;
    std::vector<std::uint8_t> buf(kChunk * kHudsToIdxSize);
    std::uint32_t invalid = 0;
    const std::size_t n = w.index.size();
    for (std::size_t at = 0; at < n; at += kChunk) {
        // With 250 records in the index the reads take 100, 100 and 50.
        const std::size_t k = std::min(kChunk, n - at);
        // Record at + j of the to-index belongs to index entry at + j. The division drops an
        // incomplete record, and messages that a short to-index does not reach are passed over.
        const std::size_t got = vfile_read_at(w.files[HudsWideData::TOIDX], at * kHudsToIdxSize,
                                              buf.data(), k * kHudsToIdxSize) /
                                kHudsToIdxSize;
        for (std::size_t j = 0; j < got; ++j) {
            const HudsIdx& r = w.index[at + j];
            if (w.is_deleted(r)) continue;
            if (!w.valid_board(r.board)) {
                ++invalid;
                continue;
            }
            if (r.msgno <= w.lastread_of(r.board)) continue;
            const std::uint8_t* p = buf.data() + j * kHudsToIdxSize;
            // The length byte is held to the room of the record, so a damaged one cannot make the
            // name run into the next record.
            const std::size_t len = std::min<std::size_t>(p[0], kHudsToIdxSize - 1);
            if (!is_user_name(std::string_view(reinterpret_cast<const char*>(p + 1), len)))
                continue;
            w.pm.push_back({r.msgno, r.board});
            ++w.scan_table[r.board - 1].personal;
        }
    }
    w.pm.shrink_to_fit();
    // scan_area_pm finds the part of a board by binary search and appends its numbers as they
    // come, so both the order of boards and that of the numbers within a board matter.
    std::sort(w.pm.begin(), w.pm.end(), [](const HudsPmEntry& a, const HudsPmEntry& b) {
        return a.board != b.board ? a.board < b.board : a.msgno < b.msgno;
    });
    // When wide_scan ran from here it has already reported the invalid boards of this index.
    if (!scanned_now) report_invalid_boards(w, invalid);
}

}  // namespace huds

void HudsArea::scan() {
    if (HudsWideData* w = wide()) {
        vmo_track t(huds::step_name(*w, "Scan"));
        // Asks for the message numbers themselves, so the index is walked even when the base-wide
        // table exists.
        raw_scan(true);
    }
}

void HudsArea::scan_area() {
    if (HudsWideData* w = wide()) {
        vmo_track t(huds::step_name(*w, "ScanArea"));
        // Asks for counts only, which the base-wide table can answer if it is filled.
        raw_scan(false);
    }
}

void HudsArea::raw_scan(bool store) {
    // Both callers test wide() first; it is not tested again here.
    HudsWideData* w = wide();
    vmo_track t(huds::step_name(*w, "RawScan"));
    if (w->wide_open && !w->base_scanned) huds::wide_scan(*w);
    const std::uint32_t board = cfg.board;
    // The table holds counts only; a scan that lists the numbers walks the index.
    if (!store && !w->scan_table.empty()) {
        HudsScanEntry e;
        // For an invalid board e stays empty, which gives the area no messages.
        if (w->valid_board(board)) e = w->scan_table[board - 1];
        if (msgno_list) {
            msgno_list->reset();
            // Only the length is set, so that the list shows the right count; no numbers are
            // appended.
            msgno_list->resize(e.counted);
        }
        lastread_index = e.lr_index;
        lastread_msgno = e.lr_msgno;
        return;
    }

    // With nothing holding the base open, it is opened for this scan and closed at the end. No
    // return may be put in between, or the base would stay open.
    const bool opened_here = w->wide_count == 0;
    if (opened_here) huds::wide_open(*w);

    HudsScanEntry e;
    e.active = w->active(board);
    e.lastread = w->lastread_of(board);
    std::vector<std::uint32_t> numbers;
    if (store) numbers.reserve(e.active);
    bool ascending = true;
    if (w->valid_board(board)) {
        for (const HudsIdx& r : w->index) {
            if (r.board != board || w->is_deleted(r)) continue;
            // One number below the highest so far is enough to show that the index is out of
            // order.
            if (r.msgno < e.highest) ascending = false;
            count_message(e, r.msgno);
            if (store) numbers.push_back(r.msgno);
            // Stops once the counter from msginfo is reached, which spares the rest of the index.
            // With a counter of 0 the walk goes to the end.
            if (e.active && e.counted == e.active) break;
        }
    }
    if (e.counted != e.active) report_count(*w, e.counted, board, e.active, echo_id());

    if (msgno_list) {
        msgno_list->reset();
        if (store) {
            // The list must ascend even when another program left the index out of order.
            if (!ascending) std::sort(numbers.begin(), numbers.end());
            msgno_list->reserve(static_cast<std::uint32_t>(numbers.size()));
            for (std::uint32_t n : numbers) msgno_list->append(n);
            if (!ascending) msgno_list->compact();
        } else {
            msgno_list->resize(e.counted);
        }
    }
    if (store && msgno_list) {
        // With the numbers at hand the lastread position is taken from the sorted list; the
        // position found in the walk follows index order, which can differ. e gets the result for
        // the trace line.
        set_lastread_from(e.lastread);
        e.lr_index = lastread_index;
    } else {
        lastread_index = e.lr_index;
        lastread_msgno = e.lr_msgno;
    }
    trace_board(*w, board, e, -1);
    if (opened_here) huds::wide_close(*w);
}

void HudsArea::scan_area_pm() {
    HudsWideData* w = wide();
    if (!w) return;
    vmo_track t(huds::step_name(*w, "ScanAreaPM"));
    // Emptied before the early return below, so the list cannot keep the result of an earlier
    // scan.
    if (pm_list) pm_list->reset();
    if (w->wide_open && !w->pm_scanned) huds::wide_scan_pm(*w);
    // No scan is started here without a base-wide open, so the table can be empty. The lastread
    // fields and msgno_list are then left as they were.
    if (w->scan_table.empty()) {
        if (msgbase_cfg.trace_scans)
            log_printf(msgbase_cfg.log, "- Oops!  Fell into empty bracket.");
        return;
    }
    const std::uint32_t board = cfg.board;
    HudsScanEntry e;
    if (w->valid_board(board)) e = w->scan_table[board - 1];
    // Finds the first entry of the board; the loop below runs on while the board stays the same.
    // With entries for boards 2, 5, 5 and 9 and board 5 wanted, it starts at the second entry and
    // found ends as 2.
    auto lo = std::lower_bound(w->pm.begin(), w->pm.end(), board,
                               [](const HudsPmEntry& p, std::uint32_t b) { return p.board < b; });
    int found = 0;
    for (auto it = lo; it != w->pm.end() && it->board == board; ++it, ++found)
        if (pm_list) pm_list->append(it->msgno);
    if (msgno_list) {
        msgno_list->reset();
        msgno_list->resize(e.counted);
    }
    lastread_index = e.lr_index;
    lastread_msgno = e.lr_msgno;
    trace_board(*w, board, e, found);
}

// Searches the index from the start and returns the position, which callers use as record number
// in the header and to-index files. There is no return value for a miss: it is logged with what is
// known about the area and passed to the error exit. A caller for whom a missing number is normal
// has to look first, as update_hdr does.
std::uint32_t HudsArea::get_hdr_idx(std::uint32_t msgno, const char* src, unsigned line) {
    HudsWideData* w = wide();
    vmo_track t(huds::step_name(*w, "GetHdrIdx"));
    // All deleted records share this mark, so a search for it would hit whichever came first.
    if (msgno != w->layout->deleted) {
        for (std::size_t i = 0; i < w->index.size(); ++i)
            if (w->index[i].msgno == msgno) return static_cast<std::uint32_t>(i);
    }
    vlog* log = msgbase_cfg.log;
    const auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };
    const std::uint32_t count = msgno_list ? msgno_list->count() : 0;
    log_printf(log, "! %s", error_exit_text(5, src, line));
    log_printf(log, "! Failed to locate a msgno in an internal %s index.", w->layout->word);
    log_printf(log, ": Msgno %lu (%lXh) in board %u (%s,%u,%u).", ul(msgno), ul(msgno), cfg.board,
               echo_id(), count, lastread_index);
    if (count) {
        const std::uint32_t first = msgno_list->at(1);
        // The list is counted from 1, so at(1) is the first number and at(count) the last. A
        // lastread_index of 0 has no entry, and the first number is shown in its place.
        const std::uint32_t at_lr = lastread_index ? msgno_list->at(lastread_index) : first;
        log_printf(log, ": First Msgno       : %lu (%lXh).", ul(first), ul(first));
        log_printf(log, ": Msgno at lastread : %lu (%lXh).", ul(at_lr), ul(at_lr));
    }
    // Taken from the base data and not from the list, so the log shows whether the two disagree.
    const std::uint32_t real_lr = w->lastread_of(cfg.board), real_act = w->active(cfg.board);
    log_printf(log, ": Real lastread msg : %lu (%lXh).", ul(real_lr), ul(real_lr));
    log_printf(log, ": Real active msgs  : %lu (%lXh).", ul(real_act), ul(real_act));
    if (count > 2)
        log_printf(log, ": Highest-2 msgno   : %lu (%lXh).", ul(msgno_list->at(count - 2)),
                   ul(msgno_list->at(count - 2)));
    if (count > 1)
        log_printf(log, ": Highest-1 msgno   : %lu (%lXh).", ul(msgno_list->at(count - 1)),
                   ul(msgno_list->at(count - 1)));
    if (count)
        log_printf(log, ": Highest msgno     : %lu (%lXh).", ul(msgno_list->at(count)),
                   ul(msgno_list->at(count)));
    if (msgno == 0xEEEEEEEEu) {
        log_printf(log, "+ Info: This indicates a serious bug.");
        log_printf(log, "+ Advice: Report to the Author immediately.");
    }
    log_printf(log, "+ Advice: Restart or run a msgbase index rebuild utility.");
    vhooks::call_error_exit(5);
}
