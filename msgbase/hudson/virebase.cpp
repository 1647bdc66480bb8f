// The Virebase layout, its base-wide data and format functions.
#include "msgbase/hudson/virebase.h"

#include <memory>

// Runs the Hudson driver over one fixed layout and one shared base-wide record. VireWideInit fills
// that record and passes it to huds::init, and each area gets the accessor VireWide to reach it.
// Before VireWideInit and after VireExit the record is null, so opening, closing and exiting do
// nothing.
const HudsLayout kVirebaseLayout{"Virebase", "a Virebase", "Vire",      ".dat",      500,
                                 true,       198,          6,           1012,        2000,
                                 1013,       0xFFFFFFFFu,  0xFFFFFFFEu, 0xFFFFFFFFu, false};

namespace {
std::unique_ptr<VireWideData> g_vire;
}

VireArea::VireArea() : HudsArea(&VireWide) {}
VireArea::VireArea(vmo_area_home& home) : HudsArea(&VireWide, home) {}

void VireWideInit(std::string_view base_dir, std::string_view export_dir,
                  std::int32_t user_number) {
    g_vire = std::make_unique<VireWideData>();
    g_vire->layout = &kVirebaseLayout;
    g_vire->base_dir = copy_dir_path(base_dir);
    // An empty export directory falls back to the base directory, already copied above.
    g_vire->export_dir = export_dir.empty() ? g_vire->base_dir : copy_dir_path(export_dir);
    g_vire->user_number = user_number;
    g_vire->user_format = 1;
    huds::init(*g_vire);
}

void VireExit() {
    if (!g_vire) return;
    // The files are closed while the record that holds them still exists.
    for (auto& f : g_vire->files) f.close();
    g_vire.reset();
}

void virebase_wide_open() {
    if (g_vire) huds::wide_open(*g_vire);
}

void virebase_wide_close() {
    if (g_vire) huds::wide_close(*g_vire);
}

VireWideData* VireWide() {
    return g_vire.get();
}
