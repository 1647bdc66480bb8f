/*
 * Tests the user file classes of seven BBS packages against records built from tables of sizes and
 * offsets. Each test writes a file of such records, lets a class search, add or update, and
 * compares the whole file byte for byte with what it should hold. Unused bytes have a fill value,
 * so a write outside the intended fields changes the comparison. The classes work on a file handle
 * given to them by set_file, and fields are updated in the record that a find or goto_record
 * stands on.
 */
#include "ftn/user_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "lib/log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kFill = 0xA3;  // unknown fields: a stray write shows up

// One package's record as the layout tables give it.
struct Pkg {
    const char* label;
    std::function<std::unique_ptr<VUser>()> make;
    std::size_t size;
    // How the name is stored: behind a length byte, ended by a zero, or filled up with blanks.
    enum { Pascal, Terminated, Blank } form;
    std::size_t name_width;
    std::size_t del_off;  // deleted flag (byte, or bit in a wider word)
    std::size_t del_bytes;
    // A mask of 0 means that the flag is not a bit but a letter, 'Y' for deleted and 'N' for live.
    std::uint32_t del_mask;
    bool adds;        // the package's driver adds missing users
    bool has_second;  // RA2 keeps a second copy of the name at 266
};

const Pkg kHudson{
    "Hudson", [] { return std::make_unique<HudsonUser>(); }, 158, Pkg::Pascal, 36, 119, 1, 1, true,
    false};
const Pkg kVire{"Virebase", [] { return std::make_unique<VirebaseUser>(); },
                158,        Pkg::Pascal,
                36,         119,
                1,          1,
                true,       false};
const Pkg kRA2{
    "RA2", [] { return std::make_unique<RA2User>(); }, 1016, Pkg::Pascal, 36, 434, 1, 1, true,
    true};
const Pkg kEzy{
    "Ezycom", [] { return std::make_unique<EzycomUser>(); }, 128, Pkg::Pascal, 36, 90, 1, 1, true,
    false};
const Pkg kMax{"Maximus", [] { return std::make_unique<MaximusUser>(); },
               240,       Pkg::Terminated,
               36,        164,
               2,         1,
               true,      false};
// The deleted flag is bit 0x400 of a 32-bit word, so the word is read and written as four bytes.
const Pkg kXbbs{"Xbbs", [] { return std::make_unique<XbbsUser>(); },
                1266,   Pkg::Terminated,
                36,     642,
                4,      0x400,
                false,  false};
const Pkg kPcb{
    "PCBoard", [] { return std::make_unique<PcbUser>(); }, 400, Pkg::Blank, 25, 224, 1, 0, false,
    false};

// Writes the low n bytes of v, lowest first, and drops the rest: 0x12345 in two bytes becomes 45
// 23. The size must not exceed 4, as a larger shift would go past the width of v.
void put_le(Bytes& b, std::size_t off, std::uint32_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get_le(const Bytes& b, std::size_t off, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{b[off + i]} << (8 * i);
    return v;
}

// A record of the package filled with kFill, holding the name and the live flag;
// a Maximus record also carries its size code and user number.
Bytes make_record(const Pkg& p, const std::string& name, bool live, std::uint16_t maxnum = 0) {
    Bytes r(p.size, kFill);
    // The writer sees only the name field, so a name that is too long cannot run into the fields
    // behind it.
    vbytes::ByteWriter w(std::span<std::uint8_t>(r.data(), p.name_width));
    if (p.form == Pkg::Pascal) {
        // One byte of the field is taken by the length, which leaves 35 characters of 36.
        w.pascal_text(name, p.name_width - 1);
        if (p.has_second) {
            vbytes::ByteWriter w2(std::span<std::uint8_t>(r.data() + 266, 36));
            w2.pascal_text(name, 35);
        }
    } else if (p.form == Pkg::Terminated) {
        w.text(name, p.name_width);
    } else {
        w.text_blank(name, p.name_width);
    }
    if (p.del_mask == 0) {
        r[p.del_off] = live ? 'N' : 'Y';
    } else {
        // Only the deleted bit changes and the other bits keep the fill: a live Hudson record has
        // 0xA3 & ~1 = 0xA2 in its flag byte.
        std::uint32_t v = get_le(r, p.del_off, p.del_bytes);
        v = live ? (v & ~p.del_mask) : (v | p.del_mask);
        put_le(r, p.del_off, v, p.del_bytes);
    }
    // The package is recognised by its address, so a copy of kMax would not get these fields. The
    // size code is the record size in units of 20 bytes: 240 / 20 = 12.
    if (&p == &kMax) {
        r[161] = static_cast<std::uint8_t>(p.size / 20);
        put_le(r, 108, maxnum, 2);
    }
    return r;
}

class UserFiles : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique part over the X characters, so the template has to be an array
        // that can be changed.
        char name[] = "/tmp/vusertestXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    void write(const char* name, const Bytes& data) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    Bytes read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<vfile> open(const char* name) const {
        // Opened without denying others, because the tests read and rewrite the same file through
        // streams while this handle is open.
        auto f = std::make_unique<vfile>(path(name), VO_RDWR | VO_BINARY, VSH_DENYNO);
        EXPECT_TRUE(f->isopen()) << name;
        return f;
    }

    std::string dir_;
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

// Deleted records are skipped even when their name is the one sought; exact
// search ignores case; the wildcard search copies the name as stored.
TEST_F(UserFiles, FindSkipsDeletedAndMatchesByNameOrPattern) {
    // The deleted John Smith at record 1 comes first; the live one at record 3 is the one to find.
    for (const Pkg* p : {&kHudson, &kVire, &kRA2, &kEzy, &kMax, &kXbbs, &kPcb}) {
        SCOPED_TRACE(p->label);
        const Bytes data = concat(
            {make_record(*p, "Alice Brown", true, 7), make_record(*p, "John Smith", false, 8),
             make_record(*p, "Bob Green", true, 9), make_record(*p, "JOHN SMITH", true, 12)});
        write("users", data);
        auto f = open("users");
        auto u = p->make();
        u->set_file(f.get());

        EXPECT_TRUE(u->find("john smith"));
        EXPECT_TRUE(u->is_found());
        EXPECT_EQ(u->count(), 4u);
        EXPECT_EQ(u->current(), 3u);
        // For Maximus the found index is the user number stored in the record, here 12; for the
        // others it is the record number counted from 0.
        EXPECT_EQ(u->found_index(), p == &kMax ? 12u : 3u);
        EXPECT_EQ(u->name(), "JOHN SMITH");

        std::string out;
        EXPECT_TRUE(u->find_wild("J*SMITH", &out));
        EXPECT_EQ(out, "JOHN SMITH");
        // The pattern matches record 2 although the search before it ended at record 3, so each
        // wildcard search starts from the first record again.
        EXPECT_TRUE(u->find_wild("b?b*", &out));
        EXPECT_EQ(out, "Bob Green");
        EXPECT_FALSE(u->find_wild("J*H", &out));  // the first "H" is taken: no backtracking

        // The exact search wants the whole name, not just its start.
        EXPECT_FALSE(u->find("John"));
        EXPECT_FALSE(u->is_found());
        // 0 is also the index of the first user, so only is_found() can tell a miss from a hit
        // there.
        EXPECT_EQ(u->found_index(), 0u);
        EXPECT_EQ(read("users"), data);
    }
}

// A new user goes behind the last record, written field by field; the records
// before it keep every byte.
TEST_F(UserFiles, AddAppendsTheNewRecordAndChangesNothingElse) {
    // Xbbs and PCBoard are left out, as their tables say that missing users are not added.
    for (const Pkg* p : {&kHudson, &kVire, &kRA2, &kEzy, &kMax}) {
        SCOPED_TRACE(p->label);
        const Bytes old = concat({make_record(*p, "Alice Brown", true, 40),
                                  make_record(*p, "Carl Dunn", true, 41),
                                  make_record(*p, "Gone User", false, 77)});
        write("users", old);
        auto f = open("users");
        auto u = p->make();
        u->set_file(f.get());
        ASSERT_FALSE(u->find("New User"));
        ASSERT_TRUE(u->add("New User"));

        // Fields that add does not fill are expected to be zero, so the record starts from zeros
        // and not from the fill value.
        Bytes rec(p->size, 0);
        if (p->form == Pkg::Pascal) {
            rec[0] = 8;
            std::copy_n("New User", 8, rec.begin() + 1);
            if (p->has_second) {
                rec[266] = 8;
                std::copy_n("New User", 8, rec.begin() + 267);
            }
        } else {
            std::copy_n("New User", 8, rec.begin());
            // The deleted user has number 77, which must not count, or the new number would be 78.
            put_le(rec, 108, 42, 2);  // one above the highest live number
            rec[161] = 12;
            put_le(rec, 164, 2, 2);
            put_le(rec, 140, 0xFFFE, 2);
        }
        EXPECT_EQ(read("users"), concat({old, rec}));
        EXPECT_TRUE(u->is_found());
        EXPECT_EQ(u->found_index(), p == &kMax ? 42u : 3u);
        EXPECT_EQ(u->count(), 4u);
        EXPECT_TRUE(u->find("new user"));
    }
}

// The last-read value and the posted counter change only their own bytes of
// the user's own record.
TEST_F(UserFiles, LastReadAndPostedUpdateOnlyTheirFields) {
    struct Case {
        const Pkg* pkg;
        std::size_t lastread_off, lastread_bytes, posted_off;
    };
    for (const Case& c :
         {Case{&kHudson, 130, 2, 128}, Case{&kVire, 72, 4, 128}, Case{&kRA2, 452, 4, 448}}) {
        SCOPED_TRACE(c.pkg->label);
        Bytes user = make_record(*c.pkg, "Carl Dunn", true);
        // Known start values for both fields; the posted counter sits just below its 16-bit limit
        // so that the update makes it wrap.
        put_le(user, c.lastread_off, 0x0101, c.lastread_bytes);
        put_le(user, c.posted_off, 0xFFFE, 2);
        const Bytes old = concat({make_record(*c.pkg, "Alice Brown", true), user,
                                  make_record(*c.pkg, "Bob Green", true)});
        write("users", old);
        auto f = open("users");
        auto u = c.pkg->make();
        u->set_file(f.get());
        ASSERT_TRUE(u->find("Carl Dunn"));

        EXPECT_EQ(u->get_lastread(), 0x0101u);
        // Wider than 16 bits on purpose: a two-byte field keeps 0x2345, a four-byte field the
        // whole value.
        u->set_lastread(0x12345);
        u->inc_posted(3);  // the 16-bit counter wraps as the package's would
        const std::uint32_t want = c.lastread_bytes == 2 ? 0x2345u : 0x12345u;
        EXPECT_EQ(u->get_lastread(), want);

        Bytes expect = old;
        // Carl Dunn is record 1, so his fields lie one record size further into the file. The
        // counter goes from 0xFFFE by 3 to 0x10001, of which 0x0001 is left.
        put_le(expect, c.pkg->size + c.lastread_off, want, c.lastread_bytes);
        put_le(expect, c.pkg->size + c.posted_off, 0x0001, 2);
        EXPECT_EQ(read("users"), expect);

        // A record number from the configuration, without a find before it.
        auto v = c.pkg->make();
        // A second object on the same handle starts without a position; goto_record(2) alone must
        // be enough for the update to hit the third record.
        v->set_file(f.get());
        ASSERT_TRUE(v->goto_record(2));
        v->set_lastread(9);
        EXPECT_EQ(get_le(read("users"), 2 * c.pkg->size + c.lastread_off, c.lastread_bytes), 9u);
    }
}

// Damaged files: a partial last record is never read as a user, an update of a
// record that is not there writes nothing, and an add lands on the record grid.
TEST_F(UserFiles, TruncatedFilesAreReadWithinTheirWholeRecords) {
    for (const Pkg* p : {&kHudson, &kVire, &kRA2}) {
        SCOPED_TRACE(p->label);
        Bytes partial = make_record(*p, "Half Written", true);
        partial.resize(p->size / 2);
        const Bytes whole = make_record(*p, "Alice Brown", true);
        write("users", concat({whole, partial}));
        auto f = open("users");
        auto u = p->make();
        u->set_file(f.get());

        EXPECT_FALSE(u->find("Half Written"));
        // The count is the file size divided by the record size, rounded down, so the half record
        // does not add to it.
        EXPECT_EQ(u->count(), 1u);
        EXPECT_FALSE(u->goto_record(2));
        EXPECT_EQ(u->current(), 1u);
        // After the miss the position is 1, just behind the only whole record. Reading there gives
        // 0, and the two updates below must not write.
        EXPECT_EQ(u->get_lastread(), 0u);
        u->set_lastread(5);
        u->inc_posted(5);
        EXPECT_EQ(read("users"), concat({whole, partial}));

        ASSERT_TRUE(u->add("Half Written"));
        // The new record starts where the partial one started and replaces it, so the file ends up
        // at exactly two records and the grid is kept.
        EXPECT_EQ(u->found_index(), 1u);
        const Bytes now = read("users");
        ASSERT_EQ(now.size(), 2 * p->size);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), now.begin()));

        // Shorter than one record: nobody there, the first add is record 0.
        write("users", Bytes(p->size - 1, kFill));
        auto g = open("users");
        // Giving the object a new file must also discard what it knew about the old one, or the
        // count would be wrong.
        u->set_file(g.get());
        EXPECT_FALSE(u->find("Alice Brown"));
        EXPECT_EQ(u->count(), 0u);
        ASSERT_TRUE(u->add("Alice Brown"));
        EXPECT_EQ(u->found_index(), 0u);
        EXPECT_EQ(read("users").size(), p->size);
    }
}

TEST_F(UserFiles, EmptyFileAndNoFile) {
    write("users", {});
    auto f = open("users");
    HudsonUser u;
    // Without a file every call returns false, including add and the jump to record 0.
    EXPECT_FALSE(u.find("Alice Brown"));  // no file yet
    EXPECT_FALSE(u.read_next());
    EXPECT_FALSE(u.goto_record(0));
    EXPECT_FALSE(u.add("Alice Brown"));
    EXPECT_FALSE(u.is_found());

    u.set_file(f.get());
    EXPECT_FALSE(u.find("Alice Brown"));
    EXPECT_EQ(u.count(), 0u);
    ASSERT_TRUE(u.add("Alice Brown"));
    EXPECT_EQ(u.found_index(), 0u);
    EXPECT_EQ(read("users").size(), 158u);

    // A user the package appended after our find is not overwritten.
    Bytes both = read("users");
    const Bytes other = make_record(kHudson, "Other Program", true);
    both.insert(both.end(), other.begin(), other.end());
    write("users", both);
    auto g = open("users");
    u.set_file(g.get());
    ASSERT_TRUE(u.add("Third User"));
    // The file now has 316 bytes, which are two records of 158, so the third user gets index 2. An
    // index taken from the count seen earlier would overwrite the other program's user.
    EXPECT_EQ(u.found_index(), 2u);
    const Bytes now = read("users");
    EXPECT_TRUE(std::equal(both.begin(), both.end(), now.begin()));
}

// The Maximus record size comes from byte 161 of the first record.
TEST_F(UserFiles, MaximusLearnsItsRecordSize) {
    struct Case {
        const char* what;
        std::size_t size;     // record size written
        std::uint8_t code;    // byte 161
        std::size_t learned;  // record size the reader must use
    };
    // The code times 20 is the record size, so 10 means 200. Code 0 stands for 180, and code 1
    // would mean 20 bytes, too few for a record, so it is treated as 180 too.
    for (const Case& c : {Case{"180, code 0", 180, 0, 180}, Case{"200, code 10", 200, 10, 200},
                          Case{"nonsense code 1", 180, 1, 180}}) {
        SCOPED_TRACE(c.what);
        Bytes data;
        for (auto [name, num] :
             {std::pair{"Alice Brown", 3}, {"Bob Green", 41}, {"Carl Dunn", 5}}) {
            Bytes r = make_record(kMax, name, true, static_cast<std::uint16_t>(num));
            // make_record builds 240 bytes with size code 12; the record is cut to the size under
            // test first, and then the code is replaced to match the case.
            r.resize(c.size);
            r[161] = c.code;
            data.insert(data.end(), r.begin(), r.end());
        }
        write("user.bbs", data);
        auto f = open("user.bbs");
        MaximusUser u;
        u.set_file(f.get());
        ASSERT_TRUE(u.find("Carl Dunn"));
        EXPECT_EQ(u.record_size(), c.learned);
        EXPECT_EQ(u.found_index(), 5u);
        EXPECT_EQ(u.current(), 2u);
        EXPECT_FALSE(u.find("Nobody"));
        ASSERT_TRUE(u.add("New User"));
        // The highest number, 41, belongs to the middle record, so taking the last record's 5 plus
        // one would be wrong.
        EXPECT_EQ(u.found_index(), 42u);
        const Bytes now = read("user.bbs");
        ASSERT_EQ(now.size(), 4 * c.learned);
        // The new record has the code of the learned size, 9 for 180 bytes, even where the first
        // record says 0 or 1.
        EXPECT_EQ(now[3 * c.learned + 161], c.learned / 20);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), now.begin()));
    }

    // Shorter than 180 bytes: the 240-byte size stays.
    write("user.bbs", Bytes(100, 0));
    // With 100 bytes there is no byte 161 to read a size code from.
    auto f = open("user.bbs");
    MaximusUser u;
    u.set_file(f.get());
    EXPECT_FALSE(u.find("Alice Brown"));
    EXPECT_EQ(u.record_size(), 240u);
}

TEST_F(UserFiles, EzycomPostedCounterLivesInTheExtensionFile) {
    for (int version : {102, 110}) {
        SCOPED_TRACE(version);
        // The extension record grew with the version, so set_version has to match the file, or the
        // counter of the second user would be sought at the wrong offset.
        const std::size_t ext_size = version < 110 ? 192 : 320;
        const Bytes users =
            concat({make_record(kEzy, "Alice Brown", true), make_record(kEzy, "Carl Dunn", true)});
        Bytes ext(2 * ext_size, kFill);
        // The counter is at byte 34 of a record, and the second extension record belongs to Carl
        // Dunn, who is the second user.
        put_le(ext, ext_size + 34, 10, 2);
        write("USERS.BBS", users);
        write("USERSEXT.BBS", ext);
        auto f = open("USERS.BBS");
        auto x = open("USERSEXT.BBS");
        EzycomUser u;
        u.set_version(version);
        u.set_file(f.get());
        ASSERT_TRUE(u.find("Carl Dunn"));

        u.inc_posted(4);  // no extension file yet: nothing changes
        EXPECT_EQ(read("USERS.BBS"), users);
        EXPECT_EQ(read("USERSEXT.BBS"), ext);

        u.set_ext_file(x.get());
        u.inc_posted(4);
        Bytes expect = ext;
        put_le(expect, ext_size + 34, 14, 2);
        EXPECT_EQ(read("USERSEXT.BBS"), expect);
        EXPECT_EQ(read("USERS.BBS"), users);

        ASSERT_TRUE(u.add("New User"));
        // Adding a user also appends an extension record of zeros, which keeps both files in step
        // by record number.
        expect.resize(3 * ext_size, 0);
        EXPECT_EQ(read("USERSEXT.BBS"), expect);
    }
}

// The RA2 index entry of a new user sits at its user number, whatever length
// the index had; earlier entries are kept.
TEST_F(UserFiles, RA2AddWritesIndexAndExtensionAtTheUserNumber) {
    struct Case {
        const char* what;
        std::size_t index_entries;
    };
    for (const Case& c : {Case{"index agrees", 2}, Case{"index short", 1}, Case{"index long", 4}}) {
        SCOPED_TRACE(c.what);
        write("users.bbs", concat({make_record(kRA2, "Alice Brown", true),
                                   make_record(kRA2, "Carl Dunn", true)}));
        // An index entry has 8 bytes and an extension record 200. The index may be shorter or
        // longer than the user file, and the new entry must not simply go to its end.
        const Bytes idx(c.index_entries * 8, kFill);
        const Bytes xi(2 * 200, kFill);
        write("usersidx.bbs", idx);
        write("usersxi.bbs", xi);
        auto f = open("users.bbs");
        auto i = open("usersidx.bbs");
        auto x = open("usersxi.bbs");
        RA2User u;
        u.set_file(f.get());
        u.set_index_file(i.get());
        u.set_ext_file(x.get());
        ASSERT_FALSE(u.find("John Smith"));
        ASSERT_TRUE(u.add("John Smith"));
        ASSERT_EQ(u.found_index(), 2u);

        Bytes want_idx = idx;
        // User number 2 needs bytes 16 to 23. A short index of 8 bytes is extended and the gap
        // from 8 to 15 becomes zero; a long one of 32 bytes keeps its length, and its third entry
        // is overwritten.
        if (want_idx.size() < 24) want_idx.resize(24, 0);
        put_le(want_idx, 16, 0xB270CC3A, 4);  // CRC-32 of "JOHN SMITH", not inverted
        put_le(want_idx, 20, 0xB270CC3A, 4);
        EXPECT_EQ(read("usersidx.bbs"), want_idx);
        Bytes want_xi = xi;
        want_xi.resize(600, 0);
        EXPECT_EQ(read("usersxi.bbs"), want_xi);
    }
}

TEST_F(UserFiles, PcbMailWaitingMarksUserRecordAndConferenceMap) {
    // USERS.INF: fixed part 20 bytes, one 34-byte application record, 60-byte records.
    Bytes header(16, 0);
    put_le(header, 4, 20, 2);
    put_le(header, 10, 1, 2);
    put_le(header, 12, 60, 4);
    // The header passed to set_users_inf has 16 bytes; the 34 bytes of the one application record
    // follow it, so the user records start at 50.
    const std::uint32_t header_size = 16 + 34;
    Bytes inf = header;
    inf.resize(header_size + 3 * 60, kFill);

    struct Case {
        const char* what;
        // The user's record in USERS.INF is found through this number, not by name. 0 means that
        // there is none, and 9 lies behind the three records, so in both cases only USERS changes
        // and the call still succeeds.
        std::uint32_t inf_record;  // u32 at 385, counted from 1
        bool inf_changes;
    };
    for (const Case& c : {Case{"second record", 2, true}, Case{"no record", 0, false},
                          Case{"past the end", 9, false}}) {
        SCOPED_TRACE(c.what);
        Bytes carl = make_record(kPcb, "CARL DUNN", true);
        put_le(carl, 385, c.inf_record, 4);
        const Bytes users = concat({make_record(kPcb, "ALICE BROWN", true), carl});
        write("USERS", users);
        write("USERS.INF", inf);
        auto f = open("USERS");
        auto i = open("USERS.INF");
        PcbUser u;
        u.set_file(f.get());
        u.set_users_inf(i.get(), header, header_size);

        // An unknown name returns false and leaves both files alone.
        EXPECT_FALSE(u.set_mail_waiting("Nobody Here", 10, true));
        EXPECT_EQ(read("USERS"), users);
        EXPECT_EQ(read("USERS.INF"), inf);

        ASSERT_TRUE(u.set_mail_waiting("Carl Dunn", 10, true));
        Bytes want_users = users;
        // Conference 10 is bit 2 of the second map byte, as 10 / 8 = 1 with 2 left over. Setting
        // it turns the fill 0xA3 into 0xA3 | 0x04 = 0xA7.
        want_users[400 + 100] = 0xA7;
        Bytes want_inf = inf;
        // Record 2 counted from 1 starts 60 bytes behind the header. The map follows the fixed
        // part of 20 bytes, and the bit is in its second byte: 60 + 50 + 20 + 1 = 131.
        if (c.inf_changes) want_inf[(2 - 1) * 60 + header_size + 20 + 1] = 0xA7;
        EXPECT_EQ(read("USERS"), want_users);
        EXPECT_EQ(read("USERS.INF"), want_inf);

        ASSERT_TRUE(u.set_mail_waiting("CARL DUNN", 10, false));
        // Bit 2 is not set in the fill value, so clearing it must give back exactly the old byte.
        want_users[400 + 100] = kFill;
        if (c.inf_changes) want_inf[(2 - 1) * 60 + header_size + 20 + 1] = kFill;
        EXPECT_EQ(read("USERS"), want_users);
        EXPECT_EQ(read("USERS.INF"), want_inf);
    }
}

TEST_F(UserFiles, StartUpLookUpLogsTheAddedUser) {
    write("users.bbs", make_record(kHudson, "Alice Brown", true));
    auto f = open("users.bbs");
    vlog log;
    ASSERT_EQ(log.open(path("test.log").c_str(), "Vireon", "VRN2", 0, 0, VSH_DENYNO), 0);
    HudsonUser u;
    u.set_file(f.get());
    // The result is true for a user already there as well as for one just added; the log tells
    // them apart, because only the added user is mentioned.
    EXPECT_TRUE(find_or_add_user(u, "Alice Brown", path("users.bbs"), &log));
    EXPECT_TRUE(find_or_add_user(u, "Carl Dunn", path("users.bbs"), &log));
    EXPECT_EQ(u.found_index(), 1u);
    // The log is closed before it is read, so that all its lines are in the file.
    log.close();
    const Bytes text = read("test.log");
    const std::string s(text.begin(), text.end());
    EXPECT_EQ(s.find("Alice"), std::string::npos);
    EXPECT_NE(s.find("User \"Carl Dunn\" not found in " + path("users.bbs") + "."),
              std::string::npos);
    EXPECT_NE(s.find("Now added with user number 1."), std::string::npos);
}
