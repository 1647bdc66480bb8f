// One fuzz target: VRN_FUZZ_TARGET(name) { ...use data, size... return 0; }
//
// Built two ways. With libFuzzer (tools/fuzz.sh) each target is its own program
// and the body becomes LLVMFuzzerTestOneInput. In the normal build every target
// links into one replay program that feeds it the files of its seed corpus, so
// the test run replays each corpus as a regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrn_fuzz {
using TargetFn = int (*)(const std::uint8_t* data, std::size_t size);
// Registers a target with the replay program; returns true.
bool register_target(const char* name, TargetFn fn);
}  // namespace vrn_fuzz

#ifdef VRN_LIBFUZZER
#define VRN_FUZZ_REGISTER(name)                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return vrn_fuzz_##name(data, size);                                             \
    }
#else
#define VRN_FUZZ_REGISTER(name)                              \
    [[maybe_unused]] static const bool vrn_fuzz_reg_##name = \
        vrn_fuzz::register_target(#name, vrn_fuzz_##name);
#endif

#define VRN_FUZZ_TARGET(name)                                               \
    static int vrn_fuzz_##name(const std::uint8_t* data, std::size_t size); \
    VRN_FUZZ_REGISTER(name)                                                 \
    static int vrn_fuzz_##name([[maybe_unused]] const std::uint8_t* data,   \
                               [[maybe_unused]] std::size_t size)
