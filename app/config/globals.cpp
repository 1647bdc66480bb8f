// The global objects and their built-in defaults.
#include "app/config/globals.h"

#include <algorithm>
#include <string>

#include "app/address/nodelist_lookup.h"
#include "app/config/editor_settings.h"
#include "app/config/identity.h"
#include "app/config/qwk_settings.h"
#include "app/ui/exits.h"
#include "app/ui/startup_state.h"
#include "arealists/importer.h"
#include "ftn/area_groups.h"
#include "lib/exit_list.h"
#include "winkit/video_init.h"

ConfigRecord* cfg = nullptr;
NodelistIndexState* nodelist_state = nullptr;
area_importer* importer = nullptr;
EditorSettings* editor_settings = nullptr;
vgroups* area_groups = nullptr;
QwkConfig* qwk_config = nullptr;
LanguageTable* language_table = nullptr;

namespace {
// Item kinds and name width of the area groups.
constexpr int kGroupKinds = 55;
constexpr int kGroupNameWidth = 81;
// Adapter word bit of a terminal without colours.
constexpr int kAdapterMono = 1;
}  // namespace

const char* ProgramBuildDate() {
    return __DATE__;
}
const char* ProgramBuildTime() {
    return __TIME__;
}

void CreateGlobals() {
    // Registered first so that it runs after every exit routine registered later.
    RegisterExitRoutine(DeleteGlobals);

    cfg = new ConfigRecord();
    importer = new area_importer();
    area_groups = new vgroups(kGroupKinds, kGroupNameWidth);
    editor_settings = new EditorSettings();
    qwk_config = new QwkConfig();
    if (!nodelist_state) nodelist_state = new NodelistIndexState();

    cfg->build_date = ProgramBuildDate();
    cfg->build_time = ProgramBuildTime();
    if (vvid.adapter & kAdapterMono) cfg->colours.colour_sets = kPaletteMono;
    cfg->paths.share_mode = StartOpts.share_mode;
}

void DeleteGlobals() {
    // Deleted now, they need no deleting at exit; a later CreateGlobals
    // registers the routine again.
    vatexit::unregister_exit_routine(DeleteGlobals);
    delete nodelist_state;
    nodelist_state = nullptr;
    delete qwk_config;
    qwk_config = nullptr;
    delete editor_settings;
    editor_settings = nullptr;
    delete area_groups;
    area_groups = nullptr;
    if (importer) importer->echoes.free_all();
    delete importer;
    importer = nullptr;
    delete cfg;
    cfg = nullptr;
}

void SetDefaultLists() {
    for (const char* name : kBuiltinRobotNames) CfgRobotList(name);
}

namespace {

constexpr std::size_t kStyleColourSet = 12;

int MarkerBit(char c) {
    switch (c) {
        case '*':
            return 1;
        case '/':
            return 2;
        case '_':
            return 4;
        case '#':
            return 8;
        default:
            return 0;
    }
}

bool InSet(const std::string& set, char c) {
    return set.find(c) != std::string::npos;
}

bool EdgeRefused(char c) {
    return c == ' ' || c == '-' || c == '|' || c == '\\';
}

// Sum of the marker bits of a run, or -1 when a marker occurs twice in it.
int RunStyle(std::string_view run) {
    int bits = 0;
    for (char c : run) {
        int b = MarkerBit(c);
        if (bits & b) return -1;
        bits |= b;
    }
    return bits;
}

// The attribute of a style index: slot index + 1 of the style colour set,
// running on into the next set.
int StyleAttribute(int style) {
    const std::size_t slot = static_cast<std::size_t>(style) + 1;
    const std::size_t set = kStyleColourSet + slot / kColourSlotCount;
    if (!cfg || set >= kColourSetCount) return 0;
    return cfg->colours.colour_sets[set][slot % kColourSlotCount];
}

}  // namespace

void DrawStyledLine(std::string_view text, int row, int column, int hide_markers, int colour,
                    StyledDrawFn draw, void* context) {
    static const CfgScreen kDefaults;
    const CfgScreen& sc = cfg ? cfg->screen : kDefaults;
    const std::string& punct = sc.style_punct;
    const std::string& stop = sc.style_stop;
    const std::size_t n = text.size();
    auto put = [&](std::size_t at, int attr, std::string_view piece) {
        if (!piece.empty()) draw(context, row, column + static_cast<int>(at), attr, piece);
    };

    std::size_t drawn = 0;        // columns drawn so far (hide_markers 1)
    std::size_t plain_start = 0;  // plain text not yet drawn
    std::size_t i = 0;
    while (i < n) {
        const char prev = i == 0 ? ' ' : text[i - 1];
        if (!MarkerBit(text[i]) || !InSet(punct, prev)) {
            ++i;
            continue;
        }
        std::size_t open_end = i;
        while (open_end < n && MarkerBit(text[open_end])) ++open_end;
        if (open_end >= n) break;  // a run at the end opens nothing
        const int style = RunStyle(text.substr(i, open_end - i));
        if (style < 0) {
            i = open_end + 1;
            continue;
        }
        // The end: the first punctuation after a marker, else the end of a
        // text that ends in a marker.
        std::size_t end = n + 1;
        for (std::size_t k = open_end + 1; k < n; ++k)
            if (InSet(punct, text[k]) && MarkerBit(text[k - 1])) {
                end = k;
                break;
            }
        if (end > n) {
            if (!MarkerBit(text[n - 1])) break;  // nothing closes: the rest is plain
            end = n;
        }
        std::size_t close_start = end;
        while (close_start > open_end && MarkerBit(text[close_start - 1])) --close_start;
        const std::string_view styled = text.substr(open_end, close_start - open_end);

        bool holds = !styled.empty() && !EdgeRefused(styled.front()) && !EdgeRefused(styled.back());
        if (holds) {
            // The closing run holds the same markers, once each.
            const int closing = RunStyle(text.substr(close_start, end - close_start));
            holds = closing == style;
        }
        for (std::size_t k = 0; holds && k + 1 < styled.size(); ++k)
            if (InSet(stop, styled[k])) holds = false;
        if (holds) {
            const int attr = StyleAttribute(style);
            if (hide_markers) {
                const std::string_view plain = text.substr(plain_start, i - plain_start);
                put(drawn, colour, plain);
                drawn += plain.size();
                put(drawn, attr, styled);
                drawn += styled.size();
                plain_start = end;
            } else {
                put(i, attr, text.substr(i, end - i));
            }
        }
        i = end;
    }
    if (hide_markers) {
        const std::string_view rest = text.substr(std::min(plain_start, n));
        put(drawn, colour, rest);
        drawn += rest.size();
        if (drawn < n) put(drawn, colour, std::string(n - drawn, ' '));
    }
}
