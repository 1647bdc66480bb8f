// The line model on a 1 MB message of about 20,000 lines: plain lines, quotes,
// long paragraphs that wrap, control lines at the top and the tearline and
// origin at the bottom. Wrapped at 79 columns and in join mode; and the same
// kind of text at 10 MB, with the heap the line list holds per byte of text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>

#include "app/text/line_model.h"
#include "msgbase/message.h"

namespace {

std::string MakeText(std::size_t size = 1u << 20) {
    std::string t = "\x01MSGID: 2:280/5 1234abcd\r\x01PID: bench\r";
    static const char* const kWords[] = {"message", "text", "reader", "line", "of",
                                         "the",     "a",    "model",  "wrap", "area"};
    unsigned seed = 1;
    auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return kWords[(seed >> 16) % 10];
    };
    int n = 0;
    while (t.size() < size - 200) {
        std::string line;
        const int kind = n++ % 10;
        if (kind == 3 || kind == 4) line = " JS> ";
        // Most lines fit the screen; every tenth is a paragraph of several lines.
        const std::size_t len = kind == 9 ? 300 : 20 + (seed >> 8) % 45;
        while (line.size() < len) {
            line += word();
            line += ' ';
        }
        line.pop_back();
        t += line;
        t += '\r';
    }
    t += "--- bench\r * Origin: somewhere (2:280/5)\rSEEN-BY: 280/1 5\r";
    return t;
}

void Run(benchmark::State& state, int width, std::size_t size = 1u << 20) {
    const std::string text = MakeText(size);
    MessageRecord msg;
    std::int64_t lines = 0;
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetMsg(msg);
        std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
        // Mapped blocks count too: large blocks and pooled runs are mapped.
        const auto in_use = [] {
            const struct mallinfo2 m = mallinfo2();
            return static_cast<double>(m.uordblks + m.hblkhd);
        };
        const double before = in_use();
        state.ResumeTiming();
        TextToLines(msg, width, 1);
        benchmark::DoNotOptimize(msg.display);
        state.PauseTiming();
        heap = in_use() - before;
        lines = 0;
        for (LineRecord* l = msg.lines; l; l = l->next) ++lines;
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(text.size());
    // Heap the line model holds beside the raw text, per byte of text.
    state.counters["heap/byte"] = heap / static_cast<double>(text.size());
}

void BM_LineList(benchmark::State& state) {
    Run(state, 79);
}
BENCHMARK(BM_LineList)->Unit(benchmark::kMillisecond);

void BM_LineListJoined(benchmark::State& state) {
    Run(state, -79);
}
BENCHMARK(BM_LineListJoined)->Unit(benchmark::kMillisecond);

void BM_LineList10MB(benchmark::State& state) {
    Run(state, 79, 10u << 20);
}
BENCHMARK(BM_LineList10MB)->Unit(benchmark::kMillisecond);

}  // namespace
