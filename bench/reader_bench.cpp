// Showing one large message in the reader: a *.MSG area holding a single
// message of 10 MB (and of 1 MB) of prose lines, opened by the program's own
// start-up and reader, which reads the message from the base, builds its lines,
// wraps them to the 80 columns of a headless screen and draws the first screen.
// Each showing runs in a child process, as a user's start does; the parent times
// it from fork to its end and reports the child's peak resident memory
// (tools/bench_peers.sh sets them beside vim opening the same text).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "child_bench.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "smoke.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// The message opens with this line; the first screen must show it.
constexpr std::string_view kFirstLine = "Bench: the first screen of a large message.";
// A key of no meaning to the reader: its handler checks the screen.
constexpr vkey kCheckKey = 0xFE7E;

// Prose in lines of about 70 bytes ending in CR, with some characters of the
// DOS code page, up to `size` bytes.
std::string ProseText(std::size_t size) {
    static constexpr std::array<std::string_view, 15> kWords = {"the",
                                                                "message",
                                                                "area",
                                                                "echo",
                                                                "net",
                                                                "mail",
                                                                "node",
                                                                "\x84"
                                                                "ber",
                                                                "gr\x81\xe1"
                                                                "e",
                                                                "point",
                                                                "sysop",
                                                                "reply",
                                                                "\x9a",
                                                                "origin",
                                                                "tosser"};
    std::string t(kFirstLine);
    t += '\r';
    std::uint32_t x = 2463534242u;
    while (t.size() < size) {
        std::size_t len = 0;
        bool first = true;
        while (len < 64) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const std::string_view w = kWords[x % kWords.size()];
            if (!first) t += ' ';
            t += w;
            len += w.size() + 1;
            first = false;
        }
        t += '\r';
    }
    t.resize(size);
    return t;
}

struct ShowFixture {
    fs::path dir;

    explicit ShowFixture(std::size_t size) {
        dir = fs::temp_directory_path() / ("vrn_reader_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "msgs" / "net");
        fs::create_directories(dir / "msgs" / "show");
        FidoHeader h;
        h.from = "Large Sender";
        h.to = "All";
        h.subject = "A large message";
        h.date = "07 Mar 05  14:05:09";
        std::uint8_t hdr[kFidoHeaderSize];
        h.write(hdr, false);
        {
            const std::string text = ProseText(size);
            std::ofstream out(dir / "msgs" / "show" / "1.msg", std::ios::binary);
            out.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
            out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
        }
        std::ofstream cfgfile(dir / "vrn2.cfg", std::ios::binary | std::ios::trunc);
        // The largest text a base gives is raised to hold the whole message.
        cfgfile << "USERNAME Bench User\nADDRESS 2:280/1\n"
                << "EDITMAXMSGSIZE " << size + 1024 << "\n"
                << "AREADEF NETMAIL \"Netmail\" 0 NET Opus \"" << (dir / "msgs" / "net").string()
                << "\" 2:280/1\n"
                << "AREADEF BENCH.SHOW \"Large texts\" 0 ECHO FTS1 \""
                << (dir / "msgs" / "show").string() << "\" 2:280/1\n";
    }
    ~ShowFixture() { fs::remove_all(dir); }
    ShowFixture(const ShowFixture&) = delete;
    ShowFixture& operator=(const ShowFixture&) = delete;

    // The body rows of the first screen start with the message's first line.
    static void CheckScreen() {
        std::string row;
        for (int r = 0; r < platform::screen_rows(); ++r) {
            row.clear();
            for (int c = 0; c < platform::screen_cols(); ++c)
                row += static_cast<char>(platform::screen_read(r, c) & 0xFF);
            if (row.find(kFirstLine) != std::string::npos) return;
        }
        ::_exit(3);
    }

    // One showing in a child process: false when it did not end well; the
    // child's peak resident memory (kB) in `peak_kb`.
    bool show(long& peak_kb) const {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // Only the keys stuffed here come: the check of the first screen,
            // then the quit.
            std::vector<std::string> store;
            std::vector<char*> argv =
                vrn_bench::headless_child(dir / "home", dir / "vrn2.cfg", {"-EBENCH.SHOW"}, store);
            Initialize(static_cast<int>(argv.size()) - 1, argv.data());
            kbd_set_onkey(kCheckKey, CheckScreen, 0);
            kbd_stuff_key(kCheckKey);
            kbd_stuff_key(ReaderCmd::QuitNow);
            MsgReader();
            ::_exit(0);
        }
        int status = 0;
        struct rusage ru {};
        if (::wait4(pid, &status, 0, &ru) != pid) return false;
        peak_kb = std::max(peak_kb, ru.ru_maxrss);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

void Show(benchmark::State& state, std::size_t size) {
    const ShowFixture fx(vrn_bench::input_bytes(size));
    long peak_kb = 0;
    for (auto _ : state)
        if (!fx.show(peak_kb)) state.SkipWithError("the message was not shown");
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_ShowMessage10MB(benchmark::State& state) {
    Show(state, std::size_t{10} << 20);
}
BENCHMARK(BM_ShowMessage10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowMessage1MB(benchmark::State& state) {
    Show(state, std::size_t{1} << 20);
}
BENCHMARK(BM_ShowMessage1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
