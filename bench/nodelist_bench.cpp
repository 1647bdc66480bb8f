// Name look-ups in a Version 7 index compiled from a generated nodelist of
// 200,000 nodes (built once per run in a scratch directory).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "../tests/support/nodex_build.h"
#include "ftn/nodelist_v7.h"

namespace {

const std::filesystem::path& IndexDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("vrn_nodelist_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::string text;
        text.reserve(200000 * 60);
        int n = 0;
        for (int net = 1; n < 200000; ++net) {
            text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) +
                    ",Town,Host_Sysop" + std::to_string(net) + ",1-0,9600,CM\r\n";
            ++n;
            for (int node = 1; node < 500 && n < 200000; ++node, ++n)
                text += "," + std::to_string(node) + ",Some_BBS,Some_City,Sysop_Number" +
                        std::to_string(n) + ",1-555-" + std::to_string(node) + ",9600,CM,XA\r\n";
        }
        nodex_build::build("Zone,2,Zone_Two,Europe,Zed_Zone,-Unpublished-,9600,CM\r\n" + text, d);
        std::atexit([] { std::filesystem::remove_all(IndexDir()); });
        return d;
    }();
    return dir;
}

void BM_Version7NameLookup(benchmark::State& state) {
    ftn_version7_nodelist_index idx;
    idx.path = IndexDir().string();
    if (!idx.open()) {
        state.SkipWithError("index not built");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const std::string name = "sysop number" + std::to_string((i++ * 7919) % 200000);
        benchmark::DoNotOptimize(idx.find_name(name));
    }
}
BENCHMARK(BM_Version7NameLookup);

// What the node browser does for each character typed into its search: find
// the text typed so far, then read the page of entries it shows (20 rows).
void BM_BrowserSearchPerTypedCharacter(benchmark::State& state) {
    ftn_version7_nodelist_index idx;
    idx.path = IndexDir().string();
    if (!idx.open()) {
        state.SkipWithError("index not built");
        return;
    }
    const std::string typed = "sysop number123456";
    std::int64_t chars = 0;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            benchmark::DoNotOptimize(idx.find_name(typed.substr(0, n)));
            for (int row = 0; row < 20 && idx.next(); ++row) benchmark::DoNotOptimize(idx.entry);
            ++chars;
        }
    }
    state.SetItemsProcessed(chars);
}
BENCHMARK(BM_BrowserSearchPerTypedCharacter);

}  // namespace
