// The global objects and their built-in defaults.
#include "app/veglob.h"

#include "app/vccfgg1.h"
#include "app/vedoss.h"
#include "app/veinit.h"
#include "vall/vutlgrp.h"
#include "vcfg/vedacfg.h"
#include "vall/vvidinit.h"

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

const char* ProgramBuildDate() { return __DATE__; }
const char* ProgramBuildTime() { return __TIME__; }

void CreateGlobals() {
    // Registered first so that it runs after every exit routine registered later.
    RegisterExitRoutine(DeleteGlobals);

    cfg = new ConfigRecord();
    importer = new area_importer();
    area_groups = new vgroups(kGroupKinds, kGroupNameWidth);

    cfg->build_date = ProgramBuildDate();
    cfg->build_time = ProgramBuildTime();
    if (vvid.adapter & kAdapterMono) cfg->colours.colour_sets = kPaletteMono;
    cfg->paths.share_mode = StartOpts.share_mode;
}

void DeleteGlobals() {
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
