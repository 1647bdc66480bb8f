// What every reader of other programs' files shares: text lines of a foreign
// file, and readers that meet empty, random and oversized files.
#include "arealists/reader_words.h"

#include <random>

#include "tests/support/import_env.h"

namespace {

using namespace testsupport;

TEST(ImportTextLines, EveryLineEndEndsALineAndLongLinesKeepTheirCount) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\r\n\x1A"
         "b\r\n",
         {"a"}},
        {"123456789\nx", {"12345", "x"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::span<const std::uint8_t> data(
            reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(vximport::text_lines(data, 5), c.lines) << c.text;
    }
}

class BadFiles : public ImportTest {
  protected:
    struct Reader {
        const char* word;
        std::vector<const char*> files;
    };
    const std::vector<Reader> readers = {
        {"D'Bridge", {"DBRIDGE.PRM", "DBRIDGE.ADF"}},
        {"D'Bridge", {"DBRIDGE.AA1", "DBRIDGE.AA2"}},
        {"Dutchie", {"DUTCHIE.ARE"}},
        {"Ezycom", {"CONFIG.EZY", "CONSTANT.EZY", "MESSAGES.EZY"}},
        {"FrontDoor", {"SETUP.FD", "FOLDER.FD"}},
        {"Fastecho", {"fastecho.cfg"}},
        {"FidoPCB", {"FIDOPCB.CFG"}},
    };
    void clear() {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e);
        import_seen.areas.clear();
    }
    // Areas read from garbage still fit their fields.
    void expect_sound_areas(const char* what) {
        for (const AreaDef& a : import_seen.areas) {
            EXPECT_LE(a.echo_id.size(), AreaDef::kEchoIdWidth) << what;
            EXPECT_LE(a.desc.size(), AreaDef::kDescWidth) << what;
            EXPECT_LE(a.path.size(), AreaDef::kPathWidth) << what;
        }
    }
};

TEST_F(BadFiles, EmptyFilesDefineOnlyFixedAreas) {
    for (const Reader& r : readers) {
        clear();
        for (const char* f : r.files) write(f, "");
        run(r.word, d());
        // Only FidoPCB defines its netmail area from an empty file, as it does
        // for any file without MAIL; FastEcho reports the revision 0.
        for (const AreaDef& a : import_seen.areas) EXPECT_EQ(a.echo_id, "NETMAIL") << r.word;
        EXPECT_LE(import_seen.areas.size(), 1u) << r.word;
    }
}

TEST_F(BadFiles, RandomFilesOfManySizesNeitherCrashNorOverflow) {
    std::mt19937 gen(20261216);
    for (const Reader& r : readers) {
        for (std::size_t size : {1u, 7u, 122u, 601u, 1779u, 4700u, 12000u}) {
            clear();
            for (const char* f : r.files) {
                std::string bytes(size, '\0');
                for (char& c : bytes) c = static_cast<char>(gen());
                write(f, bytes);
            }
            run(r.word, d());
            expect_sound_areas(r.word);
        }
    }
}

TEST_F(BadFiles, OversizedFilesAreSaidAndSkipped) {
    for (const Reader& r : readers) {
        clear();
        for (const char* f : r.files) {
            write(f, "");
            std::filesystem::resize_file(dir / f, 65u << 20);  // sparse, beyond the bound
        }
        const std::string out = run(r.word, d());
        EXPECT_NE(out.find("is too large to be an area file - skipping."), std::string::npos)
            << r.word << out;
        for (const AreaDef& a : import_seen.areas) EXPECT_EQ(a.echo_id, "NETMAIL") << r.word;
    }
}

}  // namespace
