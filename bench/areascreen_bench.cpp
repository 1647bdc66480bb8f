// The area list with 5,000 areas: a re-sort as the area screen does after each
// typed character, a sort of a list still in order, and a whole screen run
// (open, two typed characters with their re-sorts and redraws, Enter) on an
// 80x25 and a 200x60 screen.
#include <benchmark/benchmark.h>

#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_sort.h"
#include "app/config/globals.h"
#include "area_bench.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

namespace {

ConfigRecord record;

void MakeAreas(int n) {
    record.switches[Sw::AreaListStartMarked] = 0;
    Areas.Clear();
    for (int i = 0; i < n; ++i) {
        const bool sep = i % 50 == 0;
        auto a = AreaList::NewArea(sep ? kFmtSeparator : kFmtJam);
        a->set_texts("FIDO.AREA" + std::to_string((i * 7919) % n), "An area of the list", "");
        a->cfg().areano = static_cast<std::uint32_t>(i + 1);
        a->cfg().groupid = static_cast<std::uint32_t>('A' + i / 500);
        a->cfg().type = i % 3 ? 4 : 1;
        a->msg_count = static_cast<std::uint32_t>(i % 40);
        a->state = kStateScanned;
        Areas.Append(std::move(a));
    }
}

void BM_SortWithSearchText(benchmark::State& state) {
    vrn_bench::borrow_global<ConfigRecord> own(cfg, &record);
    MakeAreas(5000);
    const char* texts[] = {"", "1", "12", "123", "FIDO.AREA9"};
    std::size_t k = 0;
    for (auto _ : state) {
        AreaSortSearchText = texts[k++ % 5];
        Areas.Sort("FYTUE");
        benchmark::DoNotOptimize(Areas.at(0));
    }
    AreaSortSearchText.clear();
}
BENCHMARK(BM_SortWithSearchText)->Unit(benchmark::kMillisecond);

// Start-up asks for the order again before and after its scan: a list still
// in order.
void BM_SortAgainInOrder(benchmark::State& state) {
    vrn_bench::borrow_global<ConfigRecord> own(cfg, &record);
    MakeAreas(5000);
    Areas.Sort("FYTUE");
    for (auto _ : state) {
        Areas.Sort("FYTUE");
        benchmark::DoNotOptimize(Areas.at(0));
    }
}
BENCHMARK(BM_SortAgainInOrder)->Unit(benchmark::kMicrosecond);

void BM_ScreenRunWithTyping(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    platform::screen_use_headless(rows, cols);
    vrn_bench::borrow_global<ConfigRecord> own(cfg, &record);
    MakeAreas(5000);
    record.areas.area_order = "FYTUE";
    for (auto _ : state) {
        std::uint32_t id = 2;
        for (vkey k : {vkey{'a'}, vkey{'9'}, vkey{0x1C0D}}) kbd_stuff_key(k);
        benchmark::DoNotOptimize(PickArea("Areas", 0, id));
    }
    DropAreaPickerWindows();
    win_close_all();
}
BENCHMARK(BM_ScreenRunWithTyping)->Args({25, 80})->Args({60, 200})->Unit(benchmark::kMillisecond);

}  // namespace
