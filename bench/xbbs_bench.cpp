// AdeptXBBS areas: the area-list scan of 100 closed areas of 1,000 messages
// each (index length and the last-read file), and opening (the index read
// whole), scanning and closing them; counters give messages per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "area_bench.h"
#include "msgbase/adept/adept.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 100;
constexpr std::uint32_t kMessages = 1000;

// Lays out the files of every area once. resize_file extends the empty files, so headers and index
// entries read back as zeros, while .Text stays empty.
struct Areas : vrn_bench::bench_dir {
    Areas() : bench_dir("xbbs") {
        for (int a = 0; a < kAreas; ++a) {
            const std::string stem = (root / ("area" + std::to_string(a))).string();
            // The braced list needs pairs of one type, hence 0ul beside the size constants.
            for (auto [ext, size] :
                 {std::pair{".Data", xbbs::kHeaderSize}, std::pair{".Index", xbbs::kIndexSize},
                  std::pair{".Text", 0ul}}) {
                std::ofstream(stem + ext, std::ios::binary).close();
                fs::resize_file(stem + ext, std::uint64_t{kMessages} * size);
            }
            // The explicit length 4 keeps the NUL bytes of the literal. Read as little-endian, the
            // second group is 0x01F4 = 500, half of kMessages.
            std::ofstream lmr(stem + ".LMR", std::ios::binary);
            lmr << std::string(4, '\0') << std::string("\xF4\x01\0\0", 4);
        }
    }
};

// Resets the global settings before XbbsInit. The stems must be the ones Areas built its files
// under, as the areas find them by that name.
struct Setup : vrn_bench::area_row<XbbsArea> {
    explicit Setup(const Areas& base) : area_row(kAreas) {
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop"};
        XbbsInit(base.root.string() + "/", 0);
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const std::string stem = (base.root / ("area" + std::to_string(i))).string();
            areas[i]->strings.set("ECHO", "", stem.c_str());
            areas[i]->cfg.type = area_type::echomail;
        }
    }
    ~Setup() { XbbsExit(); }
};

void BM_XbbsScanClosedAreas(benchmark::State& state) {
    // Static, so repeated calls of this function reuse the files instead of building them again.
    static Areas base;
    Setup s(base);
    for (auto _ : state) {
        XbbsWideOpen();
        for (auto& a : s.areas) a->scan_area_pm();
        XbbsWideClose();
        benchmark::DoNotOptimize(s.lists[0].count());
    }
    // One iteration covers 100 * 1,000 = 100,000 messages.
    vrn_bench::count_messages(state, double{kAreas} * kMessages);
}
BENCHMARK(BM_XbbsScanClosedAreas)->Unit(benchmark::kMillisecond);

void BM_XbbsOpenScanClose(benchmark::State& state) {
    static Areas base;
    Setup s(base);
    vrn_bench::open_close_all(state, s, double{kAreas} * kMessages);
}
BENCHMARK(BM_XbbsOpenScanClose)->Unit(benchmark::kMillisecond);

}  // namespace
