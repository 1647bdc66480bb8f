// Scans of areas whose index outgrew the base: a JAM area of three messages
// with a sparse index of 64 MB of zeros, and a closed Squish area of three
// messages with a sparse index of 1 GB. The time is what the start-up scan
// of such an area costs; memory stays with the three messages.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ftn/msg_numbers.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"

namespace fs = std::filesystem;

namespace {

template <class A>
void post_three(A& a) {
    a.open();
    for (int i = 0; i < 3; ++i) {
        MessageRecord m;
        CopyField(m.from, "Sender");
        CopyField(m.to, "All");
        CopyField(m.subject, "subject");
        m.written = 1700000000;
        std::strcpy(SetMsgText(m, 6), "text\r");
        a.save_msg(SAVE_NEW, m);
    }
    a.close();
}

template <class A>
void ScanSparse(benchmark::State& state, const char* index_ext, std::uint64_t index_size,
                std::uint32_t format) {
    char tmpl[] = "/tmp/vrn_indexscan_bench_XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    VTag nums, pm;
    A a;
    a.strings.set("BENCH.ECHO", "bench", (root / "bench").c_str());
    a.cfg.type = area_type::echomail;
    a.cfg.msgbase = format;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    post_three(a);
    fs::resize_file(root / (std::string("bench") + index_ext), index_size);
    for (auto _ : state) {
        a.scan_area();
        benchmark::DoNotOptimize(nums.count());
    }
    if (nums.count() != 3) state.SkipWithError("the scan did not count the three messages");
    std::error_code ec;
    fs::remove_all(root, ec);
}

void BM_JamScanSparseIndex(benchmark::State& state) {
    JamInit(false);
    ScanSparse<JamArea>(state, ".jdx", 64ull << 20, msgbase_format::jam);
    JamExit();
}
BENCHMARK(BM_JamScanSparseIndex)->Unit(benchmark::kMillisecond);

void BM_SquishClosedScanSparseIndex(benchmark::State& state) {
    SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
    ScanSparse<SquishArea>(state, ".sqi", 1ull << 30, msgbase_format::squish);
    SquishExit();
}
BENCHMARK(BM_SquishClosedScanSparseIndex)->Unit(benchmark::kMillisecond);

}  // namespace
