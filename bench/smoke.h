// Sizes of the inputs benchmarks generate: a smoke run (VRN_BENCH_SMOKE set,
// tools/bench_peers.sh --smoke) only checks that every benchmark runs, on
// inputs 64 times smaller.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace vrn_bench {

inline std::size_t input_bytes(std::size_t full) {
    return std::getenv("VRN_BENCH_SMOKE") ? full / 64 : full;
}

}  // namespace vrn_bench
