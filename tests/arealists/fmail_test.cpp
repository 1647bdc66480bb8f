// FMail system and area files: the special areas of FMAIL.CFG, the areas of
// FMAIL.AR in its three layouts, and broken area files refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Builds FMAIL.CFG and FMAIL.AR as byte images at fixed offsets, so a test sets just the fields it
// needs and the reader has to find them through the right layout. A test writes the images, calls
// run() and then looks at the areas collected in import_seen.
class FMail : public importrec::ImportTest {
  protected:
    // FMAIL.CFG of a version, its fields for the layout of that version.
    Record cfg(unsigned major, unsigned minor, bool v116) {
        Record c(18432);
        c.u8(0, major).u8(1, minor);
        // Address entries are ten bytes apart, so offset 30 is slot 3. The same slot number picks
        // the board word (boards + 6) and the 51-byte description, which together make up
        // NET_AKA3.
        const std::size_t table = v116 ? 17792 : 46;
        c.addr(table, 2, 280, 1, 0).addr(table + 30, 2, 280, 1, 3);
        const std::size_t boards = v116 ? 17664 : 206;
        // Slot 1 gets board 201, above the Hudson limit of 200, so no NET_AKA1 may come out of
        // this setup. Slot 3 gets board 5 and does define an area.
        c.u16(boards + 6, 5).u16(boards + 2, 201);
        c.text((v116 ? 12992 : 3535) + 3 * 51, "Netmail of point 3");
        // Of these three board words only the first gives an area, ECHO_RECOVERY on board 7; the 0
        // and the 250 must leave none behind.
        c.u16(474, 7).u16(476, 0).u16(478, 250);
        c.text(512, "C:\\FMAIL\\HMB").text(560, "C:\\FMAIL\\NET").text(608, "C:\\FMAIL\\SENT");
        c.text(992, "C:\\FMAIL\\PM");
        return c;
    }
    // FMAIL.AR of the newer layouts: header, then records of `size` bytes.
    std::string area_file(unsigned rev, unsigned header, unsigned size,
                          const std::vector<Record>& records) {
        // The record size at offset 48 takes two bytes, so the image needs at least 50. A smaller
        // `header` is still written into the field as given, while the image itself stays 50 bytes
        // long.
        Record h(std::max(header, 50u));
        h.u16(32, rev).u16(36, header).u16(48, size);
        std::string out = h.bytes().substr(0, std::max(header, 50u));
        for (const Record& r : records) out += r.bytes();
        return out;
    }
    // Bit 0 of `flags` goes to byte 106 and makes the area active; bit 1 goes to byte 107 and
    // makes it local, type 16 instead of 4. An area with flags 3 is therefore active and local.
    Record rec(unsigned size, const char* tag, unsigned board, const char* jam, unsigned flags) {
        Record r(size);
        r.text(4, tag).text(55, std::string("Area ") + tag).u8(106, flags & 1);
        r.u8(107, (flags >> 1) & 1).text(111, jam).u16(172, board).text(174, "Origin");
        return r;
    }
};

TEST_F(FMail, NewerLayoutDefinesSpecialAndListedAreas) {
    write("FMAIL.CFG", cfg(1, 16, true));
    std::vector<Record> recs;
    recs.push_back(rec(1000, "ECHO.HMB", 12, "", 1));
    // Address number 3 leads to 2:280/1.3. The group field is a bit mask: 4 has bit 2 set, which
    // counted from A gives group C.
    recs.back().u16(233, 3).u32(235, 4).u8(809, 1);
    recs.push_back(rec(1000, "LOCAL.JAM", 0, "D:\\JAM\\LOCAL", 3));
    recs.back().u8(809, 3);
    // Same valid board as ECHO.HMB, so only the cleared active flag can keep this area out.
    recs.push_back(rec(1000, "OFF.ECHO", 12, "", 0));
    // Active, but with neither a board nor a JAM path: the reader still passes it on, with format
    // 0.
    recs.push_back(rec(1000, "NO.BASE", 0, "", 1));
    write("FMAIL.AR", area_file(0x120, 64, 1000, recs));
    const std::string out = run("FMail", "-x " + d());
    EXPECT_EQ(out, "");  // no "Reading" lines from this reader

    // The special areas of the setup come first, then the listed ones in file order.
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"NETMAIL", "NET_SENT", "NET_AKA3", "ECHO_RECOVERY",
                                        "ECHO_PERSONAL", "ECHO.HMB", "LOCAL.JAM", "NO.BASE"}));
    // The Hudson directory is converted to forward slashes with one at the end, whereas the area
    // paths below keep the spelling of the file.
    EXPECT_EQ(imp.hudson_path, "C:/FMAIL/HMB/");
    const AreaDef* net = area("NETMAIL");
    EXPECT_EQ(net->type, 1u);
    EXPECT_EQ(net->format, 32u);
    EXPECT_EQ(net->path, "C:\\FMAIL\\NET");
    EXPECT_EQ(addr_text(net->address), "2:280/1.0");
    const AreaDef* aka = area("NET_AKA3");
    EXPECT_EQ(aka->board, 5u);
    EXPECT_EQ(aka->desc, "Netmail of point 3");
    EXPECT_EQ(addr_text(aka->address), "2:280/1.3");
    EXPECT_EQ(area("ECHO_RECOVERY")->board, 7u);

    const AreaDef* hmb = area("ECHO.HMB");
    EXPECT_EQ(hmb->format, 1u);
    EXPECT_EQ(hmb->board, 12u);
    EXPECT_EQ(hmb->group, static_cast<std::uint32_t>('C'));
    EXPECT_EQ(hmb->type, 4u);
    EXPECT_EQ(hmb->attr.word[0] & 1u, 1u);
    EXPECT_EQ(hmb->desc, "Area ECHO.HMB");
    EXPECT_EQ(hmb->origin, "Origin");
    EXPECT_EQ(addr_text(hmb->address), "2:280/1.3");
    const AreaDef* jam = area("LOCAL.JAM");
    EXPECT_EQ(jam->format, 4u);
    EXPECT_EQ(jam->path, "D:\\JAM\\LOCAL");
    EXPECT_EQ(jam->type, 16u);
    // Its group mask was left at zero, and a record with no group bit ends up in Z.
    EXPECT_EQ(jam->group, static_cast<std::uint32_t>('Z'));
    EXPECT_EQ(jam->attr.word[1] & 0x200u, 0x200u);
    EXPECT_EQ(area("NO.BASE")->format, 0u);  // the area list refuses it
    EXPECT_EQ(import_seen.registered,
              (std::vector<std::string>{d() + "fmail.cfg", d() + "fmail.ar"}));
}

TEST_F(FMail, VersionsPickTheirLayout) {
    struct Case {
        unsigned major, minor, rev;
        bool old_file;
        int aka_board;  // board of NET_AKA0 (-1: none), which tells the layout
        const char* printed;
    };
    const Case cases[] = {
        {0, 92, 0x120, true, 3, ""},  // old reader, whatever FMAIL.AR says
        {1, 0, 0x10A, false, 3, ""},
        {1, 16, 0x120, false, 4, ""},
        {1, 16, 0x200, false, -1, "\n* Error: Unknown FMail config revision 0200h - Skipping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rev);
        // import_seen outlives a round of the loop. Without the clear, NET_AKA0 of the round
        // before would still be found in the last case, which expects none.
        import_seen.areas.clear();
        Record cf(18432);
        // The first board slot of both layouts is filled, with 3 at the older offset and 4 at the
        // newer one, so the board of NET_AKA0 shows which offset was read.
        cf.u8(0, c.major).u8(1, c.minor).u16(206, 3).u16(17664, 4);
        write("FMAIL.CFG", cf);
        if (c.old_file) {
            // An old file has no header, just 768-byte records. The revision is put at offset 32
            // all the same, where a newer header has it, to show that a 0.92 setup is not misled
            // by it.
            Record r(768);
            r.u16(32, c.rev).text(129, "OLD.TAG").u16(80, 9).u8(94, 1);
            write("FMAIL.AR", r);
        } else {
            // 810 bytes is the smallest record that still holds byte 809, the last one these tests
            // set.
            write("FMAIL.AR", area_file(c.rev, 50, 810, {rec(810, "NEW.TAG", 9, "", 1)}));
        }
        EXPECT_EQ(run("FMail", d()), c.printed);
        const AreaDef* aka = area("NET_AKA0");
        EXPECT_EQ(aka ? static_cast<int>(aka->board) : -1, c.aka_board);
        if (c.aka_board > 0) {
            EXPECT_NE(area(c.old_file ? "OLD.TAG" : "NEW.TAG"), nullptr);
        }
    }
}

TEST_F(FMail, OldLayoutRecords) {
    write("FMAIL.CFG", cfg(0, 90, false));
    Record a(768), b(768), c(768), e(768);
    a.text(0, "FIRST").text(25, "First area").u16(80, 12).u16(82, 3).u8(94, 1).u8(125, 2);
    a.text(197, "First origin");
    // The tag at offset 0 stays empty here, so the reader has to take the one at 129. Byte 95
    // makes the area local.
    b.text(129, "FROM.129").u16(80, 13).u8(94, 1).u8(95, 1);
    c.text(0, "BAD.BOARD").u16(80, 201).u8(94, 1);
    e.text(0, "FAR.AKA").u16(80, 14).u16(82, 40).u8(94, 1);
    // The four bytes at the end are less than a record, so the reader meets a cut-off record after
    // the last whole one.
    write("FMAIL.AR", a.bytes() + b.bytes() + c.bytes() + e.bytes() + "tail");
    run("FMail", d());
    const AreaDef* first = area("FIRST");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->board, 12u);
    EXPECT_EQ(first->desc, "First area");
    EXPECT_EQ(first->origin, "First origin");
    EXPECT_EQ(addr_text(first->address), "2:280/1.3");
    ASSERT_NE(area("FROM.129"), nullptr);
    EXPECT_EQ(area("FROM.129")->type, 16u);
    EXPECT_EQ(area("BAD.BOARD"), nullptr);
    ASSERT_NE(area("FAR.AKA"), nullptr);  // an address beyond the table: none
    EXPECT_EQ(addr_text(area("FAR.AKA")->address), "0:0/0.0");
}

TEST_F(FMail, BrokenSizesAreRefused) {
    struct Case {
        unsigned header, size;
    };
    // Size 0 would never move on, and 100 ends before the board at 172. Headers of 0 and 10 end
    // before the size field at 48, and 60000 points past a file of 50 + 810 = 860 bytes.
    const Case cases[] = {{50, 0}, {50, 100}, {0, 810}, {10, 810}, {60000, 810}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + "/" + std::to_string(c.size));
        import_seen.areas.clear();
        write("FMAIL.CFG", cfg(1, 16, true));
        // The header is built by hand because area_file() makes the image as long as the header
        // length it is given: 60000 would then be true and nothing would be wrong with the file.
        Record h(50);
        h.u16(32, 0x120).u16(36, c.header).u16(48, c.size);
        write("FMAIL.AR", h.bytes() + rec(810, "ECHO", 9, "", 1).bytes());
        const std::string out = run("FMail", d());
        EXPECT_NE(out.find("is not usable - Skipping."), std::string::npos) << out;
        EXPECT_EQ(area("ECHO"), nullptr);
        EXPECT_NE(area("NETMAIL"), nullptr);  // the system file's areas stand
    }
}

TEST_F(FMail, DirectoryFromLineThenVariableThenAreaPath) {
    // Each directory gets a complete pair of files with a tag of its own, so the tag found tells
    // which directory was read.
    write("line/FMAIL.CFG", cfg(1, 16, true));
    write("line/FMAIL.AR", area_file(0x120, 50, 810, {rec(810, "IN.LINE", 9, "", 1)}));
    write("env/FMAIL.CFG", cfg(1, 16, true));
    write("env/FMAIL.AR", area_file(0x120, 50, 810, {rec(810, "IN.ENV", 9, "", 1)}));
    write("FMAIL.CFG", cfg(1, 16, true));
    write("FMAIL.AR", area_file(0x120, 50, 810, {rec(810, "IN.AREAPATH", 9, "", 1)}));
    imp.area_path = d();
    ::setenv("FMAIL", (d() + "env").c_str(), 1);
    // The variable and the area path are both set at this point, and the directory on the line
    // still wins. The switch before it must not be taken for the directory.
    run("FMail", "-nochk " + d() + "line");
    EXPECT_NE(area("IN.LINE"), nullptr);
    import_seen.areas.clear();
    run("FMail", "");
    EXPECT_NE(area("IN.ENV"), nullptr);
    ::unsetenv("FMAIL");
    // With an empty line and the variable gone, imp.area_path is the last place left to look.
    import_seen.areas.clear();
    run("FMail", "");
    EXPECT_NE(area("IN.AREAPATH"), nullptr);
}

}  // namespace
