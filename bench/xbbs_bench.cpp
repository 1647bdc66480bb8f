// AdeptXBBS areas: the area-list scan of 100 closed areas of 1,000 messages
// each (index length and the last-read file), and opening (the index read
// whole), scanning and closing them; counters give messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vmb3/vmoxbbs1.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 100;
constexpr std::uint32_t kMessages = 1000;

struct Areas {
    fs::path root;
    Areas() {
        char tmpl[] = "/tmp/vrn_xbbs_bench_XXXXXX";
        root = mkdtemp(tmpl);
        for (int a = 0; a < kAreas; ++a) {
            const std::string stem = (root / ("area" + std::to_string(a))).string();
            for (auto [ext, size] :
                 {std::pair{".Data", xbbs::kHeaderSize}, std::pair{".Index", xbbs::kIndexSize},
                  std::pair{".Text", 0ul}}) {
                std::ofstream(stem + ext, std::ios::binary).close();
                fs::resize_file(stem + ext, std::uint64_t{kMessages} * size);
            }
            std::ofstream lmr(stem + ".LMR", std::ios::binary);
            lmr << std::string(4, '\0') << std::string("\xF4\x01\0\0", 4);
        }
    }
    ~Areas() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

struct Setup {
    std::vector<std::unique_ptr<XbbsArea>> areas;
    std::vector<VTag> lists{kAreas}, pms{kAreas};
    explicit Setup(const Areas& base) {
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop"};
        XbbsInit(base.root.string() + "/", 0);
        for (int i = 0; i < kAreas; ++i) {
            auto a = std::make_unique<XbbsArea>();
            const std::string stem = (base.root / ("area" + std::to_string(i))).string();
            a->strings.set("ECHO", "", stem.c_str());
            a->cfg.type = area_type::echomail;
            a->msgno_list = &lists[static_cast<std::size_t>(i)];
            a->pm_list = &pms[static_cast<std::size_t>(i)];
            areas.push_back(std::move(a));
        }
    }
    ~Setup() { XbbsExit(); }
};

void BM_XbbsScanClosedAreas(benchmark::State& state) {
    static Areas base;
    Setup s(base);
    for (auto _ : state) {
        XbbsWideOpen();
        for (auto& a : s.areas) a->scan_area_pm();
        XbbsWideClose();
        benchmark::DoNotOptimize(s.lists[0].count());
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAreas * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XbbsScanClosedAreas)->Unit(benchmark::kMillisecond);

void BM_XbbsOpenScanClose(benchmark::State& state) {
    static Areas base;
    Setup s(base);
    for (auto _ : state) {
        for (auto& a : s.areas) {
            a->open();
            benchmark::DoNotOptimize(a->lastread_index);
            a->close();
        }
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAreas * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XbbsOpenScanClose)->Unit(benchmark::kMillisecond);

}  // namespace
