// *.MSG areas: scanning 200 areas of 500 messages each, and loading every
// message of one area; counters give messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido/fido.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 200;
constexpr int kMessages = 500;

// Writes 200 directories of 500 files, 100,000 messages in all, named 1.msg to 500.msg. Every file
// has the same 860 bytes of text, 20 lines of 43 characters with the carriage return.
struct Bases {
    fs::path root;
    Bases() {
        char tmpl[] = "/tmp/vrn_fido_bench_XXXXXX";
        root = mkdtemp(tmpl);
        std::string text;
        for (int l = 0; l < 20; ++l) text += "A line of message text of moderate length.\r";
        for (int a = 0; a < kAreas; ++a) {
            fs::path dir = root / std::to_string(a);
            fs::create_directories(dir);
            for (int m = 1; m <= kMessages; ++m) {
                FidoHeader h;
                h.from = "Sender " + std::to_string(m);
                h.to = "All";
                h.subject = "Subject of message " + std::to_string(m);
                h.date = "07 Mar 05  14:05:09";
                std::uint8_t hdr[kFidoHeaderSize];
                h.write(hdr, false);
                std::ofstream out(dir / (std::to_string(m) + ".msg"), std::ios::binary);
                out.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
                // The one byte more is the zero that c_str() puts after the text, so each file
                // ends in a NUL.
                out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
            }
        }
    }
    ~Bases() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built on first use and shared by both benchmarks, so the slow writing of the files happens once,
// outside the timed loops. The directory is removed when the program ends normally.
Bases& bases() {
    static Bases b;
    return b;
}

// The driver keeps plain pointers to the two lists beside it. An object of this type must
// therefore stay where it was built: a copy would still point at the lists of the first one.
struct Area {
    FidoArea driver;
    VTag numbers, pm;
    explicit Area(const fs::path& dir) {
        driver.cfg.type = area_type::echomail;
        driver.cfg.msgbase = msgbase_format::fts1;
        std::string p = dir.string() + "/";
        driver.strings.set("BENCH", "", p.c_str());
        driver.msgno_list = &numbers;
        driver.pm_list = &pm;
    }
};

void BM_ScanAreas(benchmark::State& state) {
    Bases& b = bases();
    // Held by pointer, so that the vector can grow without moving an area away from the lists its
    // driver points at.
    std::vector<std::unique_ptr<Area>> areas;
    for (int a = 0; a < kAreas; ++a)
        areas.push_back(std::make_unique<Area>(b.root / std::to_string(a)));
    std::int64_t messages = 0;
    for (auto _ : state) {
        for (auto& a : areas) {
            a->driver.scan_area();
            // Adds up what the scans really found, so the rate follows the lists and not the
            // constants; a full pass adds 100,000.
            messages += a->numbers.count();
        }
    }
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanAreas)->Unit(benchmark::kMillisecond);

void BM_LoadArea(benchmark::State& state) {
    Bases& b = bases();
    Area a(b.root / "0");
    // Opened once before the loop and closed after it, so the time covers loading alone.
    a.driver.open();
    std::int64_t messages = 0;
    for (auto _ : state) {
        for (std::uint32_t n : a.numbers.numbers()) {
            // A fresh record for each message keeps one load from seeing the lines of the last;
            // making and freeing it is part of the measured time.
            MessageRecord m;
            m.msgno = n;
            benchmark::DoNotOptimize(a.driver.load_msg(m));
            ++messages;
        }
    }
    a.driver.close();
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadArea)->Unit(benchmark::kMillisecond);

}  // namespace
