// Base-wide scans of large Hudson and Virebase bases: one base-wide open, the
// count and personal-mail scan of every board, the base-wide close.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/hudson/virebase.h"

namespace fs = std::filesystem;

namespace {

// Appends the low `width` bytes of v, lowest byte first, on any host: put(s, 300, 2) adds 2C 01.
// Higher bytes are dropped silently, so the caller picks a width that holds the value.
void put(std::string& s, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A base of `messages` messages spread over all boards, built straight from
// the record layouts; every tenth message is addressed to the user.
fs::path make_base(const HudsLayout& l, std::uint32_t messages) {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vrn_hbench_XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    const int nw = l.wide ? 4 : 2;
    std::string idx, to, info, hdr(static_cast<std::size_t>(messages) * l.hdr_size, '\0');
    // One slot more than there are boards, so a board number indexes it directly; slot 0 stays
    // unused.
    std::vector<std::uint32_t> active(l.boards + 1, 0);
    for (std::uint32_t i = 0; i < messages; ++i) {
        // Boards count from 1 and are dealt in turn: i = 0 goes to board 1, and i = l.boards comes
        // round to board 1 again.
        const std::uint32_t board = 1 + i % l.boards;
        put(idx, i + 1, nw);
        put(idx, board, l.wide ? 2 : 1);
        // The name must match the one the benchmarks put in msgbase_cfg.usernames. Of 30,000
        // messages 3,000 carry it.
        std::string name = i % 10 == 0 ? "Joe Sysop" : "Somebody Else";
        // A length byte, the characters, then zeros up to the fixed record size: "Joe Sysop"
        // starts with a 9.
        std::string rec(1, static_cast<char>(name.size()));
        rec += name;
        rec.resize(kHudsToIdxSize, '\0');
        to += rec;
        ++active[board];
    }
    // Numbers run from 1 without gaps, so the highest number and the message count are the same
    // value. The counts per board take two bytes in either layout, so a board must stay below
    // 65,536 messages.
    put(info, 1, nw);
    put(info, messages, nw);
    put(info, messages, nw);
    for (std::uint32_t b = 1; b <= l.boards; ++b) put(info, active[b], 2);
    const std::string ext = l.ext;
    write_file(dir / ("msghdr" + ext), hdr);
    write_file(dir / ("msgidx" + ext), idx);
    write_file(dir / ("msgtoidx" + ext), to);
    write_file(dir / ("msginfo" + ext), info);
    write_file(dir / ("lastread" + ext), std::string(l.lastread_size, '\0'));
    write_file(dir / ("msgtxt" + ext), "");
    write_file(dir / ("users" + ext), std::string(158, '\0'));
    return dir;
}

template <class AreaT>
void run_scan(benchmark::State& state, const HudsLayout& l, void (*wide_open)(),
              void (*wide_close)()) {
    std::vector<std::unique_ptr<AreaT>> areas;
    // Sized once, before the areas take pointers into them; growing either vector later would
    // leave those pointers dangling.
    std::vector<VTag> lists(l.boards), pms(l.boards);
    for (std::uint32_t b = 1; b <= l.boards; ++b) {
        auto a = std::make_unique<AreaT>();
        a->cfg.board = b;
        a->strings.set("AREA", "", "");
        a->msgno_list = &lists[b - 1];
        a->pm_list = &pms[b - 1];
        areas.push_back(std::move(a));
    }
    for (auto _ : state) {
        wide_open();
        for (auto& a : areas) a->scan_area_pm();
        wide_close();
        benchmark::DoNotOptimize(pms[0].count());
    }
}

void BM_HudsonWideScan(benchmark::State& state) {
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Joe Sysop"};
    fs::path dir = make_base(kHudsonLayout, 30000);
    HudsWideInit(dir.string(), "", 0, 16000000, 1);
    run_scan<HudsArea>(state, kHudsonLayout, hudson_wide_open, hudson_wide_close);
    // run_scan has destroyed its areas by now, so the driver shuts down with none left, and its
    // files go last.
    HudsExit();
    fs::remove_all(dir);
}
BENCHMARK(BM_HudsonWideScan)->Unit(benchmark::kMillisecond);

void BM_VirebaseWideScan(benchmark::State& state) {
    msgbase_cfg = msgbase_settings{};
    msgbase_cfg.usernames = {"Joe Sysop"};
    fs::path dir = make_base(kVirebaseLayout, 200000);
    VireWideInit(dir.string(), "", 0);
    run_scan<VireArea>(state, kVirebaseLayout, virebase_wide_open, virebase_wide_close);
    VireExit();
    fs::remove_all(dir);
}
BENCHMARK(BM_VirebaseWideScan)->Unit(benchmark::kMillisecond);

}  // namespace
