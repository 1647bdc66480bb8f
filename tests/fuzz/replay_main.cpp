// The replay program: vrn_fuzz_replay NAME FILE-OR-DIRECTORY...
// Feeds every file to the named target; a crash or sanitizer report fails the run.
// vrn_fuzz_replay --all CORPUS-ROOT replays CORPUS-ROOT/NAME for every target in
// one process (a sanitizer start-up costs more than most corpora).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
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

namespace {
// Feeds every file named (directories walked) to one target; 2 when there is
// nothing to feed, so a lost corpus fails the test.
int replay(const std::string& name, vrn_fuzz::TargetFn fn, const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& arg : args) {
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto& e : fs::recursive_directory_iterator(arg))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::exists(arg, ec)) {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: empty seed corpus\n", name.c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());
    // Said first, so a crash's report follows the target it happened in.
    std::printf("%s: replaying %zu inputs\n", name.c_str(), files.size());
    std::fflush(stdout);
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        fn(bytes.data(), bytes.size());
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    auto& targets = vrn_fuzz::registry();
    if (argc < 2) {
        for (const auto& [name, fn] : targets) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (std::string_view(argv[1]) == "--all") {
        if (argc != 3) {
            std::fprintf(stderr, "usage: vrn_fuzz_replay --all CORPUS-ROOT\n");
            return 2;
        }
        for (const auto& [name, fn] : targets) {
            const std::string dir = (fs::path(argv[2]) / name).string();
            if (int rc = replay(name, fn, {dir}); rc != 0) return rc;
        }
        return 0;
    }
    auto it = targets.find(argv[1]);
    if (it == targets.end()) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    return replay(it->first, it->second, std::vector<std::string>(argv + 2, argv + argc));
}
