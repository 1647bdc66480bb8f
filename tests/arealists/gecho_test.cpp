// GEcho setup and area files: the special areas by version, the areas of
// AREAFILE.GE by message-base kind, and broken sizes and origin numbers.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Writes SETUP.GE and AREAFILE.GE images. The setup image fills the fields of the older and the
// newer versions side by side with different values, so what a test sees in an area tells which
// fields the reader chose for that version.
class GEcho : public importrec::ImportTest {
  protected:
    // The word at 0 is the structure revision, and 2 is the one accepted. The two address tables
    // hold different nets, 280 in the narrow one and 290 in the wide one, so an address in a
    // result names its table.
    Record setup(unsigned major, unsigned minor) {
        Record s(5764);
        s.u16(0, 2).u8(3860, major).u8(3861, minor);
        s.addr(32, 2, 280, 1, 0).addr(40, 2, 280, 2, 0);      // narrow table
        s.addr(5067, 2, 290, 1, 0).addr(5075, 2, 290, 2, 0);  // wide table
        s.text(252, "Joe Sysop").text(288, "Ann User");
        s.text(612, "C:\\GE\\HMB").text(5499, "C:\\GE\\JAM");
        // Origins are 61 bytes apart, so "Origin 2" lies at 1160 + 122 = 1282.
        for (unsigned n = 0; n < 3; ++n) s.text(1160 + 61 * n, "Origin " + std::to_string(n));
        return s;
    }
    // The kind at offset 242 is the last byte set, so a usable record has at least 243 bytes. The
    // origin number at 229 stays zero, which makes the reader use the record's own origin text.
    Record rec(const char* tag, unsigned kind, unsigned board, const char* path) {
        Record r(250);
        r.text(0, tag).text(51, std::string("Desc ") + tag).text(112, path);
        r.text(163, "Own origin").u16(224, board).u8(242, kind);
        return r;
    }
    // Each record is followed by nine bytes per link, so with two links the next one starts 250 +
    // 18 = 268 bytes on. A reader that moved by the record size alone would land in the filler.
    void area_file(const std::vector<Record>& areas, unsigned size = 250, unsigned links = 2,
                   unsigned header = 10) {
        // For a length under 6 or over 1000 the real header stays at 10 bytes, and only the length
        // written into it is wrong.
        Record h(header < 6 || header > 1000 ? 10 : header);
        h.u16(0, header).u16(2, size).u16(4, links);
        std::string out = h.bytes();
        for (const Record& a : areas) out += a.bytes() + std::string(9 * links, 'x');
        write("AREAFILE.GE", out);
    }
};

TEST_F(GEcho, SpecialAreasByVersion) {
    struct Case {
        unsigned major, minor;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {1,
         9,
         {"NETMAIL", "ECHO_BAD", "ECHO_DUPES", "NET_RECEIVED", "NET_SENT", "ECHO_PM1", "ECHO_PM0",
          "NET_USER0", "NET_AKA1"}},
        {1,
         10,
         {"NETMAIL", "ECHO_BAD", "ECHO_DUPES", "NET_RECEIVED", "NET_SENT", "ECHO_PM1", "ECHO_PM0",
          "NET_USER1", "NET_AKA0"}},
        {1,
         20,
         {"NETMAIL", "ECHO_BAD", "NET_RECEIVED", "NET_SENT", "ECHO_PM1", "ECHO_PM0", "NET_USER1",
          "NET_AKA0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        import_seen.areas.clear();
        // Both sets of boards go into the same image with different numbers, so only the version
        // decides. ECHO_BAD is board 4 from byte 10 in 1.09, and 14 from the word at 5495 from
        // 1.10 on. ECHO_DUPES is gone in 1.20 although its fields are still filled.
        Record s = setup(c.major, c.minor);
        s.u8(9, 3).text(665, "C:\\GE\\NET");
        // Before 1.10: 8-bit boards.
        s.u8(10, 4).u8(11, 5).u8(4115, 7).u8(4099, 8).u8(4100, 9).u8(4128, 10).u8(4118, 11);
        s.text(3754, "C:\\GE\\SENT");
        // 1.10 on: 16-bit boards and the wide address table.
        s.u16(5495, 14).u16(5497, 15).u16(5491, 17).u16(5471, 18).u16(5473, 19);
        s.u16(5453, 20).u16(5387, 21).text(3754, "C:\\GE\\SENT");
        write("SETUP.GE", s);
        run("GEcho", d());
        EXPECT_EQ(ids(), c.ids);
        // The minor number alone is enough because each case has major version 1.
        const bool wide = c.minor >= 10;
        EXPECT_EQ(area("ECHO_BAD")->board, wide ? 14u : 4u);
        const AreaDef* rcv = area("NET_RECEIVED");
        EXPECT_EQ(rcv->board, wide ? 17u : 7u);
        EXPECT_EQ(rcv->type, 4u);  // a received-netmail board is kept as echomail
        EXPECT_EQ(rcv->desc, "GEcho Received Netmail (HMB)");
        const AreaDef* sent = area("NET_SENT");
        EXPECT_EQ(sent->type, 1u);
        EXPECT_EQ(sent->path, "C:\\GE\\SENT");
        EXPECT_EQ(area("ECHO_PM1")->desc, "GEcho PM for Ann User");
        EXPECT_EQ(addr_text(area("NETMAIL")->address), wide ? "2:290/1.0" : "2:280/1.0");
        const AreaDef* aka = area(wide ? "NET_AKA0" : "NET_AKA1");
        // The description leaves out a point of zero, while addr_text() writes it.
        EXPECT_EQ(aka->desc, wide ? "GEcho Netmail, 2:290/1" : "GEcho Netmail, 2:280/2");
        EXPECT_EQ(addr_text(aka->address), wide ? "2:290/1.0" : "2:280/2.0");
    }
    EXPECT_EQ(imp.hudson_path, "C:/GE/HMB/");
    EXPECT_EQ(imp.jam_path, "C:/GE/JAM/");
}

TEST_F(GEcho, AreasByMessageBaseKind) {
    struct Case {
        unsigned major, minor;
        const char* tag;
        unsigned kind, board;
        const char* path;
        std::uint32_t format;  // 0xFFFF: passed over
    };
    // Board 201 and a path of one blank are refused. Kind 7 depends on the setup version: 1.05
    // passes it over, while 1.00 reads it as a Hudson area on board 12, and with board 0 the area
    // gets format 0 in spite of its path.
    const Case cases[] = {
        {1, 5, "HMB", 1, 12, "", 1},          {1, 5, "HMB.BAD", 1, 201, "", 0xFFFF},
        {1, 5, "MSG", 2, 0, "C:\\M", 32},     {1, 5, "MSG.BLANK", 2, 0, " ", 0xFFFF},
        {1, 5, "JAM", 3, 0, "C:\\J", 4},      {1, 5, "PCB", 4, 3, "C:\\P", 128},
        {1, 5, "SQ", 5, 0, "C:\\S", 8},       {1, 5, "WC", 6, 4, "C:\\W", 256},
        {1, 5, "KIND7", 7, 12, "", 0xFFFF},   {1, 0, "OLD7", 7, 12, "", 1},
        {1, 0, "OLD.NONE", 7, 0, "C:\\X", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        import_seen.areas.clear();
        // Written anew in each round, since the version in it changes how the kind is read.
        write("SETUP.GE", setup(c.major, c.minor));
        area_file({rec(c.tag, c.kind, c.board, c.path)});
        run("GEcho", d());
        const AreaDef* a = area(c.tag);
        if (c.format == 0xFFFF) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->format, c.format);
        EXPECT_EQ(a->desc, std::string("Desc ") + c.tag);
        EXPECT_EQ(a->origin, "Own origin");
    }
}

TEST_F(GEcho, AreaGroupsAddressesOriginsAndSkips) {
    Record s = setup(1, 20);
    // With this bit set *.MSG areas get format 16; without it, as in the test above, they get 32.
    s.u16(4092, 0x8000);
    write("SETUP.GE", s);
    Record a = rec("FIRST", 3, 0, "C:\\J");
    // Origin number 2 takes the origin from the setup and replaces the record's own text. Address
    // number 1 counts from zero and gives the second entry of the wide table, 2:290/2.0.
    a.u8(226, 0).u8(229, 2).u8(230, 1).u8(241, 2);
    Record b = rec("SECOND", 2, 0, "C:\\M");
    // Origin 255 would start at 1160 + 61 * 255 = 16715, past the 5764 bytes of the setup. Address
    // 40 has no entry either, so both must come out empty.
    b.u8(226, 4).u8(229, 255).u8(230, 40).u8(241, 1);
    Record gone = rec("GONE", 3, 0, "C:\\G");
    // This flag drops an otherwise complete record. It stands between the other two, so the reader
    // must still step over it and its links to reach SECOND.
    gone.u16(227, 0x10);
    area_file({a, gone, b});
    run("GEcho", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"FIRST", "SECOND"}));
    const AreaDef* f = area("FIRST");
    // The group byte is counted from 0x8001: 0 gives 0x8001 and 4 gives 0x8005.
    EXPECT_EQ(f->group, 0x8001u);
    EXPECT_EQ(f->origin, "Origin 2");
    EXPECT_EQ(addr_text(f->address), "2:290/2.0");
    EXPECT_EQ(f->type, 16u);
    const AreaDef* sec = area("SECOND");
    EXPECT_EQ(sec->group, 0x8005u);
    EXPECT_EQ(sec->origin, "");  // origin 255 lies beyond the setup read
    EXPECT_EQ(addr_text(sec->address), "0:0/0.0");
    EXPECT_EQ(sec->type, 1u);
    EXPECT_EQ(sec->format, 16u);  // the option word asks for the Opus flavour
}

TEST_F(GEcho, WarningsAndErrors) {
    // The user asks for the Opus flavour, 16, while the option word of this setup is zero and
    // means FTS-1. That disagreement sets off the warning.
    imp.fido_msg_type = 16;
    write("SETUP.GE", setup(1, 2));
    std::string out = run("GEcho", d());
    EXPECT_EQ(out,
              "\n* Warning - FTS-1 format is used for *.MSG. For better compatibility set this"
              "\n* in GSETUP: Miscellanous->GEcho Options->MSG compatibilty = Opus (not Fido)."
              "\n* To disable this warning, set FIDOMSGTYPE FTS1 in your Vireon setup.");

    Record s = setup(1, 2);
    s.u16(0, 3);
    write("SETUP.GE", s);
    out = run("GEcho", d());
    EXPECT_EQ(out, "\n* Error: GEcho system file revision level 3 is not supported - Skipping.");

    // Sizes that would never move on or read past the record are refused.
    imp.fido_msg_type = 32;
    write("SETUP.GE", setup(1, 20));
    struct Case {
        unsigned size, header;
    };
    // No links are written, so the step from record to record is the size alone, and a size of 0
    // would loop forever. 242 is one byte too short for the kind at offset 242. The header lengths
    // 0 and 60000 point before the records and past the end of the file.
    for (const Case c : {Case{0, 10}, Case{242, 10}, Case{250, 0}, Case{250, 60000}}) {
        import_seen.areas.clear();
        area_file({rec("E", 3, 0, "C:\\E")}, c.size, 0, c.header);
        out = run("GEcho", d());
        EXPECT_NE(out.find("is not usable - Skipping."), std::string::npos) << c.size;
        EXPECT_TRUE(import_seen.areas.empty());
    }
}

}  // namespace
