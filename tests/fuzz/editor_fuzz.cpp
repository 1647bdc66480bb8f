// Keys typed into the internal editor over a short text with quotes: every
// run ends, no range check fires (it would wait for a key and end the
// program), and every line, also of the paste and undelete buffers, stays
// within the margin with its line end only at its end.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/editor/editor.h"
#include "app/text/quotes.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/message.h"
#include "winkit/keyboard.h"

namespace {

// Editing keys of the default bindings that open no question, file or shell.
constexpr vkey kKeys[] = {
    0x5300, 0x0E08, 0x4700, 0x4F00, 0x4B00, 0x4D00, 0x4800, 0x5000, 0x5100, 0x4900,
    0x7300, 0x7400, 0x7700, 0x7500, 0x8400, 0x7600, 0x0F09, 0x0F00, 0x5200, 0x0E7F,
    0x1414, 0x2500, 0x1519, 0x1615, 0x7800, 0x7900, 0x7A00, 0x3000, 0x1E00, 0x2E00,
    0x3200, 0x1900, 0x2C00, 0x3E00, 0x0C1F, 0x1C0D, 0x6C00, 0x6D00,
};

struct Setup {
    ConfigRecord rec;
    EditorSettings settings;
    Setup() {
        ConfigRecord* const outer_cfg = cfg;
        EditorSettings* const outer_settings = editor_settings;
        // The editor's files go into the process's directory under TMPDIR.
        rec.paths.home_path = vrn_fuzz::process_dir().string() + "/";
        rec.reader.margin_cfg = 30;
        rec.paths.keys_file.clear();
        settings.quote_margin = 12;
        settings.autosave = 0;
        cfg = &rec;
        editor_settings = &settings;
        ReadKeyBindings(0);
        cfg = outer_cfg;
        editor_settings = outer_settings;
    }
};

}  // namespace

VRN_FUZZ_TARGET(editor) {
    ConfigRecord* const outer_cfg = cfg;
    EditorSettings* const outer_settings = editor_settings;
    static Setup setup;
    cfg = &setup.rec;
    editor_settings = &setup.settings;
    MessageRecord msg;
    LineRecord* last = nullptr;
    for (const char* t : {"Hello there,\n", " AB> a quoted line\n", " AB> more\n", "\n",
                          "plain words in a paragraph ", "that goes on\n", "--- tear\n"}) {
        last = AppendLineRecord(last, t);
        if (IsQuoteLine(t)) last->flags |= LINE_QUOTE;
        if (!msg.lines) msg.lines = last;
    }
    kbd_clear_stuffed();
    for (std::size_t i = 0; i < size && i < 400; ++i) {
        const unsigned char b = data[i];
        kbd_stuff_key(b < 0x60 ? static_cast<vkey>(0x20 + b)
                               : kKeys[(b - 0x60) % (sizeof kKeys / sizeof kKeys[0])]);
    }
    kbd_stuff_key(0x1F00);  // Alt-S
    int start = 0;
    if (RunInternalEditor(0, start, msg) != 114) std::abort();
    // The text, the paste buffer and the deleted lines all keep the convention.
    auto check = [](const LineRecord* l, bool backwards) {
        for (; l; l = backwards ? l->prev : l->next) {
            const std::string_view t = LineText(l);
            if (t.size() > 30) std::abort();
            if (t.find('\n') != std::string_view::npos && t.find('\n') + 1 != t.size())
                std::abort();
        }
    };
    check(msg.lines, false);
    check(PasteBuffer(), false);
    check(DeleteBuffer(), true);
    FreeEditBuffers();
    kbd_clear_stuffed();
    cfg = outer_cfg;
    editor_settings = outer_settings;
    return 0;
}
