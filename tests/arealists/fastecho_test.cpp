// FastEcho's system file in its three revisions: header, extension blocks,
// node records and area records.
#include "tests/support/import_env.h"

namespace {

using namespace testsupport;

// One area in plain numbers; fe_record packs them differently for each revision. In `type`, 0 is
// echomail, 1 netmail and 2 local. `kind` selects the message base: 0 is a Hudson board, 2 and 3
// use the path. addr_no, origin_no and group count from 0.
struct FeRec {
    const char* tag;
    unsigned type, kind, board, addr_no, origin_no, group;
    const char* path = "";
    const char* desc = "";
};

// The sizes and offsets that change with the revision. The path field takes 56 bytes in each of
// them, so desc_at is path_at + 56, and the description fills the rest of the record.
struct FeLayout {
    int rev;
    std::size_t node_size, area_size, path_at, desc_at;
};
constexpr FeLayout kLayouts[] = {
    {4, 282, 160, 58, 114}, {5, 306, 164, 66, 122}, {6, 250, 190, 82, 138}};

std::string fe_record(const FeLayout& l, const FeRec& r) {
    std::string rec(l.area_size, '\0');
    put(rec, 0, zstr(r.tag, 41));
    if (l.rev == 6) {
        put(rec, 52, le16(r.board));
        // Revision 6 gives address, group and origin a byte each and packs kind and type into one:
        // kind 1 with type 5 is 1 | 5 << 4 = 0x51.
        put(rec, 60,
            u8s(r.addr_no) + u8s(r.group) + u8s(r.kind | (r.type << 4)) + u8s(r.origin_no));
    } else {
        put(rec, 41, u8s(r.type) + le16(r.board));
        // The older revisions have 3 bits for the origin, 5 for the group and 4 for the address
        // number, so larger values would spill into their neighbours. ECHO.SQ, with origin 1 and
        // group 2, gives 1 | 2 << 3 = 17.
        put(rec, 46, u8s(r.origin_no | (r.group << 3)) + u8s(r.kind | (r.addr_no << 4)));
    }
    put(rec, l.path_at, zstr(r.path, 56));
    put(rec, l.desc_at, zstr(r.desc, l.area_size - l.desc_at));
    return rec;
}

std::string block(unsigned type, const std::string& data) {
    // The size covers the data only, not the 6 bytes of type and size in front of it.
    return le16(type) + le32(static_cast<std::uint32_t>(data.size())) + data;
}

// A file of the layout: header, the blocks, two node records, the areas.
std::string fe_image(const FeLayout& l, unsigned addr_count, unsigned origin_count,
                     const std::string& blocks, const std::vector<FeRec>& recs) {
    std::string h(4644, '\0');
    put(h, 0, le16(l.rev));
    put(h, 6, le16(2));
    put(h, 8, le16(static_cast<unsigned>(recs.size())));
    put(h, 12, zstr("C:\\FE\\NET", 56));
    put(h, 68, zstr("C:\\FE\\HUDSON", 80));
    // These eight origin lines serve revisions 4 and 5; revision 6 takes its lines from block 8.
    for (unsigned i = 0; i < 8; ++i) put(h, 348 + 56 * i, zstr("Origin " + std::to_string(i), 56));
    // The header's addresses are in zone 2 and those of addr_block in zone 3, so a test can tell
    // which table was used.
    put(h, 2134, addr(2, 280, 1, 0));
    put(h, 2134 + 42 * 10, addr(2, 280, 10, 0));
    put(h, 3250, le16(addr_count));
    put(h, 3817, u8s(origin_count));
    put(h, 4638, le16(static_cast<unsigned>(l.node_size)));
    put(h, 4640, le32(static_cast<std::uint32_t>(blocks.size())));
    std::string areas;
    for (const FeRec& r : recs) areas += fe_record(l, r);
    // The areas have no offset of their own. They start at 4644 plus the blocks' total plus the
    // node count times the node size, so one wrong number moves them all.
    return h + blocks + std::string(2 * l.node_size, 'n') + areas;
}

std::string addr_block(unsigned count) {
    std::string data;
    for (unsigned i = 0; i < count; ++i) {
        std::string a(42, '\0');
        put(a, 0, addr(3, 30, i, 0));
        data += a;
    }
    return block(7, data);
}

class FastEcho : public ImportTest {};

TEST_F(FastEcho, EveryRevisionDefinesItsAreas) {
    for (const FeLayout& l : kLayouts) {
        SCOPED_TRACE(l.rev);
        // Both are emptied for each revision, so that nothing left by the one before can satisfy
        // the checks.
        import_seen = {};
        imp.hudson_path.clear();
        std::string origins;
        for (int i = 0; i < 2; ++i) {
            std::string o(62, '\0');
            put(o, 0, zstr("Rev6 origin " + std::to_string(i), 62));
            origins += o;
        }
        // The address block holds one record more than the table; the
        // unknown block is skipped by its size.
        const std::string blocks = addr_block(3) + block(99, "xyz") + block(8, origins);
        const std::vector<FeRec> recs = {
            {"ECHO.SQ", 0, 2, 0, 1, 1, 2, "C:\\FE\\SQ\\ECHO", "Squish echo"},
            {"NET.HUD", 1, 0, 7, 0, 0, 27},
            {"LOC.JAM", 2, 3, 0, 12, 5, 0, "C:\\FE\\JAM\\LOC"},
            {"PASS", 0, 1, 0x8000, 0, 0, 0, "C:\\FE\\PASS"},
            {"BADKIND", 0, 4, 0, 0, 0, 0, "C:\\FE\\K"},
            {"BADTYPE", 5, 1, 0, 0, 0, 0, "C:\\FE\\T"},
        };
        write("FASTECHO.CFG", fe_image(l, 2, 2, blocks, recs));
        run("Fastecho", d());
        // PASS is left out for bit 0x8000 in its board field, BADKIND for kind 4 and BADTYPE for
        // type 5. The assertion ends the test on a mismatch, before area() is asked for an area
        // that is not there.
        ASSERT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "ECHO.SQ", "NET.HUD", "LOC.JAM"}));
        EXPECT_EQ(imp.hudson_path, "C:/FE/HUDSON/");

        const AreaDef& net = import_seen.areas[0];
        EXPECT_EQ(net.desc, "FastEcho Netmail");
        EXPECT_EQ(net.path, "C:\\FE\\NET");
        // The address block takes the place of the header's table in all three revisions;
        // otherwise this would be 2:280/1.
        EXPECT_EQ(net.address, ftn_addr(3, 30, 0, 0));
        const AreaDef* sq = area("ECHO.SQ");
        EXPECT_EQ(sq->format, 8u);
        EXPECT_EQ(sq->type, 4u);
        EXPECT_EQ(sq->path, "C:\\FE\\SQ\\ECHO");
        EXPECT_EQ(sq->desc, "Squish echo");
        EXPECT_EQ(sq->address, ftn_addr(3, 30, 1, 0));
        // Groups 0 to 25 become the letters A to Z, so 2 is 'C'. Group 27 is the second one past
        // the letters and becomes 0x8002.
        EXPECT_EQ(sq->group, static_cast<std::uint32_t>('C'));
        EXPECT_EQ(sq->origin, l.rev == 6 ? "Rev6 origin 1" : "Origin 1");
        const AreaDef* hud = area("NET.HUD");
        EXPECT_EQ(hud->format, 1u);
        EXPECT_EQ(hud->board, 7u);
        EXPECT_EQ(hud->type, 1u);
        EXPECT_EQ(hud->group, 0x8002u);
        const AreaDef* jam = area("LOC.JAM");
        EXPECT_EQ(jam->format, 4u);
        EXPECT_EQ(jam->type, 16u);
        // Past the address table (11 records in rev 4 and 5, 2 here in rev 6): the main one.
        EXPECT_EQ(jam->address, ftn_addr(3, 30, 0, 0));
        // Only two origin lines exist in revision 6, so number 5 gives an empty one instead of a
        // line from the header.
        EXPECT_EQ(jam->origin, l.rev == 6 ? "" : "Origin 5");
    }
}

TEST_F(FastEcho, UnsupportedRevisionAndBrokenFiles) {
    const FeLayout& l = kLayouts[1];
    const std::vector<FeRec> recs = {{"A", 0, 1, 0, 0, 0, 0, "C:\\A"},
                                     {"B", 0, 1, 0, 0, 0, 0, "C:\\B"}};
    const std::string good = fe_image(l, 1, 0, addr_block(1), recs);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> ids;
        const char* printed;
    };
    std::string rev3 = good;
    put(rev3, 0, le16(3));
    std::string overlong = good;  // a block reaching past the blocks' total
    // The first block starts right after the 4,644-byte header, and its size follows the 2-byte
    // type. Both areas are still expected, because their place comes from the blocks' total in the
    // header and not from walking the blocks.
    put(overlong, 4644 + 2, le32(0x7FFFFFF0));
    std::string huge_counts = good;  // node records beyond the file
    // 65,535 node records of 306 bytes would end about 20 million bytes into the file, so no area
    // record is reached. NETMAIL comes from the header and remains.
    put(huge_counts, 6, le16(0xFFFF));
    const Case cases[] = {
        {"revision 3",
         rev3,
         {},
         "\n* Error: FastEcho system file revision level 3 is not supported"},
        {"empty", "", {}, "revision level 0 is not supported"},
        {"header only", good.substr(0, 4000), {}, nullptr},
        {"last record cut", good.substr(0, good.size() - 1), {"NETMAIL", "A"}, nullptr},
        {"block too long", overlong, {"NETMAIL", "A", "B"}, nullptr},
        {"node records past the end", huge_counts, {"NETMAIL"}, nullptr},
    };
    for (const Case& c : cases) {
        import_seen.areas.clear();
        write("fastecho.cfg", c.bytes);
        const std::string out = run("FASTECHO", d());
        EXPECT_EQ(ids(), c.ids) << c.what;
        if (c.printed) {
            // The program's second word reaches the same reader.
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(imp.read_areafile(32775, d()), 1);
            EXPECT_NE(::testing::internal::GetCapturedStdout().find(c.printed), std::string::npos);
            EXPECT_NE(out.find(c.printed), std::string::npos) << c.what << out;
        }
    }
}

}  // namespace
