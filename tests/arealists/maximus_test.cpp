// Maximus area files: AREA.DAT and MAREA.DAT with the compiled parameter
// file, how the AREAFILE words pick the file, and broken lengths and heap
// offsets refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/import_records_env.h"

using importrec::addr_text;
using importrec::import_seen;
using importrec::Record;

namespace {

// Writes Maximus parameter and area files in both layouts, runs the import and compares the areas
// found. prm() makes the MAX.PRM that supplies addresses and the name of the newer area file,
// area2() makes AREA.DAT records and area3() MAREA.DAT records. MAX.PRM has to be in place before
// each run. Several tests run the import more than once, so they clear import_seen.areas in
// between.
class Maximus : public importrec::ImportTest {
  protected:
    // MAX.PRM: a fixed part of 829 bytes, then a heap holding the texts.
    void prm(const std::string& area_file_name, unsigned heap_at = 829) {
        Record fixed(829);
        fixed.u16(2, heap_at).addr(137, 1, 1, 1, 0).addr(145, 2, 280, 7, 0);
        // Texts are found by their offset in the heap. C:\MAX\USER takes 11 bytes and its NUL one
        // more, so the area file name starts at 12, the value stored at 823. Changing the first
        // text means changing that number.
        const std::string heap = std::string("C:\\MAX\\USER") + '\0' + area_file_name + '\0';
        fixed.u16(563, 0).u16(823, 12);
        write("MAX.PRM", fixed.bytes() + heap);
    }
    // The highest field checked is the flag word at 828, so a record needs at least 830 bytes.
    Record area2(std::size_t size, const char* tag, unsigned kind, const char* desc) {
        Record r(size);
        r.u16(48, kind).text(50, std::string("C:\\MSG\\") + tag).text(130, tag).text(170, desc);
        r.text(330, "Max origin").u16(396, 1).u16(828, 0x20);
        return r;
    }
    // One MAREA.DAT record: fixed part, overrides, heap of its texts.
    std::string area3(const char* tag, const std::string& path, const char* desc, unsigned attr,
                      unsigned kind, unsigned overrides = 1) {
        std::string heap;
        auto put = [&](const std::string& t) {
            // The offset is taken before the text is added, so it points at the text's first byte.
            // "Fallback" and its NUL take 9 bytes, which puts the path at 9.
            const std::size_t at = heap.size();
            heap += t + '\0';
            return static_cast<unsigned>(at);
        };
        Record f(60);
        f.u16(8, put("Fallback")).u16(12, put(path)).u16(14, put(tag)).u16(16, put(desc));
        f.u16(18, put("M origin")).u16(24, attr).addr(26, 2, 5, 6, 0).u16(44, kind);
        // The three lengths let a reader step to the next record: fixed part, number of 8-byte
        // overrides, heap size. The heap size may be stored only after all texts have been added.
        f.u16(0, 60).u16(2, overrides).u16(4, static_cast<unsigned>(heap.size()));
        return f.bytes() + std::string(8 * overrides, 'o') + heap;
    }
    static std::string signature() { return std::string("\x3F\x02\x49\x1A", 4); }
};

TEST_F(Maximus, AreaDatRecords) {
    prm("unused");
    Record first = area2(1120, "FIRST", 2, "First");
    // The first record fills 1120 bytes although its length word says 900, and the following
    // records are 900 bytes long. SECOND therefore starts at byte 1120, and a reader stepping 900
    // from the start would miss it.
    first.u16(4, 900);
    // NODESC has only blanks as its description and KIND3 an unknown kind, so both are dropped.
    // The five bytes at the end are too few for a record and must end the reading quietly.
    write("AREA.DAT", first.bytes() + area2(900, "SECOND", 0, "Second").u16(828, 1).bytes() +
                          area2(900, "NODESC", 1, "  ").bytes() +
                          area2(900, "KIND3", 3, "Third").bytes() +
                          area2(900, "LOCAL", 1, "Local").u16(828, 0).bytes() + "short");
    run("Maximus", d());
    EXPECT_EQ(ids(), (std::vector<std::string>{"FIRST", "SECOND", "LOCAL"}));
    const AreaDef* a = area("FIRST");
    EXPECT_EQ(a->format, 8u);
    EXPECT_EQ(a->path, "C:\\MSG\\FIRST");
    EXPECT_EQ(a->desc, "First");
    EXPECT_EQ(a->origin, "Max origin");
    EXPECT_EQ(a->type, 4u);
    EXPECT_EQ(addr_text(a->address), "2:280/7.0");
    EXPECT_EQ(area("SECOND")->format, 32u);
    EXPECT_EQ(area("SECOND")->type, 1u);
    EXPECT_EQ(area("LOCAL")->type, 16u);
    // The expected value is the directory given to the import, not the C:\MAX text in the
    // parameter file's heap.
    EXPECT_EQ(imp.squish_user_dir, d());
}

TEST_F(Maximus, PathWordPicksTheAreaFile) {
    // The name has no extension and is in lower case, yet sys/MAREA.DAT must be found. The empty
    // MAREA.DAT beside MAX.PRM has no areas, so "NEW" can come only from the file named in
    // MAX.PRM.
    prm(d() + "sys/marea");
    write("AREA.DAT", area2(1120, "OLD", 1, "Old").u16(4, 1120));
    write("sys/MAREA.DAT", signature() + area3("NEW", "msg\\new", "New", 0x10, 1));
    write("MAREA.DAT", "");  // a directory with MAREA.DAT is read by the newer reader
    struct Case {
        std::string rest;
        const char* env;
        const char* id;
    };
    const Case cases[] = {
        {d() + "AREA.DAT", nullptr, "OLD"},  // a file: read as AREA.DAT
        {"/x " + d() + "none " + d() + "area.dat -y", nullptr, "OLD"},
        {d(), nullptr, "NEW"},
        {"", "MAX.PRM", "NEW"},  // no word: the directory of the variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        import_seen.areas.clear();
        // The variable names the file MAX.PRM, not its directory, so the last part has to be cut
        // off. It is unset after each run so that the next case does not see it.
        if (c.env) ::setenv("MAXIMUS", (d() + c.env).c_str(), 1);
        run("Maximus", c.rest);
        ::unsetenv("MAXIMUS");
        EXPECT_EQ(ids(), std::vector<std::string>{c.id});
    }
}

TEST_F(Maximus, MareaDatRecords) {
    prm(d() + "MArea");
    // ABS has no overrides, so its heap starts at 60, while that of the others starts at 60 + 8 =
    // 68. GONE is dropped for bit 0x4000, BLANK for its empty path and KIND3 for its kind.
    write("MAREA.DAT", signature() + area3("REL", "msg\\rel", "Relative", 0x20, 2) +
                           area3("ABS", "d:\\msg\\abs", "", 0x0808, 1, 0) +
                           area3("GONE", "x", "Gone", 0x4000, 1) +
                           area3("BLANK", " ", "Blank", 0, 1) + area3("KIND3", "x", "K", 0, 3) +
                           area3("LOC", "/srv/loc", "L", 0, 1));
    imp.quiet = false;
    const std::string out = run("Maximus", d());
    // The messages show the names as they were put together, MArea plus .dat, not as they are
    // spelled on disk.
    EXPECT_EQ(out, "\n* Reading " + d() + "max.prm\n* Reading " + d() + "MArea.dat");
    EXPECT_EQ(ids(), (std::vector<std::string>{"REL", "ABS", "LOC"}));
    const AreaDef* rel = area("REL");
    // A relative path is put behind the directory; a drive letter or a leading slash keeps the
    // path as it is.
    EXPECT_EQ(rel->path, d() + "msg\\rel");
    EXPECT_EQ(rel->format, 8u);
    EXPECT_EQ(rel->type, 4u);
    EXPECT_EQ(rel->desc, "Relative");
    EXPECT_EQ(rel->origin, "M origin");
    EXPECT_EQ(addr_text(rel->address), "2:5/6.0");
    const AreaDef* abs = area("ABS");
    EXPECT_EQ(abs->path, "d:\\msg\\abs");
    // The record's own description is empty, so the text at offset 8 takes its place.
    EXPECT_EQ(abs->desc, "Fallback");
    EXPECT_EQ(abs->type, 1u);
    EXPECT_EQ(abs->attr.word[1] & 0x200u, 0x200u);
    EXPECT_EQ(area("LOC")->path, "/srv/loc");
    EXPECT_EQ(area("LOC")->type, 16u);
}

TEST_F(Maximus, BrokenLengthsAndOffsetsAreRefused) {
    // AREA.DAT record lengths of 0 and below the fields.
    for (unsigned len : {0u, 100u, 829u}) {
        import_seen.areas.clear();
        prm("x");
        write("AREA.DAT",
              area2(1120, "A", 1, "A").u16(4, len).bytes() + area2(1120, "B", 1, "B").bytes());
        const std::string out = run("Maximus", d() + "area.dat");
        EXPECT_NE(out.find("is not usable"), std::string::npos) << len;
        EXPECT_TRUE(import_seen.areas.empty()) << len;
    }
    std::filesystem::remove(dir / "AREA.DAT");

    // MAREA.DAT records whose lengths do not fit: the good ones before stand.
    const std::string good = area3("GOOD", "x", "G", 0, 1);
    std::string zero(6, '\0');
    std::string longer = area3("LONG", "x", "L", 0, 1);
    // The heap really takes 27 bytes but now claims 127. After the fixed part and override only 27
    // + 95 = 122 bytes are left in the file, the 95 being the good record behind it.
    longer[4] = '\x7F';
    std::string tiny = area3("TINY", "x", "T", 0, 1);
    // A fixed part of 20 bytes would end before the kind word at 44.
    tiny[0] = 20;
    for (const std::string& bad : {zero, longer, tiny}) {
        import_seen.areas.clear();
        prm(d() + "marea");
        // The good record behind the broken one is not listed: once a length is wrong, the start
        // of the next record is unknown.
        write("MAREA.DAT", signature() + good + bad + good);
        const std::string out = run("Maximus", d());
        EXPECT_NE(out.find("broken area record"), std::string::npos) << out;
        EXPECT_EQ(ids(), std::vector<std::string>{"GOOD"});
    }

    // Heap offsets beyond the heap, and a heap offset beyond the file.
    import_seen.areas.clear();
    Record fixed(829);
    // The heap is just "abc", so the offsets 500 and 60000 both point outside it.
    fixed.u16(2, 829).u16(563, 500).u16(823, 60000);
    write("MAX.PRM", fixed.bytes() + "abc");
    run("Maximus", d());
    // The MAREA.DAT from the last round still starts with a good record, so an empty list shows
    // that it was not read.
    EXPECT_TRUE(import_seen.areas.empty());
    // Now the heap itself would start at 65000 in a file of 832 bytes.
    fixed.u16(2, 65000).u16(823, 0);
    write("MAX.PRM", fixed.bytes() + "abc");
    run("Maximus", d());
    EXPECT_TRUE(import_seen.areas.empty());
}

}  // namespace
