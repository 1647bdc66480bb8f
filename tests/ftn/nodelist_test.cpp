/*
 * Checks how raw nodelist lines become entries, how typed names become search keys, and how two
 * kinds of nodelist index are opened, searched and walked. Parsing and keys are tested alone, from
 * tables of input and expected output. For the indexes the tests write the files byte by byte into
 * the temporary directory, so an expected position can be worked out from the data. A lookup needs
 * a successful open before it, and then position, found flag and loaded entry have to agree.
 */
#include "ftn/nodelist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/hooks.h"

namespace fs = std::filesystem;

namespace {

TEST(NodelistEntry, ParsesRawLines) {
    struct Case {
        const char* line;
        const char* status;
        const char* name;
        const char* location;
        const char* sysop;
        const char* phone;
        const char* baud;
        const char* flags;
    };
    // From top to bottom: a full line, one without flags, one that ends after the location, one
    // with a status only, and one whose baud field is no number. Underscores turn into blanks, the
    // line end is dropped, fields the line lacks come out empty, and "fast" gives the baud "0".
    const Case cases[] = {
        {",2,My_BBS,Some_City,John_Smith,1-555-1234,9600,CM,XA\r\n", "", "My BBS", "Some City",
         "John Smith", "1-555-1234", "9600", "CM,XA"},
        {"Hub,3,Ann_BBS,Town,Ann_Adams,1-555,2400", "Hub", "Ann BBS", "Town", "Ann Adams", "1-555",
         "2400", ""},
        {"Pvt,4,X,Y", "Pvt", "X", "Y", "", "", "", ""},
        {"Down", "Down", "", "", "", "", "", ""},
        {"Zone,1,Z,W,S,P,fast,", "Zone", "Z", "W", "S", "P", "0", ""},
    };
    for (const Case& c : cases) {
        ftn_nodelist_entry e;
        e.address = ftn_addr(2, 280, 1, 0);
        // Stale text shows whether parse_line clears the fields a short line does not reach: after
        // "Down" both must be empty.
        std::strcpy(e.sysop, "old");
        std::strcpy(e.flags, "old");
        e.parse_line(c.line);
        EXPECT_STREQ(e.status, c.status) << c.line;
        EXPECT_STREQ(e.name, c.name) << c.line;
        EXPECT_STREQ(e.location, c.location) << c.line;
        EXPECT_STREQ(e.sysop, c.sysop) << c.line;
        EXPECT_STREQ(e.phone, c.phone) << c.line;
        EXPECT_STREQ(e.baud, c.baud) << c.line;
        EXPECT_STREQ(e.flags, c.flags) << c.line;
        EXPECT_EQ(e.address, ftn_addr(2, 280, 1, 0));  // untouched
    }
    // Over-long fields are cut to their room.
    ftn_nodelist_entry e;
    e.parse_line(std::string(",1,") + std::string(300, 'n') + ",L,S,P,1," + std::string(300, 'f'));
    EXPECT_EQ(std::strlen(e.name), 79u);
    EXPECT_EQ(std::strlen(e.flags), 79u);
}

TEST(NodelistEntry, NameKeysAreLastNameFirst) {
    // The last word moves to the front and each word gets a capital. A dot ends a word even
    // without a blank behind it, so "John A.Smith" splits like "John A. Smith"; underscores count
    // as blanks and outer blanks go. A single word has no comma added.
    const std::pair<const char*, const char*> cases[] = {
        {"john smith", "Smith, John"},
        {"smith", "Smith"},
        {"John Q. Smith", "Smith, John Q."},
        {"John A.Smith", "Smith, John A."},
        {"  john_smith  ", "Smith, John"},
        {"", ""},
        {"j.", "J."},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ftn_vireon_nodelist_index::name_key(in), out) << in;
}

// Appends the low byte first, so 0x1234 becomes the bytes 34 12.
void PutU16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// Sets up five index records over one raw nodelist. Three of them share the name "Smith, John" but
// differ in what they point at: a real line, no raw file, and a comment line.
class OwnIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vrn_nlidx." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string raw =
            ";A comment\r\n"                                            // 0
            ",1,My_BBS,Some_City,John_Smith,1-555-1234,9600,CM,XA\r\n"  // 12
            "Hub,3,Ann_BBS,Town,Ann_Adams,1-555,2400\r\n"               // 66
            ",9,Zoe_BBS,Place,Zoe_Zimmer,-Unpublished-,300,CM\r\n";     // 107
        std::ofstream(dir_ / "nodelist.001", std::ios::binary) << raw;
        // The file number picks a line of the list file; 255 stands for a record without a raw
        // file. The offset is where the node's line starts in that raw file.
        struct Rec {
            std::uint32_t file, offset;
            ftn_addr addr;
            const char* name;
        };
        // Name order; the address order is 3, 1, 2, 0, 4.
        const Rec recs[] = {
            {0, 66, {2, 280, 3, 0}, "Adams, Ann"},   {0, 12, {2, 280, 1, 0}, "Smith, John"},
            {255, 0, {2, 280, 2, 0}, "Smith, John"}, {0, 0, {1, 100, 1, 0}, "Smith, John"},
            {0, 107, {2, 280, 9, 0}, "Zimmer, Zoe"},
        };
        std::string vxn;
        for (const Rec& r : recs) {
            // The file number takes the top byte and the offset the low 24 bits: file 0 at 66
            // gives 0x00000042, file 255 at 0 gives 0xFF000000. Low word first, the two writes
            // below store this as one little-endian 32-bit value.
            const std::uint32_t line = r.file << 24 | r.offset;
            PutU16(vxn, line & 0xFFFF);
            PutU16(vxn, static_cast<std::uint16_t>(line >> 16));
            for (std::uint16_t v : {r.addr.zone, r.addr.net, r.addr.node, r.addr.point})
                PutU16(vxn, v);
            std::string name(r.name);
            // Zero padding gives every record the same length: 4 bytes of line pointer, 8 of
            // address and 36 of name make 48.
            name.resize(36, '\0');
            vxn += name;
        }
        std::string vxa;
        // Each entry is a record number of the name file counted from 0, while position() counts
        // from 1. The third entry, 2, therefore leads to 2:280/2 at position 3 of the address
        // order.
        for (std::uint16_t r : {3, 1, 2, 0, 4}) PutU16(vxa, r);
        std::ofstream(dir_ / "virenode.vxn", std::ios::binary) << vxn;
        std::ofstream(dir_ / "virenode.vxa", std::ios::binary) << vxa;
        // The list names the raw file as the mailer sees it; the prefix rule maps it here.
        std::ofstream(dir_ / "virenode.vxl", std::ios::binary)
            << "C:\\NODELIST\\nodelist.001 123456\r\n";
        // The lambda captures nothing, so it gets the directory from the static Dir(). The prefix
        // is 12 characters long, which is why substr(12) leaves just "nodelist.001"; other paths
        // pass unchanged.
        vhooks::rewrite_path_prefix = [](std::string& path, int direction) {
            if (direction == 0 && path.rfind("C:\\NODELIST\\", 0) == 0)
                path = (Dir() / path.substr(12)).string();
        };
        Dir() = dir_;
        idx_.path = dir_.string();
    }
    void TearDown() override {
        // The index lets go of its files before the directory is removed, and the hook is reset
        // because it is global and would otherwise rewrite paths in later tests.
        idx_.close();
        vhooks::rewrite_path_prefix = nullptr;
        fs::remove_all(dir_);
    }
    static fs::path& Dir() {
        static fs::path d;
        return d;
    }
    fs::path dir_;
    ftn_vireon_nodelist_index idx_;
};

TEST_F(OwnIndex, FindsTheFirstOfEqualNamesAndWalksOn) {
    ASSERT_EQ(idx_.open(), 1);
    EXPECT_EQ(idx_.count(), 5u);
    // The typed name becomes the key "Smith, John", which records 2, 3 and 4 share. The search has
    // to land on the lowest of them, or a walk with next() would miss some.
    EXPECT_EQ(idx_.find_name("john smith"), 1);
    EXPECT_EQ(idx_.position(), 2u);
    EXPECT_EQ(idx_.found, 1);
    EXPECT_STREQ(idx_.entry.sysop, "John Smith");
    EXPECT_STREQ(idx_.entry.name, "My BBS");
    EXPECT_STREQ(idx_.entry.flags, "CM,XA");
    // The zone and net come from the index record, since the raw line holds only the node number
    // 1. A point of 0 is not written.
    EXPECT_STREQ(idx_.entry.address_text, "2:280/1");
    EXPECT_STREQ(idx_.nodelist_name(), "nodelist.001");

    // No raw file: the index data only, and the index is named.
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.found, 1);
    EXPECT_STREQ(idx_.entry.sysop, "John Smith");
    EXPECT_STREQ(idx_.entry.name, "");
    EXPECT_STREQ(idx_.entry.address_text, "2:280/2");
    EXPECT_STREQ(idx_.nodelist_name(), "VIRENODE.VXN");
    // A comment line of the raw file is not parsed.
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.found, 1);
    EXPECT_STREQ(idx_.entry.name, "");
    EXPECT_STREQ(idx_.entry.address_text, "1:100/1");
    EXPECT_EQ(idx_.next(), 1);
    // The step leaves the run of equal names, so the found flag drops although the move itself
    // succeeded.
    EXPECT_EQ(idx_.found, 0);
    EXPECT_STREQ(idx_.entry.name, "Zoe BBS");
    // The ends refuse and change nothing.
    EXPECT_EQ(idx_.next(), 0);
    EXPECT_EQ(idx_.position(), 5u);
    // The saved position is the last record. After the trip to the first one, popping must bring
    // back the loaded entry as well as the number.
    idx_.push_position();
    EXPECT_EQ(idx_.first(), 1);
    EXPECT_EQ(idx_.previous(), 0);
    EXPECT_EQ(idx_.position(), 1u);
    EXPECT_STREQ(idx_.entry.sysop, "Ann Adams");
    EXPECT_STREQ(idx_.entry.status, "Hub");
    idx_.pop_position();
    EXPECT_EQ(idx_.position(), 5u);
    EXPECT_STREQ(idx_.entry.sysop, "Zoe Zimmer");
}

TEST_F(OwnIndex, MissesStandOnTheNearestEntry) {
    ASSERT_EQ(idx_.open(), 1);
    struct Case {
        const char* name;
        const char* sysop;
    };
    // "Smyth, Joe" falls between Smith and Zimmer and stays on Smith, with which it shares "Sm".
    // "Adamz" shares more with Adams than with Smith. "Aaron" sorts before the first record and
    // "Zz" behind the last, so those two stop at the ends.
    for (const Case& c : {Case{"Joe Smyth", "John Smith"}, Case{"Adamz", "Ann Adams"},
                          Case{"Aaron", "Ann Adams"}, Case{"Zz", "Zoe Zimmer"}}) {
        EXPECT_EQ(idx_.find_name(c.name), 0) << c.name;
        EXPECT_EQ(idx_.found, 0) << c.name;
        EXPECT_STREQ(idx_.entry.sysop, c.sysop) << c.name;
    }
    EXPECT_STREQ(idx_.index_name(), "VIRENODE.VXN");

    // By address the order is the address index's.
    EXPECT_EQ(idx_.find_address({2, 280, 2, 0}), 1);
    EXPECT_EQ(idx_.position(), 3u);
    EXPECT_STREQ(idx_.index_name(), "VIRENODE.VXA");
    // 1:100/7 falls between 1:100/1 and 2:280/1 and stands on the lower one; 2:280/99 below is
    // past the end and stands on the last.
    EXPECT_EQ(idx_.find_address({1, 100, 7, 0}), 0);
    EXPECT_STREQ(idx_.entry.address_text, "1:100/1");
    EXPECT_EQ(idx_.find_address({2, 280, 99, 0}), 0);
    EXPECT_STREQ(idx_.entry.address_text, "2:280/9");
}

TEST_F(OwnIndex, OpenNeedsEveryIndexFile) {
    for (const char* missing : {"virenode.vxl", "virenode.vxn"}) {
        // Each file is moved away and put back in turn, so one file is missing at a time. After a
        // failed open the searches and moves must return 0 instead of using data from an earlier
        // round.
        fs::rename(dir_ / missing, dir_ / "moved");
        EXPECT_EQ(idx_.open(), 0) << missing;
        EXPECT_EQ(idx_.is_open, 0);
        EXPECT_EQ(idx_.find_name("john smith"), 0);
        EXPECT_EQ(idx_.first(), 0);
        fs::rename(dir_ / "moved", dir_ / missing);
    }
    // An empty index opens and finds nothing.
    std::ofstream(dir_ / "virenode.vxa", std::ios::binary | std::ios::trunc);
    // Only the address index was emptied. The name file still has its five records, yet a search
    // by name must find nothing either.
    ASSERT_EQ(idx_.open(), 1);
    EXPECT_EQ(idx_.find_name("john smith"), 0);
    EXPECT_EQ(idx_.next(), 0);
}

}  // namespace

namespace {

TEST(UserList, FindsNamesInASortedList) {
    const fs::path file =
        fs::temp_directory_path() / ("vrn_userlist." + std::to_string(::getpid()) + ".LST");
    const char* const users[][2] = {
        {"Adams, Ann", "2:280/3"},  {"Baker, Bob", "2:280/4"},  {"Clark, Carl", "1:100/1"},
        {"Doe, Jane", "2:280/5.1"}, {"Evans, Eve", "2:280/6"},  {"Fox, Fred", "2:280/7"},
        {"Green, Gil", "2:280/8"},  {"Smith, John", "2:280/1"}, {"Smith, Jon", "2:280/2"},
        {"Young, Yan", "2:280/9"},
    };
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& u : users) {
            std::string line(u[0]);
            // The address is set flush right at column 60, so every line has the same length:
            // "2:280/3" has 7 characters, the name is padded to 53, and the line end makes 62
            // bytes.
            line.resize(60 - std::strlen(u[1]), ' ');
            out << line << u[1] << "\r\n";
        }
    }
    ftn_fidouser_nodelist_index idx;
    idx.path = file.string();
    ASSERT_EQ(idx.open(), 1);
    EXPECT_EQ(idx.count(), 10u);
    EXPECT_EQ(idx.can_find_by_address(), 0);
    EXPECT_STREQ(idx.index_name(), file.filename().c_str());
    EXPECT_EQ(idx.nodelist_name(), nullptr);
    EXPECT_STREQ(idx.entry.sysop, "Ann Adams");  // line 1 is loaded at open

    EXPECT_EQ(idx.find_name("jane doe"), 1);
    EXPECT_EQ(idx.position(), 4u);
    EXPECT_STREQ(idx.entry.sysop, "Jane Doe");
    EXPECT_STREQ(idx.entry.address_text, "2:280/5.1");
    // The list is sorted by name only, so a search by address is refused and leaves the position
    // on Jane Doe.
    EXPECT_EQ(idx.find_address({2, 280, 9, 0}), 0);
    EXPECT_EQ(idx.position(), 4u);

    // A miss stands on the line that shares more of the name.
    EXPECT_EQ(idx.find_name("johnny smith"), 0);
    EXPECT_STREQ(idx.entry.sysop, "John Smith");
    EXPECT_EQ(idx.found, 0);
    EXPECT_EQ(idx.last(), 1);
    EXPECT_EQ(idx.position(), 10u);
    EXPECT_STREQ(idx.entry.sysop, "Yan Young");
    EXPECT_EQ(idx.next(), 0);
    idx.close();
    fs::remove(file);
    EXPECT_EQ(ftn_fidouser_nodelist_index::name_key("john q smith "), "Smith, John Q");
    EXPECT_EQ(ftn_fidouser_nodelist_index::name_key("smith"), "Smith");
}

}  // namespace
