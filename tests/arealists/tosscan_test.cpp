// TosScan area files with the FrontDoor setup: the netmail area, the echo
// areas and their address and origin numbers, and which setup file is read.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

class TosScan : public importrec::ImportTest {
  protected:
    Record setup(const char* netmail) {
        Record s(11543);
        s.text(0, "Tevu").u16(6554, 0x01 | 0x80 | 0x10).u32(7795, 1u << 5);
        s.text(6499 + 122, "Origin line one").text(8311, "C:\\FD\\HMB").text(9477, netmail);
        s.addr(9976, 2, 280, 1, 0).addr(9984, 2, 280, 1, 4);
        return s;
    }
    Record rec(const char* tag, unsigned board, unsigned numbers, unsigned flags = 0) {
        Record r(650);
        r.text(0, tag).text(51, std::string("C:\\FD\\") + tag).u16(102, flags).u8(588, 'b');
        r.u8(589, board).u8(590, numbers).text(600, std::string("Area ") + tag);
        return r;
    }
    void areas(const std::vector<Record>& recs) {
        std::string out = "HDR!";
        for (const Record& r : recs) out += r.bytes();
        write("AREAFILE.FD", out + "partial");
    }
};

TEST_F(TosScan, NetmailAndEchoAreas) {
    imp.attr_netmail.word[0] = 0x2;  // crash: cleared by the setup's flags
    write("SETUP.FD", setup("C:\\FD\\NET"));
    write("FD.SYS", setup("C:\\FD\\OTHER"));
    areas({rec("HMB.ECHO", 12, 0x21), rec("MSG.ECHO", 0, 0x00), rec("BOARD201", 201, 0),
           rec("", 5, 0), rec("FLAG4", 5, 0, 0x10), rec("FLAG2", 5, 0, 0x04),
           rec("FAR.AKA", 5, 0x0C)});
    run("TosScan", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "HMB.ECHO", "MSG.ECHO", "FAR.AKA"}));
    const AreaDef* net = area("NETMAIL");
    EXPECT_EQ(net->path, "C:\\FD\\NET");  // SETUP.FD before FD.SYS
    EXPECT_EQ(net->attr.word[0], 0x81u);
    EXPECT_EQ(net->attr.word[1], 0x200u);
    EXPECT_EQ(net->desc, "FrontDoor Netmail");
    EXPECT_EQ(addr_text(net->address), "0:0/0.0");
    const AreaDef* hmb = area("HMB.ECHO");
    EXPECT_EQ(hmb->format, 1u);
    EXPECT_EQ(hmb->board, 12u);
    EXPECT_EQ(hmb->group, static_cast<std::uint32_t>('B'));
    EXPECT_EQ(addr_text(hmb->address), "2:280/1.4");
    EXPECT_EQ(hmb->origin, "Origin line one");
    EXPECT_EQ(hmb->desc, "Area HMB.ECHO");
    const AreaDef* msg = area("MSG.ECHO");
    EXPECT_EQ(msg->format, 32u);
    EXPECT_EQ(msg->path, "C:\\FD\\MSG.ECHO");
    EXPECT_EQ(addr_text(msg->address), "2:280/1.0");
    EXPECT_EQ(addr_text(area("FAR.AKA")->address), "0:0/0.0");
    EXPECT_EQ(imp.hudson_path, "C:/FD/HMB/");
}

TEST_F(TosScan, SetupFilesAndTheirAbsence) {
    // Only FD.SYS: it is read.
    write("FD.SYS", setup("C:\\FD\\OTHER"));
    areas({rec("ECHO", 0, 0x21)});
    run("TosScan", d());
    EXPECT_EQ(area("NETMAIL")->path, "C:\\FD\\OTHER");

    // A setup without the signature: the areas come without address or origin.
    import_seen.areas.clear();
    Record s = setup("C:\\FD\\NET");
    s.text(0, "Tevx");
    write("FD.SYS", s);
    run("TosScan", d());
    EXPECT_EQ(ids(), std::vector<std::string>{"ECHO"});
    EXPECT_EQ(addr_text(area("ECHO")->address), "0:0/0.0");
    EXPECT_EQ(area("ECHO")->origin, "");

    // Without AREAFILE.FD nothing at all is read.
    import_seen.areas.clear();
    import_seen.registered.clear();
    std::filesystem::remove(dir / "AREAFILE.FD");
    write("FD.SYS", setup("C:\\FD\\NET"));
    run("TosScan", d());
    EXPECT_TRUE(import_seen.areas.empty());
    EXPECT_TRUE(import_seen.registered.empty());
}

}  // namespace
