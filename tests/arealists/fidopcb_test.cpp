// FidoPCB's keyword file: netmail directory, system address, PCBoard path and
// one PCBoard conference per AREA line.
#include "tests/support/import_env.h"

namespace {

using testsupport::import_seen;
using testsupport::ImportTest;

class FidoPcb : public ImportTest {};

TEST_F(FidoPcb, AreasCarryTheOriginAddressAndThePcboardPathIsSet) {
    imp.pcboard_path = "/old/pcb/";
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
    EXPECT_EQ(import_seen.areas[0].path, "");
    import_seen.areas.clear();
    run("FidoPCB", d() + "nothere");
    EXPECT_TRUE(import_seen.areas.empty());
}

}  // namespace
