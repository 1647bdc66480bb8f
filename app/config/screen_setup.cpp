// Screen steps the configuration asks for.
#include "app/config/screen_setup.h"

#include <cstddef>

#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/ui/screen.h"
#include "winkit/video_init.h"

void ApplyEntryMode(const EditorSettings* editor) {
    // String entries open ready to be typed over when the editor says so.
    ScreenSettings.entry_mode = (editor && editor->flag(EditorSettings::ClearOnType)) ? 2 : 1;
}

void ApplyConfiguredPalette(const ConfigRecord& config) {
    if (!config.screen.palette_set) return;
    int registers[16];
    for (int i = 0; i < 16; ++i)
        registers[i] = config.colours.palette_registers[static_cast<std::size_t>(i)];
    vid_set_palette(registers);
}
