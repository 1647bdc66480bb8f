// PCBoard: conferences from the conference files, with the echo tags,
// addresses and origins of both versions of its FidoNet setup; record sizes
// and table numbers that the files do not back.
#include "tests/support/import_areafile_env.h"

using namespace importtest;

namespace {

// Size of one conference record in CNAMES.@@@; the same number normally stands in the two bytes at
// the start of that file.
constexpr std::size_t kConfSize = 64;

// Sets up a PCBoard system in a temporary directory and checks the conferences the importer finds.
// PCBOARD.DAT leads to the conference files and to the FidoNet directory, whose setup in version 2
// or 3 then adds tags, addresses and origins by conference number. The tests have to write all of
// these before calling run().
class PCBoard : public ImportTest {
  protected:
    // PCBOARD.DAT with the conference base name on line 31 and the FidoNet
    // directory on line 324.
    void write_pcboard_dat(const std::string& base, const std::string& fido) {
        std::string t;
        // Only the place of a line gives it its meaning, so the other lines are filled with text
        // that would be noticed if read by mistake. The blanks around the base name must be
        // trimmed.
        for (int i = 1; i <= 330; ++i)
            t += (i == 31    ? "  " + base + "  "
                  : i == 324 ? fido
                             : "line" + std::to_string(i)) +
                 "\r\n";
        write("PCBOARD.DAT", t);
    }
    struct Conf {
        std::string name, path, ext;
        unsigned kind, echo, priv, ro;
    };
    // One conference is spread over two files: 64 bytes in CNAMES.@@@ after a size word, and 256
    // bytes in CNAMES.add with no header. The same position in both belongs together. The size can
    // be set apart from the real record length to test a bad header.
    void write_conferences(const std::vector<Conf>& confs, unsigned size = kConfSize) {
        std::string c = testsupport::le16(size), x;
        for (const Conf& k : confs) {
            c += Rec(kConfSize).text(0, k.name).u8(18, k.priv).u8(19, k.echo).text(27, k.path);
            x += Rec(256).u8(1, k.ro).u8(127, k.kind).text(208, k.ext);
        }
        write("CNAMES.@@@", c);
        write("CNAMES.add", x);
    }
};

TEST_F(PCBoard, VersionTwoSetupAndConferenceKinds) {
    write_pcboard_dat(path("CNAMES"), path("fido"));
    // The first word is the version and the second the number of area records that follow, so it
    // must match the two records added below.
    std::string f = testsupport::le16(2) + testsupport::le16(2);
    f += Rec(243)
             .u16(0, 1)
             .text(2, "FIDO ECHO")
             .text(62, "/m/fe")
             .text(128, "1:2/3")
             .text(153, "Origin one");
    f += Rec(243).u16(0, 2).text(2, "netmail").text(62, "/m/net");
    // The zero bytes stand for parts the test has no use for, but their number must stay exact, as
    // the netmail path and the address list are found by position.
    f += std::string(1168, '\0') + std::string(Rec(396).text(132, "/m/netmail")) +
         std::string(230, '\0');
    // A count comes before the addresses, which are stored here as text in 43-byte slots.
    f += testsupport::le16(2) + std::string(Rec(43).text(0, "2:3/4")) +
         std::string(Rec(43).text(0, "2:3/5"));
    write("fido/pcbfido.cfg", f);
    // The board number is the position in this list, counted from 0. The conference without a name
    // gives no area but keeps its number, so Mail is board 4 and not 3.
    write_conferences({{"Main Board", "/m/main", " (local)", 0, 0, 0, 0},
                       {"Fido", "/m/f1", "", 5, 0, 0, 1},
                       {"Net", "/m/n", "", 0, 1, 1, 0},
                       {"", "/m/none", "", 5, 0, 0, 0},
                       {"Mail", "/m/mail", "", 1, 0, 0, 0},
                       {"News", "/m/news", "", 4, 0, 0, 0},
                       {"Echo", "/m/echo", "", 9, 1, 0, 0}});
    ASSERT_EQ(run("PCBoard", dir.string()), 1);
    EXPECT_EQ(seen.addresses, (std::vector<std::string>{"2:3/4", "2:3/5"}));
    EXPECT_EQ(imp.pcboard_path, dir.string() + "/");

    const AreaDef* net = area("NETMAIL.MSG");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->path, "/m/netmail");
    // The netmail directory is given the first address of the list.
    EXPECT_TRUE(same_addr(net->address, 2, 3, 4, 0));
    EXPECT_EQ(net->format, 32u);

    struct Want {
        const char* id;
        std::uint32_t board, type, attr1, attr0;
        const char* path;
    };
    // Name and path from the FidoNet setup win over those of the conference: Fido with /m/f1
    // becomes FIDO_ECHO with /m/fe. Blanks in a name turn into underscores for the tag.
    const Want want[] = {
        {"Main_Board_(local)", 0, 16, kLocalBit, 0, "/m/main"},
        {"FIDO_ECHO", 1, 4, kEchoBit | 0x200, 0, "/m/fe"},
        {"netmail", 2, 1, kNetBit, 1, "/m/net"},
        {"Mail", 4, 2, kEmailBit, 0, "/m/mail"},
        {"News", 5, 8, kNewsBit, 0, "/m/news"},
        {"Echo", 6, 4, kEchoBit, 0, "/m/echo"},
    };
    // Six of the seven conferences have a name, and the netmail directory adds one more area.
    ASSERT_EQ(seen.areas.size(), std::size(want) + 1);
    for (const Want& w : want) {
        const AreaDef* a = area(w.id);
        ASSERT_NE(a, nullptr) << w.id;
        EXPECT_EQ(a->format, 128u) << w.id;
        EXPECT_EQ(a->board, w.board) << w.id;
        EXPECT_EQ(a->type, w.type) << w.id;
        EXPECT_EQ(a->attr.word[1], w.attr1) << w.id;
        EXPECT_EQ(a->attr.word[0], w.attr0) << w.id;
        EXPECT_EQ(a->path, w.path) << w.id;
    }
    EXPECT_EQ(area("Main_Board_(local)")->desc, "Main Board (local)");
    EXPECT_TRUE(same_addr(area("FIDO_ECHO")->address, 1, 2, 3, 0));
    EXPECT_EQ(area("FIDO_ECHO")->origin, "Origin one");
}

TEST_F(PCBoard, VersionThreeTablesAndNumbersTheyDoNotHold) {
    write_pcboard_dat(path("CNAMES"), path("fido"));
    write("fido/pcbfido.cfg", testsupport::le16(3) + std::string(Rec(594).text(132, "/m/net")));
    // Each record holds its conference number, then an index into AKAS.DAT at 62 and one into
    // ORIGINS.DAT at 64, both counted from 0. Conference 4 comes before 1, so records have to be
    // matched by number and not by order. WILD points at entries 99 and 999, which do not exist.
    write("fido/AREAS.DAT",
          testsupport::le16(3) +
              std::string(Rec(81).u16(0, 4).text(2, "FIDO ECHO").u16(62, 2).u16(64, 1)) +
              std::string(Rec(81).u16(0, 1).text(2, "WILD").u16(62, 99).u16(64, 999)));
    write("fido/AKAS.DAT", testsupport::le16(3) + std::string(Rec(92).addr(0, 1, 1, 1, 0)) +
                               std::string(Rec(92).addr(0, 1, 1, 2, 0).u8(8, 1)) +
                               std::string(Rec(92).addr(0, 1, 1, 3, 0).u8(8, 1)));
    write("fido/ORIGINS.DAT", testsupport::le16(3) + std::string(Rec(150).text(0, "O zero")) +
                                  std::string(Rec(150).text(0, "O one")));
    std::vector<Conf> confs;
    for (int k = 0; k < 5; ++k) confs.push_back({"C" + std::to_string(k), "/m/c", "", 5, 0, 0, 0});
    write_conferences(confs);
    ASSERT_EQ(run("PCBoard", dir.string()), 1);
    EXPECT_EQ(seen.addresses.size(), 3u);
    // Netmail gets the first address with byte 8 set, which is the second record and not the first
    // in the file.
    EXPECT_TRUE(same_addr(area("NETMAIL.MSG")->address, 1, 1, 2, 0));
    const AreaDef* four = area("FIDO ECHO");
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->board, 4u);
    EXPECT_TRUE(same_addr(four->address, 1, 1, 3, 0));
    EXPECT_EQ(four->origin, "O one");
    const AreaDef* wild = area("WILD");
    ASSERT_NE(wild, nullptr);
    // An index past the table leaves the address and origin empty, but the area itself is kept.
    EXPECT_TRUE(same_addr(wild->address, 0, 0, 0, 0));
    EXPECT_EQ(wild->origin, "");
}

TEST_F(PCBoard, RecordSizeZeroAndShortSystemFile) {
    // Fewer than 31 lines: the conference files are the bare extensions.
    write("PCBOARD.DAT", "one\r\ntwo\r\n");
    // With a record size of 0 a reader would never move on in the file, so the import must end
    // without areas.
    write_conferences({{"Main", "/m/main", "", 0, 0, 0, 0}}, 0);
    // The base name is empty here, so the files are called just .@@@ and .add, while the helper
    // always writes them as CNAMES.
    std::filesystem::rename(dir / "CNAMES.@@@", dir / ".@@@");
    std::filesystem::rename(dir / "CNAMES.add", dir / ".add");
    ASSERT_EQ(run("PCBoard", dir.string()), 1);
    EXPECT_TRUE(seen.areas.empty());
    EXPECT_EQ(seen.registered.size(), 3u);

    // The same files with the right size now give the area, which shows that the size alone
    // stopped the first run. The renames replace the files of that run.
    write_conferences({{"Main", "/m/main", "", 0, 0, 0, 0}});
    std::filesystem::rename(dir / "CNAMES.@@@", dir / ".@@@");
    std::filesystem::rename(dir / "CNAMES.add", dir / ".add");
    ASSERT_EQ(run("PCBoard", dir.string()), 1);
    ASSERT_EQ(seen.areas.size(), 1u);
    EXPECT_EQ(seen.areas[0].echo_id, "Main");
}

}  // namespace
