// The start-up count of 500 JAM areas of 2,000 messages each, warm: the scan
// each area gets for its counts, beside a plain read of the bytes such a scan
// must read (base header, index and last-read file of every area).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ftn/msg_numbers.h"
#include "msgbase/jam/jam.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 500;
constexpr int kMessages = 2000;

// One area written through the driver, copied to the others: a scan reads
// the same bytes from each.
struct JamAreas {
    fs::path root;
    std::vector<std::unique_ptr<JamArea>> areas;
    VTag nums;

    JamAreas() {
        char tmpl[] = "/tmp/vrn_jamscan_bench_XXXXXX";
        root = mkdtemp(tmpl);
        JamInit(false);
        for (int i = 0; i < kAreas; ++i) {
            auto a = std::make_unique<JamArea>();
            const std::string name = "area" + std::to_string(i);
            a->strings.set(("BENCH." + name).c_str(), name.c_str(), (root / name).c_str());
            a->cfg.type = area_type::echomail;
            a->cfg.msgbase = msgbase_format::jam;
            a->msgno_list = &nums;
            areas.push_back(std::move(a));
        }
        JamArea& first = *areas[0];
        first.open();
        for (int i = 0; i < kMessages; ++i) {
            MessageRecord m;
            CopyField(m.from, "Sender");
            CopyField(m.to, "All");
            CopyField(m.subject, "subject " + std::to_string(i));
            m.written = 1700000000u + static_cast<std::uint32_t>(i);
            std::strcpy(SetMsgText(m, 6), "text\r");
            first.save_msg(SAVE_NEW, m);
        }
        first.close();
        for (int i = 1; i < kAreas; ++i)
            for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
                fs::copy_file(root / ("area0" + std::string(ext)),
                              root / ("area" + std::to_string(i) + ext));
    }
    ~JamAreas() {
        areas.clear();
        JamExit();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

JamAreas& fixture() {
    static JamAreas f;
    return f;
}

void BM_JamScanCounts500(benchmark::State& state) {
    JamAreas& f = fixture();
    std::uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (auto& a : f.areas) {
            a->scan_area();
            total += f.nums.count();
        }
    }
    if (total != std::uint64_t{kAreas} * kMessages) state.SkipWithError("the counts are wrong");
}
BENCHMARK(BM_JamScanCounts500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: open, read whole and close the three files a count needs.
void BM_JamScanBytesOnly500(benchmark::State& state) {
    JamAreas& f = fixture();
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        std::uint64_t bytes = 0;
        for (int i = 0; i < kAreas; ++i) {
            for (const char* ext : {".jhr", ".jdx", ".jlr"}) {
                const std::string name = (f.root / ("area" + std::to_string(i) + ext)).string();
                const int fd = ::open(name.c_str(), O_RDONLY);
                if (fd < 0) continue;
                // Of the header file only its base header.
                const std::size_t want = ext[2] == 'h' ? jam::kBaseHeaderSize : buf.size();
                ssize_t got;
                while ((got = ::read(fd, buf.data(), want)) > 0 && ext[2] != 'h')
                    bytes += static_cast<std::uint64_t>(got);
                ::close(fd);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_JamScanBytesOnly500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
