// Searching generated message text line by line with each matcher kind. With
// VRN_SEARCH_DATA set, the text is also written to that file, so that other
// tools can be timed on the same bytes (tools/bench_peers.sh).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/bmh_search.h"
#include "lib/regex.h"
#include "smoke.h"
#include "winkit/search.h"

namespace {

constexpr std::size_t kTextBytes = 100u * 1024 * 1024;

const char* const kWords[] = {
    "the",    "message",  "area",   "echo",    "net",      "mail",    "node",  "point",
    "sysop",  "reply",    "origin", "tosser",  "packet",   "bundle",  "fido",  "zone",
    "hello",  "world",    "about",  "because", "would",    "should",  "there", "their",
    "weekly", "nodelist", "update", "modem",   "session",  "poll",    "crash", "hold",
    "Thanks", "Regards",  "quoted", "kludge",  "tearline", "seen-by", "path",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Lines of words (about 70 bytes each) from a fixed generator; the rare word
// appears about once in 1,000 words (half of them capitalised), once in a while as "fidonet 2:..."
// too.
struct Corpus {
    std::string text;                 // lines ended by '\n'
    std::string lines;                // the same with every '\n' a '\0'
    std::vector<const char*> starts;  // each line of `lines`
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus k;
        const std::size_t size = vrn_bench::input_bytes(kTextBytes);
        k.text.reserve(size + 128);
        std::uint32_t x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        while (k.text.size() < size) {
            std::size_t line_start = k.text.size();
            while (k.text.size() - line_start < 64) {
                std::uint32_t r = next();
                if (r % 2000 == 0)
                    k.text += "zephyr";
                else if (r % 2000 == 1)
                    k.text += "Zephyr";
                else if (r % 5003 == 1)
                    k.text += "fidonet 2:" + std::to_string(r % 400) + "/" + std::to_string(r % 97);
                else
                    k.text += kWords[(r >> 8) % kWordCount];
                k.text += ' ';
            }
            k.text.back() = '\n';
        }
        k.lines = k.text;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < k.lines.size(); ++i)
            if (k.lines[i] == '\n') {
                k.lines[i] = '\0';
                k.starts.push_back(k.lines.data() + begin);
                begin = i + 1;
            }
        if (const char* out = std::getenv("VRN_SEARCH_DATA"))
            std::ofstream(out, std::ios::binary) << k.text;
        return k;
    }();
    return c;
}

template <typename Match>
void run_lines(benchmark::State& state, Match&& match) {
    const Corpus& c = corpus();
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* line : c.starts) found += match(line) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["lines"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.text.size()));
}

void run(benchmark::State& state, std::uint8_t kind, const char* pattern, bool case_sensitive) {
    vsearch s;
    s.kind = kind;
    s.case_sensitive = case_sensitive ? 1 : 0;
    s.set_pattern(pattern);
    run_lines(state, [&s](const char* line) { return s.search(line) != 0; });
}

void BM_SearchPlainWord(benchmark::State& state) {
    run(state, kSearchPlain, "zephyr", true);
}
void BM_SearchWordWithoutCase(benchmark::State& state) {
    run(state, kSearchPlain, "ZEPHYR", false);
}
void BM_SearchWildcard(benchmark::State& state) {
    run(state, kSearchWildcard, "*zeph?r*", true);
}
void BM_SearchWildcardWithoutCase(benchmark::State& state) {
    run(state, kSearchWildcard, "*ZEPH?R*", false);
}
void BM_SearchRegex(benchmark::State& state) {
    run(state, kSearchRegex, "fidonet [0-9]+:[0-9]+/[0-9]+", true);
}
void BM_SearchRegexWithoutCase(benchmark::State& state) {
    run(state, kSearchRegex, "FIDONET [0-9]+:[0-9]+/[0-9]+", false);
}
// No literal run to look for first: every line goes to the compiled engine.
void BM_SearchRegexNoLiteral(benchmark::State& state) {
    run(state, kSearchRegex, "[0-9]+:[0-9]+/[0-9]+", true);
}
void BM_SearchRegexAlternation(benchmark::State& state) {
    run(state, kSearchRegex, "zephyr|mistral", true);
}

// The engines the searches used before, on the same lines: the recursive
// wildcard matcher, Boyer-Moore-Horspool and the C library's regular
// expressions.
void BM_SearchWildcardRecursive(benchmark::State& state) {
    run_lines(state,
              [](const char* line) { return wildcard_match_core(line, "*zeph?r*", false) == 1; });
}
void BM_SearchPlainBmh(benchmark::State& state) {
    const vbmh m("zephyr", false);
    run_lines(state, [&m](const char* line) { return m.find(line); });
}
void BM_SearchRegexLibrary(benchmark::State& state) {
    vregex re;
    re.compile("fidonet [0-9]+:[0-9]+/[0-9]+", kRegexExtended | kRegexLibcOnly);
    run_lines(state, [&re](const char* line) { return re.match(line); });
}

}  // namespace

BENCHMARK(BM_SearchPlainWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchWordWithoutCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchWildcard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchWildcardWithoutCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchRegex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchRegexWithoutCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchRegexNoLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchRegexAlternation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchWildcardRecursive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SearchPlainBmh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchRegexLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);
