// LoraBBS configuration and message-area files.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Feeds a hand-built LoraBBS configuration and area file to the importer and checks the resulting
// areas. config() holds the directories and two addresses, and rec() one 512-byte area record
// whose byte 216 picks the second address. The areas that come from the configuration are expected
// ahead of those from SYSMSG.DAT.
class Lora : public importrec::ImportTest {
  protected:
    Record config(bool personal) {
        Record c(7618);
        c.text(323, "C:\\LORA\\NET").text(403, "C:\\LORA\\DUPE").text(443, "C:\\LORA\\HMB");
        c.addr(3077, 2, 280, 1, 0).addr(3091, 2, 280, 1, 3);
        // Bit 0x08 decides whether the personal mail area exists; the path is written in both
        // cases, so the path alone must not create it.
        c.u8(6001, personal ? 0x08 : 0).text(6002, "C:\\LORA\\PM");
        return c;
    }
    Record rec(const char* tag, unsigned flags, unsigned hudson, unsigned vire) {
        Record r(512);
        r.text(0, std::string("Area ") + tag).text(72, std::string("C:\\LORA\\") + tag);
        r.text(112, "Lora origin").u8(168, flags).text(171, tag).u8(205, hudson).u8(216, 1);
        r.u16(483, vire);
        return r;
    }
};

TEST_F(Lora, SpecialAndListedAreas) {
    imp.fido_msg_type = 32;
    write("CONFIG.DAT", config(true));
    // A nonzero word at 203 leaves the area out, as does bit 0x02 of the long at 463 in the next
    // record.
    Record other = rec("OTHER.BASE", 1, 0, 0);
    other.u16(203, 3);
    Record gone = rec("GONE", 1, 0, 0);
    gone.u32(463, 0x02);
    // VIRE has both a Hudson board 5 and a number 300 at offset 483; the latter wins, giving
    // format 2 and board 300. NET.BOTH has the echo and netmail bits together and must come out as
    // netmail.
    write("SYSMSG.DAT", rec("VIRE", 1, 5, 300).bytes() + rec("NET.BOTH", 0x03, 0, 0).bytes() +
                            rec("SQ.PVT", 0x49, 0, 0).bytes() + rec("LOCAL.HMB", 0, 7, 0).bytes() +
                            other.bytes() + gone.bytes());
    run("LoraBBS", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "ECHO_DUPES", "ECHO_PERSONAL", "VIRE",
                                               "NET.BOTH", "SQ.PVT", "LOCAL.HMB"}));
    for (const char* special : {"NETMAIL", "ECHO_DUPES", "ECHO_PERSONAL"}) {
        EXPECT_EQ(area(special)->format, 16u) << special;  // whatever the default
        EXPECT_EQ(addr_text(area(special)->address), "2:280/1.0");
    }
    EXPECT_EQ(area("NETMAIL")->type, 1u);
    EXPECT_EQ(area("ECHO_DUPES")->desc, "LoraBBS Duplicate Msgs");
    const AreaDef* vire = area("VIRE");
    EXPECT_EQ(vire->format, 2u);
    EXPECT_EQ(vire->board, 300u);
    EXPECT_EQ(vire->type, 4u);
    EXPECT_EQ(addr_text(vire->address), "2:280/1.3");
    EXPECT_EQ(vire->origin, "Lora origin");
    EXPECT_EQ(vire->desc, "Area VIRE");
    EXPECT_EQ(area("NET.BOTH")->type, 1u);
    EXPECT_EQ(area("NET.BOTH")->format, 16u);
    const AreaDef* sq = area("SQ.PVT");
    EXPECT_EQ(sq->format, 8u);
    EXPECT_EQ(sq->path, "C:\\LORA\\SQ.PVT");
    EXPECT_EQ(sq->attr.word[0] & 1u, 1u);
    EXPECT_EQ(area("LOCAL.HMB")->type, 16u);
    EXPECT_EQ(area("LOCAL.HMB")->board, 7u);
    // The one directory C:\LORA\HMB serves both message bases, with its slashes turned and one
    // added at the end.
    EXPECT_EQ(imp.hudson_path, "C:/LORA/HMB/");
    EXPECT_EQ(imp.virebase_path, "C:/LORA/HMB/");
}

TEST_F(Lora, PersonalAreaOnlyWhenKept) {
    write("CONFIG.DAT", config(false));
    ::setenv("LORABBS", d().c_str(), 1);
    // The only word is an option, so the directory has to come from LORABBS. Without a SYSMSG.DAT
    // just the areas of the configuration remain.
    run("LoraBBS", "-nochk");
    ::unsetenv("LORABBS");
    EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "ECHO_DUPES"}));
}

}  // namespace
