/*
 * Times a VTag of one million ascending numbers: filled by append, filled by insert, and asked for
 * the position of each number it holds. The numbers are multiples of 3, so they leave gaps and no
 * two are consecutive.
 */
#include <benchmark/benchmark.h>

#include "ftn/msg_numbers.h"

namespace {

constexpr std::uint32_t kCount = 1000000;

void BM_VTagAppendAscending(benchmark::State& state) {
    for (auto _ : state) {
        VTag t;
        for (std::uint32_t n = 1; n <= kCount; ++n) t.append(n * 3);
        benchmark::DoNotOptimize(t.count());
    }
}
BENCHMARK(BM_VTagAppendAscending)->Unit(benchmark::kMillisecond);

void BM_VTagInsertAscending(benchmark::State& state) {
    for (auto _ : state) {
        VTag t;
        for (std::uint32_t n = 1; n <= kCount; ++n) t.insert(n * 3);
        benchmark::DoNotOptimize(t.count());
    }
}
BENCHMARK(BM_VTagInsertAscending)->Unit(benchmark::kMillisecond);

void BM_VTagLookupEach(benchmark::State& state) {
    VTag t;
    // Filled before the timed loop, so the lookups alone are measured.
    for (std::uint32_t n = 1; n <= kCount; ++n) t.append(n * 3);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::uint32_t n = 1; n <= kCount; ++n) sum += t.position_of(n * 3);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VTagLookupEach)->Unit(benchmark::kMillisecond);

}  // namespace
