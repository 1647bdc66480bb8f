// FidoPCB's keyword file: netmail directory, system address, PCBoard path, the
// matrix and lost-mail boards, the origin line and one PCBoard conference per
// AREA line with its message file.
#include "tests/support/import_env.h"

namespace {

using testsupport::import_seen;
using testsupport::ImportTest;

class FidoPcb : public ImportTest {};

TEST_F(FidoPcb, AreasCarryTheOriginAddressAndThePcboardPathIsSet) {
    // Unlike a preset Ezycom user path, this one must be replaced by the path in the file.
    imp.pcboard_path = "/old/pcb/";
    // The AREA lines stand before MAIL and ORIGIN on purpose: the areas can carry the address only
    // if they are defined after the whole file has been read. Keywords count in either case and
    // after leading blanks, and an AREA line without tag and directory defines nothing.
    write("FIDOPCB.CFG",
          "; FidoPCB\r\n"
          "  AREA 1 Fido FIDO.ECHO C:\\PCB\\FIDO\r\n"
          "area 2 Chat CHAT.ECHO D:\\CHAT\\\r\n"
          "AREA 3 Short\r\n"
          "MAIL C:\\NET\r\n"
          "origin 2:280/5.1\r\n"
          "PCBOARD C:\\PCB\r\n"
          "UNKNOWN whatever\r\n");
    run("FidoPCB", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "FIDO.ECHO", "CHAT.ECHO"}));
    const AreaDef& net = import_seen.areas[0];
    EXPECT_EQ(net.path, "C:\\NET\\");
    EXPECT_EQ(net.type, 1u);
    EXPECT_EQ(net.format, 16u);
    EXPECT_EQ(net.desc, "FidoPCB Mailer Netmail");
    EXPECT_EQ(area("FIDO.ECHO")->path, "C:\\PCB\\FIDO\\MSGS");
    // The directory was given with a closing backslash and C:\PCB\FIDO without one; both end up
    // with exactly one separator before MSGS, the default message file name.
    EXPECT_EQ(area("CHAT.ECHO")->path, "D:\\CHAT\\MSGS");
    for (const AreaDef& a : import_seen.areas) {
        EXPECT_EQ(a.address, ftn_addr(2, 280, 5, 1)) << a.echo_id;
        if (a.echo_id != "NETMAIL") {
            EXPECT_EQ(a.format, 128u);
            EXPECT_EQ(a.type, 4u);
        }
    }
    EXPECT_EQ(imp.pcboard_path, "C:/PCB/");
}

TEST_F(FidoPcb, WithoutMailTheNetmailAreaHasNoPathAndAMissingFileDefinesNothing) {
    write("FIDOPCB.CFG", "AREA 1 Fido FIDO.ECHO C:\\PCB\\FIDO\n");
    run("FidoPCB", d());
    ASSERT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "FIDO.ECHO"}));
    // The netmail area is defined whenever the file can be read, so without a MAIL line it has an
    // empty path. With no file at all even this area is missing.
    EXPECT_EQ(import_seen.areas[0].path, "");
    import_seen.areas.clear();
    run("FidoPCB", d() + "nothere");
    EXPECT_TRUE(import_seen.areas.empty());
}

// Each board in its place: the netmail area first, then the matrix and
// lost-mail boards, then the conferences; the PCBoard areas carry the origin
// line, the mailer's netmail area does not.
TEST_F(FidoPcb, MatrixAndLostMailBoardsAndTheOriginLine) {
    // The lines are deliberately out of order, with the matrix and lost-mail keywords last, so the
    // order of the areas cannot come from the file. MSGFILE belongs to the AREA line above it, and
    // the origin line keeps its inner blanks.
    write("FIDOPCB.CFG",
          "AREA 2 Chat CHAT.ECHO D:\\CHAT\r\n"
          "MSGFILE CHATMSGS\r\n"
          "ORIGIN 2:280/5\r\n"
          "OriginLine The Board * +49 30 555\r\n"
          "MAIL C:\\NET\r\n"
          "LOSTMAIL C:\\PCB\\LOSTMAIL\r\n"
          "matrix C:\\PCB\\MATRIX\\\r\n");
    run("FidoPCB", d());
    ASSERT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "MATRIX", "LOST", "CHAT.ECHO"}));
    // Expected values in the order of the ids above, one row per area. The two netmail areas have
    // attribute word 0x100 and the two echomail areas 0x2. The matrix and lost-mail paths are the
    // given directory plus the fixed file names MATRIX and LOST.
    const struct {
        std::uint32_t type;
        std::uint32_t format;
        std::uint16_t attr;
        const char* path;
        const char* desc;
        const char* origin;
    } want[] = {
        {1, 16, 0x100, "C:\\NET\\", "FidoPCB Mailer Netmail", ""},
        {1, 128, 0x100, "C:\\PCB\\MATRIX\\MATRIX", "FidoPCB Matrix Board",
         "The Board * +49 30 555"},
        {4, 128, 0x2, "C:\\PCB\\LOSTMAIL\\LOST", "FidoPCB Lost Mail Board",
         "The Board * +49 30 555"},
        {4, 128, 0x2, "D:\\CHAT\\CHATMSGS", "", "The Board * +49 30 555"},
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const AreaDef& a = import_seen.areas[i];
        SCOPED_TRACE(a.echo_id);
        EXPECT_EQ(a.type, want[i].type);
        EXPECT_EQ(a.format, want[i].format);
        EXPECT_EQ(a.attr.word[0], want[i].attr);
        EXPECT_EQ(a.path, want[i].path);
        EXPECT_EQ(a.desc, want[i].desc);
        EXPECT_EQ(a.origin, want[i].origin);
        // The system address goes to the mailer's netmail area too; only the origin line is
        // withheld from it.
        EXPECT_EQ(a.address, ftn_addr(2, 280, 5, 0));
    }
}

// Keywords left out, given empty, given twice or in odd places: each area's
// path and origin line ("id path | origin").
TEST_F(FidoPcb, BoardsAndMessageFilesFromMissingEmptyRepeatedAndOddLines) {
    // A missing separator is added as a backslash even to a path with forward slashes, so /fido
    // and TWO give /fido\TWO, while /var/pcb/ already ends in one and stays as it is. A short AREA
    // line still closes the area before it: the MSGFILE that follows is dropped and A.ECHO keeps
    // MSGS.
    const struct {
        const char* name;
        std::string cfg;
        std::vector<std::string> want;
    } cases[] = {
        {"no matrix or lost-mail keyword, no board",
         "AREA 1 Fido FIDO.ECHO C:\\FIDO\n",
         {"NETMAIL  | ", "FIDO.ECHO C:\\FIDO\\MSGS | "}},
        {"empty values define no board and keep MSGS",
         "MATRIX\nLOSTMAIL   \nORIGINLINE\nAREA 1 Fido FIDO.ECHO C:\\FIDO\nMSGFILE \n",
         {"NETMAIL  | ", "FIDO.ECHO C:\\FIDO\\MSGS | "}},
        {"a keyword given twice keeps its last value",
         "MATRIX /old\nMATRIX /pcb/matrix/\nORIGINLINE First\noriginline Second\n"
         "AREA 1 Fido FIDO.ECHO /fido\nMSGFILE ONE\nMSGFILE TWO\n",
         {"NETMAIL  | ", "MATRIX /pcb/matrix/MATRIX | Second", "FIDO.ECHO /fido\\TWO | Second"}},
        {"a message file before any AREA is ignored, after one it is that one's",
         "MSGFILE EARLY\nAREA 1 A A.ECHO C:\\A\nAREA 2 B B.ECHO C:\\B\nmsgfile bmsgs\n",
         {"NETMAIL  | ", "A.ECHO C:\\A\\MSGS | ", "B.ECHO C:\\B\\bmsgs | "}},
        {"a message file after a short AREA line belongs to no conference",
         "AREA 1 A A.ECHO C:\\A\nAREA 2 Short\nMSGFILE LOST\n",
         {"NETMAIL  | ", "A.ECHO C:\\A\\MSGS | "}},
        {"separators in front of a message file are not doubled",
         "AREA 1 A A.ECHO C:\\A\\\nMSGFILE \\\\AMSGS\nLOSTMAIL /var/pcb/\n",
         {"NETMAIL  | ", "LOST /var/pcb/LOST | ", "A.ECHO C:\\A\\AMSGS | "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import_seen.areas.clear();
        write("FIDOPCB.CFG", c.cfg);
        run("FidoPCB", d());
        // Each area is flattened into one string, so a failure shows id, path and origin together.
        // An empty path leaves two blanks before the bar, as in "NETMAIL  | ".
        std::vector<std::string> got;
        for (const AreaDef& a : import_seen.areas)
            got.push_back(a.echo_id + " " + a.path + " | " + a.origin);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
