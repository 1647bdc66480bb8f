// The program's long-lived objects: the configuration record with every
// setting and its built-in defaults, and the other global objects, reached
// through global pointers that are null before CreateGlobals and after
// DeleteGlobals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/area_keywords.h"
#include "app/config/colours.h"
#include "app/config/compiled_cache.h"
#include "app/config/editor_keywords.h"
#include "app/config/identity.h"
#include "app/config/keys.h"
#include "app/config/paths.h"
#include "app/config/reader_keywords.h"
#include "app/config/screen_keywords.h"
#include "app/config/switches.h"

// Raised whenever the stored form of any settings record changes, so that a
// compiled configuration of an older layout is never read.
inline constexpr std::uint32_t kConfigLayoutVersion = 1;

struct ConfigRecord {
    static constexpr std::size_t kBuildDateWidth = 11;  // "Mmm dd yyyy"
    static constexpr std::size_t kBuildTimeWidth = 8;   // "hh:mm:ss"

    // Header: the build that wrote the record and the main configuration file.
    std::string build_date;
    std::string build_time;
    std::uint32_t layout_version = kConfigLayoutVersion;
    CfgSourceRecord main_source;

    // One settings record per group of keywords.
    CfgIdentity ident;
    SwitchArray switches = kDefaultSwitches;
    CfgPaths paths;
    CfgAreas areas;
    CfgReader reader;
    CfgEditorKw editor_kw;
    CfgScreen screen;
    CfgKeys keys;
    CfgColours colours;

    // Source records of the language, key-binding and help files.
    CfgSourceRecord language_source;
    CfgSourceRecord keys_source;
    CfgSourceRecord help_source;

    // Settings no keyword changes.
    std::int32_t hide_style_markers = 1;  // styled text drawn without its markers
    std::int32_t group_by_letter = 1;     // groups also found by area group number or letter
    // The screen's code page the translation tables were compiled for.
    std::int32_t tables_codepage = 0;

    template <class Io>
    void io(Io& io) {
        io(build_date);
        io(build_time);
        io(layout_version);
        io(main_source);
        io(ident);
        io(switches);
        io(paths);
        io(areas);
        io(reader);
        io(editor_kw);
        io(screen);
        io(keys);
        io(colours);
        io(language_source);
        io(keys_source);
        io(help_source);
        io(hide_style_markers);
        io(group_by_letter);
        io(tables_codepage);
    }
};

// The running program's build stamps, as the compiled configuration records them.
const char* ProgramBuildDate();
const char* ProgramBuildTime();

struct NodelistIndexState;
class area_importer;
class EditorSettings;
class vgroups;
class QwkConfig;
class LanguageTable;

extern ConfigRecord* cfg;
extern NodelistIndexState* nodelist_state;
extern area_importer* importer;
extern EditorSettings* editor_settings;
extern vgroups* area_groups;
extern QwkConfig* qwk_config;
extern LanguageTable* language_table;

// Makes every global object with its built-in defaults; registers
// DeleteGlobals as an exit routine first. Runs once at start-up.
void CreateGlobals();
// Destroys the global objects, sets their pointers to null and takes itself
// off the exit routines.
void DeleteGlobals();
// The built-in robot names, file-request extensions and sound events that a
// configuration read as text starts from.
void SetDefaultLists();

// Built-in file-request extensions and sound events, in their order, for the
// keywords that take them.
inline constexpr const char* kBuiltinFreqExtensions[] = {
    ".ARC", ".ARJ", ".EXE", ".LHA", ".LZH", ".PAK", ".RUN", ".SDA", ".SDN",
    ".ZIP", ".ZOO", ".DOC", ".TXT", ".GIF", ".RAR", ".PNG", ".JPG"};
inline constexpr const char* kBuiltinSoundEvents[] = {
    "Attention PLAY ToYou",    "EditComment PLAY ToYou", "EndOfMsgs PLAY TheEnd",
    "JobDone PLAY GotIt",      "JobFailed PLAY TooBad",  "MsgIsLocal PLAY ToYou",
    "MsgToYou PLAY ToYou",     "SayBiBi PLAY SayBiBi",   "SearchFailed PLAY TooBad",
    "SearchSuccess PLAY GotIt"};

// Puts a text on the screen: (row, column, attribute, text).
using StyledDrawFn = void (*)(void* context, int row, int column, int attribute,
                              std::string_view text);

// Draws one line whose words may be styled by marker runs ("*bold*",
// "/italic/", "_underline_", "#reverse#", combined). With hide_markers 1 the
// whole line is drawn, styled pieces without their markers and blanks making
// up the width at the end; with 0 only the styled pieces are drawn, markers
// included, over a line the caller has drawn. Marker runs that do not form
// a piece stay plain text.
void DrawStyledLine(std::string_view text, int row, int column, int hide_markers, int colour,
                    StyledDrawFn draw, void* context);
