/*
 * Exercises a Version 7 nodelist index built from a small nodelist by the test helper: searches by
 * name and by address, walks in both orders, reading of raw lines, and behaviour on damaged files.
 * The builder writes the files into a temporary directory and the index opens them from there.
 * Some tests then patch or cut single files, so results can be compared before and after. A damage
 * notice is collected through a global hook, which the fixture installs and removes around each
 * test.
 */
#include "ftn/nodelist_v7.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/nodex_build.h"

namespace fs = std::filesystem;

namespace {

// A real-format nodelist segment; the extra nodes below make the tree three
// levels deep with four keys per block.
const char kNodelist[] =
    ";S Nodelist for a test\r\n"
    "Zone,2,Zone_Two,Europe,Zed_Zone,-Unpublished-,9600,CM\r\n"
    "Region,24,Region_24,Germany,Rex_Region,49-1,9600,CM\r\n"
    "Host,280,Net_280,Town,Hank_Host,49-2,9600\r\n"
    ",1,My_BBS,Some_City,John_Smith,1-555-1234,9600,CM,XA\r\n"
    "Hub,100,Hub_BBS,Hubtown,Ann_Adams,1-556,2400\r\n"
    ",2,Second,Place,John_Smith,1-557,14400\r\n"
    "Point,1,Pointy,Home,Pete_Point,-Unpublished-,300\r\n"
    ",3,Third,City,Bob_Baker,1-558,300\r\n"
    "Pvt,4,Private,Village,John_Smythe,-Unpublished-,300\r\n";

// Appends 50 filler nodes to the fixed lines, which gives 59 nodes in all: 9 written out above and
// 50 made here. They belong to net 280, because no later Host line changes it.
std::string Nodelist() {
    std::string text = kNodelist;
    for (int i = 10; i < 60; ++i)
        text += ",%d,Filler,Nowhere,Fill_Person" + std::to_string(i) + ",1-0,300\r\n";
    // Fill the node numbers in.
    std::string out;
    // Starts at 10 like the loop above, so the number in the sysop's name is also the node number:
    // Fill_Person37 becomes 2:280/37.
    int n = 10;
    // Each round copies the text up to the next mark, writes the number in its place and skips the
    // two characters of the mark. The rest behind the last mark is copied whole and ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t mark = text.find("%d", at);
        if (mark == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, mark - at) + std::to_string(n++);
        at = mark + 2;
    }
    return out;
}

// Two little-endian words, the low one first, give the byte order of a little-endian 32-bit value.
std::string V7Le32(std::uint32_t v) {
    return testsupport::le16(v & 0xFFFF) + testsupport::le16(v >> 16);
}

class Version7Index : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vrn_v7idx." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        idx_.path = dir_.string();
        // The lambda has no access to the fixture object, so the names of damaged files go into
        // the static list. As that list outlives a test, it is emptied here.
        nodelist_damage_notice = [](const char* file) { Notices().push_back(file); };
        Notices().clear();
    }
    void TearDown() override {
        idx_.close();
        nodelist_damage_notice = nullptr;
        fs::remove_all(dir_);
    }
    // Fewer keys per block spread the same nodes over more blocks, so searches and walks have to
    // cross block borders more often. The raw line file is written only on request; without it an
    // entry has just what the data record holds.
    void Build(bool with_dtp, int keys_per_block = 4) {
        nodex_build::options o;
        o.keys_per_block = keys_per_block;
        o.with_dtp = with_dtp;
        nodex_build::build(Nodelist(), dir_, o);
    }
    static std::vector<std::string>& Notices() {
        static std::vector<std::string> n;
        return n;
    }
    fs::path dir_;
    ftn_version7_nodelist_index idx_;
};

TEST_F(Version7Index, FindsEveryNodeOfAThreeLevelTreeByNameAndAddress) {
    Build(false);
    ASSERT_EQ(idx_.open(), 1);
    EXPECT_EQ(idx_.can_find_by_address(), 1);
    struct Case {
        const char* typed;
        const char* sysop;
        const char* address;
        const char* status;
        const char* name;
        const char* baud;
        const char* flags;
    };
    // These values come from the data records, not from raw lines: "Hub_BBS" appears as "Hub Bbs",
    // and the status of the point is empty although its line says "Point".
    const Case cases[] = {
        {"zed zone", "Zed Zone", "2:2/0", "Zone", "Zone Two", "9600", "CM"},
        {"Rex Region", "Rex Region", "2:24/0", "Region", "Region 24", "9600", "CM"},
        {"hank host", "Hank Host", "2:280/0", "Host", "Net 280", "9600", ""},
        {"ann adams", "Ann Adams", "2:280/100", "Hub", "Hub Bbs", "2400", ""},
        {"pete point", "Pete Point", "2:280/2.1", "", "Pointy", "300", ""},
        {"bob baker", "Bob Baker", "2:280/3", "", "Third", "300", ""},
        {"fill person37", "Fill Person37", "2:280/37", "", "Filler", "300", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idx_.find_name(c.typed), 1) << c.typed;
        EXPECT_EQ(idx_.found, 1) << c.typed;
        EXPECT_STREQ(idx_.entry.sysop, c.sysop) << c.typed;
        EXPECT_STREQ(idx_.entry.address_text, c.address) << c.typed;
        EXPECT_STREQ(idx_.entry.status, c.status) << c.typed;
        EXPECT_STREQ(idx_.entry.name, c.name) << c.typed;
        EXPECT_STREQ(idx_.entry.baud, c.baud) << c.typed;
        EXPECT_STREQ(idx_.entry.flags, c.flags) << c.typed;
        EXPECT_EQ(idx_.nodelist_name(), nullptr);
        EXPECT_STREQ(idx_.index_name(), "SYSOP.NDX");

        // The expected address is parsed and looked up in the other index. Both ways must lead to
        // the same sysop, and the name of the index in use has to change with the kind of search.
        ftn_addr a;
        a.reset_parse(c.address);
        EXPECT_EQ(idx_.find_address(a), 1) << c.address;
        EXPECT_STREQ(idx_.entry.sysop, c.sysop) << c.address;
        EXPECT_STREQ(idx_.index_name(), "NODEX.NDX");
    }
    EXPECT_TRUE(Notices().empty());
}

TEST_F(Version7Index, StandsOnTheFirstOfEqualNamesAndWalksTheWholeOrder) {
    Build(false, 3);
    ASSERT_EQ(idx_.open(), 1);
    ASSERT_EQ(idx_.find_name("John Smith"), 1);
    EXPECT_STREQ(idx_.entry.address_text, "2:280/1");
    // One step back leaves the two John Smiths, which proves that 2:280/1 is the first of them.
    // The two steps forward then pass it again and reach 2:280/2, where the found flag is set once
    // more without a new search.
    EXPECT_EQ(idx_.previous(), 1);
    EXPECT_EQ(idx_.found, 0);
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.found, 1);
    EXPECT_STREQ(idx_.entry.address_text, "2:280/2");
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.found, 0);
    EXPECT_STREQ(idx_.entry.sysop, "John Smythe");

    // Walking from first to last meets every node once, in order.
    for (int by_name : {1, 0}) {
        // The flag chooses which tree first, next, previous and last walk through, so it is set
        // before the walk starts.
        idx_.by_name = by_name;
        ASSERT_EQ(idx_.first(), 1);
        int n = 1;
        std::string before = idx_.entry.address_text;
        ftn_addr prev = idx_.entry.address;
        while (idx_.next()) {
            ++n;
            if (!by_name) {
                // Strictly greater rules out both a wrong order and a node met twice. In the walk
                // by name the addresses follow no order, so there only the count is checked.
                EXPECT_GT(idx_.entry.address.compare(prev), 0) << idx_.entry.address_text;
            }
            prev = idx_.entry.address;
        }
        EXPECT_EQ(n, 59) << by_name;
        EXPECT_EQ(idx_.next(), 0);
        // Saves the last node. After the jump to the first one, popping must load the last node
        // again, and last() must reach the same one by its own way through the tree.
        idx_.push_position();
        ASSERT_EQ(idx_.first(), 1);
        EXPECT_EQ(idx_.previous(), 0);
        EXPECT_STREQ(idx_.entry.address_text, before.c_str());
        idx_.pop_position();
        EXPECT_STREQ(idx_.entry.address_text, prev.make_string().c_str());
        ASSERT_EQ(idx_.last(), 1);
        EXPECT_EQ(idx_.found, 0);
        EXPECT_EQ(idx_.entry.address, prev);
    }
}

TEST_F(Version7Index, MissesStandOnTheNearestEntry) {
    Build(false, 3);
    ASSERT_EQ(idx_.open(), 1);
    // "Aardvark, Aaron" sorts before the first key and "Zoning, Zed" behind the last, "Zone, Zed",
    // so both stop at an end of the tree. "Pointer, Pete" lies behind "Point, Pete" and shares its
    // first five letters.
    const std::pair<const char*, const char*> names[] = {
        {"john smithers", "John Smith"},  // shares "Smith" and more with Smith than Smythe
        {"aaron aardvark", "Ann Adams"},
        {"zed zoning", "Zed Zone"},
        {"pete pointer", "Pete Point"},
    };
    for (const auto& [typed, sysop] : names) {
        EXPECT_EQ(idx_.find_name(typed), 0) << typed;
        EXPECT_EQ(idx_.found, 0) << typed;
        EXPECT_STREQ(idx_.entry.sysop, sysop) << typed;
    }
    // A miss stands on the next lower address: point 5 of node 2 falls back to point 1, and point
    // 7 of node 36 to the node itself. 1:1/1 has nothing below it and gets the first node;
    // 2:280/999 gets the last.
    const std::pair<ftn_addr, const char*> addresses[] = {
        {{2, 280, 2, 5}, "2:280/2.1"},
        {{2, 280, 999, 0}, "2:280/100"},
        {{1, 1, 1, 0}, "2:2/0"},
        {{2, 280, 36, 7}, "2:280/36"},
    };
    for (const auto& [a, text] : addresses) {
        EXPECT_EQ(idx_.find_address(a), 0) << text;
        EXPECT_STREQ(idx_.entry.address_text, text);
    }
}

TEST_F(Version7Index, RawLinesComeFromTheLineFile) {
    Build(true);
    ASSERT_EQ(idx_.open(), 1);
    ASSERT_EQ(idx_.find_address({2, 280, 1, 0}), 1);
    EXPECT_STREQ(idx_.nodelist_name(), "NODEX.DTP");
    EXPECT_STREQ(idx_.entry.name, "My BBS");  // as the line writes it
    EXPECT_STREQ(idx_.entry.phone, "1-555-1234");
    EXPECT_STREQ(idx_.entry.flags, "CM,XA");
    EXPECT_STREQ(idx_.entry.address_text, "2:280/1");
    ASSERT_EQ(idx_.find_address({2, 280, 2, 1}), 1);
    EXPECT_STREQ(idx_.entry.status, "Point");
    EXPECT_STREQ(idx_.entry.name, "Pointy");

    // A line length of 1024 leaves the node as the record has it.
    const std::string dtp = testsupport::read_file(dir_ / "NODEX.DTP");
    // The two bytes in front of a line's text hold its length, low byte first, so the patch goes
    // there.
    const std::size_t at = dtp.find(",1,My_BBS") - 2;
    testsupport::patch_file(dir_ / "NODEX.DTP", at, testsupport::le16(1024));
    // The index is still open, so the lookup has to read the changed length from the file. The
    // address is found all the same; only the details fall back to the data record, which lacks
    // the flag XA.
    ASSERT_EQ(idx_.find_address({2, 280, 1, 0}), 1);
    EXPECT_EQ(idx_.nodelist_name(), nullptr);
    EXPECT_STREQ(idx_.entry.name, "My Bbs");
    EXPECT_STREQ(idx_.entry.flags, "CM");
    EXPECT_STREQ(idx_.entry.baud, "9600");
}

TEST(Version7Unpack, ThreeCharactersPerWordWithAllFortyDefined) {
    // A word is a number in base 40 with three digits, each an index into the table. Digit 0 is
    // the blank, so a zero word gives three blanks and not an empty string.
    const std::uint8_t zero[] = {0, 0};
    EXPECT_EQ(ftn_version7_nodelist_index::unpack(zero, 2), "   ");
    // 39 * 1600 + 38 * 40 + 1 = 63921: the last place, "9" and "E".
    const std::uint8_t top[] = {63921 & 0xFF, 63921 >> 8};
    EXPECT_EQ(ftn_version7_nodelist_index::unpack(top, 2), "?9E");
    EXPECT_EQ(std::strlen(ftn_version7_nodelist_index::kPackTable), 40u);
    // This key drops the dot after the initial, unlike the key of ftn_vireon_nodelist_index, which
    // keeps "Q.". The keys of the two classes are not interchangeable.
    EXPECT_EQ(ftn_version7_nodelist_index::name_key("john q. smith"), "Smith, John Q");
    EXPECT_EQ(ftn_version7_nodelist_index::name_key("smith "), "Smith");
}

TEST_F(Version7Index, DamagedFilesGiveNotFoundAndANotice) {
    Build(false, 3);
    const std::string ndx = testsupport::read_file(dir_ / "SYSOP.NDX");
    const std::string good_root = ndx.substr(2, 4);
    // The root's block number stands at offset 2 of the first block. It is a 32-bit field, but the
    // low two bytes are enough for a file this small. Blocks are 512 bytes, so the root starts at
    // root * 512.
    const std::uint32_t root =
        static_cast<unsigned char>(ndx[2]) | static_cast<unsigned char>(ndx[3]) << 8;
    // The first ref's key of the root: a search for it descends into its child.
    const std::size_t key_at = static_cast<unsigned char>(ndx[root * 512 + 16]) |
                               static_cast<unsigned char>(ndx[root * 512 + 17]) << 8;
    // The first reference of a block starts at byte 16: two bytes for the key's offset within the
    // block, then its length at 18, and the child's block number at 24.
    const std::size_t key_len = static_cast<unsigned char>(ndx[root * 512 + 18]);
    const std::string first_ref = ndx.substr(root * 512 + key_at, key_len);
    // Turns the stored "Last, First" back into "First Last", because find_name takes names as
    // typed and builds the key itself.
    const std::string first_ref_typed =
        first_ref.substr(first_ref.find(", ") + 2) + " " + first_ref.substr(0, first_ref.find(','));
    // One patch together with a name whose search is sure to meet the patched bytes.
    struct Damage {
        const char* what;
        std::size_t at;
        std::string bytes;
        std::string search;
    };
    // The search name steers the way down: "aaa" sorts before all keys and goes into the first
    // child, "zzz" sorts behind them, and the root's own first key leads into the child of that
    // reference. The root as its own first child would make a search that trusts it go round
    // forever.
    const Damage damages[] = {
        {"block size 0", 0, testsupport::le16(0), "fill person30"},
        {"root past the end", 2, V7Le32(0x7FFFFFF0), "fill person30"},
        {"key count too large", root * 512 + 12, testsupport::le16(0x7FFF), "fill person30"},
        {"negative key count", root * 512 + 12, testsupport::le16(0x8000), "zzz"},
        {"key past the block", root * 512 + 16, testsupport::le16(510), "fill person30"},
        {"first child is the root", root * 512, V7Le32(root), "aaa"},
        {"child block 0", root * 512 + 16 + 8, V7Le32(0), first_ref_typed},
        {"child past the end", root * 512 + 16 + 8, V7Le32(9999), first_ref_typed},
    };
    for (const Damage& d : damages) {
        // The good file is restored before each patch, so that damages do not add up.
        testsupport::write_file(dir_ / "SYSOP.NDX", ndx);
        testsupport::patch_file(dir_ / "SYSOP.NDX", d.at, d.bytes);
        Notices().clear();
        // Opening succeeds even with a block size of 0; the damage is reported by the search that
        // runs into it.
        ASSERT_EQ(idx_.open(), 1) << d.what;
        EXPECT_EQ(idx_.find_name(d.search), 0) << d.what;
        EXPECT_EQ(idx_.damaged, 1) << d.what;
        EXPECT_EQ(idx_.next(), 0) << d.what;
        ASSERT_FALSE(Notices().empty()) << d.what;
        EXPECT_EQ(Notices().front(), "SYSOP.NDX") << d.what;
    }
    // Cut short: the search ends without a crash; the address index still works.
    testsupport::write_file(dir_ / "SYSOP.NDX", ndx.substr(0, ndx.size() - 700));
    ASSERT_EQ(idx_.open(), 1);
    // The cut takes away more than one block. The results are not checked here, since they depend
    // on which blocks are left; both calls only have to return.
    idx_.find_name("zed zone");
    idx_.last();
    EXPECT_EQ(idx_.find_address({2, 280, 3, 0}), 1);
    EXPECT_EQ(idx_.damaged, 0);
    // A data file cut short names the data file.
    testsupport::write_file(dir_ / "NODEX.DAT", "");
    Notices().clear();
    // The key is still in the address index, so the search succeeds. Only the node's details are
    // gone, which shows as an empty sysop and a notice that names the data file.
    EXPECT_EQ(idx_.find_address({2, 280, 3, 0}), 1);
    EXPECT_STREQ(idx_.entry.sysop, "");
    EXPECT_EQ(Notices().front(), "NODEX.DAT");
}

TEST_F(Version7Index, OpenNeedsTheAddressNameAndDataFiles) {
    Build(false);
    fs::rename(dir_ / "SYSOP.NDX", dir_ / "NODEX.SDX");
    ASSERT_EQ(idx_.open(), 1);  // the other name of the name index
    EXPECT_EQ(idx_.find_name("bob baker"), 1);
    // The reported name stays SYSOP.NDX whichever of the two files was opened.
    EXPECT_STREQ(idx_.index_name(), "SYSOP.NDX");
    // SYSOP.NDX no longer exists at this point, so taking NODEX.SDX away leaves no name index at
    // all. Each file is moved back before the next one goes.
    for (const char* missing : {"NODEX.NDX", "NODEX.SDX", "NODEX.DAT"}) {
        fs::rename(dir_ / missing, dir_ / "moved");
        EXPECT_EQ(idx_.open(), 0) << missing;
        EXPECT_EQ(idx_.is_open, 0);
        EXPECT_EQ(idx_.find_name("bob baker"), 0);
        EXPECT_EQ(idx_.next(), 0);
        fs::rename(dir_ / "moved", dir_ / missing);
    }
}

}  // namespace
