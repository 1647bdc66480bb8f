// Start-up to the first screen with 2,000 areas imported from an AREAS.BBS
// file: once from the current compiled configuration, once with the
// configuration compiled afresh. Each start runs in a child process (start-up
// is once per process): the whole start-up sequence, the start-up scan of the
// areas and the first drawing of the area selection screen, on a headless
// screen; the parent times the child from fork to its end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/mailer_files.h"
#include "app/start/startup.h"
#include "child_bench.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 2000;

struct StartupFixture {
    fs::path dir;

    StartupFixture() {
        dir = fs::temp_directory_path() / ("vrn_startup_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "msgs" / "net");
        std::ofstream bbs(dir / "areas.bbs", std::ios::binary | std::ios::trunc);
        bbs << "Bench Origin ! Bench Sysop\r\n";
        for (int i = 0; i < kAreas; ++i) {
            // A third each of *.MSG directories, Squish and JAM bases.
            const fs::path base = dir / "msgs" / ("e" + std::to_string(i));
            if (i % 3 == 0) {
                fs::create_directories(base);
                bbs << base.string();
            } else {
                bbs << (i % 3 == 1 ? "$" : "!") << base.string();
            }
            bbs << " BENCH.ECHO." << i << " 2:280/1 2:280/2 ; Echo area number " << i << "\r\n";
        }
        std::ofstream cfgfile(dir / "vrn2.cfg", std::ios::binary | std::ios::trunc);
        cfgfile << "USERNAME Bench User\nADDRESS 2:280/1\n"
                << "AREADEF NETMAIL \"Netmail\" 0 NET Opus \"" << (dir / "msgs" / "net").string()
                << "\" 2:280/1\n"
                << "AREAFILE AreasBBS " << (dir / "areas.bbs").string() << "\n";
    }
    ~StartupFixture() { fs::remove_all(dir); }

    // One start in a child process; false when it did not end well.
    bool start() const {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            std::vector<std::string> store;
            std::vector<char*> argv =
                vrn_bench::headless_child(dir / "home", dir / "vrn2.cfg", {}, store);
            Initialize(static_cast<int>(argv.size()) - 1, argv.data());
            std::uint32_t pm_total = 0, pm_areas = 0;
            ScanAreas(Areas, kScanStartup, 0, false, pm_total, pm_areas);
            std::uint32_t id = 0;
            kbd_stuff_key(0x1C0D);  // Enter: the first screen is drawn, then left
            PickArea("Areas", 0, id);
            ::_exit(Areas.count() > kAreas ? 0 : 1);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    fs::path compiled() const { return dir / "vrn2.veo"; }
};

void BM_StartupFromCurrentCache(benchmark::State& state) {
    StartupFixture fx;
    if (!fx.start() || !fs::exists(fx.compiled())) state.SkipWithError("first start failed");
    for (auto _ : state)
        if (!fx.start()) state.SkipWithError("start failed");
    state.counters["areas"] = kAreas;
}
BENCHMARK(BM_StartupFromCurrentCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartupWithFreshCompile(benchmark::State& state) {
    StartupFixture fx;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(fx.compiled());
        state.ResumeTiming();
        if (!fx.start()) state.SkipWithError("start failed");
    }
    state.counters["areas"] = kAreas;
}
BENCHMARK(BM_StartupWithFreshCompile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
