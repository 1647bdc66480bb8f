// XMail and RA-ECHO area files: record sizes, message-base fields and the
// cutting of XMail's DOS names.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

// Builds one 400-byte area record with its strings in Pascal form at fixed offsets. Description
// and origin are derived from the tag, so the checks can rebuild both from the area's id alone.
std::string xm_record(std::string_view tag, unsigned kind, unsigned base, std::string_view path) {
    return Rec(400)
        .pascal(0, tag)
        .pascal(41, std::string(tag) + " desc")
        .u8(102, kind)
        .u8(103, base)
        .pascal(104, path)
        .pascal(169, "Origin of " + std::string(tag))
        .addr(230, 2, 200, 3, 4);
}

class XMail : public ImportTest {};

// The last element is cut to eight characters, so TOOLONGNAME becomes TOOLONGN. A trailing
// backslash leaves an empty last element, which is why LONGNAMES stays at nine letters. A forward
// slash marks a Linux path and turns the cut off, while a bare name without separators is cut like
// a DOS one.
TEST(XMailShortPath, CutsTheLastElementOfDosPathsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\A\\LONGNAMES\\", "C:\\A\\LONGNAMES\\"},
        {"C:\\MSG\\TOOLONGNAME", "C:\\MSG\\TOOLONGN"},
        {"ECHOMAILAREA", "ECHOMAIL"},
        {"D:\\SQUISH\\ECHOMAILAREA", "D:\\SQUISH\\ECHOMAIL"},
        {"SHORT", "SHORT"},
        // Linux names are not cut.
        {"/var/spool/fido/echomailarea", "/var/spool/fido/echomailarea"},
        {"msgs/longechoname", "msgs/longechoname"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(xmail_short_path(in), out) << in;
}

TEST_F(XMail, ConfigurationAndAreaRecords) {
    // AKADVQM carries the keyword hash of XMail's second address word.
    write("XMAIL.CFG",
          "; comment\r\nAKA 2:200/3\r\nAKADVQM 2:200/3.1\r\nMESSAGEBASE C:\\HUDSON\r\n"
          "ORIGIN Our place\r\nNETMAIL C:\\XM\\NET\\\r\n");
    // Six records go in and four come out. ODD is dropped for its base value 9, and the last
    // record for its empty tag.
    write("AREAS.XM", xm_record("HUD", 0, 0, "") + xm_record("MSG", 2, 1, "C:\\MSG\\LOCALAREA") +
                          xm_record("SQ", 3, 3, "D:\\SQUISH\\ECHOMAILAREA") +
                          xm_record("JAM", 1, 4, "/var/jam/echomailarea") +
                          xm_record("ODD", 3, 9, "x") + xm_record("", 3, 0, ""));
    ASSERT_EQ(run("XMail", dir.string()), 1);
    EXPECT_EQ(seen.addresses, (std::vector<std::string>{"2:200/3", "2:200/3.1"}));
    EXPECT_EQ(seen.origins, (std::vector<std::string>{"Our place"}));
    // The Hudson directory is normalised to forward slashes with one at the end, unlike the area
    // paths below, which keep their backslashes.
    EXPECT_EQ(imp.hudson_path, "C:/HUDSON/");
    // NETMAIL comes from the configuration file rather than from a record and makes up the fifth
    // area beside HUD, MSG, SQ and JAM.
    ASSERT_EQ(seen.areas.size(), 5u);

    const AreaDef* net = area("NETMAIL");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->type, 1u);
    EXPECT_EQ(net->format, 32u);
    EXPECT_EQ(net->path, "C:\\XM\\NET\\");
    EXPECT_EQ(net->desc, "xMail Netmail");

    struct Want {
        const char* id;
        std::uint32_t format, board, type, attr_bit;
        const char* path;
    };
    // The base byte selects the format (0 gives 1, 1 gives 32, 3 gives 8, 4 gives 4) and the kind
    // byte the type, with kinds 0 and 3 both ending as type 4. Only HUD gets a board, 1 for the
    // first record. LOCALAREA loses its ninth letter through the DOS cut, while the JAM path
    // passes unchanged.
    const Want want[] = {
        {"HUD", 1, 1, 4, kEchoBit, ""},
        {"MSG", 32, 0, 16, kLocalBit, "C:\\MSG\\LOCALARE"},
        {"SQ", 8, 0, 4, kEchoBit, "D:\\SQUISH\\ECHOMAIL"},
        {"JAM", 4, 0, 1, kNetBit, "/var/jam/echomailarea"},
    };
    for (const Want& w : want) {
        const AreaDef* a = area(w.id);
        ASSERT_NE(a, nullptr) << w.id;
        EXPECT_EQ(a->format, w.format) << w.id;
        EXPECT_EQ(a->board, w.board) << w.id;
        EXPECT_EQ(a->type, w.type) << w.id;
        // The whole word is compared, so a second attribute bit set in it fails the test too.
        EXPECT_EQ(a->attr.word[1], w.attr_bit) << w.id;
        EXPECT_EQ(a->path, w.path) << w.id;
        EXPECT_EQ(a->desc, std::string(w.id) + " desc");
        EXPECT_EQ(a->origin, std::string("Origin of ") + w.id);
        EXPECT_TRUE(same_addr(a->address, 2, 200, 3, 4)) << w.id;
    }
    EXPECT_EQ(area("ODD"), nullptr);
}

class RaEcho : public ImportTest {};

// Base and path sit at the same offsets as in xm_record, but the record size varies. An empty tag
// leaves the name field unwritten, which makes an unused slot.
std::string rae_record(std::size_t size, std::string_view tag, unsigned base,
                       std::string_view path) {
    Rec r(size);
    if (!tag.empty()) r.pascal(0, tag);
    return r.u8(103, base).pascal(104, path).u8(102, 0);
}

TEST_F(RaEcho, RecordSizeFollowsTheFileLength) {
    struct Case {
        std::size_t length, size, areas;
    };
    // 2600 is ten records of 260 and 2000 is five of 400. 10400 divides by both sizes (40 or 26
    // records), and 260 wins. 1000 divides by neither, so no area is read.
    const Case cases[] = {{2600, 260, 10}, {2000, 400, 5}, {10400, 260, 40}, {1000, 0, 0}};
    for (const Case& c : cases) {
        // One fixture serves all four cases, so results of the previous round must go before the
        // next import.
        seen.areas.clear();
        seen.registered.clear();
        std::string file;
        // Size 0 stands for a length that is not recognised; 200 is then merely a filler size that
        // adds up to the 1000 bytes.
        const std::size_t rec = c.size ? c.size : 200;
        for (std::size_t i = 0; i * rec < c.length; ++i)
            file += rae_record(rec, "E" + std::to_string(i + 1), 0, "");
        write("areas.rae", file.substr(0, c.length));
        ASSERT_EQ(run("RA-ECHO", dir.string()), 1);
        EXPECT_EQ(seen.areas.size(), c.areas) << c.length;
        EXPECT_EQ(seen.registered.size(), c.areas ? 1u : 0u) << c.length;
        if (c.areas) {
            // The board is the record's position counted from one, so the last area's board equals
            // the number of records.
            EXPECT_EQ(seen.areas.back().board, c.areas) << c.length;
            EXPECT_EQ(seen.areas.back().echo_id, "E" + std::to_string(c.areas));
        }
    }
}

TEST_F(RaEcho, MessageBaseFieldPicksBoardOrDirectory) {
    std::string file;
    // Slots without a tag still count for the numbering, so the tagged record 12 must come out as
    // board 12 and not as the third area.
    for (int i = 1; i <= 201; ++i) {
        if (i == 3)
            file += rae_record(260, "DIR", 1, "C:\\MSG\\DIR");
        else if (i == 4)
            file += rae_record(260, "PEE", 1, "p");
        else if (i == 12 || i == 201)
            file += rae_record(260, "B" + std::to_string(i), 0, "");
        else
            file += rae_record(260, "", 0, "");
    }
    write("areas.rae", file);
    ASSERT_EQ(run("RAECHO", dir.string()), 1);
    // DIR, PEE and B12 remain. PEE asks for a directory, but its one-letter path is not taken as
    // one and it falls back to board 4. Record 201 has a tag and is still left out.
    ASSERT_EQ(seen.areas.size(), 3u);
    EXPECT_EQ(area("DIR")->format, 32u);
    EXPECT_EQ(area("DIR")->path, "C:\\MSG\\DIR");
    EXPECT_EQ(area("PEE")->format, 1u);
    EXPECT_EQ(area("PEE")->board, 4u);
    EXPECT_EQ(area("B12")->board, 12u);
    EXPECT_EQ(area("B201"), nullptr);
}

}  // namespace
