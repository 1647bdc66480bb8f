/*
 * Times two checksum routines: a CRC-32 over 100 MB of generated bytes, also reported as bytes per
 * second, and the 16-bit hash of one short keyword.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lib/crc.h"

static void BM_Crc32_100MB(benchmark::State& state) {
    std::vector<unsigned char> buf(100u * 1024 * 1024);
    uint32_t x = 12345;
    // The fixed seed gives the same bytes in every run.
    for (auto& b : buf) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_bytes(buf.data(), buf.size(), 0xFFFFFFFF));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_Crc32_100MB)->Unit(benchmark::kMillisecond);

static void BM_KeywordHash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(crc16_string("AREAFILE", true, 0));
}
BENCHMARK(BM_KeywordHash);
