// The video layer on the screen buffer (no terminal): a framed window over the
// whole screen opened and closed (the screen under it saved, the frame drawn,
// the inside filled, the screen given back), on 80x25 and 200x60 screens.
#include <benchmark/benchmark.h>

#include "platform/pscreen.h"
#include "winkit/window.h"

namespace {

void BM_WindowOpenClose(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    platform::screen_use_headless(rows, cols);
    for (auto _ : state) {
        const int handle = win_open(0, 0, rows - 1, cols - 1, 1, 0x1F, 0x17, -1, -2);
        benchmark::DoNotOptimize(handle);
        win_close();
    }
    platform::screen_use_headless(25, 80);
}
BENCHMARK(BM_WindowOpenClose)->Args({25, 80})->Args({60, 200});

}  // namespace
