// What the driver benchmarks share: a temporary directory of generated bases,
// a row of areas of one driver with their number lists, and the counter of
// messages per second.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ftn/msg_numbers.h"

namespace vrn_bench {

// A fresh directory under /tmp, removed with everything in it.
struct bench_dir {
    std::filesystem::path root;
    explicit bench_dir(const std::string& name) {
        std::string tmpl = "/tmp/vrn_" + name + "_bench_XXXXXX";
        root = mkdtemp(tmpl.data());
    }
    ~bench_dir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    bench_dir(const bench_dir&) = delete;
    bench_dir& operator=(const bench_dir&) = delete;
};

// `count` areas, each with its own number list and personal-mail list.
template <class Area>
struct area_row {
    std::vector<std::unique_ptr<Area>> areas;
    std::vector<VTag> lists, pms;
    explicit area_row(int count)
        : lists(static_cast<std::size_t>(count)), pms(static_cast<std::size_t>(count)) {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            auto a = std::make_unique<Area>();
            a->msgno_list = &lists[i];
            a->pm_list = &pms[i];
            areas.push_back(std::move(a));
        }
    }
};

// Points a global (the configuration, say) at a benchmark's own object while it
// runs, then back at what it held: a later benchmark never frees or uses it.
template <class T>
struct borrow_global {
    T*& slot;
    T* saved;
    borrow_global(T*& global, T* own) : slot(global), saved(global) { slot = own; }
    ~borrow_global() { slot = saved; }
    borrow_global(const borrow_global&) = delete;
    borrow_global& operator=(const borrow_global&) = delete;
};

// Messages per second over the run: `per_iteration` messages each time round.
inline void count_messages(benchmark::State& state, double per_iteration) {
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * per_iteration, benchmark::Counter::kIsRate);
}

// Opens and closes every area of the row each time round.
template <class Area>
void open_close_all(benchmark::State& state, area_row<Area>& row, double per_iteration) {
    for (auto _ : state) {
        for (auto& a : row.areas) {
            a->open();
            benchmark::DoNotOptimize(a->lastread_index);
            a->close();
        }
    }
    count_messages(state, per_iteration);
}

}  // namespace vrn_bench
