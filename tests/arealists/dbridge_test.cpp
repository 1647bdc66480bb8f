// D'Bridge: the parameter file and the area records of every layout.
#include "tests/support/import_env.h"

namespace {

using namespace testsupport;

// One area as a test describes it, before it is turned into bytes. It is filled by position, so
// the field order matters to the initialisers, and trailing fields may be left out: {"NET.Q", 'q',
// 'n', 5} leaves the directory, origin and description empty and priv 0.
struct DbRec {
    const char* tag;
    char kind;       // 'Q' Hudson, 'F' *.MSG
    char area_kind;  // 'E', 'N', else local
    int board;
    const char* dir = "";
    unsigned priv = 0;
    const char* origin = "";
    const char* desc = "";
};

// A DBRIDGE.ADF record; `shift` is 1 for the layout whose fields lie one byte earlier.
std::string adf_record(std::size_t size, std::size_t shift, const DbRec& r) {
    std::string rec(size, '\0');
    // Byte 0 marks the record as in use and does not move with `shift`. A record with 0 here is
    // passed over, which the EMPTY record of the first test relies on.
    rec[0] = 1;
    // The offsets are those of the unshifted layout; with shift 1 the tag goes to 18 and the
    // address to 231. Bytes not set here stay zero.
    put(rec, 19 - shift, pstr(r.tag, 56));
    put(rec, 76 - shift, pstr(r.desc, 40));
    put(rec, 117 - shift, u8s('G'));
    put(rec, 119 - shift, std::string(1, r.kind));
    put(rec, 120 - shift, pstr(r.dir, 48));
    put(rec, 169 - shift, std::string(1, r.area_kind));
    put(rec, 170 - shift, le16(static_cast<unsigned>(r.board) & 0xFFFF));
    put(rec, 172 - shift, u8s(r.priv));
    put(rec, 174 - shift, pstr(r.origin, 56));
    put(rec, 232 - shift, addr(2, 280, 7, 0));
    return rec;
}

std::string prm(char mode, const std::string& net_dir, const std::string& bad,
                const std::string& board_line = "") {
    std::string lines[20];
    lines[0] = "D'Bridge parameters";
    lines[1] = std::string(1, mode) + "   mail kept";
    lines[2] = net_dir;
    lines[7] = bad;
    lines[10] = "C:\\DB\\HUDSON";
    lines[14] = "2:280/7";
    lines[19] = board_line;
    std::string text;
    // Two blanks go in front of each CR LF. The expected paths and address have none, so the tests
    // also require that line ends are stripped.
    for (const std::string& l : lines) text += l + "  \r\n";
    return text;
}

class DBridge : public ImportTest {};

TEST_F(DBridge, ParameterFileAndLayout2011Records) {
    write("DBRIDGE.PRM", prm('F', "C:\\DB\\NET", "C:\\DB\\BAD"));
    const DbRec recs[] = {
        {"ECHO.F", 'F', 'E', 0, "C:\\DB\\ECHO", 1, "The origin", "Echo F"},
        {"NET.Q", 'q', 'n', 5},
        {"LOCAL.Q", 'Q', 'x', 200},
        {"BOARD.0", 'Q', 'E', 0},      // no Hudson board in this layout
        {"BOARD.201", 'Q', 'E', 201},  // likewise
        {"KIND.X", 'X', 'E', 0, "C:\\DB\\X"},
    };
    std::string adf;
    for (const DbRec& r : recs) adf += adf_record(1779, 0, r);
    std::string empty = adf_record(1779, 0, {"EMPTY", 'F', 'E', 0, "C:\\E"});
    empty[0] = 0;
    write("DBRIDGE.ADF", adf + empty);

    run("D'Bridge", d());
    // The parameter file gives the first two areas, and the records follow in file order. Board
    // 200 is still accepted, while 0 and 201 are dropped. ECHO.F may have board 0 because its kind
    // 'F' uses a directory instead. The lower-case 'q' and 'n' of NET.Q count like capitals.
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"NETMAIL", "ECHO_BAD", "ECHO.F", "NET.Q", "LOCAL.Q"}));
    // The Hudson path is kept with forward slashes and a closing slash, while the area paths keep
    // the text of the file.
    EXPECT_EQ(imp.hudson_path, "C:/DB/HUDSON/");
    EXPECT_EQ(import_seen.addresses, std::vector<std::string>{"2:280/7"});
    const AreaDef& net = import_seen.areas[0];
    EXPECT_EQ(net.path, "C:\\DB\\NET");
    EXPECT_EQ(net.format, 16u);
    EXPECT_EQ(net.type, 1u);
    EXPECT_EQ(import_seen.areas[1].path, "C:\\DB\\BAD");
    EXPECT_EQ(import_seen.areas[1].type, 4u);

    const AreaDef* f = area("ECHO.F");
    EXPECT_EQ(f->format, 16u);
    EXPECT_EQ(f->path, "C:\\DB\\ECHO");
    EXPECT_EQ(f->desc, "Echo F");
    EXPECT_EQ(f->origin, "The origin");
    // The record's priv of 1 is added to the echomail default as bit 0. NET.Q has priv 0 and so
    // shows the netmail default unchanged.
    EXPECT_EQ(f->attr.word[0], imp.attr_echo.word[0] | 1u);
    EXPECT_EQ(f->group, static_cast<std::uint32_t>('G'));
    EXPECT_EQ(f->address, ftn_addr(2, 280, 7, 0));
    const AreaDef* q = area("NET.Q");
    EXPECT_EQ(q->format, 1u);
    EXPECT_EQ(q->board, 5u);
    EXPECT_EQ(q->type, 1u);
    EXPECT_EQ(q->attr.word[0], imp.attr_netmail.word[0]);
    EXPECT_EQ(area("LOCAL.Q")->type, 16u);
}

TEST_F(DBridge, LayoutByOptionElseByFileSize) {
    struct Case {
        std::size_t record, shift, count, extra;  // extra bytes after the records
        const char* option;
        std::vector<std::string> ids;
    };
    // Without an option the file size has to settle the layout: 3,558 is 2 x 1,779, 1,202 is 2 x
    // 601 and 1,174 is 2 x 587, but 1,000 is a multiple of none of the sizes. An option fixes the
    // record size, and then only whole records count.
    const Case cases[] = {
        {1779, 0, 2, 0, "", {"A0", "A1"}},
        {601, 0, 2, 0, "", {"A0", "A1"}},
        {606, 0, 1, 0, "", {"A0"}},
        {587, 1, 2, 0, "", {"A0", "A1"}},
        {500, 0, 2, 0, "", {}},                     // 1,000 bytes: no layout
        {606, 0, 1, 394, "-1047a22", {"A0"}},       // 1,000 bytes in 606-byte records
        {601, 0, 2, 0, "-2011", {}},                // 1,202 bytes hold no whole 1,779-byte record
        {1779, 0, 1, 100, "-2011 -NOCHK", {"A0"}},  // a short last record ends the reading
    };
    for (const Case& c : cases) {
        import_seen.areas.clear();
        std::string adf;
        for (std::size_t i = 0; i < c.count; ++i) {
            // DbRec holds just a pointer to the tag, so the string needs a name that lives until
            // adf_record has copied it.
            const std::string tag = "A" + std::to_string(i);
            adf += c.record >= 587 ? adf_record(c.record, c.shift, {tag.c_str(), 'Q', 'E', 9})
                                   : std::string(c.record, '\x01');
        }
        // The extra bytes are 1, not 0, so that the tail starts like a record in use and can be
        // left out only because it is too short.
        write("DBRIDGE.ADF", adf + std::string(c.extra, '\x01'));
        run("DBRIDGE", d() + " " + c.option);
        EXPECT_EQ(ids(), c.ids) << c.record << " " << c.option;
    }
}

TEST_F(DBridge, OlderPairOfAreaFiles) {
    // The two records are the 587-byte shifted record cut after byte 75 (75 + 512 = 587). The tag
    // stays at 19 - 1 = 18, the description moves to 76 - 1 - 75 = 0 and the address to 232 - 1 -
    // 75 = 156.
    std::string aa1(75, '\0'), aa2(512, '\0');
    aa1[0] = 1;
    put(aa1, 18, pstr("PAIR.ECHO", 56));
    put(aa2, 0, pstr("Pair echo", 40));
    put(aa2, 43, "F");
    put(aa2, 44, pstr("C:\\DB\\PAIR", 48));
    put(aa2, 93, "E");
    put(aa2, 98, pstr("Pair origin", 56));
    put(aa2, 156, addr(2, 280, 8, 1));
    std::string skipped_aa1 = aa1;
    skipped_aa1[0] = 0;
    // Records are paired by position, and an unused first record still uses up its partner. The
    // third area therefore looks for a third second-file record and is dropped; if the unused one
    // took no partner, PAIR.ECHO would appear twice.
    write("dbridge.aa1", aa1 + skipped_aa1 + aa1);
    write("dbridge.aa2", aa2 + aa2);  // the third area has no second record
    run("D'Bridge", d());
    ASSERT_EQ(ids(), std::vector<std::string>{"PAIR.ECHO"});
    const AreaDef& a = import_seen.areas[0];
    EXPECT_EQ(a.path, "C:\\DB\\PAIR");
    EXPECT_EQ(a.desc, "Pair echo");
    EXPECT_EQ(a.origin, "Pair origin");
    EXPECT_EQ(a.address, ftn_addr(2, 280, 8, 1));

    std::filesystem::remove(dir / "dbridge.aa2");
    import_seen.areas.clear();
    run("D'Bridge", d());
    EXPECT_TRUE(import_seen.areas.empty());
}

TEST_F(DBridge, NetmailKindOfTheParameterFile) {
    struct Case {
        char mode;
        const char* board_line;
        std::uint32_t format;  // 0: no netmail area
    };
    const std::string col51(50, '.');
    const Case cases[] = {
        {'f', "", 16},
        {'Q', "", 1},
        {'Q', "x", 1},
        {'X', "", 0},
    };
    for (const Case& c : cases) {
        import_seen.areas.clear();
        const std::string line20 = std::string(c.board_line) == "x" ? col51 + " 42" : "";
        write("DBRIDGE.PRM", prm(c.mode, "C:\\N", "", line20));
        run("D'Bridge", d());
        // An unknown mode letter defines no netmail area, and the empty bad-mail line defines no
        // ECHO_BAD, so there is no areas[0] to look at.
        if (c.format == 0) {
            EXPECT_TRUE(import_seen.areas.empty()) << c.mode;
            continue;
        }
        ASSERT_EQ(import_seen.areas.size(), 1u) << c.mode;
        EXPECT_EQ(import_seen.areas[0].format, c.format) << c.mode;
        EXPECT_EQ(import_seen.areas[0].board, line20.empty() ? 0u : 42u) << c.mode;
    }
}

}  // namespace
