// FrontDoor: the setup file and the folder records; echo tags come from the
// AREAS.BBS files named on the line.
#include "tests/support/import_env.h"

namespace {

using namespace testsupport;

// Builds a SETUP.FD image with two origins, two addresses and the Hudson and netmail paths. With
// signed_file false the first five bytes stay zero; the reader must then take nothing from the
// rest, however valid it looks.
std::string setup_image(bool signed_file = true) {
    std::string s(11542, '\0');
    // The length is given because the signature ends in a zero byte, which a plain string
    // conversion would drop.
    if (signed_file) put(s, 0, std::string("Tevu\0", 5));
    put(s, 6554, le16(0x83));  // private, crash, kill/sent
    put(s, 6560, zstr("Origin zero", 61));
    put(s, 6560 + 61 * 3, zstr("Origin three", 61));
    put(s, 7795, u8s(0x20));
    put(s, 8311, zstr("C:\\FD\\HUDSON", 80));
    put(s, 9477, zstr("C:\\FD\\NETMAIL", 80));
    put(s, 9976, addr(2, 280, 1, 0));
    // Addresses are eight bytes apart, so slot 10 lies at 9976 + 80 = 10056. Folder records choose
    // it with address number 10.
    put(s, 9976 + 8 * 10, addr(2, 280, 10, 0));
    return s;
}

// Builds one 122-byte folder record. The path takes 65 bytes and the title 41, which puts the
// origin number at 106; the board word fills the last two bytes.
std::string folder(const char* path, const char* title, unsigned origin, std::uint32_t flags,
                   unsigned addr_no, unsigned board) {
    std::string r(122, '\0');
    put(r, 0, zstr(path, 65));
    put(r, 65, zstr(title, 41));
    put(r, 106, u8s(origin));
    put(r, 107, le32(flags));
    put(r, 119, u8s(addr_no));
    put(r, 120, le16(board));
    return r;
}

constexpr std::uint32_t kPvt = 1u << 4, kRo = 1u << 5, kJam = 1u << 24, kHudson = 1u << 28,
                        kSkip = 1u << 29, kEcho = 1u << 31;

class FrontDoor : public ImportTest {
  protected:
    // FD overrides the directory on the line, so a value left in the surrounding environment would
    // send these tests to other files.
    void SetUp() override {
        ImportTest::SetUp();
        ::unsetenv("FD");
    }
    // The area definitions find echo tags by path; here, by title.
    const AreaDef* titled(std::string_view title) const {
        // The pointer leads into import_seen.areas and does not outlive a clear() of that list.
        // The first area with the title wins.
        for (const AreaDef& a : import_seen.areas)
            if (a.desc == title) return &a;
        return nullptr;
    }
};

TEST_F(FrontDoor, NetmailAndFolders) {
    write("SETUP.FD", setup_image());
    // Three of the six records become areas. The blank title, the skip flag and the last record,
    // cut to 100 of its 122 bytes, drop out. The second carries both base flags, and Hudson has to
    // win over JAM.
    write("FOLDER.FD", folder("C:\\FD\\PVT", "Private echo", 3, kEcho | kPvt | kRo, 10, 0) +
                           folder("", "Hudson local", 0, kHudson | kJam, 0, 17) +
                           folder("C:\\FD\\JAM\\X", "Jam echo", 200, kEcho | kJam, 50, 0) +
                           folder("C:\\FD\\BLANK", "   ", 0, kEcho, 0, 0) +
                           folder("C:\\FD\\SKIP", "Skipped", 0, kEcho | kSkip, 0, 0) +
                           folder("C:\\FD\\SHORT", "Short", 0, kEcho, 0, 0).substr(0, 100));
    run("FrontDoor", d());
    // NETMAIL from the setup file plus the three usable folders.
    ASSERT_EQ(import_seen.areas.size(), 4u);
    EXPECT_EQ(imp.hudson_path, "C:/FD/HUDSON/");

    const AreaDef& net = import_seen.areas[0];
    EXPECT_EQ(net.echo_id, "NETMAIL");
    EXPECT_EQ(net.desc, "FrontDoor Netmail");
    EXPECT_EQ(net.path, "C:\\FD\\NETMAIL");
    // The bits of the setup file are added to the configured netmail defaults and do not replace
    // them.
    EXPECT_EQ(net.attr.word[0], imp.attr_netmail.word[0] | 0x83u);
    EXPECT_EQ(net.attr.word[1], ftn_attr::w1::RO);
    EXPECT_EQ(net.address, ftn_addr(2, 280, 1, 0));

    const AreaDef* pvt = titled("Private echo");
    EXPECT_EQ(pvt->type, 4u);
    EXPECT_EQ(pvt->format, 16u);
    EXPECT_EQ(pvt->path, "C:\\FD\\PVT");
    EXPECT_EQ(pvt->attr.word[0], imp.attr_echo.word[0] | 1u);
    EXPECT_EQ(pvt->attr.word[1], ftn_attr::w1::RO);
    EXPECT_EQ(pvt->origin, "Origin three");
    EXPECT_EQ(pvt->address, ftn_addr(2, 280, 10, 0));
    EXPECT_TRUE(pvt->echo_id.empty());

    const AreaDef* hud = titled("Hudson local");
    EXPECT_EQ(hud->type, 16u);
    EXPECT_EQ(hud->format, 1u);
    EXPECT_EQ(hud->board, 17u);
    EXPECT_EQ(hud->origin, "Origin zero");

    // Index bytes past the setup data: the main address and no origin.
    const AreaDef* jam = titled("Jam echo");
    // Origin 200 would start at 6560 + 61 * 200 = 18760, well past the 11542 bytes of the setup
    // image.
    EXPECT_EQ(jam->format, 4u);
    EXPECT_EQ(jam->path, "C:\\FD\\JAM\\X");
    EXPECT_EQ(jam->origin, "");
    EXPECT_EQ(jam->address, ftn_addr(2, 280, 1, 0));
}

TEST_F(FrontDoor, SetupWithoutSignatureStillReadsFolders) {
    write("FD.SYS", setup_image(false));
    write("folder.sys", folder("C:\\FD\\A", "Area", 3, kEcho, 10, 0));
    // Emptied first, so that the check at the end shows the unsigned setup did not fill it.
    imp.hudson_path = "";
    run("FrontDoor", d());
    ASSERT_EQ(import_seen.areas.size(), 1u);
    EXPECT_EQ(import_seen.areas[0].origin, "");
    EXPECT_EQ(import_seen.areas[0].address, ftn_addr());
    EXPECT_EQ(imp.hudson_path, "");
}

TEST_F(FrontDoor, DirectoryFromTheLineOrFdAndAreaListsIntoTheEchoList) {
    const auto other = dir / "other";
    std::filesystem::create_directories(other);
    write("SETUP.FD", setup_image());
    write("AREAS.BBS", "Sys ! Op\r\n17 HUDSON.TAG\r\n");
    // Unsigned, so this directory adds no NETMAIL and its single folder is the only area the
    // second run can give.
    write_file(other / "SETUP.FD", setup_image(false));
    write_file(other / "FOLDER.FD", folder("C:\\O", "Other", 0, kEcho, 0, 0));

    run("FrontDoor", d() + " " + d() + "AREAS.BBS");
    EXPECT_EQ(imp.echoes.count(), 1u);
    // The tag from AREAS.BBS goes into the echo list only and defines no area by itself.
    EXPECT_EQ(ids(), std::vector<std::string>{"NETMAIL"});

    import_seen.areas.clear();
    ::setenv("FD", other.c_str(), 1);
    run("FrontDoor", d());  // FD wins over the line's directory
    ::unsetenv("FD");
    ASSERT_EQ(import_seen.areas.size(), 1u);
    EXPECT_EQ(import_seen.areas[0].desc, "Other");
}

}  // namespace
