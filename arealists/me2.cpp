// ME2: an area-description file (descriptions for echo tags, and local
// areas), then the AREAS.BBS files that hold its echo areas.
#include <cstdio>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {

constexpr std::size_t kLineWidth = 254;

// The next text in single quotes; false when there is none.
bool next_quoted(std::string_view& s, std::string& out) {
    // Each call consumes the text through the closing quote, so a second call finds the next pair.
    // On failure neither argument is changed.
    const std::size_t a = s.find('\'');
    if (a == std::string_view::npos) return false;
    const std::size_t b = s.find('\'', a + 1);
    if (b == std::string_view::npos) return false;
    out.assign(s.substr(a + 1, b - a - 1));
    s.remove_prefix(b + 1);
    return true;
}

}  // namespace

// The first word names the description file and the rest goes on to read_areas_bbs. The
// descriptions have to be in place first, because an echo entry added without its own takes the
// one stored for its tag.
void area_importer::read_me2(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty()) return;
    std::size_t e = 0;
    while (e < t.size() && t[e] != ' ' && t[e] != '\t') ++e;
    const std::string name(t.substr(0, e));
    const std::string areas_text(trim(t.substr(e)));

    const std::string file = join_path_name(area_path, name);
    if (!read_text_lines(*this, file, areas_text, "rt", -1, kLineWidth, [&](std::string_view raw) {
            std::string_view l = trim(raw);
            if (l.empty() || l.front() == '*' || l.front() == ';') return true;
            std::size_t w = 0;
            while (w < l.size() && l[w] != ' ' && l[w] != '\t') ++w;
            const std::string_view word = l.substr(0, w);
            std::string_view rest = l.substr(w);
            std::string first, second;
            // A line without two quoted texts is passed over. For LOCAL they are description and
            // path; for an echo tag both are joined into the description.
            if (!next_quoted(rest, first) || !next_quoted(rest, second)) return true;
            if (same_nocase(word, "LOCAL")) {
                AreaDef def;
                def.Reset();
                def.type = kTypeLocal;
                def.attr = attr_local;
                def.format = fido_msg_type;
                set_desc(def, first);
                set_path(def, second);
                add(def);
            } else {
                char desc[160];
                // The first text is padded to 33 characters and cut at 100, the second padded to 5
                // and cut at 40, so at most 140 characters and the terminator go into the 160-byte
                // buffer.
                std::snprintf(desc, sizeof desc, "%-33.100s%-5.40s", first.c_str(), second.c_str());
                echoes.add_desc(word, desc);
            }
            return true;
        }))
        return;
    read_areas_bbs(areas_text);
}
