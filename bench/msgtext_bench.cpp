// Message text: classifying the control lines of 10,000 messages and making
// their control lines anew; translating 10 MB through a level-2 table and
// through the UTF-8 table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/line_model.h"

namespace {

// The literal is split after \x01 before CHRS and FLAGS because a hex escape takes every hex digit
// that follows: C and F would become part of the number. The M, P, R and T after the others are
// not hex digits.
const char kMessage[] =
    "AREA:BENCH.ECHO\r\x01MSGID: 2:280/5.1 1a2b3c4d\r\x01REPLY: 2:280/1 0badf00d\r"
    "\x01PID: Other 1.0\r\x01"
    "CHRS: LATIN-1 2\r\x01TZUTC: 0100\r\x01"
    "FLAGS DIR\r"
    "Hello all,\r\rthis is a short echomail message with a few lines of text.\r\r"
    "--- Other 1.0\r * Origin: Somewhere (2:280/5.1)\rSEEN-BY: 280/1 5\r\x01PATH: 280/5\r";

void BM_ClassifyAndGenerate10000(benchmark::State& state) {
    CtrlSettings s;
    s.area_type = 4;  // echomail
    s.area_address = ftn_addr(2, 280, 1, 0);
    s.short_id = "VRN2 3.0.1";
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            MessageRecord msg;
            // sizeof counts the closing zero, so the copied text is terminated. The record is new
            // each round, as the calls below work on its lines.
            std::memcpy(SetMsgText(msg, sizeof kMessage), kMessage, sizeof kMessage);
            TextToLines(msg, 79, 0);
            MakeCtrlLines(0, msg, false, s);
            benchmark::DoNotOptimize(msg.lines);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ClassifyAndGenerate10000)->Unit(benchmark::kMillisecond);

std::string TenMegabytes(bool utf8) {
    std::string chunk = utf8 ? "J\xC3\xB6rg M\xC3\xBCller aus K\xC3\xB6ln \xE2\x95\x94 text. "
                             : "J\xF6rg M\xFCller aus K\xF6ln, plain ASCII text. ";
    std::string t;
    // Only whole chunks are added, so no UTF-8 sequence is cut; the text ends less than one chunk
    // past 10,485,760 bytes.
    t.reserve(10u << 20);
    while (t.size() < (10u << 20)) t += chunk;
    return t;
}

CharsetTable MakeTable(bool utf8) {
    CharsetTable t;
    t.level = 2;
    t.name = utf8 ? "UTF-8" : "LATIN-1";
    // An entry is a length and up to three bytes. Each byte first maps to itself, so ASCII passes
    // unchanged.
    for (int b = 0; b < 256; ++b) t.entries[b] = {1, static_cast<std::uint8_t>(b), 0, 0};
    // The UTF-8 forms of a few local bytes, as the shipped table lists them.
    if (utf8) {
        // The two tables run in opposite directions. Here the index is the local byte and the
        // entry its UTF-8 form: 0x94 holds C3 B6. In the LATIN-1 table below the index is the
        // incoming byte and the entry the local one: 0xF6 holds 0x94.
        t.entries[0x94] = {2, 0xC3, 0xB6, 0};
        t.entries[0x81] = {2, 0xC3, 0xBC, 0};
        t.entries[0xC9] = {3, 0xE2, 0x95, 0x94};
    } else {
        t.entries[0xF6] = {1, 0x94, 0, 0};
        t.entries[0xFC] = {1, 0x81, 0, 0};
    }
    t.prepare();
    return t;
}

void Translate(benchmark::State& state, bool utf8) {
    const std::string text = TenMegabytes(utf8);
    const CharsetTable table = MakeTable(utf8);
    // Room for three output bytes, the most an entry holds, for each input byte, and one more for
    // a closing zero.
    std::string out(text.size() * 3 + 1, '\0');
    XlatState none;
    for (auto _ : state) {
        char* end = XlatStr(out.data(), out.size(), text, 2, &table, false, false, none);
        benchmark::DoNotOptimize(end);
    }
    // Counts input bytes, so the rates of both tables compare by text read, whatever length comes
    // out.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
void BM_TranslateLevel2_10MB(benchmark::State& state) {
    Translate(state, false);
}
void BM_TranslateUtf8_10MB(benchmark::State& state) {
    Translate(state, true);
}
BENCHMARK(BM_TranslateLevel2_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateUtf8_10MB)->Unit(benchmark::kMillisecond);

}  // namespace
