// Opus message-area files: SYSMSG.DAT with its strings, else one
// SYSTEM*.DAT file per area.
#include <gtest/gtest.h>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Builds Opus area data in its two forms and checks the areas read from each. entry() makes one
// SYSMSG.DAT entry, a fixed part followed by strings of varying length, while the second test
// writes one 512-byte SYSTEM*.DAT file per area. The second form is tried with no SYSMSG.DAT in
// the directory.
class Opus : public importrec::ImportTest {
  protected:
    std::string entry(const char* name, const char* tag, unsigned flags, const std::string& path,
                      const std::string& desc, unsigned net = 0) {
        Record f(142);
        f.text(0, name).text(32, tag).u16(94, flags).addr(110, 2, net, 5, 0);
        // The bytes from 118 on give the sizes of the parts that follow the 142 fixed bytes, in
        // the same order. They must agree with the text added below, or the next entry is read
        // from the wrong place. Path and description are limited to 255 characters by their
        // one-byte lengths.
        f.u8(118, static_cast<unsigned>(path.size())).u8(119, static_cast<unsigned>(desc.size()));
        f.u8(120, 3).u8(121, 6).u8(122, 1).u8(125, 2).u8(126, 2).u16(128, 5);
        return f.bytes() + path + desc + "xyz" + "Origin" + "a" + "bb" + std::string(8, 'i') +
               "12345";
    }
};

TEST_F(Opus, ListFileEntries) {
    // An entry without a tag goes by its name, as Netmail and LOCAL do. The last one is cut at
    // byte 150, after 142 + 4 + 1 + 3 bytes, so its origin is missing and the entry is not listed.
    write("SYSMSG.DAT", entry("Netmail", "", 0x01, "C:\\OPUS\\NET", "Net", 280) +
                            entry("Name", "ECHO.TAG", 0x20, "C:\\OPUS\\ECHO", "Echo") +
                            entry("LOCAL", "", 0x00, "", "") +
                            entry("CUT", "", 0, "C:\\X", "D").substr(0, 150));
    run("Opus", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"Netmail", "ECHO.TAG", "LOCAL"}));
    const AreaDef* net = area("Netmail");
    EXPECT_EQ(net->type, 1u);
    EXPECT_EQ(net->path, "C:\\OPUS\\NET");
    EXPECT_EQ(net->desc, "Net");
    EXPECT_EQ(net->origin, "Origin");
    EXPECT_EQ(net->format, 32u);
    EXPECT_EQ(addr_text(net->address), "2:280/5.0");
    const AreaDef* echo = area("ECHO.TAG");
    EXPECT_EQ(echo->type, 4u);
    EXPECT_EQ(addr_text(echo->address), "0:0/0.0");  // net 0: no address
    EXPECT_EQ(area("LOCAL")->type, 16u);
    EXPECT_EQ(area("LOCAL")->path, "");  // the area list refuses it
}

TEST_F(Opus, OneFilePerAreaWithoutTheListFile) {
    auto sys = [](const char* path, const char* desc, const char* tag, unsigned flags) {
        Record r(512);
        return r.u16(4, flags).text(336, desc).text(386, path).text(480, tag).bytes();
    };
    write("SYSTEM1.DAT", sys("C:\\O\\ONE", "One", "ONE", 0x20));
    // The lower-case name must be found as well.
    write("system2.dat", sys("C:\\O\\TWO", "Two", "TWO", 0x01));
    // An area without a path or without a description is not listed, and OTHER.DAT does not fit
    // the file name pattern.
    write("SYSTEM3.DAT", sys("", "No path", "THREE", 0));
    write("SYSTEM4.DAT", sys("C:\\O\\FOUR", "", "FOUR", 0));
    write("OTHER.DAT", sys("C:\\O\\X", "X", "X", 0));
    run("Opus", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(area("ONE")->type, 4u);
    EXPECT_EQ(area("ONE")->path, "C:\\O\\ONE");
    EXPECT_EQ(area("TWO")->type, 1u);
    // All four SYSTEM files are registered, also the two that gave no area.
    EXPECT_EQ(import_seen.registered.size(), 4u);
}

}  // namespace
