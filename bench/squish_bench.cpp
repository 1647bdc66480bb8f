// Squish areas: scanning 500 closed areas of 2,000 messages each (index and
// last-read file), and appending 10,000 messages to one area; counters give
// messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgbase/squish/squish.h"

namespace fs = std::filesystem;

namespace {

// The scan benchmark writes minimal bases once and runs the personal-mail scan over closed areas,
// while the append benchmark starts each iteration with an empty base and saves messages through
// one open area. Both reset the shared msgbase settings and call SquishInit before using an area,
// and SquishExit when done. Bases is static, so repeated calls of the benchmark function reuse its
// files.
constexpr int kAreas = 500;
constexpr std::uint32_t kMessages = 2000;
constexpr int kAppends = 10000;

void write_file(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Base record and index of every area; the scans read no frames.
struct Bases {
    fs::path root;
    Bases() {
        char tmpl[] = "/tmp/vrn_squish_bench_XXXXXX";
        root = mkdtemp(tmpl);
        for (int a = 0; a < kAreas; ++a) {
            const std::string stem = (root / ("area" + std::to_string(a))).string();
            squish::base_record b = squish::base_record::make_new(stem);
            // The index below gives out message ids 2 to 2001, so the next free id is 2002. The
            // counts here must agree with the 2,000 index entries.
            b.num_msg = b.high_msg = kMessages;
            b.next_msgno = kMessages + 2;
            const auto bb = b.bytes();
            write_file(stem + ".sqd", std::vector<std::uint8_t>(bb.begin(), bb.end()));
            std::vector<squish::index_entry> idx(kMessages);
            for (std::uint32_t i = 0; i < kMessages; ++i)
                idx[i] = {256 + i * 300, i + 2, squish::name_hash(i % 7 ? "All" : "Sysop", false)};
            write_file(stem + ".sqi", squish::index_bytes(idx));
            // The last-read value 1000 is stored low byte first as E8 03 00 00.
            std::vector<std::uint8_t> sql(4, 0);
            sql[0] = static_cast<std::uint8_t>(kMessages / 2);
            sql[1] = static_cast<std::uint8_t>((kMessages / 2) >> 8);
            write_file(stem + ".sql", sql);
        }
    }
    ~Bases() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_ScanClosedAreas(benchmark::State& state) {
    static Bases bases;
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    SquishInit("", 0, false, 1, 2);
    std::vector<std::unique_ptr<SquishArea>> areas;
    // Sized once and not changed afterwards, since each area holds the address of its own element
    // in both vectors.
    std::vector<VTag> lists(kAreas), pms(kAreas);
    for (int a = 0; a < kAreas; ++a) {
        auto area = std::make_unique<SquishArea>();
        const std::string stem = (bases.root / ("area" + std::to_string(a))).string();
        area->strings.set("ECHO", "", stem.c_str());
        area->cfg.type = area_type::echomail;
        area->msgno_list = &lists[static_cast<std::size_t>(a)];
        area->pm_list = &pms[static_cast<std::size_t>(a)];
        areas.push_back(std::move(area));
    }
    for (auto _ : state) {
        for (auto& area : areas) area->scan_area_pm();
        benchmark::DoNotOptimize(pms[0].count());
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAreas * kMessages, benchmark::Counter::kIsRate);
    SquishExit();
}
BENCHMARK(BM_ScanClosedAreas)->Unit(benchmark::kMillisecond);

void BM_AppendMessages(benchmark::State& state) {
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Sysop"};
    SquishInit("", 0, false, 1, 2);
    char tmpl[] = "/tmp/vrn_squish_append_XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    std::string text;
    for (int l = 0; l < 20; ++l) text += "A line of message text of moderate length.\r";
    for (auto _ : state) {
        state.PauseTiming();
        // Removing a file that does not exist is no error, so the first iteration passes here too.
        fs::remove(root / "base.sqd");
        fs::remove(root / "base.sqi");
        // Declared before the area, so both lists are still there when the area is destroyed at
        // the end of the iteration.
        VTag list, pm;
        SquishArea area;
        area.strings.set("ECHO", "", (root / "base").c_str());
        area.cfg.type = area_type::echomail;
        area.msgno_list = &list;
        area.pm_list = &pm;
        area.open();
        state.ResumeTiming();
        for (int i = 0; i < kAppends; ++i) {
            MessageRecord m;
            std::strcpy(m.from, "Sender");
            std::strcpy(m.to, "All");
            std::strcpy(m.subject, "Subject");
            m.written = 1700000000;
            // The text is 20 * 43 = 860 bytes; the extra byte is for the terminating null that
            // strcpy writes.
            std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
            area.save_msg(SAVE_NEW, m);
        }
        // Closing is timed too, so work the base leaves until then counts towards the rate.
        area.close();
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kAppends, benchmark::Counter::kIsRate);
    std::error_code ec;
    fs::remove_all(root, ec);
    SquishExit();
}
BENCHMARK(BM_AppendMessages)->Unit(benchmark::kMillisecond);

}  // namespace
