// Terminal output of a flush: one changed line against a full repaint, on 80x25 and
// 200x60 screens. The counters give the bytes sent per flush.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>

#include "platform/pscreen.h"

namespace {

// Terminal output goes to a memory file, whose growth tells how many bytes the flushes sent. A
// benchmark opens the terminal, checks ok, then writes cells and flushes them in its loop. The
// object must live through the whole loop, as the screen keeps writing to its descriptor.
struct MemoryTerminal {
    int out = -1;
    MemoryTerminal(int rows, int cols) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        out = memfd_create("screen", MFD_CLOEXEC);
        platform::screen_use_headless(rows, cols);
        platform::TerminalOptions o;
        o.out_fd = out;
        o.term = "xterm-256color";
        o.rows = rows;
        o.cols = cols;
        ok = platform::screen_open_terminal(o);
    }
    ~MemoryTerminal() {
        // The screen leaves the terminal before its descriptor is closed.
        platform::screen_use_headless(25, 80);
        close(out);
    }
    off_t written() const { return lseek(out, 0, SEEK_END); }
    bool ok = false;
};

// Raising salt by one changes both the colour and the character of every cell: the top left cell
// goes from 0x17B0 to 0x27B1.
void Fill(int rows, int cols, int salt) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            platform::screen_write(
                r, c,
                static_cast<platform::screen_cell>((((r + salt) % 7 + 1) << 12) | 0x0700 | 0xB0 |
                                                   ((c + salt) % 3)));
}

void BM_FlushOneLineChanged(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    MemoryTerminal term(rows, cols);
    if (!term.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    // Paints the whole screen before the starting size is taken, so the count holds just the line
    // updates.
    Fill(rows, cols, 0);
    platform::screen_flush();
    const off_t start = term.written();
    int salt = 0;
    for (auto _ : state) {
        ++salt;
        // The letters shift with salt, so every cell of the middle row differs from the last
        // flush.
        for (int c = 0; c < cols; ++c)
            platform::screen_write(
                rows / 2, c, static_cast<platform::screen_cell>(0x1F00 | ('A' + (c + salt) % 26)));
        platform::screen_flush();
    }
    state.counters["bytes_per_flush"] =
        static_cast<double>(term.written() - start) / static_cast<double>(state.iterations());
}

void BM_FlushFullRepaint(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    MemoryTerminal term(rows, cols);
    if (!term.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    const off_t start = term.written();
    int salt = 0;
    for (auto _ : state) {
        Fill(rows, cols, ++salt);
        platform::screen_flush();
    }
    state.counters["bytes_per_flush"] =
        static_cast<double>(term.written() - start) / static_cast<double>(state.iterations());
}

}  // namespace

// Arguments are rows, then columns.
BENCHMARK(BM_FlushOneLineChanged)->Args({25, 80})->Args({60, 200});
BENCHMARK(BM_FlushFullRepaint)->Args({25, 80})->Args({60, 200});
