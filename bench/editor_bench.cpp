// The internal editor over one paragraph of 1 MB and 10 MB wrapped at 79
// columns: a cursor key (up and down in turn) with the cursor on the last
// line, and typing ("xx " over and over) at the start of the paragraph. Each
// key is timed between marker keys inside one editing run, so that loading
// the text and saving it at the end are left out. A typed word now and then
// pushes a word down every line of the paragraph (each line is full): the
// mean holds those, the median the common key.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/editor/editor.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "smoke.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

namespace {

constexpr vkey kUp = 0x4800, kDown = 0x5000, kAltS = 0x1F00;
// An unbound key whose handler takes the time: it stands before every key.
constexpr vkey kMark = 0x6800;

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> marks;
void Mark() {
    marks.push_back(Clock::now());
}

// One paragraph of about `bytes` bytes: continued lines end in their breaking
// blank, the last one in a line end.
int MakeParagraph(MessageRecord& msg, std::size_t bytes) {
    static const char* const kWords[] = {"message", "text", "editor", "line", "of",
                                         "the",     "a",    "cursor", "wrap", "word"};
    unsigned seed = 7;
    ResetMsg(msg);
    LineRecord* last = nullptr;
    std::size_t total = 0;
    int lines = 0;
    std::string line;
    while (total < bytes) {
        seed = seed * 1103515245u + 12345u;
        const std::string word = std::string(kWords[(seed >> 16) % 10]) + ' ';
        if (line.size() + word.size() > 79) {
            total += line.size();
            last = AppendLineRecord(last, line);
            if (!msg.lines) msg.lines = last;
            ++lines;
            line.clear();
        }
        line += word;
    }
    line.back() = '\n';
    last = AppendLineRecord(last, line);
    last->flags = LINE_HARDCR;
    if (!msg.lines) msg.lines = last;
    return lines + 1;
}

struct EditorSetup {
    ConfigRecord rec;
    EditorSettings settings;
    ConfigRecord* outer_cfg = cfg;
    EditorSettings* outer_settings = editor_settings;
    std::filesystem::path root;

    EditorSetup() {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        char tmpl[] = "/tmp/vrn_editor_bench_XXXXXX";
        root = mkdtemp(tmpl);
        rec.paths.home_path = root.string() + "/";
        rec.reader.margin_cfg = 79;
        rec.paths.keys_file.clear();
        settings.quote_margin = 79;
        settings.autosave = 0;
        cfg = &rec;
        editor_settings = &settings;
        ReadKeyBindings(0);
        kbd_set_onkey(kMark, Mark, 0);
    }
    ~EditorSetup() {
        FreeEditBuffers();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        cfg = outer_cfg;
        editor_settings = outer_settings;
        std::filesystem::remove_all(root);
        win_close_all();
    }
};

// Runs the editor over `per_run` keys (taken from `keys` in turn) per
// iteration, the cursor on the last line or the first; the time reported is
// the mean of one key, and the counters give the median and the slowest.
void RunKeys(benchmark::State& state, bool at_end, const vkey* keys, int key_count) {
    EditorSetup setup;
    MessageRecord msg;
    const int lines =
        MakeParagraph(msg, vrn_bench::input_bytes(static_cast<std::size_t>(state.range(0)) << 20));
    const int per_run = static_cast<int>(state.range(1));
    std::vector<double> took;
    for (auto _ : state) {
        kbd_clear_stuffed();
        marks.clear();
        marks.reserve(static_cast<std::size_t>(per_run) + 1);
        for (int i = 0; i < per_run; ++i) {
            kbd_stuff_key(kMark);
            kbd_stuff_key(keys[i % key_count]);
        }
        kbd_stuff_key(kMark);
        kbd_stuff_key(kAltS);
        int start = at_end ? lines - 1 : 0;
        if (RunInternalEditor(0, start, msg) != 114 || marks.size() != std::size_t(per_run) + 1) {
            state.SkipWithError("the editor did not take every key");
            break;
        }
        for (std::size_t i = 1; i < marks.size(); ++i)
            took.push_back(std::chrono::duration<double>(marks[i] - marks[i - 1]).count());
        state.SetIterationTime(std::chrono::duration<double>(marks.back() - marks.front()).count() /
                               per_run);
    }
    if (took.empty()) return;
    std::sort(took.begin(), took.end());
    state.counters["median_us"] = took[took.size() / 2] * 1e6;
    state.counters["max_us"] = took.back() * 1e6;
    int count = 0;
    for (const LineRecord* l = msg.lines; l; l = l->next) ++count;
    state.counters["lines"] = count;
}

void BM_EditorCursorKey(benchmark::State& state) {
    static const vkey keys[] = {kUp, kDown};
    RunKeys(state, true, keys, 2);
}
// Arguments: megabytes of text, keys in one run.
BENCHMARK(BM_EditorCursorKey)
    ->Args({1, 400})
    ->Args({10, 100})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

void BM_EditorTypeAtParagraphStart(benchmark::State& state) {
    static const vkey keys[] = {'x', 'x', ' '};
    RunKeys(state, false, keys, 3);
}
BENCHMARK(BM_EditorTypeAtParagraphStart)
    ->Args({1, 400})
    ->Args({10, 100})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
