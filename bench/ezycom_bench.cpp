// Ezycom boards: the area-list scan of 100 closed boards of 1,000 messages
// each (header-file length and the last-read file), and opening, scanning and
// closing them; counters give messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vmb3/vmoezyc1.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBoards = 100;
constexpr std::uint32_t kMessages = 1000;

struct Boards {
    fs::path root;
    Boards() {
        char tmpl[] = "/tmp/vrn_ezycom_bench_XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "msg" / "AREA1");
        fs::create_directories(root / "user");
        for (int b = 1; b <= kBoards; ++b) {
            const std::string h = ezycom::board_file((root / "msg").string() + "/", 102,
                                                     static_cast<std::uint32_t>(b), 'H');
            std::ofstream(h, std::ios::binary).close();
            fs::resize_file(h, std::uint64_t{kMessages} * ezycom::kHeaderSize);
            std::ofstream(ezycom::board_file((root / "msg").string() + "/", 102,
                                             static_cast<std::uint32_t>(b), 'T'),
                          std::ios::binary)
                .close();
        }
        std::ofstream lc(root / "user" / "LASTCOMB.BBS", std::ios::binary);
        const std::string block(64 * ezycom::kLastreadRecord, '\x02');
        lc << block;
    }
    ~Boards() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

struct Setup {
    std::vector<std::unique_ptr<EzycomArea>> areas;
    std::vector<VTag> lists{kBoards}, pms{kBoards};
    explicit Setup(const Boards& boards) {
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop"};
        ::setenv("EZY", boards.root.c_str(), 1);
        EzycomInit((boards.root / "msg").string() + "/", (boards.root / "user").string() + "/", 0);
        for (int b = 0; b < kBoards; ++b) {
            auto a = std::make_unique<EzycomArea>();
            a->cfg.board = static_cast<std::uint32_t>(b + 1);
            a->msgno_list = &lists[static_cast<std::size_t>(b)];
            a->pm_list = &pms[static_cast<std::size_t>(b)];
            areas.push_back(std::move(a));
        }
    }
    ~Setup() { EzycomExit(); }
};

void BM_EzycomScanClosedBoards(benchmark::State& state) {
    static Boards boards;
    Setup s(boards);
    for (auto _ : state) {
        for (auto& a : s.areas) a->scan_area_pm();
        benchmark::DoNotOptimize(s.lists[0].count());
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBoards * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EzycomScanClosedBoards)->Unit(benchmark::kMillisecond);

void BM_EzycomOpenScanClose(benchmark::State& state) {
    static Boards boards;
    Setup s(boards);
    for (auto _ : state) {
        for (auto& a : s.areas) {
            a->open();
            benchmark::DoNotOptimize(a->lastread_index);
            a->close();
        }
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBoards * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EzycomOpenScanClose)->Unit(benchmark::kMillisecond);

}  // namespace
