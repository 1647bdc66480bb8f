// Configuration load: compiling a text with 10,000 area lines (goal: under a
// second) and starting from the current compiled file (goal: under 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/areas/area_list.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/start/startup.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 10000;

// Writes the configuration text and points the global start options and file locations at it. It
// must be built before the first StartOnce, and outlive the last one, as its destructor removes
// the directory.
struct ConfigFixture {
    fs::path dir;

    ConfigFixture() {
        dir = fs::temp_directory_path() / ("vrn_cfgload_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir / "msgs");
        // Closed as the constructor returns, so the whole text is on disk before a load can ask
        // for it.
        std::ofstream out(dir / "vrn2.cfg", std::ios::binary | std::ios::trunc);
        out << "USERNAME Bench User\nADDRESS 2:280/1\n";
        for (int i = 0; i < kAreas; ++i)
            out << "AREADEF ECHO." << i << " \"Echo area number " << i << "\" A ECHO JAM "
                << (dir / "msgs").string() << "/e" << i << " 2:280/1 LOC\n";
        StartOpts = StartupOptions{};
        StartOpts.mute = true;
        ConfigLocation.config = (dir / "vrn2.cfg").string();
        ConfigLocation.compiled = (dir / "vrn2.veo").string();
        ConfigLocation.home = dir.string() + "/";
    }
    ~ConfigFixture() { fs::remove_all(dir); }
};

// One start: fresh globals, then the configuration loaded.
bool StartOnce(int force) {
    // On the first call there may be no globals yet. Later calls drop those of the start before,
    // so that no pass builds on the areas or sources of another; this teardown falls within the
    // measured time.
    if (cfg) DeleteGlobals();
    Areas.Clear();
    CfgSources.clear();
    CreateGlobals();
    return LoadConfig(force);
}

void BM_CompileTextWith10000Areas(benchmark::State& state) {
    ConfigFixture fx;
    for (auto _ : state) {
        // A true result counts as the text having been read, which is what force 1 asks for. The
        // cache benchmark relies on the opposite result with force 0.
        if (!StartOnce(1)) state.SkipWithError("text was not read");
        benchmark::DoNotOptimize(Areas.count());
    }
    state.counters["areas"] = static_cast<double>(Areas.count());
}
BENCHMARK(BM_CompileTextWith10000Areas)->Unit(benchmark::kMillisecond);

void BM_StartFromCurrentCache(benchmark::State& state) {
    ConfigFixture fx;
    // This untimed start compiles the text, so that SaveConfig has the 10,000 areas in memory to
    // write out.
    StartOnce(1);
    if (!SaveConfig()) state.SkipWithError("compiled file not written");
    for (auto _ : state) {
        if (StartOnce(0)) state.SkipWithError("cache not used");
        benchmark::DoNotOptimize(Areas.count());
    }
    state.counters["areas"] = static_cast<double>(Areas.count());
    // Read here because the file goes with the directory when fx is destroyed.
    state.counters["bytes"] = static_cast<double>(fs::file_size(fx.dir / "vrn2.veo"));
}
BENCHMARK(BM_StartFromCurrentCache)->Unit(benchmark::kMillisecond);

}  // namespace
