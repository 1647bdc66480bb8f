// Searching generated message text line by line with each matcher kind. With
// VRN_SEARCH_DATA set, the text is also written to that file, so that other
// tools can be timed on the same bytes (tools/bench_peers.sh).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vall/vsearch.h"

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
        k.text.reserve(kTextBytes + 128);
        std::uint32_t x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        while (k.text.size() < kTextBytes) {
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

void run(benchmark::State& state, std::uint8_t kind, const char* pattern, bool case_sensitive) {
    const Corpus& c = corpus();
    vsearch s;
    s.kind = kind;
    s.case_sensitive = case_sensitive ? 1 : 0;
    s.set_pattern(pattern);
    std::int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* line : c.starts) found += s.search(line);
        benchmark::DoNotOptimize(found);
    }
    state.counters["lines"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.text.size()));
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
void BM_SearchRegex(benchmark::State& state) {
    run(state, kSearchRegex, "fidonet [0-9]+:[0-9]+/[0-9]+", true);
}

}  // namespace

BENCHMARK(BM_SearchPlainWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchWordWithoutCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchWildcard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchRegex)->Unit(benchmark::kMillisecond)->Iterations(1);
