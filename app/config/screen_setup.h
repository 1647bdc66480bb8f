// Screen steps the configuration asks for: start-up runs them, and the
// return from a shell sets the palette again.
#pragma once

struct ConfigRecord;
class EditorSettings;

// The string-entry mode the editor settings ask for (EDITCLEARONTYPE).
void ApplyEntryMode(const EditorSettings* editor);
// The configured palette registers (those not -1).
void ApplyConfiguredPalette(const ConfigRecord& config);
