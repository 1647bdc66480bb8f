// The language file: the input read as the text file at start-up and again at
// run time, or (with a stamp of this build put in front) as the compiled file.
#include <string>
#include <string_view>

#include "app/config/language.h"
#include "fuzz_app.h"
#include "fuzz_target.h"
#include "lib/date.h"

VRN_FUZZ_TARGET(language) {
    if (size < 1) return 0;
    const bool compiled = data[0] & 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::app_guard guard(dir);
    ConfigRecord& rec = guard.record();
    rec.paths.lang_file = "virelang.cfg";
    rec.paths.lang_compiled = "virelang.veo";
    LanguageTable* const saved_table = language_table;
    const LanguageNoticeFn saved_notice = language_notice;
    language_table = nullptr;
    InitLanguageTable();
    // After the table: it installs the notice window, which waits for a key.
    language_notice = [](std::string_view) {};
    try {
        if (compiled) {
            dir.put("virelang.cfg", "; text\n");
            dir.put("virelang.veo",
                    LanguageCompiledStamp() + std::string(1, '\0') + std::string(text));
            rec.language_source = StampCfgSource((dir.path() / "virelang.cfg").string());
            ReadLanguageFile(0);
        } else {
            dir.put("virelang.cfg", text);
            ReadLanguageFile(1);
            LoadLanguage((dir.path() / "virelang.cfg").string());
        }
        for (std::size_t i = 0; i < kLanguageSlots; ++i) LanguageText(i);
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    FreeLanguageTable();
    clear_time_names();
    language_table = saved_table;
    language_notice = saved_notice;
    return 0;
}
