// The user-file base (positioning, whole-record reads and writes, the name
// search and the append of a new user), the Virebase user record, and the
// start-up look-up that the drivers share.
#include "ftn/user_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "lib/bytes.h"
#include "lib/log.h"
#include "lib/str_util.h"

namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::size_t find_nocase(std::string_view text, std::string_view run) {
    // Without a run longer than the text being ruled out here, the caller could not rely on the
    // returned offset plus run length staying inside the text.
    if (run.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + run.size() <= text.size(); ++i)
        if (equal_nocase(text.substr(i, run.size()), run)) return i;
    return std::string_view::npos;
}

// The user-name pattern match: "*" and "?" only, case ignored, and no
// backtracking: the literal run behind a "*" is taken at its first occurrence.
bool match_simple(std::string_view text, std::string_view pattern) {
    constexpr std::size_t kMaxRun = 259;
    std::size_t t = 0, p = 0;
    while (t < text.size()) {
        if (p >= pattern.size()) return false;
        const char c = pattern[p];
        if (c == '*') {
            // A "*" at the end takes whatever is left of the text.
            if (p + 1 == pattern.size()) return true;
            std::size_t q = p + 1;
            while (q < pattern.size() && pattern[q] != '*' && pattern[q] != '?' &&
                   q - (p + 1) < kMaxRun)
                ++q;
            const std::string_view run = pattern.substr(p + 1, q - p - 1);
            // The first occurrence is final: "*ab" fails on "abcab", because the run is taken at 0
            // and the pattern is then used up with "cab" left over.
            const std::size_t at = find_nocase(text.substr(t), run);
            if (at == std::string_view::npos) return false;
            t += at + run.size();
            p = q;
        } else if (c == '?') {
            ++t;
            ++p;
        } else {
            if (lower_ascii(c) != lower_ascii(text[t])) return false;
            ++t;
            ++p;
        }
    }
    // With the text used up, the pattern may have one closing "*" left, so "a*" matches "a".
    return p == pattern.size() || (p + 1 == pattern.size() && pattern[p] == '*');
}

}  // namespace

VUser::VUser(std::size_t record_size, std::size_t name_width)
    : buffer_(record_size, 0), name_width_(name_width) {}

VUser::~VUser() = default;

void VUser::found() {
    found_index_ = current_;
    found_ = true;
}

void VUser::inc_posted(std::uint32_t) {}

std::uint32_t VUser::get_lastread() {
    return 0;
}

void VUser::set_lastread(std::uint32_t) {}

void VUser::recinit(std::string_view name) {
    // Zeroing the whole record first keeps fields of the record read before out of the new user.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    const std::size_t width = std::min(name_width_, buffer_.size());
    vbytes::ByteWriter w(std::span<std::uint8_t>(buffer_.data(), width));
    w.text(name, width);
    // One place is kept for the end mark: a width of 36 leaves at most 35 characters.
    name_ = std::string(name.substr(0, width ? width - 1 : 0));
}

std::uint32_t VUser::records_in_file() {
    if (!file_ || buffer_.empty()) return 0;
    const long long len = file_->filelength();
    if (len <= 0) return 0;
    // The division drops a partial record at the end: 300 bytes with 128-byte records count as 2.
    const unsigned long long n = static_cast<unsigned long long>(len) / buffer_.size();
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

bool VUser::goto_record(std::uint32_t index) {
    // A count from an earlier find may be stale: the package appends users too.
    if (file_ && index > count_) count_ = std::max(count_, records_in_file());
    // prev_record at record 0 wraps to 0xFFFFFFFF, which normally exceeds the count, so it ends
    // here with current_ at the count.
    if (!file_ || index > count_) {
        current_ = count_;
        return false;
    }
    file_->lseek(static_cast<long long>(index) * static_cast<long long>(buffer_.size()), SEEK_SET);
    current_ = index;
    return true;
}

bool VUser::read_raw() {
    if (!file_) return false;
    std::size_t got = 0;
    while (got < buffer_.size()) {
        // A read may deliver less than asked for, so it is repeated until the record is full or
        // nothing more comes.
        const long r = file_->read(buffer_.data() + got, buffer_.size() - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got == buffer_.size();
}

bool VUser::read_record() {
    if (!file_) return false;
    // Seeks by current_ on its own, so it does not matter where earlier reads left the file.
    file_->lseek(static_cast<long long>(current_) * static_cast<long long>(buffer_.size()),
                 SEEK_SET);
    return read_raw();
}

bool VUser::write_record() {
    if (!file_) return false;
    // A failed seek must stop the write, or the record would land on whatever the file position
    // points at.
    if (file_->lseek(static_cast<long long>(current_) * static_cast<long long>(buffer_.size()),
                     SEEK_SET) < 0)
        return false;
    std::size_t put = 0;
    while (put < buffer_.size()) {
        const long r = file_->write(buffer_.data() + put, buffer_.size() - put);
        if (r <= 0) break;
        put += static_cast<std::size_t>(r);
    }
    return put == buffer_.size();
}

bool VUser::find(std::string_view name, std::string* out, bool wildcard) {
    found_index_ = 0;
    current_ = 0;
    found_ = false;
    if (!file_) return false;
    // Must come before the count and the reads, since it may change the record size that both
    // depend on.
    prepare_find();
    file_->lseek(0, SEEK_SET);
    count_ = records_in_file();
    for (current_ = 0; current_ < count_; ++current_) {
        // Deleted and unreadable records are passed over; the file position moves on with each
        // read, in step with current_. The first match wins, and without one current_ ends at
        // count_.
        if (!read_next()) continue;
        const bool hit = wildcard ? match_simple(name_, name) : equal_nocase(name_, name);
        if (!hit) continue;
        if (wildcard && out) *out = name_;
        found();
        break;
    }
    return found_;
}

bool VUser::add(std::string_view name) {
    found_ = false;
    if (!file_) return false;
    recinit(name);
    // Behind the last whole record now, so a user the package appended since
    // our find is not overwritten.
    count_ = std::max(count_, records_in_file());
    current_ = count_;
    // Counted before the write and taken back if that fails, so that count_ covers the new record
    // when goto_record checks the index.
    ++count_;
    if (!write_record()) {
        --count_;
        return false;
    }
    // The write left the file position behind the new record, so it is set back for read_next,
    // which proves that the record arrived and is live.
    goto_record(current_);
    if (!read_next()) return false;
    // Must precede the side records: a package may place them by found_index(), as Ezycom does.
    found();
    write_side_records();
    return true;
}

std::uint8_t VUser::get8(std::size_t off) const {
    return off < buffer_.size() ? buffer_[off] : 0;
}

std::uint16_t VUser::get16(std::size_t off) const {
    vbytes::ByteReader r(buffer_.data(), buffer_.size());
    r.seek(off);
    return r.u16();
}

std::uint32_t VUser::get32(std::size_t off) const {
    vbytes::ByteReader r(buffer_.data(), buffer_.size());
    r.seek(off);
    return r.u32();
}

void VUser::put8(std::size_t off, std::uint8_t v) {
    if (off < buffer_.size()) buffer_[off] = v;
}

void VUser::put16(std::size_t off, std::uint16_t v) {
    // Keeps the unsigned subtraction below from wrapping; an offset equal to the size gives an
    // empty span.
    if (off > buffer_.size()) return;
    vbytes::ByteWriter w(std::span<std::uint8_t>(buffer_.data() + off, buffer_.size() - off));
    w.u16(v);
}

void VUser::put32(std::size_t off, std::uint32_t v) {
    if (off > buffer_.size()) return;
    vbytes::ByteWriter w(std::span<std::uint8_t>(buffer_.data() + off, buffer_.size() - off));
    w.u32(v);
}

void VUser::take_pascal_name(std::size_t off) {
    name_.clear();
    if (off >= buffer_.size() || name_width_ == 0) return;
    std::size_t len = buffer_[off];
    // A damaged length byte cannot lead outside the field or the record: with a name width of 36,
    // a stored 200 is cut to 35.
    len = std::min({len, name_width_ - 1, buffer_.size() - off - 1});
    const char* p = reinterpret_cast<const char*>(buffer_.data() + off + 1);
    name_.assign(p, len);
    // Stored as a terminated text, the name ends at a zero byte.
    const std::size_t nul = name_.find('\0');
    if (nul != std::string::npos) name_.resize(nul);
}

void VUser::take_terminated_name(std::size_t off) {
    name_.clear();
    if (off >= buffer_.size()) return;
    // Unlike the length-prefixed form, a name without a zero byte may fill the full width.
    const std::size_t width = std::min(name_width_, buffer_.size() - off);
    std::size_t n = 0;
    while (n < width && buffer_[off + n] != 0) ++n;
    name_.assign(reinterpret_cast<const char*>(buffer_.data() + off), n);
}

void VUser::store_pascal_name(std::size_t off, std::string_view name) {
    if (off >= buffer_.size() || name_width_ == 0) return;
    const std::size_t width = std::min(name_width_, buffer_.size() - off);
    vbytes::ByteWriter w(std::span<std::uint8_t>(buffer_.data() + off, width));
    // The width includes the length byte, hence one character less for the text.
    w.pascal_text(name, width - 1);
}

std::uint32_t VirebaseUser::get_lastread() {
    // Replaces the buffer with the record at current_, so the value is the one in the file now,
    // not the one from the last find.
    if (!read_record()) return 0;
    return get32(72);
}

void VirebaseUser::set_lastread(std::uint32_t value) {
    // The fresh read keeps what the package has changed in other fields since; if it fails,
    // nothing is written.
    if (!read_record()) return;
    put32(72, value);
    write_record();
}

bool find_or_add_user(VUser& user, std::string_view name, std::string_view path, vlog* log) {
    // An exact search, so "*" or "?" in the name is not a pattern; a user already present is not
    // logged.
    if (user.find(name)) return true;
    // A string_view need not end in a zero byte, which "%s" requires, hence the copies.
    const std::string n(name), p(path);
    log_printf(log, "* User \"%s\" not found in %s.", n.c_str(), p.c_str());
    if (!user.add(name)) {
        log_printf(log, "! The user could not be added to %s.", p.c_str());
        return false;
    }
    log_printf(log, "* Now added with user number %u.", static_cast<unsigned>(user.found_index()));
    return true;
}
