// WMail, WaterGate and AdeptXBBS: special areas, area records and blocks,
// and numbers that point past what the files hold.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

class WmailWgXbbs : public ImportTest {};

std::string prm_area(std::string_view path, unsigned kind, std::string_view tag, unsigned flags,
                     unsigned aka, unsigned origin) {
    return Rec(361)
        .pascal(0, std::string(tag) + " desc")
        .pascal(41, path)
        .u8(122, kind)
        .pascal(124, tag)
        .u8(165, flags)
        .u8(349, aka)
        .u8(352, origin);
}

TEST_F(WmailWgXbbs, WMailAreas) {
    Rec prm(6098);
    prm.addr(50, 1, 1, 1, 0)
        .addr(50 + 29, 2, 2, 2, 0)
        .pascal(415, "/w/net")
        .pascal(720, "/w/dupes");
    prm.pascal(1020 + 66, "Origin one");
    write("wmail.prm", prm);
    write("areas.prm", prm_area("17", 2, "HUD", 0x8B, 1, 1) + prm_area("201", 0, "NONE", 0, 0, 0) +
                           prm_area("/w/x", 5, "SKIP", 0, 0, 0) +
                           prm_area("0", 3, "FAR", 0, 200, 250));
    ASSERT_EQ(run("WMail", dir.string()), 1);
    ASSERT_EQ(seen.areas.size(), 5u);
    EXPECT_EQ(seen.areas[0].echo_id, "NETMAIL");
    EXPECT_EQ(seen.areas[0].path, "/w/net");
    EXPECT_TRUE(same_addr(seen.areas[0].address, 1, 1, 1, 0));
    EXPECT_EQ(seen.areas[1].echo_id, "ECHO_DUPES");  // no bad-messages directory
    const AreaDef* h = area("HUD");
    EXPECT_EQ(h->format, 1u);
    EXPECT_EQ(h->board, 17u);
    EXPECT_EQ(h->path, "17");
    EXPECT_EQ(h->attr.word[0], 0x93u);
    EXPECT_EQ(h->attr.word[1], kEchoBit);
    EXPECT_EQ(h->origin, "Origin one");
    EXPECT_TRUE(same_addr(h->address, 2, 2, 2, 0));
    const AreaDef* none = area("NONE");
    EXPECT_EQ(none->format, 32u);
    EXPECT_EQ(none->type, 0u);
    EXPECT_EQ(none->attr.word[1], 0u);
    // Address and origin numbers past WMAIL.PRM's tables give none.
    const AreaDef* far = area("FAR");
    EXPECT_EQ(far->format, 32u);
    EXPECT_EQ(far->origin, "");
    EXPECT_TRUE(same_addr(far->address, 0, 0, 0, 0));
    EXPECT_EQ(area("SKIP"), nullptr);
}

std::string wg_header(std::string_view text) {
    return Rec(26).pascal(0, text);
}

TEST_F(WmailWgXbbs, WaterGate) {
    Rec cfg(18536);
    cfg.pascal(0, dir.string() + "/base").addr(268 + 34, 2, 2, 2, 0);
    cfg.u8(5613, 1).pascal(5614, "/wg/net").u8(5775, 3).pascal(5776, "/wg/dupe");
    cfg.pascal(5956, "Origin A").u16(18503, 1);
    write("wtrcfg.tdb", wg_header("WtrGate Config 22") + std::string(cfg));
    auto area_rec = [](unsigned deleted, unsigned kind, std::string_view tag, unsigned aka,
                       unsigned origin, unsigned base) {
        return std::string(Rec(516)
                               .u16(0, deleted)
                               .u8(4, kind)
                               .pascal(66, tag)
                               .pascal(127, "D " + std::string(tag))
                               .u8(206, aka)
                               .u8(228, origin)
                               .pascal(229, "Own")
                               .u8(291, base)
                               .pascal(292, "/wg/" + std::string(tag)));
    };
    write("base/areabase.tdb", wg_header("WtrGate AreaBase 07") + area_rec(0, 0, "E", 1, 1, 1) +
                                   area_rec(1, 0, "DEL", 1, 0, 1) + area_rec(0, 3, "M", 21, 0, 5) +
                                   area_rec(0, 0, "NOBASE", 0, 0, 0) +
                                   area_rec(0, 9, "K", 0, 0, 2));
    ASSERT_EQ(run("WaterGate", dir.string()), 1);
    EXPECT_EQ(imp.jam_path, dir.string() + "/base/");
    ASSERT_EQ(seen.areas.size(), 4u);
    EXPECT_EQ(area("NETMAIL")->format, 16u);
    EXPECT_EQ(area("DUPEMAIL")->type, 1u);
    EXPECT_EQ(area("DUPEMAIL")->format, 4u);
    EXPECT_TRUE(same_addr(area("DUPEMAIL")->address, 2, 2, 2, 0));
    EXPECT_EQ(area("E")->origin, "Origin A");
    EXPECT_TRUE(same_addr(area("E")->address, 2, 2, 2, 0));
    EXPECT_EQ(area("M")->format, 0u);
    EXPECT_EQ(area("M")->type, 2u);
    EXPECT_TRUE(same_addr(area("M")->address, 0, 0, 0, 0));
    EXPECT_EQ(area("M")->origin, "Own");

    seen.areas.clear();
    write("wtrcfg.tdb", wg_header("WtrGate Config 21") + std::string(cfg));
    testing::internal::CaptureStdout();
    ASSERT_EQ(run("WaterGate", dir.string()), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "* Error: WaterGate \"WtrGate Config 21\" is not supported - Skipping."),
              std::string::npos);
    EXPECT_TRUE(seen.areas.empty());
}

// A file cut after its header string (18 to 26 bytes) passes the header check:
// it is refused, never read past its end.
TEST_F(WmailWgXbbs, WaterGateConfigCutAfterItsHeader) {
    const std::string header = wg_header("WtrGate Config 22");
    for (std::size_t len : {18u, 25u, 26u}) {
        seen.areas.clear();
        write("wtrcfg.tdb", header.substr(0, len));
        testing::internal::CaptureStdout();
        ASSERT_EQ(run("WaterGate", dir.string()), 1) << len;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("is too short - Skipping."),
                  std::string::npos)
            << len;
        EXPECT_TRUE(seen.areas.empty());
    }
}

TEST_F(WmailWgXbbs, AdeptXbbsBlocks) {
    // ECHOEBFP carries the keyword hash of the echo-tag word.
    write("root/System/Message_Areas",
          "; areas\r\n"
          "AREABEGIN\r\nNAME General\r\nFLAGS 0\r\nAREAEND\r\n"
          "AREABEGIN\r\nNAME Net\r\nECHOEBFP NET.TAG\r\nFLAGS 1048608\r\nADDRESS 2:2/2\r\n"
          "AREAEND\r\n"
          "AREABEGIN\r\nNAME Mail\r\nFLAGS 65536\r\nAREAEND\r\n"
          "AREABEGIN\r\nNAME Sq\r\nPATH /x/sq\r\nFLAGS 32784\r\nNUMBER 12\r\nDESC Squished\r\n"
          "AREAEND\r\n");
    ASSERT_EQ(run("AdeptXBBS", "/ignored " + path("root")), 1);
    EXPECT_EQ(imp.xbbs_base_dir, path("root") + "/");
    ASSERT_EQ(seen.areas.size(), 4u);
    const AreaDef* g = area("General");
    EXPECT_EQ(g->format, 512u);
    EXPECT_EQ(g->type, 16u);
    EXPECT_EQ(g->path, path("root") + "/Message_Bases/General");
    const AreaDef* n = area("NET.TAG");
    EXPECT_EQ(n->format, 16u);
    EXPECT_EQ(n->type, 1u);
    EXPECT_EQ(n->path, path("root") + "/Message_Bases/");
    EXPECT_TRUE(same_addr(n->address, 2, 2, 2, 0));
    EXPECT_EQ(area("Mail")->type, 3u);
    EXPECT_EQ(area("Mail")->attr.word[1], kEmailBit);
    const AreaDef* s = area("Sq");
    EXPECT_EQ(s->format, 8u);
    EXPECT_EQ(s->type, 4u);
    EXPECT_EQ(s->path, "/x/sq/Sq");
    EXPECT_EQ(s->board, 12u);
    EXPECT_EQ(s->desc, "Squished");
}

TEST_F(WmailWgXbbs, EveryProgramWordOfTheseReadersIsSupported) {
    for (const char* w : {"timEd", "PCBoard", "QFront", "Portal", "ProBoard", "RemoteAccess",
                          "QuickBBS", "SuperBBS", "RA-ECHO", "RAECHO", "XMail", "ME2", "Termail",
                          "TMAIL", "WMail", "WaterGate", "AdeptXBBS"}) {
        seen.errors.clear();
        EXPECT_EQ(run(w, dir.string()), 1) << w;
        EXPECT_TRUE(seen.errors.empty()) << w << ": " << seen.errors.front();
    }
}

}  // namespace
