// The file picker's directory scan: every plain file of a directory of 10,000
// files read with its date, time and size, and sorted by name without regard
// to case, as an attach of a whole outbound directory does before the list
// is shown.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/write/file_picker.h"

namespace fs = std::filesystem;

namespace {

void BM_ScanFilesOf10000(benchmark::State& state) {
    char tmpl[] = "/tmp/vrn_filepick_bench_XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        // Mixed case and a spread of names, so that the sort has work to do.
        std::snprintf(name, sizeof name, "%cile%05d.%s", (i * 7919) % 2 ? 'F' : 'f',
                      (i * 7919) % kFiles, i % 3 ? "zip" : "TXT");
        std::ofstream(root / name) << i;
    }
    fs::create_directory(root / "subdir");  // not a file: never listed
    const std::string pattern = (root / "*").string();
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<FoundFile> files = ScanFiles(pattern);
        found = files.size();
        benchmark::DoNotOptimize(files.data());
    }
    if (found != kFiles) state.SkipWithError("the scan did not find every file");
    state.SetItemsProcessed(state.iterations() * kFiles);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ScanFilesOf10000)->Unit(benchmark::kMillisecond);

}  // namespace
