// The address book, its picker and record editor.
#include "app/address/address_book.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/reader_keywords.h"
#include "app/config/switches.h"
#include "app/reader/reader.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "app/ui/waiting.h"
#include "lib/date.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/vstring.h"
#include "msgbase/message.h"
#include "platform/pfile.h"
#include "platform/pscreen.h"
#include "winkit/form.h"
#include "winkit/key_wait.h"
#include "winkit/pick_list.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Reads up to the first NUL, or the full width when there is none, so a field filled to its last
// byte is still read within its bounds.
std::string GetText(const std::uint8_t* b, std::size_t at, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(b + at);
    return std::string(p, strnlen(p, width));
}
// Clips to width - 1 and zeroes the whole field first, so the stored text ends in a NUL and no
// tail of a longer old value survives: a 20-byte field keeps 19 characters. The width must be at
// least 1, as width - 1 would wrap at 0.
void PutText(std::uint8_t* b, std::size_t at, std::size_t width, const std::string& s) {
    const std::size_t n = std::min(s.size(), width - 1);
    std::memset(b + at, 0, width);
    std::memcpy(b + at, s.data(), n);
}
// Low byte first, whatever the host's byte order: the bytes 34 12 (hex) give 0x1234.
std::uint16_t Get16(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// The low word comes first, and its upper half is widened before the shift so that bit 31 is not
// shifted into a signed int.
std::uint32_t Get32(const std::uint8_t* b, std::size_t at) {
    return Get16(b, at) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
void Put16(std::uint8_t* b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which plain
// char yields for 8-bit letters on many platforms.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// An empty part matches nothing, so a blank entry in a list of robot or user names does not
// exclude everybody.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}
// True for an empty string too; tabs count as blank as well as spaces.
bool Blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// Without an installed hook the failure is still returned by the calling method, just not shown.
void Notice(const char* text, const std::string& path) {
    if (addressbook_notice) addressbook_notice(text, path.c_str());
}

// The record's fields: offset and width.
struct TextField {
    std::string AddressRecord::*field;
    std::size_t at, width;
};

}  // namespace

// Decodes the fixed layout at b, which must hold kSize bytes. The offsets are part of the file
// format and have to stay in step with to_bytes.
AddressRecord AddressRecord::from_bytes(const std::uint8_t* b) {
    AddressRecord r;
    // The whole record is kept besides the decoded fields, so bytes that no field covers, such as
    // 284 and 898, go back to the file unchanged when the record is rewritten.
    std::memcpy(r.raw.data(), b, kSize);
    r.macro = GetText(b, 0, 20);
    r.name = GetText(b, 20, 128);
    r.fido = ftn_addr(Get16(b, 148), Get16(b, 150), Get16(b, 152), Get16(b, 154));
    r.internet = GetText(b, 156, 128);
    r.deleted = b[285];
    r.nick = GetText(b, 286, 40);
    r.organisation = GetText(b, 326, 78);
    // Three lines of 78 bytes each: they start at 404, 482 and 560, and the last ends at 638,
    // where the data phone begins.
    for (int i = 0; i < 3; ++i)
        r.address[i] = GetText(b, 404 + 78 * static_cast<std::size_t>(i), 78);
    r.data_phone = GetText(b, 638, 40);
    r.voice_phone = GetText(b, 678, 40);
    r.fax = GetText(b, 718, 40);
    r.first_used = Get32(b, 758);
    r.last_used = Get32(b, 762);
    r.times_used = Get32(b, 766);
    r.homepage = GetText(b, 770, 128);
    for (int i = 0; i < 3; ++i)
        r.comment[i] = GetText(b, 899 + 78 * static_cast<std::size_t>(i), 78);
    return r;
}

// The reverse of from_bytes. It overlays the decoded fields on a copy of raw, so an edit to a
// field wins over the bytes first read while the uncovered bytes are carried along.
std::array<std::uint8_t, AddressRecord::kSize> AddressRecord::to_bytes() const {
    std::array<std::uint8_t, kSize> out = raw;
    std::uint8_t* b = out.data();
    PutText(b, 0, 20, macro);
    PutText(b, 20, 128, name);
    Put16(b, 148, fido.zone);
    Put16(b, 150, fido.net);
    Put16(b, 152, fido.node);
    Put16(b, 154, fido.point);
    PutText(b, 156, 128, internet);
    // Whatever non-zero value was read, the flag is written as 1.
    b[285] = deleted ? 1 : 0;
    PutText(b, 286, 40, nick);
    PutText(b, 326, 78, organisation);
    for (int i = 0; i < 3; ++i) PutText(b, 404 + 78 * static_cast<std::size_t>(i), 78, address[i]);
    PutText(b, 638, 40, data_phone);
    PutText(b, 678, 40, voice_phone);
    PutText(b, 718, 40, fax);
    Put32(b, 758, first_used);
    Put32(b, 762, last_used);
    Put32(b, 766, times_used);
    PutText(b, 770, 128, homepage);
    for (int i = 0; i < 3; ++i) PutText(b, 899 + 78 * static_cast<std::size_t>(i), 78, comment[i]);
    return out;
}

// A failed open leaves the file closed, and the other methods check for that. The first refresh
// sees a new time and size and raises changed, which is cleared again because nothing has been
// shown yet that could be out of date.
vuserbase::vuserbase(std::string_view home) : path_(join_path_name(home, kFileName)) {
    if (!open_file()) return;
    refresh();
    changed = false;
}

// The lock is released through the open descriptor, so this has to come before the close.
vuserbase::~vuserbase() {
    if (locked_) unlock();
    if (file_.isopen()) file_.close();
}

// Opens the book for reading and writing, creating it when absent. Only EACCES is retried, for as
// long as the hook agrees; other errors give up at once. The hook is called with a count of 0 once
// the retries are over.
bool vuserbase::open_file() {
    for (unsigned long tries = 1;; ++tries) {
        if (file_.open(path_, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO) >= 0) break;
        if (errno != EACCES || !vhooks::wait_lock_retry(tries, 0, path_.c_str())) {
            if (tries > 1) vhooks::wait_lock_retry(0, 0, path_.c_str());
            Notice("Vireon's Addressbook cannot be opened.", path_);
            return false;
        }
    }
    vhooks::wait_lock_retry(0, 0, path_.c_str());
    if (file_.filelength() < static_cast<long long>(kHeaderSize + AddressRecord::kSize)) {
        // No complete record yet: the header is (re)written as zeros.
        const std::vector<std::uint8_t> header(kHeaderSize, 0);
        // A book that cannot take its header is closed again, so that later calls see it as not
        // open rather than work on a file without one.
        if (file_.lseek(0, SEEK_SET) < 0 ||
            file_.write(header.data(), header.size()) != static_cast<long>(header.size())) {
            Notice("Vireon's Addressbook cannot be opened.", path_);
            file_.close();
            return false;
        }
    }
    return true;
}

// Brings last and current into line with the file as it is now, since other programs may write to
// it. It raises changed but does not clear it; that is left to whoever has caught up, like the
// picker's redraw. If the file cannot be examined, all values stay as they were.
void vuserbase::refresh() {
    if (!file_.isopen()) return;
    pfile::FileStat st;
    if (pfile::stat_fd(file_.handle(), st) != 0) return;
    const std::int64_t mtime =
        static_cast<std::int64_t>(st.mtime.tv_sec) * 1000000000 + st.mtime.tv_nsec;
    // The size too: two writes within the clock's step leave the time alone.
    if (mtime != seen_mtime_ || st.size != seen_size_) {
        seen_mtime_ = mtime;
        seen_size_ = st.size;
        changed = true;
    }
    // The division drops an incomplete record at the end: a header followed by two and a half
    // records counts as two, so last is 1. An empty book gives last = -1.
    const std::int64_t records = st.size > static_cast<std::int64_t>(kHeaderSize)
                                     ? (st.size - static_cast<std::int64_t>(kHeaderSize)) /
                                           static_cast<std::int64_t>(AddressRecord::kSize)
                                     : 0;
    last = static_cast<long>(std::min<std::int64_t>(records, 0xFFFFFF)) - 1;
    // current stays a usable index of 0 even in an empty book, so callers must still check last or
    // the result of read.
    if (current > last) current = last < 0 ? 0 : last;
}

// Loads slot i into record without moving current. It refreshes first, so the bounds are those of
// the file at this moment. On failure record is blanked, so nothing from an earlier read can be
// taken for slot i.
bool vuserbase::read(long i) {
    refresh();
    if (i < 0 || i > last) {
        record = AddressRecord{};
        return false;
    }
    std::array<std::uint8_t, AddressRecord::kSize> b{};
    if (file_.lseek(static_cast<long long>(offset(i)), SEEK_SET) < 0 ||
        file_.read(b.data(), b.size()) != static_cast<long>(b.size())) {
        record = AddressRecord{};
        return false;
    }
    record = AddressRecord::from_bytes(b.data());
    return true;
}

// Writes record to slot i, where last + 1 appends. It takes no lock and does not update last:
// callers hold the lock and refresh afterwards.
bool vuserbase::write(long i, bool count_use) {
    if (!file_.isopen() || i < 0) return false;
    // A deleted record is not counted as used. For the first counted use of a new record both
    // dates become now and times_used goes from 0 to 1; later uses leave first_used alone.
    if (count_use && !record.deleted) {
        const std::uint32_t now = time_now();
        record.last_used = now;
        if (record.first_used == 0) record.first_used = now;
        ++record.times_used;
    }
    const auto b = record.to_bytes();
    return file_.lseek(static_cast<long long>(offset(i)), SEEK_SET) >= 0 &&
           file_.write(b.data(), b.size()) == static_cast<long>(b.size());
}

// Scans from slot 0 and stops at the first match by full name, or also by macro when asked. A hit
// leaves the match in record and its slot in current; a miss returns -1 with record as before.
// Deleted records match too, so callers check the flag. The name must not point into record,
// because the scan overwrites it.
long vuserbase::find(std::string_view name, bool macros) {
    if (Blank(name) || !file_.isopen()) return -1;
    refresh();
    // Each read below replaces record, so the caller's content is set aside for the case that
    // nothing matches.
    const AddressRecord keep = record;
    for (long i = 0; i <= last; ++i) {
        if (!read(i)) break;
        if (SameNoCase(record.name, name) || (macros && SameNoCase(record.macro, name))) {
            current = i;
            return i;
        }
    }
    record = keep;
    return -1;
}

// Locks a single byte at the start of the file as a signal between writers; read and find work
// without it. The lock is a flag, not a count, so a method that locks for itself, such as store or
// pack, must not be called while the caller holds it: its unlock would end both.
bool vuserbase::lock() {
    if (!file_.isopen()) return false;
    for (unsigned long tries = 1;; ++tries) {
        if (file_.lock(0, 1) == 0) break;
        if (!vhooks::wait_lock_retry(tries, 1, path_.c_str())) {
            vhooks::wait_lock_retry(0, 1, path_.c_str());
            Notice("Vireon's Addressbook could not be locked.", path_);
            return false;
        }
    }
    vhooks::wait_lock_retry(0, 1, path_.c_str());
    locked_ = true;
    return true;
}

// May be called without a lock held; then it does nothing.
void vuserbase::unlock() {
    if (locked_ && file_.isopen()) file_.unlock(0, 1);
    locked_ = false;
}

// Writes record to the slot that holds match, or the record's own name if match is empty, and
// appends it when neither is found. It returns the slot, or -1. Example: "Ann" renamed to "Anna"
// is stored with match "Ann" and lands in Ann's slot; without match the search for "Anna" would
// miss and a second record would be appended.
long vuserbase::store(bool count_use, std::string_view match) {
    if (!lock()) return -1;
    // find overwrites record on a hit, so the caller's version is copied first. The search name is
    // also taken from this copy and not from record itself.
    const AddressRecord wanted = record;
    // Another program may have added, changed or packed the book meanwhile.
    long at = find(match.empty() ? std::string_view(wanted.name) : match, false);
    if (at >= 0) {
        // Counting a use keeps the stored record; an edit replaces it.
        if (!count_use) {
            // The use counters come from the file, not from the edit: a use counted by another
            // program while the form was open would otherwise be lost.
            const auto counters = record;
            record = wanted;
            record.first_used = counters.first_used;
            record.last_used = counters.last_used;
            record.times_used = counters.times_used;
        }
    } else {
        // find returns before its own refresh when the name is blank, so last is brought up to
        // date here before the new slot is derived from it.
        refresh();
        at = last + 1;
        record = wanted;
    }
    const bool ok = write(at, count_use);
    if (ok) {
        // The refresh makes last cover an appended record; before it, current could lie one past
        // the end.
        current = at;
        refresh();
    }
    unlock();
    return ok ? at : -1;
}

// Removes deleted records by moving the others down in place and cutting the file. With four
// records and slot 1 deleted, slot 2 goes to 1, slot 3 to 2, and the file is cut to three.
bool vuserbase::pack() {
    if (!lock()) return false;
    refresh();
    long out = 0;
    for (long in = 0; in <= last; ++in) {
        if (!read(in)) break;
        if (record.deleted) {
            if (in < current) --current;
            continue;
        }
        // out never passes in, so a write cannot hit a record still to be read, and the file size,
        // and with it last, stays the same until the cut. Records before the first deleted one are
        // not rewritten.
        if (out != in) write(out, false);
        ++out;
    }
    // A book whose records are all deleted keeps slot 0, still marked as deleted, so the file does
    // not shrink to a bare header.
    const long keep = out == 0 ? 1 : out;
    // Truncated through the locked descriptor itself, so the lock never lapses.
    file_.chsize(static_cast<long long>(kHeaderSize +
                                        static_cast<std::uint64_t>(keep) * AddressRecord::kSize));
    refresh();
    if (current > last) current = last < 0 ? 0 : last;
    if (current < 0) current = 0;
    unlock();
    return true;
}

// Adds a person who is not in the book yet, or counts a use of one who is. The filters apply to
// new people only: a known one is counted even where collecting is off. outcome may be null.
bool AddToAddressbook(const AddressbookSettings& settings, const AddressbookPerson& person,
                      bool no_count, AddressbookOutcome* outcome) {
    AddressbookOutcome ignored;
    AddressbookOutcome& out = outcome ? *outcome : ignored;
    // The outcome is set ahead of each test to what a failure there would mean, so every early
    // return already carries its reason.
    out = AddressbookOutcome::NoName;
    if (Blank(person.name)) return false;
    out = AddressbookOutcome::NotWritten;
    vuserbase book(settings.home);
    if (!book.ok()) return false;
    // Bits 2 and 8 of the area type select the Internet address; other areas use the Fidonet one.
    const bool internet_area = (person.area_type & (2 | 8)) != 0;
    if (book.find(person.name, false) >= 0) {
        // Nothing to change without a use to count: no stale copy is written.
        if (no_count) {
            out = AddressbookOutcome::Known;
            return true;
        }
    } else {
        // collect 0 adds nobody, 1 adds people from areas with bit 1 or 2 set, and other values
        // add from all areas.
        const bool area_ok = settings.collect == 0   ? false
                             : settings.collect == 1 ? (person.area_type & (1 | 2)) != 0
                                                     : true;
        out = AddressbookOutcome::NotHere;
        if (!area_ok) return false;
        out = AddressbookOutcome::Excluded;
        // Robot and user names are matched as parts, so "robot" also excludes "Mail Robot 3". The
        // default addressee below has to match as a whole.
        for (const std::string& r : settings.robot_names)
            if (ContainsNoCase(person.name, r)) return false;
        for (const std::string& u : settings.user_names)
            if (ContainsNoCase(person.name, u)) return false;
        if (SameNoCase(person.name, person.default_to)) return false;
        out = AddressbookOutcome::NoAddress;
        // A net of 0 stands for no Fidonet address.
        if (internet_area ? Blank(person.internet) : person.fido.net == 0) return false;
        book.record = AddressRecord{};
        // The same cut that PutText makes for a 128-byte field, so store searches for the name in
        // the form in which the file holds it.
        book.record.name = person.name.substr(0, 127);
        if (internet_area)
            book.record.internet = person.internet.substr(0, 127);
        else
            book.record.fido = person.fido;
    }
    // A use of a known record is counted on the record as it stands under the
    // lock (a deleted one is written back as it is).
    const bool stored = book.store(!no_count) >= 0;
    out = stored ? AddressbookOutcome::Stored : AddressbookOutcome::NotWritten;
    return stored;
}

// Turns a name or macro into the full name and, if asked, an address that suits the area. Without
// browse a miss leaves name and address alone, so the result then depends on the address the
// caller passed in. With a null address the result is true even on a miss; only a blank name, an
// unopened book or a cancelled picker gives false.
bool LookupAddressbook(const AddressbookSettings& settings, std::string& name, std::string* address,
                       int area_type, MessageRecord* msg, bool browse) {
    if (Blank(name) && !browse) return false;
    vuserbase book(settings.home);
    if (!book.ok()) return false;
    ShowInfoWindow(" Wait - Browsing Address Book... ");
    // The find also positions book.current, which is where the picker opens if browse is set.
    const bool hit = book.find(name, true) >= 0 && !book.record.deleted;
    if (hit || browse) {
        if (browse && !RunAddressbookPicker(book, "", true, area_type)) {
            ShowInfoWindow(nullptr);
            return false;
        }
        const AddressRecord& r = book.record;
        name = r.name;
        if (msg && !Blank(r.nick)) CopyField(msg->to_pseudonym, r.nick);
        if (address) {
            if (area_type & (2 | 8)) {
                *address = r.internet;
            } else {
                *address = r.fido.net ? r.fido.make_string() : std::string();
                // Only an Internet address: it goes out through the gate.
                if (Blank(*address) && !Blank(r.internet)) {
                    // The Internet address takes the place of the name, and the real name is kept
                    // in the message's display field. *address stays empty here, so the function
                    // returns false although name and msg have been filled in.
                    name = r.internet;
                    if (msg) {
                        CopyField(msg->to_display, r.name);
                        CopyField(msg->replyaddr, r.internet);
                    }
                }
            }
        }
    }
    ShowInfoWindow(nullptr);
    return address ? !Blank(*address) : true;
}

// Opens the picker for viewing and editing, on the sender's record if the book has one. The
// display name is preferred to the plain one when it is set.
void BrowseAddressbook(const AddressbookSettings& settings, const MessageRecord& msg,
                       int area_type) {
    vuserbase book(settings.home);
    RunAddressbookPicker(book, msg.from_display[0] ? msg.from_display : msg.from, false, area_type);
}

// Fills the to or from pseudonym in steps: the first word of the name, then own_nick if the name
// is one of the user's own, else the nickname from the book. "Ann Smith" starts out as "Ann" and
// keeps that whenever a later step finds nothing.
void LookupPseudonym(const AddressbookSettings& settings, MessageRecord& msg, bool addressee,
                     std::string_view own_nick, int area_type) {
    std::string_view name = addressee ? (msg.to_display[0] ? msg.to_display : msg.to)
                                      : (msg.from_display[0] ? msg.from_display : msg.from);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const ftn_addr& a = addressee ? msg.dest : msg.orig;
    const std::string address = a.make_string();
    // A reference to the field itself, so each later CopyField replaces the default in the
    // message.
    char(&target)[128] = addressee ? msg.to_pseudonym : msg.from_pseudonym;
    auto first_word = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        return s.substr(0, s.find(' '));
    };
    CopyField(target, first_word(name));
    for (const std::string& u : settings.user_names)
        if (SameNoCase(u, name)) {
            // One of the user's own names ends here even without an own_nick, so the book is not
            // consulted for it.
            if (!own_nick.empty()) CopyField(target, first_word(own_nick));
            return;
        }
    // Only read here: a book that does not exist yet is not made for it.
    if (!file_exists(join_path_name(settings.home, vuserbase::kFileName))) return;
    vuserbase book(settings.home);
    if (!book.ok() || book.find(name, true) < 0) return;
    const AddressRecord& r = book.record;
    if (r.deleted || Blank(r.nick)) return;
    // A matching name is not enough: the address must agree too, or a namesake at another address
    // would get this person's nickname.
    bool same = false;
    if (area_type & (2 | 8)) {
        same = address == r.internet;
    } else {
        ftn_addr typed;
        typed.reset_parse(address);
        same = typed == r.fido;
    }
    if (same) CopyField(target, r.nick);
}

// The settings are built once for both calls. Without a current area the message is left
// untouched.
void LookupPseudonyms(MessageRecord& msg) {
    if (!CurrentArea) return;
    const AddressbookSettings settings = ConfiguredAddressbook();
    const std::string own_nick = CurrentArea->settings ? CurrentArea->settings->first_name : "";
    const int type = static_cast<int>(CurrentArea->cfg().type);
    LookupPseudonym(settings, msg, true, own_nick, type);
    LookupPseudonym(settings, msg, false, own_nick, type);
}

// --- the picker and the record editor --------------------------------------------

AddressbookStyle AddressbookSettingsStyle;

// Builds the style but does not install it: the picker and the editor read
// AddressbookSettingsStyle, so the result has to be assigned there. Without a configuration the
// defaults are returned.
AddressbookStyle ConfiguredAddressbookStyle() {
    AddressbookStyle st;
    if (!cfg) return st;
    // The picker is a pick list like the node browser: the same colours, bar and wrap.
    const NodeBrowserStyle list = ConfiguredNodeBrowserStyle();
    st.box_type = list.box_type;
    st.normal_attr = list.normal_attr;
    st.border_attr = list.border_attr;
    st.title_attr = list.title_attr;
    st.bar_attr = list.bar_attr;
    st.bar_position = list.bar_position;
    st.wrap = list.wrap;
    st.scrollbar_attr = ColourSlot(11, 12);
    st.input_attr = ColourSlot(ColourSetNo::Header, 7);
    st.edit_attr = ColourSlot(ColourSetNo::Header, 8);
    st.shadow = cfg->switches[Sw::WindowShadows] != 0;
    st.shadow_attr = ColourSlot(kColourSetShadow, 8);
    return st;
}

namespace {

// The scan code is in the high byte and the character in the low one: Enter is 1C with 0D, while
// Insert and Delete have no character and end in 00.
constexpr vkey kEsc = 0x011B, kEnter = 0x1C0D, kInsert = 0x5200, kDelete = 0x5300, kAltP = 0x1900;
// Stuffed by the idle routine when the key time-out runs out.
constexpr vkey kQuitAtOnce = 0xFF39;

// The fields edit the strings in text_ and not the record, so a cancelled form leaves no half-made
// edit behind. load, store and add_fields have to agree on which slot holds what.
class addressbook_form : public vwinput2 {
  public:
    addressbook_form(vwindow& w, vuserbase& book) : vwinput2(w), book_(book) {}

    // A Fidonet address with both zone and net 0 is shown as an empty field.
    void load(const AddressRecord& r) {
        text_[0] = r.name.c_str();
        text_[1] = r.macro.c_str();
        text_[2] = r.nick.c_str();
        text_[3] = r.fido.net || r.fido.zone ? r.fido.make_string().c_str() : "";
        text_[4] = r.internet.c_str();
        text_[5] = r.organisation.c_str();
        text_[6] = r.voice_phone.c_str();
        text_[7] = r.fax.c_str();
        text_[8] = r.data_phone.c_str();
        for (int i = 0; i < 3; ++i) text_[9 + i] = r.address[i].c_str();
        text_[12] = r.homepage.c_str();
        for (int i = 0; i < 3; ++i) text_[13 + i] = r.comment[i].c_str();
    }
    // Overwrites just what the form shows. The deleted flag, the use counters and the raw bytes
    // stay as they are in r, so r must start as the record being edited.
    void store(AddressRecord& r) const {
        r.name = text_[0].c_str();
        r.macro = text_[1].c_str();
        r.nick = text_[2].c_str();
        ftn_addr a = r.fido;
        a.parse(text_[3].c_str());
        r.fido = a;
        r.internet = text_[4].c_str();
        r.organisation = text_[5].c_str();
        r.voice_phone = text_[6].c_str();
        r.fax = text_[7].c_str();
        r.data_phone = text_[8].c_str();
        for (int i = 0; i < 3; ++i) r.address[i] = text_[9 + i].c_str();
        r.homepage = text_[12].c_str();
        for (int i = 0; i < 3; ++i) r.comment[i] = text_[13 + i].c_str();
    }
    // Positions have to match the captions in EditAddressRecord: a caption of 11 characters at
    // column 34 ends at 44, and its field starts at 46. width is what is visible and max what can
    // be typed, so the Internet field shows 26 columns of up to 128. The id is what validate
    // tests.
    void add_fields() {
        struct F {
            int id, row, col, width, max, slot;
        };
        static const F fields[] = {
            {1, 0, 13, 59, 128, 0},   {0, 1, 13, 20, 20, 1},   {5, 1, 46, 26, 40, 2},
            {2, 2, 13, 20, 24, 3},    {3, 2, 46, 26, 128, 4},  {6, 3, 13, 59, 78, 5},
            {11, 5, 13, 20, 40, 6},   {12, 6, 13, 20, 40, 7},  {10, 7, 13, 20, 40, 8},
            {7, 5, 46, 26, 78, 9},    {8, 6, 46, 26, 78, 10},  {9, 7, 46, 26, 78, 11},
            {16, 8, 46, 26, 128, 12}, {18, 9, 13, 59, 78, 13}, {19, 10, 13, 59, 78, 14},
            {20, 11, 13, 59, 78, 15},
        };
        for (const F& f : fields)
            add_field(f.id, f.row, f.col, f.width, &text_[f.slot], f.max, kCaseNone, kFieldEntered);
    }
    // Enter in the full-name field on a name another record has: that record.
    int validate() override {
        if (current && current->id == 1) {
            const AddressRecord keep = book_.record;
            // The hit stays in book_.record, and found_other_ tells EditAddressRecord to build its
            // result on that record instead of the one first opened.
            if (book_.find(current->text, false) >= 0) {
                found_other_ = true;
                load(book_.record);
                reload_fields();
                return 1;  // Enter goes on to the next field
            }
            book_.record = keep;
        }
        return 1;
    }
    bool found_other_ = false;

  private:
    vuserbase& book_;
    vstring text_[16];
};

// Internet addresses go in angle brackets and Fidonet ones in parentheses; without an address the
// text is empty, with no bare brackets.
std::string AddressText(const AddressRecord& r, int area_type) {
    if (area_type & (2 | 8)) return r.internet.empty() ? "" : "<" + r.internet + ">";
    if (!r.fido.net) return "";
    std::string text(1, '(');
    text += r.fido.make_string();
    text += ')';
    return text;
}

// Reads its lines straight from the book as they are painted and holds no list of its own, so
// index, slot and current are the same number. In select mode Enter returns the record; otherwise
// it edits it.
class addressbook_picker : public vwinpick {
  public:
    addressbook_picker(vuserbase& book, bool select, int area_type)
        : book_(book), select_(select), area_type_(area_type) {}

    void open() override {
        const AddressbookStyle& st = AddressbookSettingsStyle;
        // The frame lies one cell outside the list area, which leaves exactly rows by columns for
        // the text.
        window_ = win_open(top_row - 1, left_col - 1, top_row + rows, left_col + columns,
                           st.box_type, st.border_attr, st.normal_attr, st.scrollbar_attr);
        // Name and organisation share what is left beside the address. With 78 columns each gets
        // 25, so the texts start at columns 2, 28 and 54, which is where the three titles are
        // placed.
        w_ = (columns - 28) >> 1;
        win_border_text("Name", false, 2, st.title_attr);
        win_border_text("Organisation", false, w_ + 3, st.title_attr);
        win_border_text("Address", false, 2 * w_ + 4, st.title_attr);
        position_bar(st.bar_position);
        display_page();
    }
    void close() override {
        // Closed, not forgotten: the screen below gets back what the picker covered.
        if (window_ > 0 && win_select(window_) == WERR_NONE) win_close();
        window_ = -1;
    }
    // Painting overwrites book_.record, so after a display the record is the last line painted,
    // not the one under the bar; whoever needs that one reads it again.
    void print_line(unsigned index, unsigned row, int bar) override {
        std::string line;
        if (book_.read(static_cast<long>(index))) {
            const AddressRecord& r = book_.record;
            char buf[512];
            std::snprintf(buf, sizeof buf, "%c %-*.*s %-*.*s %s ", r.deleted ? 'D' : ' ', w_, w_,
                          r.name.c_str(), w_, w_, r.organisation.c_str(),
                          AddressText(r, area_type_).c_str());
            line = buf;
        }
        // Pads or cuts to the exact width, so that a shorter line, or an empty one after a failed
        // read, wipes what stood there before.
        line.resize(static_cast<std::size_t>(columns), ' ');
        win_print(static_cast<int>(row), 0, bar ? bar_color : window_color, line);
    }
    // With ten records and the bar on the first, last is 9 and the status line says "1 of 10 (9
    // left)".
    void after_move() override {
        const long last = book_.last;
        win_border_scrollbar(2, static_cast<int>(last + 1), static_cast<int>(last),
                             static_cast<int>(current), 0);
        SetStatusLineF("Vireon's Address Book - %ld of %ld (%ld left)",
                       static_cast<long>(current) + 1, last + 1, last - static_cast<long>(current));
    }
    // Returning 1 keeps the picker running and 0 ends it; aborted tells leaving from choosing.
    int handle_key() override {
        switch (key) {
            case kKeyIdleTick:
                KeyWaitIdle(kQuitAtOnce);
                return 1;
            case kQuitAtOnce:
                // Leaving at once: the screens below end as the Esc reaches them.
                the_keyboard.quit_request = 1;
                if (!kbd_has_stuffed()) kbd_stuff_key(kEsc);
                aborted = 1;
                return 0;
            case kEsc:
                aborted = 1;
                return 0;
            // Packing renumbers the slots, so the bar goes back to the first record.
            case kAltP:
                book_.current = static_cast<long>(current);
                book_.pack();
                current = 0;
                bar_row = 0;
                redraw();
                return 1;
            case kEnter: {
                if (select_) return 0;
                if (!book_.read(static_cast<long>(current)) || book_.record.deleted) return 1;
                // No lock while the form is open; the edit finds its record
                // again under the lock when it is stored.
                const std::string original = book_.record.name;
                if (EditAddressRecord(book_, static_cast<long>(current))) {
                    const long at = book_.store(false, original);
                    if (at >= 0) current = static_cast<unsigned>(at);
                }
                redraw();
                return 1;
            }
            case kInsert: {
                book_.refresh();
                const long n = book_.last;
                book_.record = AddressRecord{};
                // The slot passed here is just for the title. store chooses the real one under the
                // lock, and a name that is already in the book replaces that record's contents.
                if (EditAddressRecord(book_, n + 1)) {
                    const long at = book_.store(false);
                    if (at >= 0) current = static_cast<unsigned>(at);
                }
                redraw();
                position_bar(AddressbookSettingsStyle.bar_position);
                display_page();
                return 1;
            }
            case kDelete:
                // The record is read again under the lock, so the flag is flipped on its present
                // contents. A second Delete takes the mark away; the record itself goes with
                // Alt-P.
                if (book_.lock()) {
                    book_.refresh();
                    if (book_.read(static_cast<long>(current))) {
                        book_.record.deleted ^= 1;
                        book_.write(static_cast<long>(current), false);
                    }
                    book_.unlock();
                }
                redraw();
                return 1;
            default:
                ErrorBeep();
                return 1;
        }
    }

    // Adapts the list to a book that may have grown or shrunk and paints it again. changed is
    // cleared at the end because the screen now agrees with the file.
    void redraw() {
        book_.refresh();
        max_index = static_cast<unsigned>(std::max(book_.last, 0L));
        max_bar_row =
            static_cast<unsigned>(std::max(0L, std::min(book_.last, static_cast<long>(rows) - 1)));
        // The order counts: current is limited first, then the bar, which must not lie below
        // current. A bar at row 5 on record 3 would need records ahead of the first one to fill
        // the rows above it.
        if (current > max_index) current = max_index;
        if (bar_row > max_bar_row) bar_row = max_bar_row;
        if (current < bar_row) bar_row = current;
        if (window_ > 0) win_select(window_);
        display_page();
        after_move();
        book_.changed = false;
    }

  private:
    vuserbase& book_;
    bool select_;
    int area_type_;
    int window_ = -1;
    int w_ = 25;
};

}  // namespace

// Edits book.record in a form and leaves the result there, without writing it: on true the caller
// stores it. On false, be it a cancel or a window that did not open, the record is as before. n is
// the slot, shown in the title counting from 1.
bool EditAddressRecord(vuserbase& book, long n) {
    const AddressbookStyle& st = AddressbookSettingsStyle;
    const int cols = platform::screen_cols(), rows = platform::screen_rows();
    // The window takes 16 rows by 75 columns, frame included, and is centred: on an 80 by 25
    // screen it starts at row 4, column 2.
    const int top = (rows - 16) / 2, left = (cols - 75) / 2;
    vwindow win;
    if (win.open(top, left, top + 15, left + 74, st.box_type, st.border_attr, st.normal_attr) !=
        WERR_NONE)
        return false;
    if (st.shadow) win_shadow_on(st.shadow_attr == -1 ? 8 : st.shadow_attr);
    char title[32];
    std::snprintf(title, sizeof title, " Record <%ld> ", n + 1);
    win_title(std::string_view(title), 2, st.title_attr == -1 ? 0x71 : st.title_attr);
    static const struct {
        int row, col;
        const char* text;
    } captions[] = {
        {0, 1, "Full Name :"},  {1, 1, "Macro Name:"},   {1, 34, "Nick Name :"},
        {2, 1, "Fidonet   :"},  {2, 34, "Internet  :"},  {3, 1, "Organisat.:"},
        {5, 1, "Voice Num.:"},  {5, 34, "Address(1):"},  {6, 1, "Fax Number:"},
        {6, 34, "Address(2):"}, {7, 1, "Data Num. :"},   {7, 34, "Address(3):"},
        {8, 1, "Group     :"},  {8, 34, "Homepage  :"},  {9, 1, "Comment(1):"},
        {10, 1, "Comment(2):"}, {11, 1, "Comment(3):"},  {13, 1, "First Used:"},
        {13, 27, "Last Used:"}, {13, 53, "Times Used:"},
    };
    for (const auto& c : captions) win_print(c.row, c.col, st.normal_attr, c.text);
    win_hline(4, 0, 73, st.box_type, st.normal_attr);
    win_hline(12, 0, 73, st.box_type, st.normal_attr);
    // Needed because a name lookup in the form overwrites book.record; both the cancel path and an
    // ordinary accept go back to this copy.
    const AddressRecord before = book.record;
    // Dates as "05 Mar 24", the month from the language texts.
    auto show_date = [&](int col, std::uint32_t t) {
        if (t == 0) return;
        const std::tm tm = time_to_tm(t);
        char date[32];
        // Month names start at entry 14, so March, with tm_mon 2, is entry 16. tm_year counts from
        // 1900: 2024 is 124 and prints as 24.
        std::snprintf(date, sizeof date, "%02d %s %02d", tm.tm_mday, time_name(14 + tm.tm_mon),
                      tm.tm_year % 100);
        win_print(13, col, st.normal_attr, date);
    };
    show_date(13, before.first_used);
    show_date(38, before.last_used);
    if (before.times_used) {
        char count[16];
        std::snprintf(count, sizeof count, "%8ld", static_cast<long>(before.times_used));
        win_print(13, 64, st.normal_attr, count);
    }
    bool accepted = false;
    {
        // The inner block ends the form before the window it refers to is closed.
        addressbook_form form(win, book);
        form.setup(st.input_attr, st.input_attr, st.edit_attr, box_set(st.box_type)[13], 0);
        form.load(before);
        form.add_fields();
        accepted = form.run(6001) != 0;
        if (accepted) {
            // The record the form ends on: the one opened, or another loaded by name.
            AddressRecord r = form.found_other_ ? book.record : before;
            form.store(r);
            book.record = r;
        } else {
            book.record = before;
        }
    }
    win.close();
    return accepted;
}

// Runs the picker on an open book, with the look taken from AddressbookSettingsStyle. It returns
// true just for a choice in select mode, with the chosen record in book.record; after an abort
// that record is not to be relied on.
bool RunAddressbookPicker(vuserbase& book, std::string_view start_name, bool select_mode,
                          int area_type) {
    if (!book.ok()) return false;
    const AddressbookStyle& st = AddressbookSettingsStyle;
    addressbook_picker p(book, select_mode, area_type);
    const int screen_rows = platform::screen_rows(), screen_cols = platform::screen_cols();
    // On 25 rows, select mode starts the list at row 7 with 16 lines and browsing at row 2 with
    // 21. Both frames end at row 23, which leaves the bottom row free for the status line.
    p.top_row = (select_mode ? 6 : 1) + 1;
    p.left_col = 1;
    p.rows = screen_rows - (select_mode ? 9 : 4);
    p.columns = screen_cols - 2;
    p.frame_type = st.box_type;
    p.border_color = st.border_attr;
    p.window_color = st.normal_attr;
    p.title_color = st.title_attr;
    p.bar_color = st.bar_attr;
    p.wrap = st.wrap ? 1 : 0;
    p.help_category = 6000;
    book.refresh();
    // When browsing, the bar starts on start_name if the book has it. Select mode ignores
    // start_name and uses book.current, where an earlier find may have left it.
    if (!select_mode && book.find(start_name, false) >= 0)
        p.current = static_cast<unsigned>(book.current);
    else
        p.current = static_cast<unsigned>(std::max(book.current, 0L));
    // The pick list's indexes are unsigned, so the -1 of an empty book is raised to 0 before the
    // cast.
    p.max_index = static_cast<unsigned>(std::max(book.last, 0L));
    p.max_bar_row =
        static_cast<unsigned>(std::max(0L, std::min(book.last, static_cast<long>(p.rows) - 1)));
    // The picker counts records on the status line; the screen below gets its text back.
    const std::string saved_status = ScreenState.status_text;
    p.run();
    SetStatusLine(saved_status);
    if (!p.aborted) {
        book.current = static_cast<long>(p.current);
        // Painting has left another line's record in the book, so the chosen one is read again for
        // the caller.
        book.read(book.current);
    }
    return select_mode && !p.aborted;
}

// Copies what the address book needs out of the configuration, so its functions take plain
// settings. Without a configuration the defaults are returned.
AddressbookSettings ConfiguredAddressbook() {
    AddressbookSettings s;
    if (!cfg) return s;
    s.home = cfg->paths.home_path;
    s.collect = cfg->ident.addrbook_collect;
    s.robot_names = cfg->ident.robot_names;
    for (const ConfigUser& u : cfg->ident.users) s.user_names.push_back(u.name);
    return s;
}

// Until this has run, Notice has no hook to call and a failed open or lock goes unreported to the
// user.
void InstallAddressbookHooks() {
    // The change that needed the book is not stored: the user and the log are told.
    addressbook_notice = [](const char* text, const char* path) {
        log_printf(&ProgramLog, "! %s", text ? text : "");
        log_printf(&ProgramLog, ": %s", path ? path : "");
        ShowInfoWindowF(" %s %s ", text ? text : "", path ? path : "");
        HandleEvent(3873);
        kbd_wait_key(10000);
        ShowInfoWindow(nullptr);
    };
}

// Adds the sender of the message being read, on request. The call passes no_count, so a known
// person is reported as such and not rewritten, and a new one starts with no uses counted.
void ReadAddressbookAdd() {
    if (!reader.msg || !CurrentArea) {
        ReaderCannotAct();
        return;
    }
    const MessageRecord& m = *reader.msg;
    AddressbookPerson p;
    p.name = m.from_display[0] ? m.from_display : m.from;
    p.internet = m.inet_from;
    p.fido = m.orig;
    p.area_type = static_cast<int>(CurrentArea->cfg().type);
    if (CurrentArea->settings) p.default_to = CurrentArea->settings->default_to;
    // AddToAddressbook sets this before its first test, so it has a value on every return.
    AddressbookOutcome outcome;
    AddToAddressbook(ConfiguredAddressbook(), p, true, &outcome);
    // The user asked: what became of it is said, whatever it was.
    const char* said = nullptr;
    switch (outcome) {
        case AddressbookOutcome::Stored:
            said = "Added to the address book:";
            break;
        case AddressbookOutcome::Known:
            said = "Already in the address book:";
            break;
        case AddressbookOutcome::NoName:
            said = "Not added (the sender has no name)";
            break;
        case AddressbookOutcome::NotHere:
            said = "Not added (ADDRBOOKCOLLECT skips this area):";
            break;
        case AddressbookOutcome::Excluded:
            said = "Not added (robot, own or default name):";
            break;
        case AddressbookOutcome::NoAddress:
            said = "Not added (no address):";
            break;
        case AddressbookOutcome::NotWritten:
            said = "Not added (the address book failed):";
            break;
    }
    // There is no name to show in this case; in the others it is cut to 30 characters to keep the
    // line short.
    if (outcome == AddressbookOutcome::NoName)
        ShowInfoWindowF(" %s ", said);
    else
        ShowInfoWindowF(" %s %.30s ", said, p.name.c_str());
    kbd_wait_key(10000);
    ShowInfoWindow(nullptr);
    reader.redisplay = 1;
}

// Needs a message and an area, as the list starts at the message's sender and the area type
// decides which address is shown. The picker covers the message, hence the redisplay.
void ReadAddressbook() {
    if (!reader.msg || !CurrentArea) {
        ReaderCannotAct();
        return;
    }
    BrowseAddressbook(ConfiguredAddressbook(), *reader.msg,
                      static_cast<int>(CurrentArea->cfg().type));
    reader.redisplay = 1;
}
