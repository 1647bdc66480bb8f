/*
 * Keeps an address book as a file of fixed-size records behind a header, and adds and looks up
 * people in it. A vuserbase works through one buffer, its record member: read and find overwrite
 * it and write saves it, so a caller's data must be copied before a search. Other programs may
 * change the file at the same time, so refresh takes the record count from the file size, and
 * store and pack search and write under a lock. AddToAddressbook and LookupAddressbook each open a
 * book of their own for the length of one call.
 */
#include "app/veusrbse.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pfile.h"
#include "vall/vdate.h"
#include "vall/vhooks.h"

namespace {

// Stops at the first zero byte or at the field's width, so a field filled to its end without a
// terminator does not run into the next.
std::string GetText(const std::uint8_t* b, std::size_t at, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(b + at);
    return std::string(p, strnlen(p, width));
}
// Keeps at most width - 1 bytes, 19 for a field of 20, so a terminator always remains. Clearing
// the field first removes the tail of a longer old value. The width must be at least 1.
void PutText(std::uint8_t* b, std::size_t at, std::size_t width, const std::string& s) {
    const std::size_t n = std::min(s.size(), width - 1);
    std::memset(b + at, 0, width);
    std::memcpy(b + at, s.data(), n);
}
// Low byte first whatever the host's order: bytes 34 12 (hex) give 0x1234.
std::uint16_t Get16(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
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

// The casts matter: tolower is undefined for negative values, which plain char can hold for bytes
// above 0x7F.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// An empty part matches nothing, so an empty entry among the robot or user names does not shut
// everybody out.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}
bool Blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

void Notice(const char* text, const std::string& path) {
    if (addressbook_notice) addressbook_notice(text, path.c_str());
}

// The record's fields: offset and width.
struct TextField {
    std::string AddressRecord::*field;
    std::size_t at, width;
};

}  // namespace

// The caller must supply kSize readable bytes. They are also kept whole in raw, so that bytes no
// field covers, such as 284 and 898, survive a read and a later write.
AddressRecord AddressRecord::from_bytes(const std::uint8_t* b) {
    AddressRecord r;
    std::memcpy(r.raw.data(), b, kSize);
    r.macro = GetText(b, 0, 20);
    r.name = GetText(b, 20, 128);
    r.fido = ftn_addr(Get16(b, 148), Get16(b, 150), Get16(b, 152), Get16(b, 154));
    r.internet = GetText(b, 156, 128);
    r.deleted = b[285];
    r.nick = GetText(b, 286, 40);
    r.organisation = GetText(b, 326, 78);
    // Three lines of 78 bytes at 404, 482 and 560; they end at 638, where the next field starts.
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

// Starts from the raw bytes and lays the fields over them, so the offsets and widths here must
// stay equal to those in from_bytes.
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

// The first refresh finds a time and size it has not seen and sets changed; clearing it afterwards
// leaves the flag for later changes.
vuserbase::vuserbase(std::string_view home) : path_(join_path_name(home, kFileName)) {
    if (!open_file()) return;
    refresh();
    changed = false;
}

vuserbase::~vuserbase() {
    if (locked_) unlock();
    if (file_.isopen()) file_.close();
}

// Only EACCES is retried, for as long as the wait hook agrees; other errors give up at once. The
// hook is called with 0 tries when the waiting is over, whether it succeeded or not.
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
        if (file_.lseek(0, SEEK_SET) < 0 ||
            file_.write(header.data(), header.size()) != static_cast<long>(header.size())) {
            Notice("Vireon's Addressbook cannot be opened.", path_);
            file_.close();
            return false;
        }
    }
    return true;
}

// Brings last, current and changed in line with the file. If the file's state cannot be read, the
// old values stay. The book's own writes can raise changed too, as store and pack refresh after
// writing.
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
    // The division drops an incomplete record at the end: a header and two and a half records give
    // 2, so last becomes 1. An empty book has last at -1.
    const std::int64_t records = st.size > static_cast<std::int64_t>(kHeaderSize)
                                     ? (st.size - static_cast<std::int64_t>(kHeaderSize)) /
                                           static_cast<std::int64_t>(AddressRecord::kSize)
                                     : 0;
    last = static_cast<long>(std::min<std::int64_t>(records, 0xFFFFFF)) - 1;
    // For an empty book current goes to 0, not to -1.
    if (current > last) current = last < 0 ? 0 : last;
}

// Tests the index against the file's present size, as another program may have shortened it. On
// failure the buffer is blank, so the previous record cannot be mistaken for the one asked for.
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

// Takes no lock itself; store and pack hold one around it. There is no upper check on the index
// because writing at last + 1 is how store appends.
bool vuserbase::write(long i, bool count_use) {
    if (!file_.isopen() || i < 0) return false;
    // A deleted record is written without counting. A first_used of 0 means not used yet, so it is
    // set once, while last_used moves with each counted use.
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

// Returns the first match, deleted records included, so callers have to test that flag. A hit
// leaves the record in the buffer and its index in current; without one the buffer gets back what
// it held.
long vuserbase::find(std::string_view name, bool macros) {
    if (Blank(name) || !file_.isopen()) return -1;
    refresh();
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

// One byte at the start of the file stands for the whole book, so this holds off only programs
// that lock the same byte. A failed attempt is repeated until the wait hook declines.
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

void vuserbase::unlock() {
    if (locked_ && file_.isopen()) file_.unlock(0, 1);
    locked_ = false;
}

// Saves the buffer over the record with the same name, or appends it. A match text finds the
// record by another name: when Ann is renamed to Anne, passing "Ann" replaces the old entry
// instead of adding a second.
long vuserbase::store(bool count_use, std::string_view match) {
    if (!lock()) return -1;
    // The copy is needed because find loads the stored record into the same buffer.
    const AddressRecord wanted = record;
    // Another program may have added, changed or packed the book meanwhile.
    long at = find(match.empty() ? std::string_view(wanted.name) : match, false);
    if (at >= 0) {
        // Counting a use keeps the stored record; an edit replaces it.
        if (!count_use) {
            const auto counters = record;
            record = wanted;
            record.first_used = counters.first_used;
            record.last_used = counters.last_used;
            record.times_used = counters.times_used;
        }
    } else {
        // The new index is taken under the lock from the present size; in an empty book last is -1
        // and the record goes to 0.
        refresh();
        at = last + 1;
        record = wanted;
    }
    const bool ok = write(at, count_use);
    if (ok) {
        current = at;
        refresh();
    }
    unlock();
    return ok ? at : -1;
}

// Moves the remaining records down over the deleted ones in a single pass, then cuts the file.
// With record 1 of 0 to 3 deleted, 2 goes to 1, 3 goes to 2, and three records are kept.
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
        // out is never greater than in, so a write lands on a slot that has already been read.
        if (out != in) write(out, false);
        ++out;
    }
    // With no record left, slot 0 stays with its deleted record, since open_file takes a file
    // shorter than the header and one record as having no complete record.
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

// A name already in the book skips the filters below, which decide only about new entries. True
// means that the person is known or was stored.
bool AddToAddressbook(const AddressbookSettings& settings, const AddressbookPerson& person,
                      bool no_count) {
    if (Blank(person.name)) return false;
    vuserbase book(settings.home);
    if (!book.ok()) return false;
    // Bits 2 and 8 of the area type select the internet address; other areas use the FTN address.
    const bool internet_area = (person.area_type & (2 | 8)) != 0;
    if (book.find(person.name, false) >= 0) {
        // Nothing to change without a use to count: no stale copy is written.
        if (no_count) return true;
    } else {
        // Setting 0 collects nobody, 1 only from areas with bit 1 or 2, and other values from
        // everywhere. A type of 8 is thus refused under 1 although it is an internet area.
        const bool area_ok = settings.collect == 0   ? false
                             : settings.collect == 1 ? (person.area_type & (1 | 2)) != 0
                                                     : true;
        if (!area_ok) return false;
        // A robot or user name counts anywhere in the person's name, so "robot" also refuses "Mail
        // Robot 2".
        for (const std::string& r : settings.robot_names)
            if (ContainsNoCase(person.name, r)) return false;
        for (const std::string& u : settings.user_names)
            if (ContainsNoCase(person.name, u)) return false;
        if (SameNoCase(person.name, person.default_to)) return false;
        // A new entry needs an address of the area's kind; a net of 0 counts as none.
        if (internet_area ? Blank(person.internet) : person.fido.net == 0) return false;
        book.record = AddressRecord{};
        // 127 is the field width of 128 less the terminator, the same cut that PutText makes.
        book.record.name = person.name.substr(0, 127);
        if (internet_area)
            book.record.internet = person.internet.substr(0, 127);
        else
            book.record.fido = person.fido;
    }
    // A use of a known record is counted on the record as it stands under the
    // lock (a deleted one is written back as it is).
    return book.store(!no_count) >= 0;
}

// The name is both input and output: a macro or a name in other letter case is replaced by the
// stored name. A deleted record counts as not found and changes nothing.
bool LookupAddressbook(const AddressbookSettings& settings, std::string& name, std::string* address,
                       int area_type, std::string* nick) {
    if (Blank(name)) return false;
    vuserbase book(settings.home);
    if (!book.ok()) return false;
    if (book.find(name, true) >= 0 && !book.record.deleted) {
        const AddressRecord& r = book.record;
        name = r.name;
        if (nick && !Blank(r.nick)) *nick = r.nick;
        if (address) {
            if (area_type & (2 | 8)) {
                *address = r.internet;
            } else {
                *address = r.fido.net ? r.fido.make_string() : std::string();
                // A person with only an internet address, looked up for an FTN area, gets that
                // address as the name. The address itself stays empty, so the result is then
                // false.
                if (Blank(*address) && !Blank(r.internet)) name = r.internet;
            }
        }
    }
    // With an address pointer the result tells whether an address is there now, including one the
    // caller had already put in. Without it, true does not mean that the name was found.
    return address ? !Blank(*address) : true;
}
