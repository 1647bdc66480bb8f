// Find and mark-by-search over one *.MSG area of 10,000 messages, each loaded,
// split into lines and matched as the reader does; counters give messages and
// text bytes per second. Beside them, `grep -F` over the same texts written to
// one file per message, run through the shell (wall-clock time throughout,
// since grep runs in a child process).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/reader/find.h"
#include "app/reader/marks.h"
#include "app/reader/reader.h"
#include "area_bench.h"
#include "msgbase/fido/fido.h"
#include "msgbase/message.h"
#include "platform/pproc.h"
#include "platform/pscreen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 10000;
constexpr int kLines = 16;

const char* const kWords[] = {"the",    "message", "area",   "echo",     "net",   "mail",
                              "node",   "point",   "sysop",  "reply",    "hello", "world",
                              "weekly", "modem",   "packet", "nodelist", "poll",  "crash"};

// One per benchmark: the area list it fills is global, and later benchmarks
// clear it.
struct FindBase {
    fs::path root, area_dir, text_dir;
    std::int64_t text_bytes = 0;
    ConfigRecord config;
    vrn_bench::borrow_global<ConfigRecord> own{cfg, &config};
    Area* area = nullptr;
    MessageRecord msg;

    FindBase() {
        char tmpl[] = "/tmp/vrn_find_bench_XXXXXX";
        root = mkdtemp(tmpl);
        area_dir = root / "area";
        text_dir = root / "texts";
        fs::create_directories(area_dir);
        fs::create_directories(text_dir);
        std::uint32_t x = 88172645u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        for (int m = 1; m <= kMessages; ++m) {
            std::string text;
            for (int l = 0; l < kLines; ++l) {
                std::string line;
                while (line.size() < 64) {
                    line += kWords[next() % (sizeof kWords / sizeof kWords[0])];
                    line += ' ';
                }
                text += line + "\r";
            }
            // The one rare word stands in the last message only.
            if (m == kMessages) text += "a zephyr at the end\r";
            FidoHeader h;
            h.from = "Sender " + std::to_string(m);
            h.to = "All";
            h.subject = "Subject of message " + std::to_string(m);
            h.date = "07 Mar 05  14:05:09";
            std::uint8_t hdr[kFidoHeaderSize];
            h.write(hdr, false);
            std::ofstream out(area_dir / (std::to_string(m) + ".msg"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
            out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
            std::ofstream(text_dir / (std::to_string(m) + ".txt"), std::ios::binary)
                << h.from << '\n'
                << h.to << '\n'
                << h.subject << '\n'
                << text;
            text_bytes += static_cast<std::int64_t>(text.size());
        }
        platform::screen_use_headless(25, 80);
        FidoInit("lastread", false, false, 0, "");
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("FIND", "FIND", (area_dir / "").string());
        a->cfg().areano = 1;
        a->cfg().type = kTypeEcho;
        area = a.get();
        Areas.Append(std::move(a));
        Areas.SetCurrentById(1);
        area->Open();
        reader.msg = &msg;
    }
    ~FindBase() {
        area->Close();
        Areas.Clear();
        CurrentArea = nullptr;
        reader.msg = nullptr;
        FidoExit();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void Count(benchmark::State& state, const FindBase& b) {
    const auto runs = static_cast<std::int64_t>(state.iterations());
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(runs * kMessages), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(runs * b.text_bytes);
}

// From the first message to the only hit in the last one.
void BM_FindString(benchmark::State& state) {
    FindBase b;
    for (auto _ : state) {
        b.area->driver().lastread_index = 1;
        if (FindString(b.msg, "zephyr", 15) != 1) state.SkipWithError("not found");
    }
    Count(state, b);
}
BENCHMARK(BM_FindString)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkBySearch(benchmark::State& state) {
    FindBase b;
    for (auto _ : state) {
        b.area->marks.reset();
        b.area->driver().lastread_index = 1;
        if (MarkMatching(*b.area, "zephyr | \"Subject of message 5000\"", 15) != 2)
            state.SkipWithError("wrong count");
    }
    Count(state, b);
}
BENCHMARK(BM_MarkBySearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same texts, one file each, searched by grep without case.
void BM_GrepFixed(benchmark::State& state) {
    FindBase b;
    const std::string command =
        "grep -F -i -r -l zephyr " + pproc::shell_quote(b.text_dir.string()) + " >/dev/null";
    for (auto _ : state)
        if (pproc::run_shell(command) != 0) state.SkipWithError("grep failed");
    Count(state, b);
}
BENCHMARK(BM_GrepFixed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
