// The replay program: vrn_fuzz_replay NAME FILE-OR-DIRECTORY...
// Feeds every file to the named target; a crash or sanitizer report fails the run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace vrn_fuzz {
namespace {
std::map<std::string, TargetFn>& registry() {
    static std::map<std::string, TargetFn> targets;
    return targets;
}
}  // namespace

bool register_target(const char* name, TargetFn fn) {
    registry()[name] = fn;
    return true;
}
}  // namespace vrn_fuzz

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    auto& targets = vrn_fuzz::registry();
    if (argc < 2) {
        for (const auto& [name, fn] : targets) std::printf("%s\n", name.c_str());
        return 0;
    }
    auto it = targets.find(argv[1]);
    if (it == targets.end()) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: empty seed corpus\n", argv[1]);
        return 2;
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        it->second(bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
    return 0;
}
