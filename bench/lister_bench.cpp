// The message lister and the thread list on *.MSG areas: the lister opened on
// 10,000 messages and paged to the end (only the messages of each page are
// loaded), and the thread of a 500-message reply chain built from its middle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/reader/lister.h"
#include "app/reader/reader.h"
#include "app/reader/threads.h"
#include "area_bench.h"
#include "msgbase/fido/fido.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

namespace {

ConfigRecord record;

// A *.MSG area of n messages; with chain set each replies to the one before.
struct MsgArea {
    vrn_bench::bench_dir dir{"lister"};
    vrn_bench::borrow_global<ConfigRecord> own{cfg, &record};
    Area* area = nullptr;

    MsgArea(int n, bool chain) {
        platform::screen_use_headless(25, 80);
        FidoInit("lastread", false, false, 0, "");
        Areas.Clear();
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("BENCH", "Bench area", (dir.root / "").string());
        a->cfg().areano = 1;
        a->cfg().type = kTypeLocal;
        area = a.get();
        Areas.Append(std::move(a));
        area->Open();
        std::uint32_t before = 0;
        for (int i = 0; i < n; ++i) {
            MessageRecord m;
            CopyField(m.from, "Sender " + std::to_string(i % 97));
            CopyField(m.to, "All");
            CopyField(m.subject, "Subject number " + std::to_string(i));
            const char text[] = "Text\r";
            std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
            m.replyto = chain ? before : 0;
            area->NewMsgno(m);
            area->driver().save_msg(SAVE_NEW, m);
            if (chain && before) {
                MessageRecord p;
                area->LoadHeader(p, before);
                p.replies[0] = m.msgno;
                area->SaveHdr(SAVE_EXISTING, p);
            }
            before = m.msgno;
        }
        CurrentArea = area;
    }
    ~MsgArea() {
        area->Close();
        Areas.Clear();
        CurrentArea = nullptr;
        FidoExit();
        win_close_all();
    }
};

void BM_ListerPagesTo10000(benchmark::State& state) {
    MsgArea a(10000, false);
    MessageRecord msg;
    msg.msgno = a.area->msgno_list.at(1);
    constexpr vkey kPgDn = 0x5100, kEsc = 0x011B;
    for (auto _ : state) {
        // 20 rows a page: 500 pages reach the end.
        for (int i = 0; i < 500; ++i) kbd_stuff_key(kPgDn);
        kbd_stuff_key(kEsc);
        benchmark::DoNotOptimize(MsgBrowser(msg));
    }
    state.counters["messages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 10000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListerPagesTo10000)->Unit(benchmark::kMillisecond);

void BM_ThreadOf500(benchmark::State& state) {
    MsgArea a(500, true);
    const std::uint32_t middle = a.area->msgno_list.at(250);
    for (auto _ : state) {
        VThreadlist list;
        list.area = a.area;
        list.LayOut();
        list.BuildThread(middle);
        benchmark::DoNotOptimize(list.entries().size());
    }
}
BENCHMARK(BM_ThreadOf500)->Unit(benchmark::kMillisecond);

}  // namespace
