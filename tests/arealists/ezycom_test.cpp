// Ezycom: configuration, constant record and message-area records of both
// version layouts.
#include "tests/support/import_env.h"

namespace {

using namespace testsupport;

struct EzyFiles {
    bool v110;
    std::string config, constant, messages;
};

EzyFiles ezy_files(const char* version) {
    EzyFiles f;
    // The versions are compared as text, which gives the right order as long as they have one
    // digit before the point and two after it: "1.05" < "1.10" < "1.20".
    f.v110 = std::string(version) >= "1.10";
    f.config.assign(6144, '\0');
    put(f.config, 0, pstr(version, 8));
    put(f.config, 330, pstr("C:\\EZY\\NET", 60));
    put(f.config, 452, pstr("C:\\EZY\\MSGBASE", 60));
    put(f.config, 757, pstr("C:\\EZY\\USER", 60));
    put(f.config, 4784, pstr("System origin", 50));
    f.constant.assign(f.v110 ? 1600 : 512, '\0');
    // Addresses take 8 bytes each and the netmail boards 2 bytes each, with matching indexes. The
    // board table follows the address table directly: (328 - 200) / 8 leaves room for 16 addresses
    // in the old layout, (679 - 423) / 8 for 32 in the new one.
    const std::size_t addr_at = f.v110 ? 423 : 200, board_at = f.v110 ? 679 : 328;
    put(f.constant, 159, le16(4));   // message areas
    put(f.constant, 163, le16(90));  // watchdog board
    put(f.constant, 421, le16(91));  // bad echomail board
    put(f.constant, addr_at, addr(2, 280, 1, 0));
    put(f.constant, addr_at + 5 * 8, addr(2, 280, 5, 0));
    put(f.constant, board_at + 5 * 2, le16(12));
    put(f.constant, addr_at + 6 * 8, addr(2, 280, 6, 0));  // no netmail board
    return f;
}

std::string ezy_record(bool v110, const char* name, const char* tag, unsigned type, unsigned priv,
                       const char* origin, unsigned addr_no) {
    // The name and tag start at the same place in both layouts. The longer tag of the new one, 75
    // characters instead of 30, pushes the later fields back.
    std::string rec(v110 ? 272 : 177, '\0');
    put(rec, 0, pstr(name, 30));
    put(rec, 31, pstr(tag, v110 ? 75 : 30));
    put(rec, v110 ? 120 : 75, u8s(type));
    put(rec, v110 ? 121 : 76, u8s(priv));
    put(rec, v110 ? 162 : 104, pstr(origin, 50));
    put(rec, v110 ? 213 : 155, u8s(addr_no));
    put(rec, v110 ? 218 : 158, u8s('E'));
    return rec;
}

class Ezycom : public ImportTest {
  protected:
    // The older layout gets lower-case file names, so both spellings are tried. The first test
    // writes both versions into one directory; where case matters, its second pass finds both
    // spellings and must use the capitals.
    void write_all(const EzyFiles& f, const std::string& messages) {
        write("CONFIG.EZY", f.config);
        write(f.v110 ? "CONSTANT.EZY" : "constant.ezy", f.constant);
        write(f.v110 ? "MESSAGES.EZY" : "messages.ezy", messages);
    }
};

TEST_F(Ezycom, BothLayoutsDefineNetmailBoardsSpecialBoardsAndMessageAreas) {
    for (const char* version : {"1.05", "1.20"}) {
        SCOPED_TRACE(version);
        import_seen = {};
        // An empty message path is to be filled from the configuration, while a user path that is
        // already set must survive, although the configuration names one too.
        imp.ezymsg_path.clear();
        imp.ezyuser_path = "/kept/";
        const EzyFiles f = ezy_files(version);
        std::string msgs = ezy_record(f.v110, "Local one", "LOCAL.ONE", 0, 1, "", 1) +
                           ezy_record(f.v110, "Echo two", "ECHO.TWO", 5, 2, "Own origin", 6) +
                           ezy_record(f.v110, "Type three", "TYPE.THREE", 3, 0, "", 1) +
                           ezy_record(f.v110, "", "NO.NAME", 2, 0, "", 1) +
                           ezy_record(f.v110, "Past count", "PAST.COUNT", 2, 0, "", 1);
        // The constant record announces 4 areas, so the fifth record is ignored, and so are the 20
        // bytes of a sixth. Within the four, type 3 and the record without a name define nothing.
        write_all(f, msgs + msgs.substr(0, 20));
        run("Ezycom", d());
        EXPECT_EQ(ids(), (std::vector<std::string>{"NETMAIL", "NET_AKA5", "LOCAL_WATCHDOG",
                                                   "ECHO_BAD", "LOCAL.ONE", "ECHO.TWO"}));
        EXPECT_EQ(imp.ezymsg_path, "C:/EZY/MSGBASE/");
        EXPECT_EQ(imp.ezyuser_path, "/kept/");
        EXPECT_EQ(import_seen.origins, std::vector<std::string>{"System origin"});

        const AreaDef& net = import_seen.areas[0];
        EXPECT_EQ(net.format, 16u);
        EXPECT_EQ(net.path, "C:\\EZY\\NET");
        EXPECT_EQ(net.address, ftn_addr(2, 280, 1, 0));
        // Address 5 has board 12 and gets a netmail area of its own. Address 6 has board 0 and
        // gets none.
        const AreaDef* aka = area("NET_AKA5");
        EXPECT_EQ(aka->board, 12u);
        EXPECT_EQ(aka->format, 64u);
        EXPECT_EQ(aka->desc, "Ezycom Netmail Board, 2:280/5");
        EXPECT_EQ(area("LOCAL_WATCHDOG")->board, 90u);
        EXPECT_EQ(area("LOCAL_WATCHDOG")->type, 16u);
        EXPECT_EQ(area("ECHO_BAD")->type, 4u);

        const AreaDef* one = area("LOCAL.ONE");
        // The board is the record's position in the file, counted from 1; no field holds it.
        EXPECT_EQ(one->board, 1u);
        EXPECT_EQ(one->type, 16u);
        // An area without its own origin line takes the system origin from the configuration.
        EXPECT_EQ(one->origin, "System origin");
        EXPECT_EQ(one->attr.word[0], imp.attr_local.word[0] | 1u);
        EXPECT_EQ(one->address, ftn_addr(2, 280, 1, 0));
        EXPECT_EQ(one->group, static_cast<std::uint32_t>('E'));
        const AreaDef* two = area("ECHO.TWO");
        EXPECT_EQ(two->board, 2u);
        EXPECT_EQ(two->type, 4u);
        EXPECT_EQ(two->origin, "Own origin");
        // Address numbers in the records count from 1, so number 6 is table entry 5, which is
        // 2:280/5.
        EXPECT_EQ(two->address, ftn_addr(2, 280, 5, 0));
        EXPECT_EQ(two->desc, "Echo two");
    }
}

TEST_F(Ezycom, VersionTaskFileAndMissingFiles) {
    EzyFiles f = ezy_files("1.10");
    // The constant record still announces 4 areas, but the file holds just one; reading ends with
    // the file.
    write_all(f, ezy_record(true, "Area", "AREA.A", 2, 0, "", 99));
    EzyFiles old = ezy_files("1.01");
    write("CONFIG.2", old.config);

    ::setenv("TASK", "2", 1);
    std::string out = run("Ezycom", d());
    EXPECT_NE(out.find("\n* Error: Ezycom v1.01 is not supported - Skipping."), std::string::npos)
        << out;
    EXPECT_TRUE(import_seen.areas.empty());

    ::setenv("TASK", "3", 1);  // no CONFIG.3: CONFIG.EZY
    run("Ezycom", d());
    ::unsetenv("TASK");
    ASSERT_NE(area("AREA.A"), nullptr);
    // An address number outside the table takes the main address.
    EXPECT_EQ(area("AREA.A")->address, ftn_addr(2, 280, 1, 0));

    import_seen.areas.clear();
    std::filesystem::remove(dir / "MESSAGES.EZY");
    run("Ezycom", d());
    // The netmail and special boards come from the configuration and constant records, so they
    // remain without a message file.
    EXPECT_EQ(ids(),
              (std::vector<std::string>{"NETMAIL", "NET_AKA5", "LOCAL_WATCHDOG", "ECHO_BAD"}));

    // A constant record cut short defines nothing.
    import_seen.areas.clear();
    // 700 bytes still contain the addresses and board 12 of address 5, at 679 + 5 * 2 = 689, yet a
    // record of less than its full 1,600 bytes is refused as a whole.
    write("CONSTANT.EZY", f.constant.substr(0, 700));
    run("Ezycom", d());
    EXPECT_TRUE(import_seen.areas.empty());
}

}  // namespace
