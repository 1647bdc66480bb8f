// Area-list import: 5,000 areas from a FastEcho system file and from a
// FrontDoor folder file (with an AREAS.BBS that names their echo tags),
// through the AREAFILE hand-off into the area list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "arealists/importer.h"
#include "lib/bytes.h"

namespace fs = std::filesystem;

namespace {

// Both writers and the check in run() use this count. The FastEcho header stores it in 16 bits, so
// it can't exceed 65,535.
constexpr int kAreas = 5000;

void save(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A revision-6 file: header, no extension blocks, no nodes, JAM echo areas.
void write_fastecho(const fs::path& dir) {
    std::vector<std::uint8_t> out;
    vbytes::ByteWriter w(out);
    w.u16(6).fill(0, 4).u16(0).u16(kAreas).fill(0, 2);
    w.text("/var/fido/net", 56).text("/var/fido/hudson", 280);
    // Pads the header to offset 4638 by what is already written: 12 + 56 + 280 = 348 bytes, so
    // 4290 zeros. The subtraction is unsigned, so the fields before it must never outgrow 4638.
    w.fill(0, 4638 - out.size()).u16(0).u32(0);
    for (int i = 0; i < kAreas; ++i) {
        const std::string n = std::to_string(i);
        w.text("FE.ECHO." + n, 41).fill(0, 11).u16(0).fill(0, 6).u8(0).u8(0).u8(3).u8(0);
        // The fields above take 41 + 11 + 2 + 6 + 4 = 64 bytes; the fill brings the record to 82,
        // and the two texts to 190. A changed field width must be balanced here.
        w.fill(0, 82 - 64).text("/var/fido/jam/fe" + n, 56).text("FastEcho area " + n, 52);
    }
    save(dir / "fastecho.cfg", out);
}

// Folders in *.MSG directories; their tags come from AREAS.BBS by path.
void write_frontdoor(const fs::path& dir) {
    std::vector<std::uint8_t> setup;
    vbytes::ByteWriter s(setup);
    s.text("Tevu", 5).fill(0, 11542 - 5);
    save(dir / "SETUP.FD", setup);
    std::vector<std::uint8_t> folders;
    vbytes::ByteWriter f(folders);
    std::ofstream areas(dir / "AREAS.BBS", std::ios::binary | std::ios::trunc);
    areas << "Bench origin ! Sysop\r\n";
    for (int i = 0; i < kAreas; ++i) {
        const std::string n = std::to_string(i);
        const std::string path = "/var/fido/msg/fd" + n;
        // Each folder record is 65 + 41 + 1 + 4 + 8 + 1 + 2 = 122 bytes.
        f.text(path, 65)
            .text("FrontDoor folder " + n, 41)
            .u8(0)
            .u32(1u << 31)
            .fill(0, 8)
            .u8(0)
            .u16(0);
        // The path must be spelled exactly as in the folder record, since it is what ties the tag
        // to the folder.
        areas << path << " FD.ECHO." << n << " 2:280/1\r\n";
    }
    save(dir / "FOLDER.FD", folders);
}

// Points the globals cfg and importer at its own members for its lifetime. The saved_ members are
// initialised before the constructor body runs, so they hold the earlier pointers. A second
// fixture should only be made inside the life of the first if it also ends first.
struct ImportFixture {
    fs::path dir;
    ConfigRecord rec;
    area_importer imp;
    ConfigRecord* saved_cfg = cfg;
    area_importer* saved_importer = importer;

    ImportFixture() {
        dir = fs::temp_directory_path() / ("vrn_import_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        write_fastecho(dir);
        write_frontdoor(dir);
        cfg = &rec;
        importer = &imp;
        CfgParse.quiet = true;
    }
    ~ImportFixture() {
        // The list is emptied while cfg still points at rec; the old pointers return before rec
        // and imp are destroyed.
        Areas.Clear();
        cfg = saved_cfg;
        importer = saved_importer;
        fs::remove_all(dir);
    }
    void run(benchmark::State& state, const std::string& line) {
        for (auto _ : state) {
            // Each pass starts from an empty list, fresh counters and no echoes, so areas of the
            // pass before can't satisfy the count below. This clearing is part of the measured
            // time.
            Areas.Clear();
            ResetAreaDefCounters();
            imp.echoes.free_all();
            ReadAreaFile(Areas, line);
            if (Areas.count() < kAreas) state.SkipWithError("areas missing");
            benchmark::DoNotOptimize(Areas.count());
        }
    }
};

}  // namespace

static void BM_ImportFastEcho(benchmark::State& state) {
    ImportFixture fx;
    fx.run(state, "Fastecho " + fx.dir.string() + " -NOCHK");
}
BENCHMARK(BM_ImportFastEcho)->Unit(benchmark::kMillisecond);

static void BM_ImportFrontDoor(benchmark::State& state) {
    ImportFixture fx;
    const std::string d = fx.dir.string() + "/";
    // With the directory /tmp/x the line reads "FrontDoor /tmp/x/ /tmp/x/AREAS.BBS -NOCHK".
    fx.run(state, "FrontDoor " + d + " " + d + "AREAS.BBS -NOCHK");
}
BENCHMARK(BM_ImportFrontDoor)->Unit(benchmark::kMillisecond);
