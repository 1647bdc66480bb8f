// 5,000 areas imported from another program's files: a Squish configuration
// (text lines) and an FMail area file (fixed records); the areas are counted,
// not added to the area list, so the readers alone are measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "arealists/importer.h"
#include "lib/crc.h"
#include "lib/hooks.h"

namespace {

constexpr int kAreas = 5000;
// Stands at file scope because the hook in run() is a lambda that captures nothing.
std::size_t counted = 0;

// The process id in the name keeps two runs at the same time apart, and `what` keeps the two
// benchmarks apart.
std::filesystem::path scratch(const char* what) {
    auto dir = std::filesystem::temp_directory_path() /
               ("vrn_bench_import_" + std::to_string(::getpid()) + what);
    std::filesystem::create_directories(dir);
    return dir;
}

// Stores v low byte first: 1000 (0x3E8) becomes E8 at off and 03 at off + 1. The string must
// already reach past off + 1, since nothing here makes it longer.
void put16(std::string& b, std::size_t off, unsigned v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
}

void run(benchmark::State& state, const char* word, const std::string& rest) {
    vhooks::add_area_def = [](AreaDef&) {
        ++counted;
        return true;
    };
    area_importer imp;
    for (auto _ : state) {
        // Set back for each pass, so that the check below sees the areas of this pass alone and
        // not a growing total.
        counted = 0;
        imp.read_areafile(keyword_hash(word), rest);
        if (counted < kAreas) state.SkipWithError("areas missing");
    }
    vhooks::add_area_def = nullptr;
}

}  // namespace

static void BM_ImportSquishConfig(benchmark::State& state) {
    // The inner block closes the stream, and so flushes it, before run() has the file read.
    const auto dir = scratch("sq");
    {
        std::ofstream out(dir / "squish.cfg", std::ios::binary);
        out << "Origin The bench\r\n";
        for (int i = 0; i < kAreas; ++i)
            out << "EchoArea FIDO.AREA" << i << " C:\\Squish\\Area" << i << " -$ -p2:280/" << i
                << " -$gA\r\n";
    }
    run(state, "Squish", (dir / "squish.cfg").string());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImportSquishConfig)->Unit(benchmark::kMillisecond);

static void BM_ImportFMailAreaFile(benchmark::State& state) {
    const auto dir = scratch("fm");
    {
        std::string cfg(18432, '\0');
        cfg[0] = 1;
        cfg[1] = 16;
        std::ofstream(dir / "fmail.cfg", std::ios::binary) << cfg;
        // The file is this 64-byte head, then 5,000 records of 1,000 bytes. The head carries both
        // lengths, at offsets 36 and 48, so they must change together with the string sizes here.
        std::string ar(64, '\0');
        put16(ar, 32, 0x120);
        put16(ar, 36, 64);
        put16(ar, 48, 1000);
        for (int i = 0; i < kAreas; ++i) {
            std::string r(1000, '\0');
            const std::string tag = "FIDO.AREA" + std::to_string(i);
            // Replacing exactly as many bytes as the tag has keeps the record at 1,000 bytes.
            // "FIDO.AREA4999" fills bytes 4 to 16, and the zeros after it end the text.
            r.replace(4, tag.size(), tag);
            r[106] = 1;
            const std::string jam = "C:\\JAM\\A" + std::to_string(i);
            r.replace(111, jam.size(), jam);
            ar += r;
        }
        std::ofstream(dir / "fmail.ar", std::ios::binary) << ar;
    }
    run(state, "FMail", dir.string());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImportFMailAreaFile)->Unit(benchmark::kMillisecond);
