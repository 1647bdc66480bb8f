// The QWK configuration object and its stored block.
#include "app/config/qwk_settings.h"

#include <algorithm>

#include "lib/file.h"
#include "lib/str_util.h"

namespace {

// Holds the per-BBS packet settings in memory and moves them to and from a fixed-width binary
// block. Two 1-based positions, one for the BBS and one for its conference, are shared state: the
// add, find, first and next calls move them, and the readers and setters of conference numbers,
// flags and line limits act on whatever they select. A conference position means something only
// together with the current BBS, so choosing a BBS comes first. Texts are shortened when they are
// set, so each leaves room for a terminator in its stored field: a width of 9 keeps 8 characters.
std::string cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, std::min(text.size(), width - 1)));
}

// Gives echoid() something to refer to when no conference is current. It has static lifetime, so
// the returned reference does not dangle.
const std::string kEmpty;

// A directory with its trailing separator, the whole of it inside the field.
std::string dir_field(const char* text, std::size_t width) {
    // An empty text stays empty, so a directory setting can be cleared.
    if (!*text) return std::string();
    std::string d = copy_dir_path(text);
    if (d.size() > width - 1) {
        // Two places are given up, one for the terminator and one for the separator put back
        // below. With a width of 260 a longer path keeps 258 characters plus '/', 259 in all.
        d.resize(width - 2);
        d += '/';
    }
    return d;
}

}  // namespace

void QwkConfig::reset() {
    bbs_.clear();
    cur_bbs_ = 0;
    cur_conf_ = 0;
}

// The order and widths here must match load() field by field. The current positions are not part
// of the block.
void QwkConfig::save(vbytes::ByteWriter& out) const {
    out.text(badmsgs_, kEchoIdWidth);
    out.text(export_path_, kPathWidth);
    out.text(import_path_, kPathWidth);
    out.text(replylinker_, kPathWidth);
    out.text(tosslog_, kPathWidth);
    out.i32(static_cast<std::int32_t>(bbs_.size()));
    // One entry takes 9 + 1 + 4 + 4 + 4 = 22 bytes, which is QwkBbs::kStoredSize. Changing a field
    // here means changing that constant too, because load() uses it to judge the count.
    for (const QwkBbs& b : bbs_) {
        out.text(b.id, QwkBbs::kIdWidth);
        out.u8(b.flags);
        out.i32(b.max_lines);
        out.u32(0);  // room of the conference pointer: never a memory address in a file
        out.i32(static_cast<std::int32_t>(b.confs.size()));
    }
    // Conferences follow after the last BBS entry, not after their own BBS, and only the counts
    // above tell which belongs to which. Each takes 21 + 4 + 81 = 106 bytes.
    for (const QwkBbs& b : bbs_)
        for (const QwkConf& c : b.confs) {
            out.text(c.name, QwkConf::kNameWidth);
            out.i32(c.number);
            out.text(c.echo_id, QwkConf::kEchoIdWidth);
        }
}

bool QwkConfig::load(vbytes::ByteReader& in) {
    // Everything is read into a separate object and moved over at the very end, so a false return
    // leaves the present settings untouched. Its positions are 0, so after a successful load
    // nothing is current.
    QwkConfig fresh;
    fresh.badmsgs_ = in.text(kEchoIdWidth);
    fresh.export_path_ = in.text(kPathWidth);
    fresh.import_path_ = in.text(kPathWidth);
    fresh.replylinker_ = in.text(kPathWidth);
    fresh.tosslog_ = in.text(kPathWidth);
    const std::int32_t count = in.i32();
    // The count is checked against the bytes left before anything is built from it. With 100 bytes
    // left, at most 100 / 22 = 4 entries are accepted, so a damaged count cannot cause a huge
    // loop.
    if (!in.ok() || count < 0 ||
        static_cast<std::size_t>(count) > in.remaining() / QwkBbs::kStoredSize)
        return false;
    // The counts have to wait here, since the conferences only come once the last BBS entry has
    // been read.
    std::vector<std::int32_t> conf_counts;
    for (std::int32_t i = 0; i < count; ++i) {
        QwkBbs b;
        b.id = in.text(QwkBbs::kIdWidth);
        b.flags = in.u8();
        b.max_lines = in.i32();
        in.u32();  // the writer's pointer room
        conf_counts.push_back(in.i32());
        fresh.bbs_.push_back(std::move(b));
    }
    if (!in.ok()) return false;
    for (std::size_t i = 0; i < fresh.bbs_.size(); ++i) {
        const std::int32_t n = conf_counts[i];
        // Checked afresh for each BBS, because the conferences of the ones before it have already
        // used up part of the remaining bytes.
        if (n < 0 || static_cast<std::size_t>(n) > in.remaining() / QwkConf::kStoredSize)
            return false;
        for (std::int32_t k = 0; k < n; ++k) {
            QwkConf c;
            c.name = in.text(QwkConf::kNameWidth);
            c.number = in.i32();
            c.echo_id = in.text(QwkConf::kEchoIdWidth);
            fresh.bbs_[i].confs.push_back(std::move(c));
        }
    }
    if (!in.ok()) return false;
    *this = std::move(fresh);
    return true;
}

// Appends without looking for an equal id; set_bbs() is the call that avoids duplicates. The new
// BBS becomes current with no conference selected.
void QwkConfig::add_bbs(std::string_view id) {
    QwkBbs b;
    b.id = cut(id, QwkBbs::kIdWidth);
    bbs_.push_back(std::move(b));
    cur_bbs_ = static_cast<int>(bbs_.size());
    cur_conf_ = 0;
}

// The first entry that matches without regard to case wins. A miss clears both positions, so the
// earlier selection is lost.
int QwkConfig::find_bbs(std::string_view id) {
    for (std::size_t i = 0; i < bbs_.size(); ++i)
        if (equal_nocase(bbs_[i].id, id)) {
            cur_bbs_ = static_cast<int>(i) + 1;
            // Unlike next_bbs(), a hit also selects the first conference. Start a walk with
            // first_conf(), since next_conf() from here would go on to the second.
            cur_conf_ = bbs_[i].confs.empty() ? 0 : 1;
            return 1;
        }
    cur_bbs_ = 0;
    cur_conf_ = 0;
    return 0;
}

void QwkConfig::set_bbs(std::string_view id) {
    // The id is compared as it would be stored.
    const std::string stored = cut(id, QwkBbs::kIdWidth);
    // The shortened id is what makes a repeated call find its entry: "LONGBBSNAME" is kept as
    // "LONGBBSN", and comparing the full text would add another BBS each time.
    if (!find_bbs(stored)) add_bbs(stored);
}

void QwkConfig::add_conference(std::string_view bbs_id, std::string_view echo_id,
                               std::string_view name, std::int32_t number) {
    set_bbs(bbs_id);
    // Not null here, because set_bbs() has either found the BBS or added it, and both leave it
    // current.
    QwkBbs* b = cur_bbs();
    QwkConf c;
    c.name = cut(name, QwkConf::kNameWidth);
    c.echo_id = cut(echo_id, QwkConf::kEchoIdWidth);
    c.number = number;
    b->confs.push_back(std::move(c));
    cur_conf_ = static_cast<int>(b->confs.size());
}

int QwkConfig::first_bbs() {
    // Position 0 stands before the first entry, so one step forward lands on it, or returns 0 when
    // the list is empty.
    cur_bbs_ = 0;
    return next_bbs();
}

int QwkConfig::next_bbs() {
    cur_conf_ = 0;
    if (static_cast<std::size_t>(cur_bbs_) < bbs_.size()) {
        ++cur_bbs_;
        return 1;
    }
    // Running off the end goes back to 0, so a further next_bbs() starts again at the first entry.
    cur_bbs_ = 0;
    return 0;
}

int QwkConfig::first_conf() {
    cur_conf_ = 0;
    return next_conf();
}

int QwkConfig::next_conf() {
    // Without a current BBS the walk ends at once with 0.
    const QwkBbs* b = cur_bbs();
    if (b && static_cast<std::size_t>(cur_conf_) < b->confs.size()) {
        ++cur_conf_;
        return 1;
    }
    cur_conf_ = 0;
    return 0;
}

// Searches the current BBS only and takes the first match. The position is cleared beforehand, so
// a miss leaves no conference current. find_confno() and find_echoid() follow the same pattern.
int QwkConfig::find_confname(std::string_view name) {
    cur_conf_ = 0;
    if (const QwkBbs* b = cur_bbs())
        for (std::size_t i = 0; i < b->confs.size(); ++i)
            if (equal_nocase(b->confs[i].name, name)) {
                cur_conf_ = static_cast<int>(i) + 1;
                return 1;
            }
    return 0;
}

int QwkConfig::find_confno(std::int32_t number) {
    cur_conf_ = 0;
    if (const QwkBbs* b = cur_bbs())
        for (std::size_t i = 0; i < b->confs.size(); ++i)
            if (b->confs[i].number == number) {
                cur_conf_ = static_cast<int>(i) + 1;
                return 1;
            }
    return 0;
}

int QwkConfig::find_echoid(std::string_view echo_id) {
    cur_conf_ = 0;
    if (const QwkBbs* b = cur_bbs())
        for (std::size_t i = 0; i < b->confs.size(); ++i)
            if (equal_nocase(b->confs[i].echo_id, echo_id)) {
                cur_conf_ = static_cast<int>(i) + 1;
                return 1;
            }
    return 0;
}

void QwkConfig::set_all_confno(std::int32_t number) {
    if (QwkBbs* b = cur_bbs())
        for (QwkConf& c : b->confs) c.number = number;
}

// Checks the position against the list on each call and turns it into a 0-based index. The pointer
// leads into the vector, so adding a BBS can invalidate it.
QwkBbs* QwkConfig::cur_bbs() {
    return cur_bbs_ > 0 && static_cast<std::size_t>(cur_bbs_) <= bbs_.size() ? &bbs_[cur_bbs_ - 1]
                                                                             : nullptr;
}

QwkConf* QwkConfig::cur_conf() {
    QwkBbs* b = cur_bbs();
    return b && cur_conf_ > 0 && static_cast<std::size_t>(cur_conf_) <= b->confs.size()
               ? &b->confs[cur_conf_ - 1]
               : nullptr;
}

const QwkBbs* QwkConfig::bbs() const {
    // The cast only lets both forms share one range check; cur_bbs() itself changes nothing.
    return const_cast<QwkConfig*>(this)->cur_bbs();
}

const QwkConf* QwkConfig::conf() const {
    return const_cast<QwkConfig*>(this)->cur_conf();
}

const std::string& QwkConfig::echoid() const {
    const QwkConf* c = conf();
    return c ? c->echo_id : kEmpty;
}

std::int32_t QwkConfig::confno(std::int32_t number) {
    QwkConf* c = cur_conf();
    if (!c) return -1;
    // The value for reading is -2 because -1 is a number that can be stored, meaning not yet
    // known. A result of -1 can therefore mean either that or no current conference.
    if (number != -2) c->number = number;
    return c->number;
}

int QwkConfig::flag(std::uint8_t bit, int value) {
    QwkBbs* b = cur_bbs();
    if (!b) return 0;
    if (value != -1) {
        // Only bit 0 of the value decides: 1 and 3 set the flag, 0 and 2 clear it.
        if (value & 1)
            b->flags = static_cast<std::uint8_t>(b->flags | bit);
        else
            b->flags = static_cast<std::uint8_t>(b->flags & ~bit);
    }
    // Gives 0 or 1 whatever the position of the bit.
    return (b->flags & bit) != 0;
}

std::int32_t QwkConfig::maxlines(std::int32_t value) {
    QwkBbs* b = cur_bbs();
    if (!b) return 0;
    // As -1 means read, a limit once set cannot be put back to -1 through this call.
    if (value != -1) b->max_lines = value;
    return b->max_lines;
}

const std::string& QwkConfig::badmsgs(const char* text) {
    if (text) badmsgs_ = cut(text, kEchoIdWidth);
    return badmsgs_;
}

const std::string& QwkConfig::export_path(const char* text) {
    // Goes through dir_field() so the separator survives shortening; the texts that are not
    // directories use plain cut().
    if (text) export_path_ = dir_field(text, kPathWidth);
    return export_path_;
}

const std::string& QwkConfig::import_path(const char* text) {
    if (text) import_path_ = dir_field(text, kPathWidth);
    return import_path_;
}

const std::string& QwkConfig::replylinker(const char* text) {
    if (text) replylinker_ = cut(text, kPathWidth);
    return replylinker_;
}

const std::string& QwkConfig::tosslog(const char* text) {
    if (text) tosslog_ = cut(text, kPathWidth);
    return tosslog_;
}
