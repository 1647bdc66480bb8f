// The *.MSG driver: renumbering, times read, the dump, the high-water mark,
// the user file, and the read-only flag of message files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ftn/user_files.h"
#include "lib/date.h"
#include "lib/error_text.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/fido/fido.h"
#include "platform/ppath.h"

namespace {

// Loops because one read may deliver fewer bytes than asked for. The buffer is zeroed first, so
// after a short file the bytes past the returned count are zeros, not stack rubbish. The callers
// judge the count: update_hdr and renumber accept only a full header, while the dump works with
// whatever came.
std::size_t read_header(vfile& f, std::uint8_t (&hdr)[kFidoHeaderSize]) {
    std::memset(hdr, 0, sizeof hdr);
    std::size_t got = 0;
    while (got < kFidoHeaderSize) {
        long r = f.read(hdr + got, kFidoHeaderSize - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace

// Message files marked read-only cannot be opened for writing, so update_hdr and renumber clear
// the flag before their write and put it back afterwards.
int FidoSetReadOnly(std::string_view name, bool read_only) {
    return pfile::set_read_only(name, read_only);
}

// Finds (or adds) the first user name in the Maximus user file; 0 when the
// file cannot be opened.
std::uint32_t FidoFindUser(std::string_view userfile_dir) {
    // Stands before the open because VO_CREAT below would create a user file even with no name to
    // look for.
    if (msgbase_cfg.usernames.empty()) return 0;
    std::string name = prefix_path(userfile_dir, "user.bbs");
    vfile f(name, VO_RDWR | VO_CREAT | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return 0;
    MaximusUser user;
    // The record works through a pointer to f. As f is declared first, it is destroyed last and
    // stays valid for the whole life of user.
    user.set_file(&f);
    const char* me = msgbase_cfg.first_username();
    if (!user.find(me)) {
        log_printf(msgbase_cfg.log, "* User \"%s\" not found in %s.", me, name.c_str());
        // A failed add also gives 0, so a caller cannot tell it from a missing name or a file that
        // did not open.
        if (!user.add(me)) return 0;
        log_printf(msgbase_cfg.log, "* Now added with user number %u.", user.found_index());
    }
    return user.found_index();
}

// `name` is both the pattern and the buffer for the result, limited to `room`. The file is opened
// read-only and without VO_CREAT, so a lookup never creates or extends it; a null name, no room or
// a failed open gives null.
char* FidoArea::user_lookup(char* name, std::size_t room) {
    if (!name || room == 0) return nullptr;
    std::string file = prefix_path(FidoWide().userfile_dir, "USER.BBS");
    vfile f(file, VO_RDONLY | VO_BINARY, msgbase_cfg.share_mode);
    if (!f.isopen()) return nullptr;
    MaximusUser user;
    user.set_file(&f);
    return user.find_wild_into(name, room);
}

// ---- times read ----------------------------------------------------------------

void FidoArea::update_timesread(MessageRecord& msg) {
    vmo_track t("FidoArea::update_timesread");
    // Only the counter is filled in. update_hdr takes everything else from the header on disk, so
    // other values in a possibly stale msg are not written back.
    header_change c;
    c.timesread = msg.timesread;
    update_hdr(msg.msgno, c);
}

namespace {

// The fields of a stored header in the two layouts.
constexpr stored_field kFts1Fields[] = {
    {0, 36},  {36, 36}, {72, 72}, {144, 20}, {164, 2}, {166, 2}, {168, 2},       {170, 2}, {172, 2},
    {174, 2}, {176, 2}, {178, 2}, {180, 2},  {182, 2}, {184, 2}, {186, 2, true}, {188, 2},
};
// Entries begin with offset and width. Both tables cover bytes 0 to 189 without a gap, but differ
// from 176 to 183: two four-byte fields here, four two-byte fields in the FTS-1 table. The table
// must therefore match the layout that is_opus() reports, or the merge would cut a field in half.
constexpr stored_field kOpusFields[] = {
    {0, 36},  {36, 36}, {72, 72}, {144, 20}, {164, 2}, {166, 2},       {168, 2}, {170, 2},
    {172, 2}, {174, 2}, {176, 4}, {180, 4},  {184, 2}, {186, 2, true}, {188, 2},
};

}  // namespace

// Changes a stored header by read, change and write back under one open. The header is encoded
// twice, before and after the change, and the differences are merged into the bytes read from
// disk, so what the record does not model survives. Nothing is written when the change has no
// effect.
int FidoArea::update_hdr(std::uint32_t msgno, const header_change& change) {
    vmo_track t("FidoArea::update_hdr");
    if (!msgno) return HDR_NOT_FOUND;
    // A directory we may only read keeps its headers as they are.
    if (data_.no_write || unavailable) return HDR_REFUSED;
    // Cleared only after the early refusals, so those leave an older failure text in place.
    save_failure.clear();
    const std::string name = file_name(msgno);
    // Remembered before the flag is cleared, because decode_header needs the state as it was found
    // and the file no longer shows it by then.
    const bool read_only = pfile::is_read_only(name);
    if (read_only) FidoSetReadOnly(name, false);
    int result = HDR_NOT_FOUND;
    // Starts as the flag was found, so a failed open, a short header or an unchanged record puts
    // the old state back.
    bool lok = read_only;
    // Deny-write keeps our own other runs out between the read and the write.
    const int fd = FidoTestOpen(name, VO_RDWR, VSH_DENYWR, false);
    if (fd >= 0) {
        vfile f(fd);
        std::uint8_t stored[kFidoHeaderSize];
        // A header cut short is left as it is rather than padded out.
        if (read_header(f, stored) == kFidoHeaderSize) {
            const bool opus = is_opus();
            auto fresh = std::make_unique<MessageRecord>();
            fresh->msgno = msgno;
            FidoHeader h;
            h.read(stored, sizeof stored, opus);
            decode_header(h, read_only, *fresh);
            // A copy taken before apply() alters the record; it is the base against which the
            // merge finds the changed fields.
            const MessageFields before = fresh->fields();
            result = HDR_UNCHANGED;
            if (change.apply(*fresh)) {
                std::uint8_t was[kFidoHeaderSize], now[kFidoHeaderSize];
                encode_header(before).write(was, opus);
                encode_header(*fresh).write(now, opus);
                // From here the flag follows the changed record: setting LOK makes the file
                // read-only afterwards, and clearing it leaves the file writable.
                lok = fresh->attr.word[0] & ftn_attr::w0::LOK;
                if (merge_header_fields(stored, was, now,
                                        opus ? std::span<const stored_field>(kOpusFields)
                                             : std::span<const stored_field>(kFts1Fields))) {
                    // Without the UPD bit the file keeps its access and modification times, so a
                    // mere counter or link update does not make the message look newly written.
                    const bool keep_times = !(fresh->attr.word[1] & ftn_attr::w1::UPD);
                    struct timespec atime {
                    }, mtime{};
                    // True only when the times were really read; otherwise set_times below would
                    // stamp the file with the zeroed structures.
                    const bool have_times = keep_times && pfile::get_times(fd, atime, mtime) == 0;
                    int err = 0;
                    result = vfile_write_at(f, 0, stored, sizeof stored, &err) ? HDR_UPDATED
                                                                               : HDR_NOT_FOUND;
                    if (result != HDR_UPDATED) {
                        save_failure = "its header could not be written";
                        // A short write may come without an error code, so EIO stands in for it
                        // and save_os_error() has something to record.
                        errno = err ? err : EIO;
                        save_os_error();
                        log_printf(msgbase_cfg.log,
                                   "! The header of a Fido message file could not be written.");
                        log_printf(msgbase_cfg.log, ": %s.", name.c_str());
                        log_printf(msgbase_cfg.log, ": %s", os_error_text());
                    }
                    if (have_times) pfile::set_times(fd, atime, mtime);
                }
            }
        }
    }
    // Runs on every path after the open attempt, including failures, so a file that was read-only
    // at the start does not stay writable by accident.
    if (lok) FidoSetReadOnly(name, true);
    return result;
}

// ---- high-water mark -------------------------------------------------------------

void FidoArea::set_highwater(bool highest) {
    // The mark lives in the reply field of message 1, and only echomail areas have it; elsewhere
    // that field is an ordinary reply link.
    if (!(cfg.type & area_type::echomail)) return;
    open();
    if (msgno_list && !msgno_list->empty()) {
        header_change c;
        // The list counts from 1. With messages 1, 7 and 12, `highest` stores 12 and a reset
        // stores 1.
        c.replyto = highest ? msgno_list->at(msgno_list->count()) : msgno_list->at(1);
        // The copy in memory changes only after the header update succeeded. It is cut to 16 bits
        // because the stored field has two bytes: 70000 would read back as 4464.
        if (update_hdr(1, c) > 0 && highwater_area()) data_.highwater = *c.replyto & 0xFFFF;
    }
    close();
}

void FidoArea::update_highwater() {
    set_highwater(true);
}
void FidoArea::reset_highwater() {
    set_highwater(false);
}

// ---- renumbering -------------------------------------------------------------------

int FidoArea::renumber() {
    vmo_track t("FidoRenumber");
    write_lastread();
    raw_scan(false);
    if (!msgno_list || msgno_list->empty()) return 1;

    std::vector<std::uint32_t> old(msgno_list->numbers().begin(), msgno_list->numbers().end());
    // Outside netmail, number 1 stays free for the high-water message unless the area already has
    // a message 1.
    std::uint32_t first = (cfg.type & area_type::netmail) || old.front() == 1 ? 1 : 2;
    // Fetched before any rename, while the list still has the old numbers; it is translated
    // through `moved` at the end.
    std::uint32_t last_read = lastread_number();
    std::string dir = area_dir();

    // Renames first, each onto a free name only; a message whose rename fails
    // keeps its number, and the links below follow what really happened.
    std::map<std::uint32_t, std::uint32_t> moved;  // old -> actual number
    for (std::size_t p = 0; p < old.size(); ++p) {
        std::uint32_t from = old[p];
        // Messages 3, 5 and 9 in an echomail area become 2, 3 and 4. Going upwards matters: 3 must
        // have left its name before 5 can take it.
        std::uint32_t to = first + static_cast<std::uint32_t>(p);
        moved[from] = from;
        if (from == to) continue;
        std::string src = file_name(from);
        bool read_only = pfile::is_read_only(src);
        char status[160];
        std::snprintf(status, sizeof status, "%s: %lu.msg -> %lu.msg%s", "Renumbering",
                      static_cast<unsigned long>(from), static_cast<unsigned long>(to),
                      read_only ? " (locked)" : "");
        vhooks::call_driver_status(status);
        std::string dst = dir + std::to_string(to) + ".msg";
        // If 3 cannot move to 2, then 5 finds 3 taken and stays as well, while 9 can still become
        // 4. No message is overwritten.
        if (pfile::rename_no_replace(src, dst) == 0) {
            moved[from] = to;
            forget_odd_name(from);
        } else {
            log_printf(msgbase_cfg.log, "! Renumbering: %s could not be renamed to %s.",
                       src.c_str(), dst.c_str());
        }
    }

    // Reply links of every message now name the numbers the messages have.
    std::map<std::uint32_t, std::string> names;  // actual number -> file
    // Keyed by the actual number, which sorts the messages anew: after the failure above the order
    // is 3, 4, 5, though 4 was the last one before.
    for (auto [from, to] : moved)
        names[to] = (from == to) ? file_name(from) : dir + std::to_string(to) + ".msg";
    // A link to a message that is not in the area becomes 0, since its old number may now belong
    // to another message.
    auto relink = [&](std::uint16_t n) -> std::uint16_t {
        if (!n) return 0;
        auto it = moved.find(n);
        return it == moved.end() ? 0 : static_cast<std::uint16_t>(it->second);
    };
    for (const auto& [num, name] : names) {
        bool read_only = pfile::is_read_only(name);
        std::uint8_t hdr[kFidoHeaderSize];
        {
            // This handle lives in its own block, so it is gone before the file is reopened with
            // deny-write below.
            int rfd = FidoTestOpen(name, VO_RDONLY, msgbase_cfg.share_mode, false);
            if (rfd < 0) continue;
            vfile rf(rfd);
            if (read_header(rf, hdr) < kFidoHeaderSize) continue;
        }
        // The links are stored low byte first: 34 12 at offset 184 is 0x1234.
        std::uint16_t replyto = static_cast<std::uint16_t>(hdr[184] | (hdr[185] << 8));
        std::uint16_t nextreply = static_cast<std::uint16_t>(hdr[188] | (hdr[189] << 8));
        std::uint16_t r2 = relink(replyto), n2 = relink(nextreply);
        // Files whose links stay the same are not opened for writing and keep their times.
        if (r2 == replyto && n2 == nextreply) continue;
        if (read_only) FidoSetReadOnly(name, false);
        int fd = FidoTestOpen(name, VO_RDWR, VSH_DENYWR, false);
        if (fd >= 0) {
            vfile f(fd);
            std::uint8_t a[2] = {static_cast<std::uint8_t>(r2), static_cast<std::uint8_t>(r2 >> 8)};
            std::uint8_t b[2] = {static_cast<std::uint8_t>(n2), static_cast<std::uint8_t>(n2 >> 8)};
            // Two separate writes, because the attribute word at 186 lies between the links and
            // must not be touched.
            vfile_write_at(f, 184, a, 2);
            vfile_write_at(f, 188, b, 2);
        }
        if (read_only) FidoSetReadOnly(name, true);
    }

    if (pm_list) {
        VTag pm;
        for (std::uint32_t n : pm_list->numbers()) {
            auto it = moved.find(n);
            // A number not in the area's list is kept as it is.
            pm.insert(it == moved.end() ? n : it->second);
        }
        *pm_list = pm;
    }
    msgno_list->reset();
    for (const auto& entry : names) msgno_list->append(entry.first);
    // A last-read number missing from the map yields 0, which resets the index below.
    std::uint32_t new_last = last_read ? moved[last_read] : 0;
    set_lastread_from(new_last);
    if (!new_last) lastread_index = 0;
    return 1;
}

// ---- dump ----------------------------------------------------------------------------

LineRecord* FidoArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("FidoMakeDump");
    if (!load_message(msg, MSGIO_HEADER | MSGIO_TEXT)) return nullptr;
    std::string name = file_name(msg.msgno);
    std::uint8_t hdr[kFidoHeaderSize];
    int fd = FidoTestOpen(name, VO_RDONLY, msgbase_cfg.share_mode, false);
    if (fd < 0) return nullptr;
    std::size_t got;
    {
        vfile f(fd);
        got = read_header(f, hdr);
    }
    bool opus = is_opus();
    FidoHeader h;
    h.read(hdr, got, opus);

    LineRecord* cur = nullptr;
    LineRecord* first =
        msgbase_add_line(&cur, "Hexdump of Fido/Opus-style message header and text");
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    if (name == area_dir() + std::to_string(msg.msgno) + ".msg")
        msgbase_add_linef(&cur, "File     : %s%lu.MSG", area_dir().c_str(),
                          static_cast<unsigned long>(msg.msgno));
    else
        msgbase_add_linef(&cur, "File     : %s", name.c_str());
    msgbase_add_linef(&cur, "From     : %-35.35s", h.from.c_str());
    msgbase_add_linef(&cur, "To       : %-35.35s", h.to.c_str());
    msgbase_add_linef(&cur, "Subject  : %-72.72s", h.subject.c_str());
    msgbase_add_linef(&cur, "DateTime : %-20.20s", h.date.c_str());
    // The Opus layout keeps its two time stamps where FTS-1 has zones and points, so only net and
    // node are shown.
    if (opus) {
        msgbase_add_linef(&cur, "OrigAddr : %u/%u", h.orig_net, h.orig_node);
        msgbase_add_linef(&cur, "DestAddr : %u/%u", h.dest_net, h.dest_node);
    } else {
        msgbase_add_linef(&cur, "OrigAddr : %u:%u/%u.%u", h.orig_zone, h.orig_net, h.orig_node,
                          h.orig_point);
        msgbase_add_linef(&cur, "DestAddr : %u:%u/%u.%u", h.dest_zone, h.dest_net, h.dest_node,
                          h.dest_point);
    }
    msgbase_add_linef(&cur, "Reply    : %u  See : %u", h.replyto, h.nextreply);
    msgbase_add_linef(&cur, "TimesRead: %u  Cost: %u", h.timesread, h.cost);
    msgbase_add_linef(&cur, "Attr     : %u (%04X)", h.attr, h.attr);
    if (opus) {
        msgbase_add_linef(&cur, "Written  : %s (%08lXh)", fat_stamp_text(h.written_stamp).c_str(),
                          static_cast<unsigned long>(h.written_stamp));
        msgbase_add_linef(&cur, "Arrived  : %s (%08lXh)", fat_stamp_text(h.arrived_stamp).c_str(),
                          static_cast<unsigned long>(h.arrived_stamp));
    }
    msgbase_add_linef(&cur, "UserRecno: %u (%s)", FidoWide().user_number,
                      msgbase_cfg.first_username());
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    // The last row may be shorter: the 190 bytes of the field tables give eleven full rows and one
    // of 14 at 00B0.
    for (std::size_t off = 0; off < kFidoHeaderSize; off += 16) {
        int count = static_cast<int>(std::min<std::size_t>(16, kFidoHeaderSize - off));
        char hex[128];
        hexdump_line(hex, sizeof hex, hdr + off, count, nullptr, 2);
        msgbase_add_linef(&cur, "%04X   %s", static_cast<unsigned>(off), hex);
    }
    if (head) *head = first;
    return first;
}
