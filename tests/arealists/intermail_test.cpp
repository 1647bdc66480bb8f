// InterMail system and folder files: the netmail area and built-in
// folders, IMFOLDER.CFG before FOLDER.CFG, and folder flags.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Builds InterMail files byte by byte and checks which areas the importer makes of them. sys()
// gives the system file, with addresses, origin, netmail settings and two built-in folders, and
// folder() gives one 186-byte IMFOLDER.CFG record. The tests write these into a temporary
// directory, run the import on it and read the result through ids(), area() and import_seen. The
// system file has to be written before run(), since folder addresses and origins are looked up in
// its tables.
class Inter : public importrec::ImportTest {
  protected:
    Record sys(unsigned revision = 0x0100) {
        Record s(14699);
        // The attribute word is 0x87 here, but the netmail area is expected with 0x83, so bit 0x04
        // must be dropped on the way. Bit 5 of the long at 7795 comes out as 0x200 in
        // attr.word[1].
        s.text(0, "Tevu").u16(5, revision).u16(6554, 0x83 | 0x04).u32(7795, 1u << 5);
        // Origins lie in slots of 61 bytes, so 6560 + 61 is slot 1. Slot 0 stays empty, which
        // shows up a reader that ignores the folder's index.
        s.text(6560 + 61, "Origin one").text(8311, "C:\\IM\\HMB").text(9477, "C:\\IM\\NET");
        s.text(9406, d()).addr(13829, 2, 280, 1, 0).addr(13837, 2, 280, 1, 9);
        // Built-in folder A: JAM, B: an unknown kind 2.
        s.text(8898, "C:\\IM\\BAD").u8(8898 + 65, 4).text(8898 + 66, "BAD_MSGS");
        s.u8(8898 + 105, 1).text(8898 + 106, "Bad messages").u8(8898 + 147, 1);
        s.u16(8898 + 148, 3).u32(8898 + 158, 1u << 5);
        s.u8(9084 + 65, 2).text(9084 + 66, "DUPES");
        return s;
    }
    // The index bytes at 105 and 147 are both 1, so a folder made here gets the second address and
    // the second origin.
    Record folder(const char* tag, unsigned kind, std::uint32_t flags) {
        Record r(186);
        r.text(0, std::string("C:\\F\\") + tag).u8(65, kind).text(66, tag).u8(105, 1);
        r.text(106, std::string("Folder ") + tag).u8(147, 1).u16(148, 7).u32(158, flags);
        return r;
    }
};

TEST_F(Inter, SystemFileAndFolders) {
    write("FD.SYS", sys());
    const std::uint32_t b4 = 1u << 4, b5 = 1u << 5, b27 = 1u << 27, b29 = 1u << 29, b30 = 1u << 30,
                        b31 = 1u << 31;
    // Each record tries one rule: bit 31 gives echo and bit 4 private, bit 27 wins over bit 30 and
    // gives netmail, bit 5 gives read-only, an unknown kind 2 drops the folder, and so does bit
    // 29.
    write("IMFOLDER.CFG", folder("PVT.ECHO", 0, b31 | b4).bytes() +
                              folder("NET.WINS", 4, b30 | b27).bytes() +
                              folder("RO.ONLY", 1, b5).bytes() + folder("KIND2", 2, b31).bytes() +
                              folder("SKIPPED", 0, b31 | b29).bytes());
    write("FOLDER.CFG", std::string(122, 'x'));  // not read while IMFOLDER.CFG is there
    run("InterMail", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "BAD_MSGS", "DUPES", "PVT.ECHO",
                                               "NET.WINS", "RO.ONLY"}));
    const AreaDef* net = area("NETMAIL");
    EXPECT_EQ(net->format, 16u);
    EXPECT_EQ(net->attr.word[0], 0x83u);  // private, crash, kill/sent only
    EXPECT_EQ(net->attr.word[1], 0x200u);
    EXPECT_EQ(net->path, "C:\\IM\\NET");
    EXPECT_EQ(addr_text(net->address), "2:280/1.0");
    const AreaDef* bad = area("BAD_MSGS");
    EXPECT_EQ(bad->format, 4u);
    EXPECT_EQ(bad->board, 3u);
    EXPECT_EQ(bad->type, 4u);
    EXPECT_EQ(bad->attr.word[1], 0x200u);
    EXPECT_EQ(bad->origin, "Origin one");
    EXPECT_EQ(addr_text(bad->address), "2:280/1.9");
    // A built-in folder of unknown kind is still listed, with format 0, while KIND2 in the folder
    // file is left out.
    EXPECT_EQ(area("DUPES")->format, 0u);
    const AreaDef* pvt = area("PVT.ECHO");
    EXPECT_EQ(pvt->type, 4u);
    EXPECT_EQ(pvt->attr.word[0], 1u);
    EXPECT_EQ(pvt->format, 16u);
    EXPECT_EQ(pvt->desc, "Folder PVT.ECHO");
    EXPECT_EQ(area("NET.WINS")->type, 1u);
    const AreaDef* ro = area("RO.ONLY");
    EXPECT_EQ(ro->type, 0u);
    EXPECT_EQ(ro->attr.word[1], 0x200u);
    EXPECT_EQ(ro->board, 7u);
    EXPECT_EQ(imp.hudson_path, "C:/IM/HMB/");
}

TEST_F(Inter, OldFolderFile) {
    write("FD.SYS", sys());
    Record hmb(122), msg(122), gone(122);
    hmb.text(0, "C:\\ANY").text(65, "Hudson folder").u32(107, (1u << 28) | (1u << 31));
    hmb.u8(119, 1).u16(120, 7);
    msg.text(0, "C:\\MSG").text(65, "Msg folder").u32(107, 1u << 30).u8(106, 1);
    gone.text(0, "C:\\GONE").u32(107, 1u << 29);
    write("FOLDER.CFG", hmb.bytes() + msg.bytes() + gone.bytes());
    run("InterMail", d());
    // Three areas come from the system file, so the folder records start at index 3. The record
    // with bit 29 set adds none: 3 + 2 = 5.
    ASSERT_EQ(import_seen.areas.size(), 5u);
    const AreaDef& h = import_seen.areas[3];
    EXPECT_EQ(h.format, 1u);
    EXPECT_EQ(h.board, 7u);
    // A Hudson folder is found by its board number, so the path C:\ANY in the record is not taken
    // over.
    EXPECT_EQ(h.path, "");
    EXPECT_EQ(h.echo_id, "");  // the area list finds or makes one
    EXPECT_EQ(h.desc, "Hudson folder");
    EXPECT_EQ(addr_text(h.address), "2:280/1.9");
    const AreaDef& m = import_seen.areas[4];
    EXPECT_EQ(m.format, 16u);
    EXPECT_EQ(m.path, "C:\\MSG");
    EXPECT_EQ(m.type, 16u);
    EXPECT_EQ(m.origin, "Origin one");
}

TEST_F(Inter, WrongRevisionOrSignature) {
    write("FD.SYS", sys(0x0101));
    EXPECT_EQ(run("InterMail", d()),
              "* Error: InterMail revision 0101 is not supported - Skipping.\n");
    // A wrong signature gives the same message as a wrong revision, here with the valid number
    // 0100 in it.
    Record s = sys();
    s.text(0, "Tevx");
    write("FD.SYS", s);
    EXPECT_EQ(run("InterMail", d()),
              "* Error: InterMail revision 0100 is not supported - Skipping.\n");
    EXPECT_TRUE(import_seen.areas.empty());
}

}  // namespace
