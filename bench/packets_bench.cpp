// Importing packets of 10,000 messages: a QWK packet (CONTROL.DAT and
// MESSAGES.DAT) and a SOUP packet (AREAS and one binary news file), each into
// one JAM area; counters give messages per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/packets/qwk.h"
#include "app/packets/soup.h"
#include "app/start/wiring.h"
#include "area_bench.h"
#include "msgbase/jam/jam.h"
#include "platform/pscreen.h"

namespace fs = std::filesystem;

namespace {

// Both packets are built in memory, then timed imports read them from files in a scratch
// directory. PacketSetup points the program's configuration at that directory and registers one
// JAM area before an import runs. Each iteration empties the area and rewrites the packet files
// with the clock paused, so the rate covers the import call alone. The return value of each import
// is checked, and a mismatch marks the benchmark as failed.
constexpr int kMessages = 10000;

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// Everything is laid out in 128-byte blocks, beginning with one for the producer line. The twelve
// text lines take 12 * 43 = 516 bytes, padded with spaces to 640, which is 5 blocks; the count
// stored at offset 116 includes the header, so it is 6.
std::string QwkPacket() {
    std::string data = "Produced by a benchmark";
    data.resize(128, ' ');
    std::string text;
    for (int l = 0; l < 12; ++l) text += "A line of message text of moderate length.\xE3";
    text.resize((text.size() + 127) / 128 * 128, ' ');
    for (int i = 0; i < kMessages; ++i) {
        std::string h(128, ' ');
        // Replaces as many bytes as the value has, so the header stays 128 bytes long as long as
        // the value fits behind its offset.
        auto put = [&h](std::size_t at, const std::string& v) { h.replace(at, v.size(), v); };
        put(8, "05-17-25");
        put(16, "10:30");
        put(21, "ALL");
        put(46, "Sender " + std::to_string(i));
        put(71, "Subject " + std::to_string(i));
        put(116, std::to_string(1 + text.size() / 128));
        h[122] = static_cast<char>(0xE1);
        // The two bytes of the conference number, low byte first; 0 must match the conference that
        // CONTROL.DAT lists as Main.
        h[123] = h[124] = 0;
        data += h + text;
    }
    return data;
}

// Each article follows its own length as four bytes, high byte first. Article 0 has 104 bytes of
// headers and 516 of text, 620 in all, so its prefix is 00 00 02 6C. The prefix does not count
// itself.
std::string SoupPacket() {
    std::string data;
    for (int i = 0; i < kMessages; ++i) {
        std::string m = "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
                        "@example.org>\nNewsgroups: bench.news\nSubject: Subject " +
                        std::to_string(i) + "\nMessage-ID: <m" + std::to_string(i) +
                        "@example.org>\n\n";
        for (int l = 0; l < 12; ++l) m += "A line of message text of moderate length.\n";
        const auto n = static_cast<std::uint32_t>(m.size());
        data += static_cast<char>(n >> 24);
        data += static_cast<char>(n >> 16);
        data += static_cast<char>(n >> 8);
        data += static_cast<char>(n);
        data += m;
    }
    return data;
}

// The two records are declared before the borrows that take their addresses, so they outlive them.
// The destructor body runs before any member goes, so the area list and JAM are shut down while
// the borrowed configuration and the directory still exist.
struct PacketSetup {
    vrn_bench::bench_dir dir{"packets"};
    ConfigRecord record;
    QwkConfig qwk;
    vrn_bench::borrow_global<ConfigRecord> own_cfg{cfg, &record};
    vrn_bench::borrow_global<QwkConfig> own_qwk{qwk_config, &qwk};
    fs::path in, area_dir;
    explicit PacketSetup(const char* echo, std::uint32_t type) {
        platform::screen_use_headless(25, 80);
        in = dir.root / "in";
        area_dir = dir.root / "area";
        fs::create_directories(in);
        fs::create_directories(dir.root / "home");
        // The configuration is filled in before JAM and the wiring start, as they run with the
        // global record already borrowed.
        record.paths.home_path = (dir.root / "home").string() + "/";
        record.reader.margin = 80;
        JamInit(false);
        Areas.Clear();
        WireEarly();  // the program's own wiring, as start-up runs it
        WireProgram();
        auto a = AreaList::NewArea(kFmtJam);
        a->set_texts(echo, echo, (area_dir / "bench").string());
        a->cfg().areano = 1;
        a->cfg().type = type;
        Areas.Append(std::move(a));
    }
    ~PacketSetup() {
        Areas.Clear();
        JamExit();
    }
    // Must run before each import: the constructor does not create the area directory, and
    // messages left by an earlier iteration would make the next one append to a larger base.
    void FreshArea() {
        fs::remove_all(area_dir);
        fs::create_directories(area_dir);
    }
};

void BM_ImportQwk10k(benchmark::State& state) {
    PacketSetup s("QWK.MAIN", kTypeEcho | kTypeQwk);
    s.qwk.import_path((s.in.string() + "/").c_str());
    s.qwk.add_conference("BENCH", "QWK.MAIN", "Main", -1);
    // The BBS id BENCH and the conference name Main repeat what add_conference is given, which
    // ties conference 0 to the area QWK.MAIN.
    const std::string control =
        "B\r\nT\r\nP\r\nS\r\n1,BENCH\r\nD\r\nU\r\n\r\n0\r\n0\r\n0\r\n0\r\nMain\r\n";
    const std::string packet = QwkPacket();
    for (auto _ : state) {
        state.PauseTiming();
        s.FreshArea();
        WriteFile(s.in / "CONTROL.DAT", control);
        WriteFile(s.in / "MESSAGES.DAT", packet);
        state.ResumeTiming();
        if (ImportQwk() != kMessages) state.SkipWithError("not every message was imported");
    }
    vrn_bench::count_messages(state, kMessages);
}
BENCHMARK(BM_ImportQwk10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportSoup10k(benchmark::State& state) {
    PacketSetup s("BENCH.NEWS", kTypeEcho | kTypeNews);
    s.record.screen.soup_in_dir = s.in.string() + "/";
    const std::string packet = SoupPacket();
    for (auto _ : state) {
        state.PauseTiming();
        s.FreshArea();
        // The prefix 0000001 names the message file written next, and B marks its articles as
        // binary news with length prefixes.
        WriteFile(s.in / "AREAS", "0000001\tbench.news\tBn\n");
        WriteFile(s.in / "0000001.MSG", packet);
        state.ResumeTiming();
        // The result is compared with 1, for the single message file, and not with the number of
        // messages in it.
        if (ImportSoup() != 1) state.SkipWithError("the message file was not imported");
    }
    vrn_bench::count_messages(state, kMessages);
}
BENCHMARK(BM_ImportSoup10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
