// Ezycom boards: the area-list scan of 100 closed boards of 1,000 messages
// each (header-file length and the last-read file), and opening, scanning and
// closing them; counters give messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "area_bench.h"
#include "msgbase/ezycom/ezycom.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBoards = 100;
constexpr std::uint32_t kMessages = 1000;

// The base class makes the directory before this constructor fills it, and removes it after use.
struct Boards : vrn_bench::bench_dir {
    Boards() : bench_dir("ezycom") {
        fs::create_directories(root / "msg" / "AREA1");
        fs::create_directories(root / "user");
        for (int b = 1; b <= kBoards; ++b) {
            const std::string h = ezycom::board_file((root / "msg").string() + "/", 102,
                                                     static_cast<std::uint32_t>(b), 'H');
            std::ofstream(h, std::ios::binary).close();
            // Growing the empty file fills it with zero bytes, so 1,000 blank headers stand there
            // without being written one by one. The file has to exist first, hence the open and
            // close above.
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
};

// Ties one area to each board made by Boards and starts the driver on its directories. The
// settings are filled in before EzycomInit is called.
struct Setup : vrn_bench::area_row<EzycomArea> {
    explicit Setup(const Boards& boards) : area_row(kBoards) {
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop"};
        ::setenv("EZY", boards.root.c_str(), 1);
        EzycomInit((boards.root / "msg").string() + "/", (boards.root / "user").string() + "/", 0);
        // Board numbers start at 1 and the areas at index 0: areas[0] gets board 1 and areas[99]
        // board 100, matching the files written above.
        for (std::size_t b = 0; b < areas.size(); ++b)
            areas[b]->cfg.board = static_cast<std::uint32_t>(b + 1);
    }
    // A destructor body runs before the base class is torn down, so the areas and their lists
    // still exist during EzycomExit.
    ~Setup() { EzycomExit(); }
};

void BM_EzycomScanClosedBoards(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the number
    // of iterations; the 100 boards are then written only once.
    static Boards boards;
    Setup s(boards);
    for (auto _ : state) {
        for (auto& a : s.areas) a->scan_area_pm();
        benchmark::DoNotOptimize(s.lists[0].count());
    }
    // One pass covers 100 boards of 1,000 messages, so 100,000 messages. The figure comes from the
    // constants, not from what the scan found.
    vrn_bench::count_messages(state, double{kBoards} * kMessages);
}
BENCHMARK(BM_EzycomScanClosedBoards)->Unit(benchmark::kMillisecond);

void BM_EzycomOpenScanClose(benchmark::State& state) {
    static Boards boards;
    Setup s(boards);
    vrn_bench::open_close_all(state, s, double{kBoards} * kMessages);
}
BENCHMARK(BM_EzycomOpenScanClose)->Unit(benchmark::kMillisecond);

}  // namespace
