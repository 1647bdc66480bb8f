// The help compiler and the F1 help of the running program.
#include "app/config/help_compiler.h"

#include <cstdio>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "lib/file.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "platform/pscreen.h"
#include "winkit/help_viewer.h"

namespace {

constexpr vkey kHelpKey = 0x3B00;  // F1
constexpr int kHelpStartCategory = 1000;
constexpr int kSetHelp = 8;

// Files are opened with the configured share mode. A missing record or a setting of 0 falls back
// to VSH_DENYNO, so reading works before CreateGlobals has run.
int share_mode() {
    return cfg && cfg->paths.share_mode != 0 ? cfg->paths.share_mode : VSH_DENYNO;
}

// Low byte first on any host: 0x12345678 is stored as 78 56 34 12. It writes in place, so the
// vector must already hold at least at + 4 bytes.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Inverse of put32, taking the highest byte first. The cast to an unsigned byte keeps characters
// from 0x80 up from spreading their sign into v. The caller makes sure that four bytes are there.
std::uint32_t get32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// One line of the text with its line end ("\n", "\r\n" or a lone "\r").
std::string_view next_line(std::string_view text, std::size_t& pos) {
    // While pos is inside the text each call moves it forward by at least one character, which is
    // what ends the callers' loops. The line end stays in the result, so the line sizes add up to
    // exact file offsets.
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    if (pos < text.size()) {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
    }
    return text.substr(start, pos - start);
}

bool starts_topic(std::string_view line) {
    return line.size() >= 3 && line[0] == '*' && (line[1] == 'B' || line[1] == 'b') &&
           line[2] == ' ';
}
// No blank is needed after the letter, unlike in starts_topic, so every line that begins with "*E"
// or "*e" counts as a topic end.
bool ends_topic(std::string_view line) {
    return line.size() >= 2 && line[0] == '*' && (line[1] == 'E' || line[1] == 'e');
}

std::string_view strip_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The label is a view without a sure terminating zero, hence the explicit precision. A message too
// long for the buffer is cut by snprintf.
void report(std::string_view label, const char* what, unsigned line) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*s: %s at line %u.", static_cast<int>(label.size()),
                  label.data(), what, line);
    CfgError(buf);
}

// A topic number: optional blanks, digits; false when there are none or the
// number is 0 (the end record's id) or out of range.
bool topic_number(std::string_view text, std::int32_t& id) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Negative numbers are accepted as topic ids; only 0 is reserved.
    bool neg = i < text.size() && text[i] == '-';
    if (neg) ++i;
    std::int64_t v = 0;
    std::size_t digits = 0;
    // Eleven digits hold every 32-bit number and cannot overflow the 64-bit sum, so the range test
    // below sees the true value.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 11) {
        v = v * 10 + (text[i] - '0');
        ++i, ++digits;
    }
    if (neg) v = -v;
    if (digits == 0 || v == 0 || v > INT32_MAX || v < INT32_MIN) return false;
    id = static_cast<std::int32_t>(v);
    return true;
}

// A bare file name belongs to the home directory. An empty name, an absolute one or one with a
// slash of either kind is only converted to native form.
std::string complete_name(std::string_view name) {
    if (name.empty() || ppath::is_absolute(name) || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return ppath::to_native(name);
    std::string home = CfgHomeDir();
    if (!home.empty() && home.back() != '/') home += '/';
    return home + std::string(name);
}

}  // namespace

bool ReadWholeFile(std::string_view path, std::string& out) {
    return read_whole_file(path, share_mode(), out);
}

// The topic texts are gathered first and the index is written afterwards, because the size of the
// index, and so every file offset, depends on how many topics were kept.
std::vector<std::uint8_t> BuildHelpImage(std::string_view source, std::string_view label) {
    std::vector<HelpTopic> topics;
    std::string texts;
    bool open = false;
    bool skipping = false;  // inside a topic left out of the index
    unsigned line_no = 0;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::string_view line = next_line(source, pos);
        ++line_no;
        if (starts_topic(line)) {
            if (open || skipping)
                report(label, "Help topic opened before the last one ended", line_no);
            const std::string_view body = strip_line_end(line).substr(3);
            HelpTopic t;
            if (!topic_number(body, t.id)) {
                report(label, "Help topic without a number", line_no);
                // A topic still open ends here without an "*E" line of its own. While skipping is
                // set, lines are dropped and the matching "*E" is accepted without a second
                // report.
                open = false;
                skipping = true;
                continue;
            }
            // The title is whatever follows the first comma, so it may hold further commas;
            // without a comma it stays empty. Cutting it to kHelpTitleRoom keeps it inside its
            // field of the record.
            if (const auto comma = body.find(','); comma != std::string_view::npos)
                t.title = std::string(CfgTrim(body.substr(comma + 1)).substr(0, kHelpTitleRoom));
            texts.append(line);
            // The "*B" line has just been appended, so the offset points behind it, at the first
            // line the reader is to see.
            t.offset = static_cast<std::int32_t>(texts.size());  // made absolute below
            topics.push_back(std::move(t));
            open = true;
            skipping = false;
        } else if (ends_topic(line)) {
            if (open)
                texts.append(line);
            else if (!skipping)
                report(label, "Help topic end outside a topic", line_no);
            open = skipping = false;
        } else if (open) {
            texts.append(line);
        }
    }
    // The end of the text closes an open topic too. It stays in the index, and line_no names the
    // last line read.
    if (open || skipping) report(label, "Help topic not ended", line_no);

    // One record more than there are topics, for the end record. A single topic gives 4 + 36 * 2 +
    // 4 = 80 bytes before the texts.
    const std::size_t head =
        kHelpIndexMark.size() + kHelpRecordSize * (topics.size() + 1) + kHelpIndexEnd.size();
    // Filled with zeros, which supplies the zero byte after each title and the id and empty title
    // of the end record.
    std::vector<std::uint8_t> out(head, 0);
    std::copy(kHelpIndexMark.begin(), kHelpIndexMark.end(), out.begin());
    std::size_t at = kHelpIndexMark.size();
    for (const HelpTopic& t : topics) {
        put32(out, at, static_cast<std::uint32_t>(t.id));
        std::copy(t.title.begin(), t.title.end(), out.begin() + at + 4);
        // With one topic and the line "*B 100,Intro" CR LF, the offset within the texts is 14 and
        // the stored file position is 80 + 14 = 94.
        put32(out, at + 32, static_cast<std::uint32_t>(t.offset + static_cast<std::int64_t>(head)));
        at += kHelpRecordSize;
    }
    put32(out, at + 32, 0xFFFFFFFFu);
    at += kHelpRecordSize;
    std::copy(kHelpIndexEnd.begin(), kHelpIndexEnd.end(), out.begin() + at);
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

// Reads back what BuildHelpImage writes. The loop condition admits only whole records, so a
// cut-off image cannot be read past its end.
std::vector<HelpTopic> ReadHelpIndex(std::string_view image) {
    std::vector<HelpTopic> topics;
    if (image.substr(0, kHelpIndexMark.size()) != kHelpIndexMark) return topics;
    for (std::size_t at = kHelpIndexMark.size(); at + kHelpRecordSize <= image.size();
         at += kHelpRecordSize) {
        HelpTopic t;
        t.id = static_cast<std::int32_t>(get32(image, at));
        t.offset = static_cast<std::int32_t>(get32(image, at + 32));
        // Only the end record makes the result valid, so topics gathered before it are given up
        // when it never comes.
        if (t.offset == -1) return topics;
        const std::string_view title = image.substr(at + 4, kHelpTitleRoom + 1);
        t.title = std::string(title.substr(0, title.find('\0')));
        topics.push_back(std::move(t));
    }
    return {};  // no end record: not a help file
}

bool CompileHelpFile(std::string_view source, std::string_view compiled) {
    std::string text;
    if (!ReadWholeFile(source, text)) return false;
    if (!CfgParse.quiet) CfgConsole("* Reading " + std::string(source));
    // The temporary path string lives until the end of this statement, long enough for the label
    // to copy the name out of it.
    const std::string label(base_name(std::string(source).c_str()));
    const std::vector<std::uint8_t> image = BuildHelpImage(text, label);
    return pfile::write_file_atomic(ppath::resolve(compiled), image) == 0;
}

std::string ShippedHelpSource(std::string_view program_dir) {
    if (program_dir.empty()) return std::string();
    std::string dir(program_dir);
    if (dir.back() != '/') dir += '/';
    // Installed under these names: looked up as spelt, so that a missing one
    // costs no listing of the program's directory (a bin directory is large).
    for (const char* rel : {"virehelp.cfg", "../share/vireon/virehelp.cfg"}) {
        // A directory of that name is passed over and the next place is tried.
        pfile::FileStat st;
        if (pfile::stat_exact(dir + rel, st) == 0 && !st.is_dir) return dir + rel;
    }
    return std::string();
}

int CompileHelp(int force) {
    if (!cfg) return 0;
    std::string source = complete_name(cfg->paths.help_file);
    // Without a help text of the user's own, the one installed with the program.
    if (!file_exists(source)) {
        const std::string shipped = ShippedHelpSource(CurrentSearchEnvironment().program_dir);
        if (!shipped.empty()) source = shipped;
    }
    const std::string compiled = complete_name(cfg->paths.help_compiled);
    int compiled_now = 0;
    if (file_exists(source)) {
        // A source changed since the last compile is recompiled even when its
        // time went backwards (a restored copy), so the stamp is compared too.
        const bool stamp_differs =
            cfg->help_source.path != ppath::resolve(source) || CfgFileChanged(cfg->help_source);
        if (force >= 2 || !file_exists(compiled) || compare_file_times(source, compiled) > 0 ||
            stamp_differs) {
            if (CompileHelpFile(source, compiled)) {
                // Stamped only after a successful compile, so that a failed one does not pass for
                // up to date at the next call.
                cfg->help_source = StampCfgSource(ppath::resolve(source));
                compiled_now = 1;
            }
        }
    }
    const ColourSet& h = cfg->colours.colour_sets[kSetHelp];
    // Help is bound even when nothing was compiled or the compile failed; an earlier compiled file
    // then goes on serving. The callback already in help_def is passed on.
    help_define(compiled.c_str(), kHelpKey, h[2], h[1], h[5], h[4], help_def.callback);
    const int rows = platform::screen_rows();
    const int cols = platform::screen_cols();
    // A screen of 25 rows and 80 columns gives 0, 0, 23 and 79. The tests keep the far edges from
    // going negative when the screen size is 0.
    help_set_window(0, 0, rows > 1 ? rows - 2 : 0, cols > 0 ? cols - 1 : 0, h[0], 0);
    help_set_category(kHelpStartCategory);
    return compiled_now;
}

void HelpWindowOpened() {
    HandleEvent(SoundEv::StopSound);
}

// Offsets count line ends as well: "a\n\nb\n" gives 0 and 3. Each further blank line in a row adds
// an entry of its own.
std::vector<std::uint32_t> ParagraphOffsets(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::uint32_t start = 0;
    std::uint64_t position = 0;
    bool last_blank = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = next_line(text, pos);
        position += line.size();
        last_blank = line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
        if (last_blank) {
            out.push_back(start);
            start = static_cast<std::uint32_t>(position);
        }
    }
    // An empty text comes here with last_blank still false and yields the single offset 0, so the
    // result is never empty.
    if (!last_blank) out.push_back(start);
    return out;
}

bool BuildParagraphIndex(std::string_view text_file, std::string_view index_file) {
    std::string text;
    if (!ReadWholeFile(text_file, text)) return false;
    const std::vector<std::uint32_t> offsets = ParagraphOffsets(text);
    std::vector<std::uint8_t> bytes(offsets.size() * 4);
    for (std::size_t i = 0; i < offsets.size(); ++i) put32(bytes, i * 4, offsets[i]);
    return pfile::write_file_atomic(ppath::resolve(index_file), bytes) == 0;
}
