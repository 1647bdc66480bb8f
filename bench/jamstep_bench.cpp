// The reader's step through a JAM area of 10,000 messages: per key the
// last-read position moves one on and the message is loaded with header, text
// and line list, as the reader does for Right; the time per step is what a
// key costs. A second case also counts the reading in the base.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/text/message_load.h"
#include "msgbase/jam/jam.h"
#include "msgbase/message.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 10000;

// One JAM area written through the driver, opened as the current area.
struct JamBase {
    fs::path root;
    std::unique_ptr<Area> area;

    JamBase() {
        char tmpl[] = "/tmp/vrn_jamstep_bench_XXXXXX";
        root = mkdtemp(tmpl);
        JamInit(false);
        area = AreaList::NewArea(kFmtJam);
        area->cfg().type = kTypeEcho;
        area->set_texts("BENCH.ECHO", "bench", (root / "bench").string());
        CurrentArea = area.get();
        area->Open();

        std::string body = "\x01MSGID: 2:280/5 1234abcd\r\x01PID: bench\r";
        for (int l = 0; l < 30; ++l)
            body += l % 6 == 2 ? " JS> A quoted line of the message this one answers.\r"
                               : "A line of message text of moderate length, as most are.\r";
        body += "--- bench\r * Origin: somewhere (2:280/5)\rSEEN-BY: 280/1 5 9\r\x01PATH: 280/5\r";
        for (int i = 1; i <= kMessages; ++i) {
            MessageRecord m;
            CopyField(m.from, "Sender " + std::to_string(i));
            CopyField(m.to, "All");
            CopyField(m.subject, "Subject of message " + std::to_string(i));
            m.orig = {2, 280, 5, 0};
            m.written = m.arrived = 1700000000u + static_cast<std::uint32_t>(i);
            std::memcpy(SetMsgText(m, body.size() + 1), body.c_str(), body.size() + 1);
            area->driver().save_msg(SAVE_NEW, m);
        }
        area->Close();
        area->Open();
    }
    ~JamBase() {
        area->Close();
        CurrentArea = nullptr;
        area.reset();
        JamExit();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

JamBase& base() {
    static JamBase b;
    return b;
}

void Step(benchmark::State& state, bool count_reading) {
    JamBase& b = base();
    vmo_area& d = b.area->driver();
    const std::uint32_t count = b.area->msgno_list.count();
    if (count != kMessages) state.SkipWithError("the area lacks messages");
    MessageRecord msg;
    d.lastread_index = 0;
    for (auto _ : state) {
        d.lastread_index = d.lastread_index % count + 1;
        LoadMessage(msg, 79);
        if (count_reading) b.area->UpdateTimesRead(msg);
        benchmark::DoNotOptimize(msg.display);
    }
    if (!msg.display || !msg.display[0]) state.SkipWithError("no lines loaded");
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_JamStep(benchmark::State& state) {
    Step(state, false);
}
BENCHMARK(BM_JamStep)->Unit(benchmark::kMicrosecond)->Iterations(kMessages);

void BM_JamStepCounted(benchmark::State& state) {
    Step(state, true);
}
BENCHMARK(BM_JamStepCounted)->Unit(benchmark::kMicrosecond)->Iterations(kMessages);

}  // namespace
