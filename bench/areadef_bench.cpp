// 10,000 AREADEF lines through the area definitions, with the duplicate
// search that every definition runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"

static void BM_AreaDefLines(benchmark::State& state) {
    ConfigRecord rec;
    // cfg is borrowed for the length of the benchmark. It must be put back before rec goes out of
    // scope, or the global would point at a dead stack object.
    ConfigRecord* saved = cfg;
    cfg = &rec;
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i)
        lines.push_back("FIDO.AREA" + std::to_string(i) + " \"Area number " + std::to_string(i) +
                        "\" 0 ECHO JAM /var/fido/jam/area" + std::to_string(i) + " 2:5020/1 (Pvt)");
    for (auto _ : state) {
        // Each pass starts from an empty list; otherwise the second pass would meet the same
        // 10,000 tags again as duplicates.
        Areas.Clear();
        ResetAreaDefCounters();
        for (const auto& l : lines) CfgAreaDefLine(l);
        benchmark::DoNotOptimize(Areas.count());
    }
    Areas.Clear();
    cfg = saved;
}
BENCHMARK(BM_AreaDefLines)->Unit(benchmark::kMillisecond);
