// PCBoard and WildCat! areas: a personal-mail scan of 100 closed areas of
// 1,000 messages each (PCBoard inside one base-wide open of the user files,
// as the area list does); counters give messages per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lib/util.h"
#include "msgbase/pcboard/pcboard.h"
#include "msgbase/wildcat/wildcat.h"

namespace fs = std::filesystem;

namespace {

// Each benchmark builds its bases once, in a static object whose directory is removed at program
// exit, because the library may call the function several times while it settles the iteration
// count. The files are written byte by byte in the layout the message base code reads. make_areas
// then creates area objects on those paths, and the timed loop runs the personal-mail scan on each
// without opening it first. The format's Init call must come before the scans and its Exit call
// after them.
constexpr int kAreas = 100;
constexpr std::uint32_t kMessages = 1000;

// Writes the low byte first and drops whatever lies above 16 bits.
void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}
// The low word goes first, so 0x12345678 becomes 78 56 34 12.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void write(const fs::path& p, const std::string& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << b;
}
// Makes a field of exactly w bytes: short text is padded with spaces, longer text is cut.
std::string blank(std::string_view s, std::size_t w) {
    std::string out(s);
    out.resize(w, ' ');
    return out;
}

struct Dir {
    fs::path root;
    explicit Dir(const char* stem) {
        // mkdtemp writes the final name over the XXXXXX, so the template must be a modifiable
        // string.
        std::string tmpl = std::string("/tmp/") + stem + "_XXXXXX";
        root = mkdtemp(tmpl.data());
    }
    ~Dir() {
        // With an error code the removal does not throw, which a destructor must not let happen.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Index and last-read file of every area; the message files only have their
// length (the scan reads no header).
struct WCatBases : Dir {
    WCatBases() : Dir("vrn_wcat_bench") {
        for (int a = 0; a < kAreas; ++a) {
            const fs::path stem = root / ("AREA" + std::to_string(a));
            std::string ix;
            // The numbers in the index run from 1 to 1000, so the third value, 1001, is one above
            // the last. Entries of a 16-bit number and a 32-bit offset follow, 6 bytes each.
            put16(ix, 6), put16(ix, kMessages), put16(ix, kMessages + 1);
            for (std::uint32_t i = 0; i < kMessages; ++i)
                put16(ix, i + 1), put32(ix, i * static_cast<std::uint32_t>(wcat::kHeaderSize));
            write(stem.string() + ".IX", ix);
            write(stem.string() + ".DAT", "");
            // Sets the length without writing the contents; the file has to exist already, hence
            // the empty write before it.
            fs::resize_file(stem.string() + ".DAT", kMessages * wcat::kHeaderSize);
            std::string lrd;
            put32(lrd, kMessages / 2);
            write(stem.string() + ".LRD", lrd);
        }
    }
};

struct PcbInstall : Dir {
    PcbInstall() : Dir("vrn_pcb_bench") {
        std::string dat;
        for (int line = 1; line <= 208; ++line)
            dat += (line == 29    ? "USERS"
                    : line == 31  ? "CNAMES"
                    : line == 180 ? "USERS.INF"
                                  : "1") +
                   std::string("\r\n");
        write(root / "PCBOARD.DAT", dat);
        std::string list;
        put16(list, 100);
        for (int c = 0; c < kAreas; ++c) {
            // A conference record is 100 bytes, the size written at the start of the list. The
            // path begins at offset 27 and may fill the remaining 73 bytes; a shorter one leaves
            // zeros behind it.
            std::string rec(100, '\0');
            const std::string name = (root / ("CONF" + std::to_string(c))).string();
            rec.replace(27, std::min<std::size_t>(73, name.size()), name.substr(0, 73));
            list += rec;
        }
        write(root / "CNAMES.@@@", list);
        std::string user = blank("SYSOP", 400);
        user[224] = 'N';
        // The user record has room here for 40 last-read pointers of 4 bytes, at offsets 225 to
        // 384. They are stored as Microsoft binary floats, hence the conversion of 500.
        // Conferences 40 to 99 get no pointer, as USERS.INF is left empty.
        for (int c = 0; c < 40; ++c) {
            std::string ptr;
            put32(ptr, long_to_msbin(kMessages / 2));
            user.replace(225 + 4 * static_cast<std::size_t>(c), 4, ptr);
        }
        write(root / "USERS", user);
        write(root / "USERS.INF", "");
        for (int c = 0; c < kAreas; ++c) {
            std::string idx;
            for (std::uint32_t i = 0; i < kMessages; ++i) {
                // An index entry comes to 64 bytes: 4 + 4 + 25 + 25 + 1 + 2 + 3. Every seventh
                // message, from i = 0 to 994, is addressed to SYSOP, which gives 143 per
                // conference, 71 of them numbered above the last-read 500.
                put32(idx, 128 * (i + 1)), put32(idx, i + 1);
                idx += blank(i % 7 ? "ALL" : "SYSOP", 25) + blank("SOMEONE", 25) + " ";
                put16(idx, 40000);
                idx += std::string(3, '\0');
            }
            write(root / ("CONF" + std::to_string(c) + ".IDX"), idx);
        }
    }
};

// The areas keep plain pointers into both vectors, so the caller must size these to kAreas
// beforehand and must not resize them while the areas are in use. The path of an area is the stem
// followed by its number, matching the files written above.
template <class Area>
std::vector<std::unique_ptr<Area>> make_areas(const fs::path& root, const char* stem,
                                              std::vector<VTag>& lists, std::vector<VTag>& pms) {
    std::vector<std::unique_ptr<Area>> areas;
    for (int a = 0; a < kAreas; ++a) {
        auto area = std::make_unique<Area>();
        const std::string path = (root / (stem + std::to_string(a))).string();
        area->strings.set("ECHO", "", path.c_str());
        area->cfg.board = static_cast<std::uint32_t>(a);
        area->cfg.type = area_type::echomail;
        area->msgno_list = &lists[static_cast<std::size_t>(a)];
        area->pm_list = &pms[static_cast<std::size_t>(a)];
        areas.push_back(std::move(area));
    }
    return areas;
}

void BM_WCatScanClosedAreas(benchmark::State& state) {
    static WCatBases bases;
    // Starts from default settings, so nothing set by another benchmark in the same process
    // carries over.
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    WCatInit(0);
    std::vector<VTag> lists(kAreas), pms(kAreas);
    auto areas = make_areas<WCatArea>(bases.root, "AREA", lists, pms);
    for (auto _ : state) {
        for (auto& area : areas) area->scan_area_pm();
        benchmark::DoNotOptimize(lists[0].count());
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAreas * kMessages, benchmark::Counter::kIsRate);
    WCatExit();
}
BENCHMARK(BM_WCatScanClosedAreas)->Unit(benchmark::kMillisecond);

void BM_PcbScanClosedAreas(benchmark::State& state) {
    static PcbInstall install;
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    ::unsetenv("PCBOARD");
    PcbInit(install.root.string() + "/", 0);
    std::vector<VTag> lists(kAreas), pms(kAreas);
    auto areas = make_areas<PcbArea>(install.root, "CONF", lists, pms);
    for (auto _ : state) {
        // Opening and closing the user files is part of the timed work, once for all 100 areas.
        PcbWideOpen();
        for (auto& area : areas) area->scan_area_pm();
        PcbWideClose();
        benchmark::DoNotOptimize(pms[0].count());
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAreas * kMessages, benchmark::Counter::kIsRate);
    PcbExit();
}
BENCHMARK(BM_PcbScanClosedAreas)->Unit(benchmark::kMillisecond);

}  // namespace
