// IMail configuration and area files: the versions read, both structure
// revisions' records, and invalid boards.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Writes IMAIL.CF and IMAIL.AR for structure revision 4 or 5. The two files of a test must have
// the same revision, because it sets both the record length and the place of the fields.
class IMail : public importrec::ImportTest {
  protected:
    // The addresses lie at the same place in both revisions. The paths and the end of the file lie
    // 6630 bytes further on in revision 5, for example 2371 + 6630 = 9001 for the netmail path.
    void cf(unsigned major, unsigned minor, unsigned rev, bool netmail = true) {
        const bool five = rev == 5;
        Record c(five ? 12632 : 6002);
        c.u8(0, major).u8(1, minor).u8(2, rev).u8(3, 0);
        c.addr(41, 2, 280, 1, 0).addr(49, 2, 280, 1, 7);
        if (netmail) c.text(five ? 9001 : 2371, "C:\\IM\\NET");
        c.text(five ? 9401 : 2771, "C:\\IM\\HMB").text(five ? 11940 : 5310, "C:\\IM\\JAM");
        write("IMAIL.CF", c);
    }
    // From the kind byte on, revision 5 has its fields 34 bytes later. The low half of the kind
    // picks the message base: 1 is *.MSG, 2 Squish and 3 Hudson. The high half separates netmail
    // (0xA1) from local areas (0x93).
    Record rec(bool five, const char* tag, unsigned kind, unsigned board, unsigned flags = 1) {
        Record r(five ? 2228 : 2194);
        const std::size_t k = five ? 228 : 194;
        r.text(0, tag).text(51, std::string("Desc ") + tag).text(112, "IM origin");
        r.u8(k, kind).u8(k + 1, board).text(k + 2, std::string("C:\\IM\\") + tag);
        r.u8(five ? 310 : 276, flags);
        return r;
    }
    // Five stray bytes follow the records, so each test also has the reader meet a cut-off record
    // at the end.
    void ar(const std::vector<Record>& recs) {
        std::string out;
        for (const Record& r : recs) out += r.bytes();
        write("IMAIL.AR", out + "short");
    }
};

TEST_F(IMail, VersionsRead) {
    struct Case {
        unsigned major, minor, rev;
        bool read;
        const char* printed;
    };
    // 1.59 is refused for its version and the last case for its structure revision. The message
    // pads the minor number to two digits, so version 2, 1 is printed as 2.01.
    const Case cases[] = {
        {1, 60, 4, true, ""},
        {1, 85, 5, true, ""},
        {2, 0, 5, true, ""},  // 2.00 is later than 1.60
        {1, 59, 4, false,
         "\n* Error: IMAIL 1.59 (structure revision 4.00) is not supported - Skipping."},
        {2, 1, 6, false,
         "\n* Error: IMAIL 2.01 (structure revision 6.00) is not supported - Skipping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        import_seen.areas.clear();
        cf(c.major, c.minor, c.rev);
        ar({rec(c.rev == 5, "ECHO", 0x04, 0)});
        EXPECT_EQ(run("IMAIL", d()), c.printed);
        // A refused configuration must give neither the listed area nor the NETMAIL area of the
        // configuration itself.
        EXPECT_EQ(area("ECHO") != nullptr, c.read);
        EXPECT_EQ(area("NETMAIL") != nullptr, c.read);
    }
}

TEST_F(IMail, RecordsOfBothRevisions) {
    for (bool five : {false, true}) {
        SCOPED_TRACE(five);
        import_seen.areas.clear();
        // The first round sets this path, and the check at the end of the second round would pass
        // on the old value.
        imp.hudson_path.clear();
        // Both rounds use version 1.75, so only the structure revision can choose the layout.
        // Revision 5 gets no netmail path and must not produce a NETMAIL area.
        cf(1, 75, five ? 5 : 4, !five);
        std::vector<Record> recs;
        recs.push_back(rec(five, "BAD.BOARD", 0x93, 250));
        recs.push_back(rec(five, "LOCAL.HMB", 0x93, 12));
        // A letter as group is raised to upper case, 'c' to 'C'; a small number is added to
        // 0x8000, 3 giving 0x8003. Address numbers count from one, so 2 is the second address,
        // 2:280/1.7, and the 0 in NET.MSG means no address.
        recs.back().u8(176, five ? 3 : 'c').u8(177, 2);
        recs.push_back(rec(five, "NET.MSG", 0xA1, 0));
        // The low half, 5, names no base the reader knows, so the record is dropped without a
        // warning.
        recs.push_back(rec(five, "KIND5", 0x85, 0));
        recs.push_back(rec(five, "SQ", 0x02, 0, 0x21));  // passed over by flag bit 5
        recs.push_back(rec(five, "OFF", 0x02, 0, 0));    // not active
        recs.push_back(rec(five, "SQUISH", 0x02, 0));
        ar(recs);
        const std::string out = run("IMAIL", d());
        EXPECT_EQ(out, "\n* Warning: Invalid board 250 (BAD.BOARD) in IMAIL.AR - skipped.");
        std::vector<std::string> want = {"LOCAL.HMB", "NET.MSG", "SQUISH"};
        if (!five) want.insert(want.begin(), "NETMAIL");
        EXPECT_EQ(ids(), want);
        const AreaDef* hmb = area("LOCAL.HMB");
        EXPECT_EQ(hmb->format, 1u);
        EXPECT_EQ(hmb->board, 12u);
        EXPECT_EQ(hmb->type, 16u);
        // rec() stored a path here too, but a Hudson area is found by its board, so the path is
        // not taken over.
        EXPECT_EQ(hmb->path, "");
        EXPECT_EQ(hmb->group, five ? 0x8003u : static_cast<std::uint32_t>('C'));
        EXPECT_EQ(addr_text(hmb->address), "2:280/1.7");
        EXPECT_EQ(hmb->origin, "IM origin");
        const AreaDef* net = area("NET.MSG");
        EXPECT_EQ(net->type, 1u);
        EXPECT_EQ(net->format, 32u);
        EXPECT_EQ(net->path, "C:\\IM\\NET.MSG");
        EXPECT_EQ(addr_text(net->address), "0:0/0.0");
        EXPECT_EQ(area("SQUISH")->format, 8u);
        EXPECT_EQ(imp.hudson_path, "C:/IM/HMB/");
        if (!five) {
            EXPECT_EQ(addr_text(area("NETMAIL")->address), "2:280/1.0");
            EXPECT_EQ(area("NETMAIL")->desc, "IMAIL Netmail");
        }
    }
}

// A Hudson base has boards 1 to 200: the two ends are read, a board past
// either is skipped with a warning.
TEST_F(IMail, HudsonBoardsRunFromOneTo200) {
    const struct {
        unsigned board;
        bool read;
    } cases[] = {{0, false}, {1, true}, {200, true}, {201, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        import_seen.areas.clear();
        cf(1, 75, 4);
        ar({rec(false, "HMB", 0x93, c.board)});
        const std::string out = run("IMAIL", d());
        EXPECT_EQ(out, c.read ? std::string()
                              : "\n* Warning: Invalid board " + std::to_string(c.board) +
                                    " (HMB) in IMAIL.AR - skipped.");
        const AreaDef* hmb = area("HMB");
        // Ends the test when a boundary case goes the wrong way; after it, a null `hmb` just means
        // a refused board.
        ASSERT_EQ(hmb != nullptr, c.read);
        if (hmb) {
            EXPECT_EQ(hmb->board, c.board);
        }
    }
}

// A tag holding a terminal sequence (OSC 52 writes the clipboard) is printed at
// start-up with its control bytes as visible escapes.
TEST_F(IMail, ForeignTextReachesTheConsoleWithoutControlBytes) {
    cf(1, 75, 4);
    // Board 250 is chosen because the warning about an invalid board prints the tag, which brings
    // the foreign text to the console.
    ar({rec(false, "\x1b]52;c;cm0gLXJmIH4K\x07", 0x93, 250)});
    const std::string out = run("IMAIL", d());
    EXPECT_EQ(out,
              "\n* Warning: Invalid board 250 (\\x1B]52;c;cm0gLXJmIH4K\\x07) in IMAIL.AR - "
              "skipped.");
}

}  // namespace
