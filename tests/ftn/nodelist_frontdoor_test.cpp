/*
 * Writes a small set of FrontDoor nodelist files into a temporary directory and searches them with
 * ftn_frontdoor_nodelist_index. The fixture's node table is turned into raw lists, a database file
 * and two index trees, one ordered by address and one by sysop name, whose keys say where a node's
 * data lies. Tests open the index, search or walk it and compare the loaded entry with the table.
 * Files changed during a test are followed by another open before they are used.
 */
#include "ftn/nodelist_frontdoor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

// High byte first, so that comparing keys byte by byte gives numeric order: 280 is stored as 01 18
// and sorts after 255, stored as 00 FF.
std::string Be16(unsigned v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
// The low half goes first: 0x10000003 becomes 03 00 00 10.
std::string Le32(std::uint32_t v) {
    return testsupport::le16(v & 0xFFFF) + testsupport::le16(v >> 16);
}

struct Node {
    ftn_addr addr;
    const char* sysop;  // first name first
    int type;
    // This letter picks the branch in Write. A fifth value, e, gives a key that refers to the
    // database although no record is written for it.
    char where;        // r raw nodelist, n private nodes, p private points, d FDNODE.FDA
    const char* line;  // from the third field on
};

// Builds one index: leaves of at most two keys under pages of one key, so that
// a dozen nodes make a tree four levels deep.
class TreeWriter {
  public:
    // The key size is not needed because the length of each key string already fixes it. Page
    // sizes follow from it: a 5-byte page head plus 32 keys of 23 bytes makes 741, and with keys
    // of 33 bytes 1061.
    TreeWriter(std::size_t page_size, std::size_t /*key_size*/) : page_size_(page_size) {}
    // Writes the keys (each without its child field) and returns the file.
    std::string Write(const std::vector<std::string>& keys, const std::string& header) {
        // Page 0 holds the header, so tree pages are numbered from 1 and a child number of 0 can
        // mean "no child".
        pages_.assign(1, header);
        pages_[0].resize(page_size_, '\0');
        const unsigned root = keys.empty() ? 0 : Build(keys, 0, keys.size());
        // The root number goes in at offset 8 only after Build, because the root page is the last
        // one created.
        pages_[0].replace(8, 2, testsupport::le16(root));
        std::string out;
        for (const std::string& p : pages_) out += p;
        return out;
    }

  private:
    // A page is a key count, the left child number, two zero bytes and then the keys. The left
    // child holds what sorts before the first key, and the child inside a key holds what sorts
    // after it. The result is the number of the new page.
    unsigned Page(unsigned left, const std::vector<std::pair<std::string, unsigned>>& keys) {
        std::string p;
        p += static_cast<char>(keys.size());
        p += testsupport::le16(left);
        p += std::string(2, '\0');
        for (const auto& [k, child] : keys) {
            std::string key = k;
            // The child number fills the first two of the five zero bytes that follow the data
            // field, replacing them so that the key length stays the same.
            key.replace(4, 2, testsupport::le16(child));
            p += key;
        }
        // Padding to full size puts page n at byte n * page_size_ of the file, which the damage
        // test relies on to find the root.
        p.resize(page_size_, '\0');
        pages_.push_back(p);
        return static_cast<unsigned>(pages_.size() - 1);
    }
    // Builds the keys in the range from up to but not including to, and returns the page at its
    // top. The middle key moves up and the halves become its children, which must exist first so
    // that their numbers are known. Fifteen keys split into 7 and 7, then 3 and 3, then 1 and 1,
    // giving four levels.
    unsigned Build(const std::vector<std::string>& keys, std::size_t from, std::size_t to) {
        // Two keys must stay together in a leaf: splitting them would leave nothing on the right
        // side.
        if (to - from <= 2) {
            std::vector<std::pair<std::string, unsigned>> leaf;
            for (std::size_t i = from; i < to; ++i) leaf.push_back({keys[i], 0});
            return Page(0, leaf);
        }
        const std::size_t mid = (from + to) / 2;
        const unsigned left = Build(keys, from, mid);
        const unsigned right = Build(keys, mid + 1, to);
        return Page(left, {{keys[mid], right}});
    }
    std::size_t page_size_;
    std::vector<std::string> pages_;
};

class FrontDoorIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("vrn_fdidx." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        idx_.path = dir_.string();
        // The lambda captures nothing, so it records through the static list. That list outlives a
        // single test and is therefore emptied for each one.
        nodelist_damage_notice = [](const char* file) { Notices().push_back(file); };
        Notices().clear();
        nodes_ = {
            {{2, 280, 1, 0},
             "John Q. Smith",
             0,
             'r',
             "My_BBS,Some_City,John_Q._Smith,1-555,9600,CM,XA"},
            {{2, 280, 2, 0}, "Zoe Zimmer", 4, 'r', "Zoe_BBS,Place,Zoe_Zimmer,1-556,2400"},
            {{2, 280, 3, 0}, "Ann Adams", 5, 'n', "Ann_BBS,Town,Ann_Adams,-Unpublished-,300"},
            {{2, 280, 3, 1}, "Pete Point", 9, 'p', "Pointy,Home,Pete_Point,-Unpublished-,300"},
            {{2, 280, 4, 0}, "Bob Baker", 0, 'd', ""},
            {{2, 280, 5, 0}, "Carl Clark", 8, 'r', "Clark_BBS,City,Carl_Clark,1-557,300"},
            {{1, 100, 1, 0}, "Christopher Longname-Smith", 3, 'r', "Host_BBS,Far,Chris,1-1,300"},
            {{1, 100, 2, 0}, "Carla Longname-Smith", 0, 'r', "Other,Far,Carla,1-2,300"},
            {{2, 280, 6, 0}, "Eve Empty", 6, 'e', ""},
        };
        // Six fillers bring the table to fifteen nodes, enough for searches to pass through
        // several levels of the tree.
        for (int i = 10; i < 16; ++i)
            nodes_.push_back({{2, 280, static_cast<std::uint16_t>(i), 0},
                              Filler(i),
                              0,
                              'r',
                              "Filler,Nowhere,Fill,1-0,300"});
        Write(false);
    }
    void TearDown() override {
        // The index is closed before the files under it are removed, and the hook is reset so that
        // it does not stay set after the test.
        idx_.close();
        nodelist_damage_notice = nullptr;
        fs::remove_all(dir_);
    }
    // Node keeps only a char pointer, so the text must outlive the call. Adding to the end of a
    // deque does not move the strings already in it; a vector could move them when it grows and
    // leave earlier pointers dangling.
    static const char* Filler(int i) {
        static std::deque<std::string> names;  // keeps its strings in place
        names.push_back("Fill Person" + std::to_string(i));
        return names.back().c_str();
    }
    static std::vector<std::string>& Notices() {
        static std::vector<std::string> n;
        return n;
    }
    // Rebuilds the whole set of files from nodes_. The high bits of a key's data value name the
    // file and the low bits give the offset of the node's text. The intermail flag changes the
    // names of the private lists and adds a control file, not the contents of the lists.
    void Write(bool intermail) {
        std::string raw = ";A comment\r\n", pvt_nodes, pvt_points, fda;
        std::vector<std::string> by_addr, by_name;
        for (const Node& n : nodes_) {
            std::uint32_t data = 0;
            const std::string line = std::string(n.line) + "\r\n";
            switch (n.where) {
                case 'r':
                    raw += ",1,";
                    // The offset is taken after ",1," is added, so it points at the third field.
                    // For the first node that is 12 bytes of comment line plus 3, which makes 15.
                    data = static_cast<std::uint32_t>(raw.size());
                    raw += line;
                    break;
                case 'n':
                    pvt_nodes += ",1,";
                    data = 0x10000000 | static_cast<std::uint32_t>(pvt_nodes.size());
                    pvt_nodes += line;
                    break;
                case 'p':
                    pvt_points += "Point,1,";
                    // The prefix "Point,1," is 8 characters long, so the first private point gets
                    // 0x20000008.
                    data = 0x20000000 | static_cast<std::uint32_t>(pvt_points.size());
                    pvt_points += line;
                    break;
                case 'e':  // in the database by its key, with no record there
                    data = 0x01000000;
                    break;
                default: {
                    // No offset is stored: this is the same value as in the branch above, so only
                    // the address can tie a key to its record.
                    data = 0x01000000;
                    // A deleted record of the same address first.
                    for (std::uint32_t state : {1u, 0u}) {
                        // A record is 178 bytes: the state, a type byte and the address fill 13,
                        // padding extends that to 19, five more bytes reach 24, and the four text
                        // fields end at 174. The address is stored as node, net, zone, point with
                        // low bytes first, unlike in the index keys.
                        std::string rec = Le32(state);
                        rec += static_cast<char>(7);
                        rec += testsupport::le16(n.addr.node) + testsupport::le16(n.addr.net) +
                               testsupport::le16(n.addr.zone) + testsupport::le16(n.addr.point);
                        rec.resize(19, '\0');
                        rec += Le32(0x2 | 0x80000);
                        rec += static_cast<char>(3);
                        // Writes a length byte and then the text, zero-filled to the full width:
                        // "1-559" with width 40 takes 41 bytes, the first of them 5.
                        auto pascal = [&rec](const std::string& s, std::size_t width) {
                            std::string f(1, static_cast<char>(s.size()));
                            f += s;
                            f.resize(width + 1, '\0');
                            rec += f;
                        };
                        pascal(state ? "Dead BBS" : "Baker BBS", 30);
                        pascal("1-559", 40);
                        pascal("Bakery", 40);
                        pascal("Bob Baker", 36);
                        rec.resize(178, '\0');
                        fda += rec;
                    }
                }
            }
            // Four data bytes and five zeros put the address at offset 9, the offset the sort
            // below compares from.
            std::string a = Le32(data) + std::string(5, '\0');
            for (std::uint16_t v : {n.addr.zone, n.addr.net, n.addr.node, n.addr.point})
                a += Be16(v);
            a += std::string(4, '\0');
            a += static_cast<char>(n.type);
            a += '\0';
            by_addr.push_back(a);
            // The key text comes from the class under test, so a wrong name_key could go unnoticed
            // in the searches. The first test therefore also checks two of its results literally.
            std::string name = ftn_frontdoor_nodelist_index::name_key(n.sysop);
            std::string k = Le32(data) + std::string(5, '\0') + name;
            for (std::uint16_t v : {n.addr.zone, n.addr.net, n.addr.node, n.addr.point})
                k += Be16(v);
            k += static_cast<char>(n.type);
            by_name.push_back(k);
        }
        // Compares only the 8 address bytes, leaving out the data value in front, which would
        // otherwise decide the order.
        std::sort(by_addr.begin(), by_addr.end(), [](const std::string& x, const std::string& y) {
            return x.substr(9, 8) < y.substr(9, 8);
        });
        // The sort must be stable because two sysops share the key "LONGNAME-SMITH "; they stay in
        // table order, 1:100/1 before 1:100/2.
        std::stable_sort(by_name.begin(), by_name.end(),
                         [](const std::string& x, const std::string& y) {
                             return x.substr(9, 15) < y.substr(9, 15);
                         });
        std::string header(260, '\0');
        // These three characters match the extension of the raw list written below, NODELIST.123.
        // The name index leaves the same place in its header zero.
        header.replace(257, 3, "123");
        testsupport::write_file(dir_ / "NODELIST.FDX", TreeWriter(741, 23).Write(by_addr, header));
        testsupport::write_file(dir_ / "USERLIST.FDX",
                                TreeWriter(1061, 33).Write(by_name, std::string(260, '\0')));
        testsupport::write_file(dir_ / "NODELIST.123", raw);
        testsupport::write_file(dir_ / (intermail ? "IMNET.PVT" : "FDNET.PVT"), pvt_nodes);
        testsupport::write_file(dir_ / (intermail ? "IMPOINT.PVT" : "FDPOINT.PVT"), pvt_points);
        testsupport::write_file(dir_ / "FDNODE.FDA", fda);
        // The control file is empty, so its presence is what counts. A later call with intermail
        // set does not delete the FD lists that SetUp wrote, so both sets are then in the
        // directory.
        if (intermail) testsupport::write_file(dir_ / "IMNODE.CTL", "");
    }
    fs::path dir_;
    std::vector<Node> nodes_;
    ftn_frontdoor_nodelist_index idx_;
};

TEST_F(FrontDoorIndex, FindsNodesByNameAndAddressInEveryKindOfList) {
    ASSERT_EQ(idx_.open(), 1);
    struct Case {
        const char* typed;
        ftn_addr addr;
        const char* sysop;
        const char* name;
        const char* status;
        const char* baud;
        const char* flags;
        const char* file;
    };
    const Case cases[] = {
        {"john q. smith",
         {2, 280, 1, 0},
         "John Q. Smith",
         "My BBS",
         "",
         "9600",
         "CM,XA",
         "NODELIST.123"},
        {"Zoe Zimmer", {2, 280, 2, 0}, "Zoe Zimmer", "Zoe BBS", "Hub", "2400", "", "NODELIST.123"},
        {"ann adams", {2, 280, 3, 0}, "Ann Adams", "Ann BBS", "Pvt", "300", "", "FDNET.PVT"},
        {"pete point", {2, 280, 3, 1}, "Pete Point", "Pointy", "Point", "300", "", "FDPOINT.PVT"},
        // The live database record, not the deleted one; baud code 3 has no text.
        {"bob baker", {2, 280, 4, 0}, "Bob Baker", "Baker BBS", "Down", "", "CM,XA", "FDNODE.FDA"},
        {"carl clark", {2, 280, 5, 0}, "Carl Clark", "Clark BBS", "", "300", "", "NODELIST.123"},
    };
    for (const Case& c : cases) {
        // Both indexes must lead to the same entry. The index name checked at the end of the loop
        // shows which of the two was searched.
        for (int by_name : {1, 0}) {
            const int r = by_name ? idx_.find_name(c.typed) : idx_.find_address(c.addr);
            EXPECT_EQ(r, 1) << c.typed << by_name;
            EXPECT_EQ(idx_.found, 1) << c.typed;
            EXPECT_EQ(idx_.entry.address, c.addr) << c.typed;
            EXPECT_STREQ(idx_.entry.sysop, c.sysop) << c.typed;
            EXPECT_STREQ(idx_.entry.name, c.name) << c.typed;
            EXPECT_STREQ(idx_.entry.status, c.status) << c.typed;
            EXPECT_STREQ(idx_.entry.baud, c.baud) << c.typed;
            EXPECT_STREQ(idx_.entry.flags, c.flags) << c.typed;
            EXPECT_STREQ(idx_.nodelist_name(), c.file) << c.typed;
            EXPECT_STREQ(idx_.index_name(), by_name ? "USERLIST.FDX" : "NODELIST.FDX");
        }
    }
    EXPECT_TRUE(Notices().empty());
    // A database key without its record shows the key's data, nothing of the
    // entry loaded before it.
    ASSERT_EQ(idx_.find_address({2, 280, 6, 0}), 1);
    // The status still comes out as "Hold" because it follows from type 6 in the key, while name
    // and sysop would have come from the record.
    EXPECT_STREQ(idx_.entry.sysop, "");
    EXPECT_STREQ(idx_.entry.name, "");
    EXPECT_STREQ(idx_.entry.status, "Hold");
    EXPECT_STREQ(idx_.entry.address_text, "2:280/6");
    // The last word moves to the front, letters become upper case, and the result is padded with
    // spaces to 15 characters. A trailing space in the input makes no difference.
    EXPECT_EQ(ftn_frontdoor_nodelist_index::name_key("Smith"), "SMITH          ");
    EXPECT_EQ(ftn_frontdoor_nodelist_index::name_key("john q smith "), "SMITH JOHN Q   ");
}

TEST_F(FrontDoorIndex, LongNamesAgreeOnFifteenCharactersAndWalkingCoversTheTree) {
    ASSERT_EQ(idx_.open(), 1);
    // Both sysops' keys are "LONGNAME-SMITH ": the first of them, then the other.
    ASSERT_EQ(idx_.find_name("Anyone Longname-Smith"), 1);
    const std::string first = idx_.entry.address_text;
    // Stepping to the neighbour keeps found at 1 because its 15-character key still matches the
    // name searched for.
    EXPECT_EQ(idx_.next(), 1);
    EXPECT_EQ(idx_.found, 1);
    EXPECT_NE(first, idx_.entry.address_text);
    EXPECT_EQ(idx_.previous(), 1);
    // The second step back leaves the two equal keys and lands on another name, so the move
    // succeeds but found drops to 0.
    EXPECT_EQ(idx_.previous(), 1);
    EXPECT_EQ(idx_.found, 0);

    for (int by_name : {1, 0}) {
        // This field selects the index that first, next, previous and last walk through.
        idx_.by_name = by_name;
        ASSERT_EQ(idx_.first(), 1);
        std::vector<std::string> seen = {idx_.entry.address_text};
        while (idx_.next()) seen.push_back(idx_.entry.address_text);
        EXPECT_EQ(seen.size(), nodes_.size()) << by_name;
        EXPECT_EQ(idx_.found, 0);
        // The failed next leaves the last entry loaded. Its position is saved here, so that after
        // the walk back to the front pop_position can return to it and reload the entry.
        idx_.push_position();
        std::vector<std::string> back = {idx_.entry.address_text};
        while (idx_.previous()) back.push_back(idx_.entry.address_text);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, seen) << by_name;
        idx_.pop_position();
        EXPECT_EQ(idx_.entry.address_text, seen.back());
        ASSERT_EQ(idx_.last(), 1);
        EXPECT_EQ(idx_.found, 0);
        EXPECT_EQ(idx_.entry.address_text, seen.back());
    }
    // By address the walk is in address order.
    idx_.by_name = 0;
    idx_.first();
    EXPECT_STREQ(idx_.entry.address_text, "1:100/1");
}

// A miss leaves a neighbouring entry loaded. "POINTER PETE" falls between "POINT PETE" and "SMITH
// JOHN Q" and shares five letters with the former, so that one is shown. "AARDVARK AARON" sorts
// before the whole index and gets the first entry.
TEST_F(FrontDoorIndex, MissesStandOnTheNeighbourThatAgreesFurther) {
    ASSERT_EQ(idx_.open(), 1);
    const std::pair<const char*, const char*> names[] = {
        {"pete pointer", "Pete Point"},  // SMITH JOHN Q follows, agreeing on nothing
        {"ann adamson", "Ann Adams"},
        {"aaron aardvark", "Ann Adams"},
    };
    for (const auto& [typed, sysop] : names) {
        EXPECT_EQ(idx_.find_name(typed), 0) << typed;
        EXPECT_EQ(idx_.found, 0);
        EXPECT_STREQ(idx_.entry.sysop, sysop) << typed;
    }
    // 2:280/3.7 falls between 2:280/3.1 and 2:280/4. It shares zone, net and node with the first,
    // so the test expects that one.
    EXPECT_EQ(idx_.find_address({2, 280, 3, 7}), 0);
    EXPECT_STREQ(idx_.entry.address_text, "2:280/3.1");
}

TEST_F(FrontDoorIndex, IntermailNamesThePrivateLists) {
    Write(true);
    ASSERT_EQ(idx_.open(), 1);
    ASSERT_EQ(idx_.find_name("pete point"), 1);
    EXPECT_STREQ(idx_.nodelist_name(), "IMPOINT.PVT");
    EXPECT_STREQ(idx_.entry.name, "Pointy");
    // A missing private list leaves the index data.
    fs::remove(dir_ / "IMNET.PVT");
    ASSERT_EQ(idx_.open(), 1);
    ASSERT_EQ(idx_.find_address({2, 280, 3, 0}), 1);
    EXPECT_STREQ(idx_.entry.status, "Pvt");
    EXPECT_STREQ(idx_.entry.sysop, "");
    EXPECT_STREQ(idx_.entry.address_text, "2:280/3");
    // Both index files are required: without the name index open returns 0, and a search after
    // that finds nothing.
    fs::remove(dir_ / "USERLIST.FDX");
    EXPECT_EQ(idx_.open(), 0);
    EXPECT_EQ(idx_.find_name("pete point"), 0);
}

TEST_F(FrontDoorIndex, DamagedTreesGiveNotFoundAndANotice) {
    const std::string fdx = testsupport::read_file(dir_ / "USERLIST.FDX");
    const unsigned root = static_cast<unsigned char>(fdx[8]) | static_cast<unsigned char>(fdx[9])
                                                                   << 8;
    // Pages are 1061 bytes, so this is where the root page starts: its key count is at this offset
    // and its left child number one byte later.
    const std::size_t at = root * 1061;
    struct Damage {
        const char* what;
        std::size_t offset;
        std::string bytes;
    };
    // A page has room for 32 keys, since 5 + 32 * 33 = 1061, so a count of 33 cannot be right. A
    // left child equal to the root would send a search round in a circle.
    const Damage damages[] = {
        {"no keys", at, std::string(1, '\0')},
        {"33 keys", at, std::string(1, '\x21')},
        {"left child past the end", at + 1, testsupport::le16(999)},
        {"left child is the root", at + 1, testsupport::le16(root)},
        {"root past the end", 8, testsupport::le16(999)},
    };
    for (const Damage& d : damages) {
        // The sound file is restored before each patch, so the damages do not add up.
        testsupport::write_file(dir_ / "USERLIST.FDX", fdx);
        testsupport::patch_file(dir_ / "USERLIST.FDX", d.offset, d.bytes);
        Notices().clear();
        ASSERT_EQ(idx_.open(), 1) << d.what;
        // This name sorts before the whole index, so the search goes down the left side from the
        // root, where the damage lies. open has already succeeded, so the damage is reported by
        // the search.
        EXPECT_EQ(idx_.find_name("aaron aardvark"), 0) << d.what;
        EXPECT_EQ(idx_.damaged, 1) << d.what;
        EXPECT_EQ(idx_.next(), 0) << d.what;
        EXPECT_EQ(idx_.previous(), 0) << d.what;
        ASSERT_FALSE(Notices().empty()) << d.what;
        EXPECT_EQ(Notices().front(), "USERLIST.FDX") << d.what;
        // The address index is sound.
        EXPECT_EQ(idx_.find_address({2, 280, 2, 0}), 1) << d.what;
    }
    // Cut to its header: nothing found, nothing read past the end.
    testsupport::write_file(dir_ / "USERLIST.FDX", fdx.substr(0, 300));
    ASSERT_EQ(idx_.open(), 1);
    EXPECT_EQ(idx_.find_name("ann adams"), 0);
    EXPECT_EQ(idx_.first(), 0);
}

}  // namespace
