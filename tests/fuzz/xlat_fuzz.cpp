// Translation tables: a table file's text parsed, its compiled record read
// back as the current table, and text translated through it with escapes. The
// reports of bad lines go nowhere: nearly every input has some.
#include <cstring>
#include <string>
#include <string_view>

#include "app/config/xlat_compiler.h"
#include "app/text/charsets.h"
#include "fuzz_app.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(xlat) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vrn_fuzz::quiet_stdout quiet;
    const XlatRecord parsed = ParseXlatTable(text, "fuzz");
    XlatRecord r;
    if (!DecodeXlatRecord(EncodeXlatRecord(parsed), r)) return 0;
    CharsetTable t;
    t.level = r.level;
    t.name = r.source_set;
    t.entries = r.table;
    t.prepare();
    XlatState state;
    auto esc = std::make_unique<EscapeTable>();
    const EscapeRecord e = ParseEscapeTable(text, "fuzz");
    esc->entries = e.entries;
    esc->count = 256;
    state.escapes[0] = std::move(esc);
    char small[7];
    XlatStr(small, sizeof small, text, 2, &t, true, true, state);
    t.from_utf8 = true;
    const std::string out = XlatStr(text, 3, &t, true, true, state);
    if (out.size() > text.size() * 3) __builtin_trap();
    return 0;
}
