// The quick install's probe of an area path that holds the configuration
// files of every package it looks for, in lower case (so each is found by the
// case-blind lookup), among 5,000 message files; with the directory listings
// read afresh and then from the cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/start/install.h"
#include "platform/ppath.h"

namespace fs = std::filesystem;

namespace {

struct InstallTree {
    fs::path dir;
    InstallTree() {
        dir = fs::temp_directory_path() / ("vrn_install_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "area");
        auto touch = [&](std::string name) {
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::ofstream(dir / "area" / name) << "x\n";
        };
        for (const InstallProbe& p : kInstallProbes) touch(p.file);
        for (const char* f :
             {"SETUP.FD", "IM.EXE", "SYSMSG.DAT", "MAX.PRM", "SQUISH.CFG", "AREADESC.ME2",
              "AREAS.BBS", "QUICKCFG.DAT", "SCONFIG.BBS", "DBRIDGE.PRM"})
            touch(f);
        for (int i = 0; i < 5000; ++i) touch(std::to_string(i + 1) + ".msg");
    }
    ~InstallTree() { fs::remove_all(dir); }
};

void run_install(benchmark::State& state, bool cold) {
    static InstallTree tree;
    const std::string config = (tree.dir / "vrn2.cfg").string();
    const std::string area = (tree.dir / "area").string() + "/";
    const InstallEnv env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    // The install talks on the console; keep it out of the report.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    int found = 0;
    for (auto _ : state) {
        if (cold) ppath::clear_cache();
        found = QuickInstallTo(config, area, env);
        benchmark::DoNotOptimize(found);
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(null);
    ::close(saved);
    state.counters["packages"] = found;
}

void BM_QuickInstallProbeCold(benchmark::State& state) {
    run_install(state, true);
}
void BM_QuickInstallProbeWarm(benchmark::State& state) {
    run_install(state, false);
}

}  // namespace

BENCHMARK(BM_QuickInstallProbeCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickInstallProbeWarm)->Unit(benchmark::kMillisecond);
