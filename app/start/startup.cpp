// Program start-up: options, configuration search, screen, formats.
#include "app/start/startup.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/area_sort.h"
#include "app/areas/mailer_files.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/help_compiler.h"
#include "app/config/keys.h"
#include "app/config/language.h"
#include "app/config/qwk_settings.h"
#include "app/config/run_state.h"
#include "app/config/screen_setup.h"
#include "app/packets/qwk.h"
#include "app/packets/soup.h"
#include "app/reader/search.h"
#include "app/start/install.h"
#include "app/start/wiring.h"
#include "app/text/charsets.h"
#include "app/text/internet_headers.h"
#include "app/text/line_model.h"
#include "app/text/text_utils.h"
#include "app/tools/shell_utils.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "app/write/attribute_keys.h"
#include "app/write/header_form.h"
#include "app/write/reply_commands.h"
#include "app/write/setting_picks.h"
#include "ftn/area_groups.h"
#include "lib/error_text.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "lib/memory.h"
#include "msgbase/adept/adept.h"
#include "msgbase/area.h"
#include "msgbase/ezycom/ezycom.h"
#include "msgbase/fido/fido.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/hudson/virebase.h"
#include "msgbase/jam/jam.h"
#include "msgbase/pcboard/pcboard.h"
#include "msgbase/squish/squish.h"
#include "msgbase/wildcat/wildcat.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "platform/pscreen.h"
#include "platform/psignal.h"
#include "platform/pterm_in.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// The compiled configuration's extension and the build date.
constexpr const char* kCompiledExt = ".veo";
constexpr const char* kBuildDate = __DATE__;  // "Mmm dd yyyy"

// Goes to stderr because options are parsed before the screen is opened. The parser only reports
// through this; whether the program goes on is decided later by its callers.
void ReportBadInput(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Keeps a refused word readable in a message: up to 24 characters come back whole, while a word of
// 300 becomes its first 24 and three dots, 27 in all.
std::string Shorten(std::string_view s) {
    if (s.size() <= 24) return std::string(s);
    std::string cut(s.substr(0, 24));
    cut.append(3, '.');
    return cut;
}

// The cast to unsigned char is needed: toupper is undefined for negative values other than EOF,
// and a plain char holding a letter above 127 can be negative.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The sizes are compared first because std::equal reads as many characters from b as a has; with a
// shorter b it would run past its end.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// Decimal value as the C library's atoi reads it, held within int.
int DecimalValue(std::string_view s) {
    // Blanks and one sign may lead, and reading stops at the first character that is no digit.
    // "12abc" gives 12, and text without digits gives 0.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        // Held at INT_MAX as soon as it is passed, so the long long itself cannot overflow however
        // many digits follow. With a minus sign the lowest result is -INT_MAX.
        if (v > INT_MAX) {
            v = INT_MAX;
            break;
        }
    }
    return static_cast<int>(neg ? -v : v);
}

// Paths from the outside world: backslashes, drive letters and "~".
std::string ToSlashes(std::string_view p) {
    return ppath::to_native(p);
}

std::string WithSeparator(std::string s) {
    // An empty string stays empty. Adding the slash there would turn "no directory given" into the
    // root directory.
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

bool IsExistingFile(const std::string& path) {
    return file_exists(path);
}

void StuffKey(std::uint16_t key) {
    kbd_stuff_key(key);
}

// "!" drops what was typed ahead and every key stacked so far.
void DropStuffedKeys() {
    // Two places hold waiting keys, those typed by the user and those stuffed by the program, and
    // each has its own call to empty it.
    kbd_flush();
    kbd_clear_stuffed();
}

}  // namespace

// A signal asked the program to end (the key wait saw it): the editor's text
// goes to its recovery file, then the program leaves as a quit would, the
// area being read closed so that its last-read is stored, and the exit
// routines save the area state and give the terminal back.
void EndOnRequest() {
    // Runs first, while the area and the text being edited are still open; closing the area comes
    // after it.
    EndFromInsideRun();
    // An area can be opened more than once, so it is closed until it no longer reports itself
    // open. The limit of 16 keeps a stuck area from holding up the exit, and CurrentArea is tested
    // again on each pass.
    for (int nested = 0; CurrentArea && CurrentArea->is_open() && nested < 16; ++nested)
        CurrentArea->Close();
    EndProgram(ExitCode);
}

// Takes one word in three steps: its length, then whether it is a switch or keys to stack, then
// the switch's name and value. "refused" means the word's setting was not taken, "cut" that a
// shortened value was stored. Switches it doesn't know count as ok. The results go into opts only,
// so a later word can replace an earlier one.
SwitchResult ParseCmdLineSwitch(std::string_view word, StartupOptions& opts) {
    if (word.empty()) return SwitchResult::ok;
    // Both "-" and "/" start a switch, so stacked keys cannot begin with either of them. Such keys
    // can follow another character or stand inside quotes, as in '/x'.
    const bool is_switch = word[0] == '-' || word[0] == '/';
    if (word.size() > kCmdWordRoom) {
        // An overlong -C must not be dropped quietly, or the search would start the program with
        // some other configuration. The flag makes InitializeFirstSteps stop instead.
        if (is_switch && word.size() > 1 && Upper(word[1]) == 'C') opts.config_path_refused = true;
        ReportBadInput("Ignored a command-line word longer than 255 characters: " + Shorten(word));
        return SwitchResult::refused;
    }
    if (!is_switch) {
        // The 1 counts the blank added after each word, so the stack with all its separators stays
        // within kKeyStackRoom. A word that doesn't fit is refused whole, since half a key code
        // would be another key.
        if (opts.key_stack.size() + word.size() + 1 > kKeyStackRoom) {
            ReportBadInput("Key stacking is limited to 80 characters; ignored: " + Shorten(word));
            return SwitchResult::refused;
        }
        opts.key_stack.append(word);
        // The blank keeps words apart for StuffKeys: "13" and "65" must stay two key codes and not
        // become 1365.
        opts.key_stack += ' ';
        return SwitchResult::ok;
    }

    // Name up to the first blank or "="; the value follows the "=".
    std::string_view rest = word.substr(1);
    // Blanks are accepted before the name and on both sides of the "=", which can occur when the
    // word was quoted in the shell, as in "-C = my.cfg".
    std::size_t i = 0;
    while (i < rest.size() && static_cast<unsigned char>(rest[i]) <= ' ') ++i;
    std::size_t name_start = i;
    while (i < rest.size() && static_cast<unsigned char>(rest[i]) > ' ' && rest[i] != '=') ++i;
    std::string_view name = rest.substr(name_start, i - name_start);
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i < rest.size() && rest[i] == '=') {
        ++i;
        while (i < rest.size() && rest[i] == ' ') ++i;
    }
    const std::string_view given_value = rest.substr(i);
    // A lone "-" or "/" is accepted and does nothing. Past this point name has at least one
    // character, which name[0] and name.substr(1) below rely on.
    if (name.empty()) return SwitchResult::ok;
    // A value may be glued to the letter or follow "=". "-C=my.cfg" has the name "C" and the value
    // "my.cfg"; "-Cmy.cfg" has the name "Cmy.cfg", whose value is what remains after the C. For
    // "-M" both are empty and the value is empty.
    const std::string_view value = given_value.empty() ? name.substr(1) : given_value;
    // A "-" at the start of the value turns an on/off switch off: "-M-" gives the value "-" and on
    // is false, while plain "-M" is on.
    const bool on = value.empty() || value[0] != '-';
    const char second = name.size() > 1 ? Upper(name[1]) : '\0';

    switch (Upper(name[0])) {
        case '?':
        case 'H':
            opts.usage = true;
            break;
        case 'C':
            if (value.size() > kPathRoom) {
                opts.config_path_refused = true;
                ReportBadInput("The configuration path is longer than 259 characters: " +
                               Shorten(value));
                return SwitchResult::refused;
            }
            opts.config_path = std::string(value);
            break;
        case 'D':
            // Reversed on purpose of its wording: "-D" disables the old keywords, so on stores
            // false, and "-D-" stores true.
            opts.old_keywords = !on;
            break;
        case 'E':
            if (EqualsNoCase(name, "EXPORTSOUP")) {
                opts.export_soup = true;
            } else {
                // Every other word with E is a start area, so only the exact name EXPORTSOUP is
                // kept from being one. "-ENET.TEST" and "-E=NET.TEST" both store "NET.TEST".
                opts.start_area = std::string(value.substr(0, kStartAreaRoom));
                if (value.size() > kStartAreaRoom) return SwitchResult::cut;
            }
            break;
        case 'F':
            // Gives the level of the recompile: "-F" is 1, "-FF" is 2 and "-F-" is 0. In "-FF" the
            // value is the second F, which counts as on, and that same F adds the other 1.
            opts.force_recompile = (on ? 1 : 0) + (second == 'F' ? 1 : 0);
            break;
        case 'I':
            if (EqualsNoCase(name, "INSTALL")) {
                // Only a value after "=" counts here. The glued value of "-INSTALL" would be
                // "NSTALL", the rest of the switch's own name.
                std::string path =
                    given_value.empty() ? std::string() : WithSeparator(ToSlashes(given_value));
                if (path.size() > kPathRoom) {
                    ReportBadInput("The install path is longer than 259 characters: " +
                                   Shorten(given_value));
                    return SwitchResult::refused;
                }
                opts.install = true;
                // The install writes the configuration as text, so that text has to be read and
                // not an older compiled file.
                opts.force_recompile = 1;
                if (!path.empty()) opts.install_path = path;
            } else if (EqualsNoCase(name, "IMPORTSOUP")) {
                opts.import_soup = true;
            }
            break;
        case 'M':
            opts.mute = on;
            break;
        case 'N':
            // NOSCAN only skips the area scan; another word with N clears the share mode of the
            // options.
            if (EqualsNoCase(name, "NOSCAN"))
                opts.no_scan = true;
            else
                opts.share_mode = 0;
            break;
        case 'Q':
            opts.quiet = true;
            break;
        case 'S':
            if (value.size() > kSortSpecRoom) {
                ReportBadInput("The sort specification is longer than 20 characters: " +
                               Shorten(value));
                return SwitchResult::refused;
            }
            opts.sort_spec = std::string(value);
            break;
        case 'T':
            // Text that is no number gives 0 here, and a number too large for int is held at
            // INT_MAX by DecimalValue.
            opts.timeout = DecimalValue(value);
            break;
        case 'V':
            // Undoes an earlier -Q, so of the two the last one given counts. Likewise "-V" after
            // "-VV" goes back to the plain level.
            opts.quiet = false;
            opts.very_verbose = second == 'V';
            break;
        case 'W':
            opts.write_area_file = on;
            break;
        case 'X':
            opts.guard_pages = on;
            break;
        case 'Y':
            opts.debug_trace = on;
            break;
        default:
            break;  // reserved switches do nothing
    }
    return SwitchResult::ok;
}

// An overlong value is ignored as a whole, because a cut could fall inside a word and leave a
// different switch. False tells only of that; words refused one by one are reported by
// ParseCmdLineSwitch and don't change the result.
bool ParseCmdEnvironment(std::string_view value, StartupOptions& opts) {
    if (value.size() > kCmdWordRoom) {
        ReportBadInput("VRNCMD is longer than 255 characters and was ignored.");
        return false;
    }
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && static_cast<unsigned char>(value[i]) < '!') ++i;
        // Words end at blanks and control characters, and quotes have no meaning for this split,
        // so a value containing a blank cannot be given here. The unsigned compare keeps letters
        // above 127 inside a word.
        std::size_t start = i;
        while (i < value.size() && static_cast<unsigned char>(value[i]) >= '!') ++i;
        if (i > start) ParseCmdLineSwitch(value.substr(start, i - start), opts);
    }
    return true;
}

namespace {
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return Upper(a) == Upper(b); });
    return it != hay.end();
}
}  // namespace

bool ParseCmdLineArgs(int argc, const char* const* argv, StartupOptions& opts) {
    bool dbridge = false;
    // Both signs are needed: the program was started under the name DBEDIT.EXE and one argument
    // contains INTERNAL. The arguments are then not parsed as switches at all; with one sign alone
    // they are parsed as usual.
    if (argc > 0 && argv[0] && ContainsNoCase(argv[0], "DBEDIT.EXE")) {
        for (int i = 1; i < argc; ++i)
            if (argv[i] && ContainsNoCase(argv[i], "INTERNAL")) dbridge = true;
    }
    if (!dbridge)
        for (int i = 1; i < argc; ++i)
            if (argv[i]) ParseCmdLineSwitch(argv[i], opts);
    return dbridge;
}

std::string UsageText() {
    struct Line {
        const char* sw;
        const char* text;
    };
    static const Line lines[] = {
        {"-C<configfile>", "Use a different configuration file."},
        {"-D", "Disable old obsolete configuration keywords."},
        {"-E<echoid>", "Start directly in the specified mail area."},
        {"-EXPORTSOUP", "Export SOUP packets during startup."},
        {"-F  or  -FF", "Force recompile of most (or all with -FF) configuration files."},
        {"-INSTALL[=path]", "Start the quick install procedure. Look in path, if given."},
        {"-IMPORTSOUP", "Import SOUP packets during startup."},
        {"-M", "Mute sounds. Disables all noises in Vireon."},
        {"-N", "Disable share-compatible file opens during startup."},
        {"-NOSCAN", "Temporarily disable area scan during startup."},
        {"-S<sortspec>", "Sorts all mail areas according to the sort specs."},
        {"-T<seconds>", "Set a timeout value. Vireon will auto-exit after timeout."},
        {"-V  or  -VV", "Verbose or Very verbose (-VV) config compile. Use -VV to debug."},
        {"-W", "Write a VIREAREA.INC file with AREADEF's of all mail areas."},
        {"-X,  -Y,  -Z", "Reserved for debugging purposes."},
    };
    // The version text is built on demand, so the usage can be asked for before start-up has built
    // it.
    if (LongVersionText.empty()) BuildVersionTexts();
    std::string out;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-41.41s(C) %s The Vireon authors. All rights reserved.\n",
                  LongVersionText.c_str(), kBuildDate + 7);
    out += buf;
    out.append(79, '-');
    out += "\n\n";
    out += "Commandline syntax: VRN2 [-options] [keystacking]\n\n";
    for (const Line& l : lines) {
        std::snprintf(buf, sizeof buf, "%-16s%s\n", l.sw, l.text);
        out += buf;
    }
    out += "\nAny non-option parameter is stuffed into the keyboard buffer.\n\n\n";
    return out;
}

// dir is both input and result. When the file exists it becomes the full path; otherwise it is
// left unchanged, so the caller can try a second name in the same directory with the same string.
// dir must already end with a separator or be empty.
int TryCfgFile(std::string& dir, std::string_view name) {
    std::string path = dir + std::string(name);
    if (!IsExistingFile(path)) return 0;
    dir = path;
    return 1;
}

// Tries it out instead of asking the system: a temporary file is made in the directory, and its
// first byte is locked and unlocked. False also when the file cannot be made. The file is closed
// and removed whatever the outcome of the lock.
bool LockingWorksIn(std::string_view dir) {
    std::string name;
    const int fd = pfile::make_temp(dir.empty() ? std::string_view(".") : dir, "vrnlock", name);
    if (fd < 0) return false;
    const bool ok = pfile::lock_range(fd, 0, 1) == 0 && pfile::unlock_range(fd, 0, 1) == 0;
    pfile::close_fd(fd);
    pfile::force_delete(name);
    return ok;
}

// Settles on a path and completes it, without a promise that the file exists; InitializeFirstSteps
// checks that afterwards. A path given with -C skips the search. Otherwise the order is the first
// variable that is set, the current directory, and then a fallback that depends on whether an
// install was asked for.
ConfigPaths FindConfigFile(const StartupOptions& opts, const SearchEnvironment& env) {
    const std::string cwd = WithSeparator(env.cwd.empty() ? std::string("/") : env.cwd);
    std::string path;
    if (!opts.config_path.empty()) {
        path = opts.config_path;
    } else {
        bool found = false;
        std::string named_dir;  // the directory the first variable that is set names
        for (const auto* var : {&env.vrn2, &env.vireon, &env.vrn}) {
            if (var->empty()) continue;
            std::string dir = WithSeparator(ToSlashes(*var));
            if (dir.size() > kPathRoom) {
                ReportBadInput("Ignored a configuration directory longer than 259 characters: " +
                               Shorten(*var));
            } else if (TryCfgFile(dir, "vrn2.cfg") || TryCfgFile(dir, "vireon.cfg")) {
                path = dir;
                found = true;
            } else {
                named_dir = dir;
            }
            break;  // only the first variable that is set counts
        }
        // Also reached when a variable was set but its directory held neither file, so a
        // configuration in the current directory is still found then. An install that finds one
        // here keeps its path and does not start a second one elsewhere.
        if (!found) {
            std::string dir = cwd;
            if (TryCfgFile(dir, "vrn2.cfg") || TryCfgFile(dir, "vireon.cfg")) {
                path = dir;
                found = true;
            }
        }
        // A first configuration is written where the search finds it again:
        // the directory the user named, else the one the install was started
        // in; the program's own directory is no place of the user's.
        if (!found && opts.install) path = named_dir.empty() ? cwd : named_dir;
        if (!found && !opts.install) path = WithSeparator(env.program_dir);
    }

    // Complete the path: directory, name and extension.
    path = ToSlashes(path);
    // Fills in what is lacking. From "/home/u", "my" becomes /home/u/my.cfg, "sub/my.txt" becomes
    // /home/u/sub/my.txt, and a path ending in "/" gets vireon.cfg.
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir.empty())
        dir = cwd;
    else if (dir[0] != '/')
        dir = cwd + dir;  // a relative directory is taken from where we started
    // The last dot counts, so "my.old.cfg" keeps the name "my.old". The file ".cfg" has an empty
    // name and becomes vireon.cfg.
    std::size_t dot = file.rfind('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (name.empty()) name = "vireon";
    if (ext.empty() || ext == ".") ext = ".cfg";

    ConfigPaths out;
    out.config = dir + name + ext;
    // The compiled file lies beside its source under the same name, so two configurations in one
    // directory have compiled files of their own.
    out.compiled = dir + name + kCompiledExt;
    out.home = dir;
    return out;
}

void StuffCharKey(unsigned char ch) {
    // A key is 16 bits, the scan code in the high byte and the character in the low one. With scan
    // code 0x1E and the character 0x61 the key is 0x1E61.
    StuffKey(static_cast<std::uint16_t>((key_scan_code(ch) << 8) | ch));
}

// Turns a line of stacked keys into key codes, from left to right. "!" empties the queue, quotes
// give literal text, digits a whole key code, "@" a scan code, "^" or "~" a control key; other
// characters stand for themselves. Blanks only separate, so a blank as a key has to be quoted.
void StuffKeys(std::string_view text) {
    const std::size_t n = text.size();
    auto skip_word = [&](std::size_t& i) {
        while (i < n && text[i] != ' ' && text[i] != '\t') ++i;
    };
    auto read_number = [&](std::size_t& i) {
        unsigned long v = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
            // Once too big, the value is put back to 0x10000 at each further digit. It can neither
            // overflow nor wrap round into a valid key: 70000 ends as 0x10000 and is dropped by
            // the caller.
            if (v > 0xFFFF) v = 0x10000;  // too big for a key: stays out of range
            ++i;
        }
        return v;
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '!') {
            // Takes effect at its place in the line, so "A!B" leaves only B waiting.
            DropStuffedKeys();
            ++i;
        } else if (c == '"' || c == '\'') {
            // Only the quote that opened the text closes it, so "it's" inside double quotes keeps
            // its apostrophe. Without a closing quote the text runs to the end of the line.
            ++i;
            while (i < n && static_cast<unsigned char>(text[i]) != c)
                StuffCharKey(static_cast<unsigned char>(text[i++]));
            if (i < n) ++i;
        } else if (std::isdigit(c)) {
            // The number is the whole 16-bit key in decimal: 7181 is 0x1C0D, scan code 0x1C with
            // the character 13. Zero and values above 0xFFFF stuff nothing, and what is glued to
            // the digits is skipped with the word.
            unsigned long code = read_number(i);
            if (code > 0 && code <= 0xFFFF) StuffKey(static_cast<std::uint16_t>(code));
            skip_word(i);
        } else if (c == '@') {
            ++i;
            // Gives a key with the low byte zero, as function keys have: "@59" becomes 0x3B00.
            // When no number follows, the scan code of the next character is used. A scan code has
            // to fit the high byte, so values above 255 are dropped.
            unsigned long scan = read_number(i);
            if (scan == 0 && i < n) scan = key_scan_code(static_cast<unsigned char>(text[i]));
            if (scan > 0 && scan <= 0xFF) StuffKey(static_cast<std::uint16_t>(scan << 8));
            skip_word(i);
        } else if (c == '^' || c == '~') {
            ++i;
            if (i < n) {
                // Letters are counted from "@" in ASCII, so "^C" gives 67 - 64 = 3 and "^[" gives
                // 27. Characters at or below "@" give zero or less; they stuff nothing but are
                // still passed over.
                int code = Upper(text[i]) - 64;
                if (code > 0) StuffKey(static_cast<std::uint16_t>(code & 0xFF));
                ++i;
            }
        } else {
            StuffCharKey(c);
            ++i;
        }
    }
}

// Does what must happen before the configuration is read: options, globals, exit handling, the
// search and, if asked for, the quick install. It returns only when ConfigLocation names an
// existing file; otherwise the program ends here with code 33.
void InitializeFirstSteps(int argc, char** argv) {
    WireEarly();
    StartOpts.key_stack.clear();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // Read before the command line, so a switch given there replaces the same one from VRNCMD.
    // Stacked keys don't replace each other: those of the command line are added behind.
    if (const char* cmd = std::getenv("VRNCMD"); cmd && *cmd) ParseCmdEnvironment(cmd, StartOpts);
    DBridgeMode = ParseCmdLineArgs(argc, argv, StartOpts);
    BuildVersionTexts();

    // Answered before the search for a configuration, so the usage can be shown on a system that
    // has none yet.
    if (StartOpts.usage) {
        std::fputs(UsageText().c_str(), stdout);
        EndProgram(0);
    }

    page_set_guard_mode(StartOpts.guard_pages);
    dbg_heap_init();
    CreateGlobals();
    report_log = &ProgramLog;
    set_track_trace(StartOpts.debug_trace);
    track_init(-1);
    RegisterExitRoutine(ExitCleanup);
    // The default action of SIGINT would kill the process on the spot, without the exit routines
    // that give the terminal back.
    std::signal(SIGINT, SIG_IGN);
    platform::signals_install();

    if (StartOpts.config_path_refused) {
        std::printf("\n*** Cannot start: the configuration path is too long! ***\n");
        // 33 stands for a start without a usable configuration. SaveAreaState tests for this value
        // too, so change both together.
        ExitCode = 33;
        EndProgram(ExitCode);
    }
    ConfigLocation = FindConfigFile(StartOpts, CurrentSearchEnvironment());
    // The keyboard is taken before the install questions can be asked.
    platform::term_in_open(0);
    // Comes before the check for the file below, since the install is what creates it. If the
    // install could write nothing and no older file is there, that check ends the program.
    if (StartOpts.install) RunQuickInstall(StartOpts.install_path);

    std::printf("\r%s", LongVersionText.c_str());
    if (!IsExistingFile(ConfigLocation.config)) {
        std::printf("\n*** Cannot start: %s not found! ***\n", ConfigLocation.config.c_str());
        ExitCode = 33;
        EndProgram(ExitCode);
    }
}

// ---------------------------------------------------------------------------
// Start-up after the configuration file is found.

int LayoutRows = 25, LayoutColumns = 80;

namespace {

// The screen and cursor as they were found, given back at the end.
vid_rect_ptr SavedScreen;
// Filled once the terminal is open and before the first change to it; RestoreScreen puts them
// back.
int SavedCursorRow = 0, SavedCursorCol = 0;

// In these handles 0 means that no window is open, as ScreenResized tests for the background.
int BannerWindow = 0;
int StatusWindowHandle = 0;
int BackgroundWindow = 0;

// Language slots start-up shows in the status line.
constexpr std::size_t kLangReadingEcholists = 296;
constexpr std::size_t kLangReadingAddressMacros = 297;
constexpr std::size_t kLangInitializing = 348;
constexpr std::size_t kLangChecking = 349;
// Its text takes one word, and start-up fills in that of kLangChecking.
constexpr std::size_t kLangLockShare = 350;

// The language text is itself the printf format, so it may hold one %s for arg and no other
// conversion, and a plain percent sign has to be doubled. Texts without %s are called with "".
// More than 255 characters are cut.
void StatusF(std::size_t slot, const char* arg) {
    char buf[256];
    std::snprintf(buf, sizeof buf, LanguageText(slot), arg);
    SetStatusLine(buf);
    DrawStatusLine();
}

// Blanks and control characters are taken off the end, which also removes the carriage return of
// files with CR LF line ends. The start is stripped only when leading is set.
std::string StripEnds(std::string_view s, bool leading) {
    std::size_t b = 0, e = s.size();
    if (leading)
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Reads a text file line by line; false when it cannot be opened.
template <class Fn>
bool ForEachLine(const std::string& path, Fn fn) {
    // The whole file is held in this string and fn gets views into it, so fn must copy what it
    // wants to keep. A last line without a line end is passed on too.
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t nl = text.find('\n', i);
        if (nl == std::string::npos) nl = text.size();
        // Lines are taken in pieces of at most 255 characters.
        for (std::size_t p = i; p < nl; p += 255)
            fn(std::string_view(text).substr(p, std::min<std::size_t>(255, nl - p)));
        // The loop above makes no call for an empty line, so this keeps empty lines visible to fn.
        // A line of 600 characters comes as pieces of 255, 255 and 90.
        if (nl == i) fn(std::string_view());
        i = nl + 1;
    }
    return true;
}

// Only a bare name is placed in the home directory. A name with a slash anywhere in it is used as
// written, relative ones included.
std::string HomeJoin(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    return CfgHomeDir() + std::string(name);
}

// The log has to be open already, so call this only after Initialize has opened it. The source
// line put in the log is the one in this function and not the caller's; the problem text tells the
// cases apart.
void ReportConfigFailure(const char* problem, const char* advice) {
    log_printf(&ProgramLog, "! %s", error_exit_text(ErrConfig, __FILE__, __LINE__));
    log_printf(&ProgramLog, "! %s", problem);
    log_printf(&ProgramLog, "+ Advice: %s", advice);
    // The console names the file that needs the fix.
    std::printf("\n* Configuration file: %s\n", ConfigLocation.config.c_str());
    ErrorExit(ErrConfig);
}

bool AnyKeyBinding() {
    return cfg && !cfg->keys.bindings.empty();
}

struct FormatStart {
    // One bit or several for a row; the row is started when at least one of them is in
    // Areas.formats_in_use.
    std::uint32_t mask;
    // A printf format whose %s takes the kLangChecking word.
    const char* text;
    // Takes no arguments so that all formats fit one table; the functions below read their
    // settings from cfg, which must be loaded by then.
    void (*start)();
    void (*stop)();
};

void StartFido() {
    const auto& p = cfg->paths;
    FidoInit(p.msg_lastread_name, cfg->switches[Sw::MsgHighWater] != 0,
             cfg->switches[Sw::MsgNulToLf] != 0, p.msg_user_number, p.squish_user_dir);
}
void StartHudson() {
    const auto& p = cfg->paths;
    // A negative limit is raised to 0 before the cast, since -1 would turn into the largest
    // unsigned value.
    HudsWideInit(p.hudson_path, p.hudson_list_dir, p.hudson_user_number,
                 static_cast<std::uint64_t>(std::max(0, p.hudson_size_limit)), p.ra2_user_file);
}
void StartVire() {
    const auto& p = cfg->paths;
    VireWideInit(p.virebase_path, p.virebase_list_dir, p.virebase_user_number);
}
void StartJam() {
    JamInit(cfg->switches[Sw::JamRemoveDeleted] != 0);
}
void StartSquish() {
    const auto& p = cfg->paths;
    SquishInit(p.squish_user_dir, p.squish_user_number, cfg->switches[Sw::SquishCrashHold] != 0,
               p.squish_reuse, p.squish_scan);
}
void StartPcb() {
    PcbInit(cfg->paths.pcboard_path, cfg->paths.pcb_user_number);
}
void StartWCat() {
    // Raised to 0 for the same reason as the Hudson limit: as an unsigned number -1 would be
    // 4294967295.
    WCatInit(static_cast<std::uint32_t>(std::max(0, cfg->paths.wcat_user_number)));
}
void StartEzycom() {
    const auto& p = cfg->paths;
    EzycomInit(p.ezymsg_path, p.ezyuser_path, p.ezycom_user_number);
}
void StartXbbs() {
    XbbsInit(cfg->paths.xbbs_base_dir, cfg->paths.xbbs_user_number);
}

// Formats are started and stopped in the order of the rows. Opus and FTS-1 share one row and one
// pair of functions, so areas of both kinds start the Fido code once. A new format needs a row
// here to be started at all.
const FormatStart kFormats[] = {
    {kFmtEzycom, "%s Ezycom", StartEzycom, EzycomExit},
    {kFmtOpus | kFmtFts1, "%s Fido", StartFido, FidoExit},
    {kFmtVire, "%s Virebase", StartVire, VireExit},
    {kFmtHudson, "%s Hudson", StartHudson, HudsExit},
    {kFmtJam, "%s JAM", StartJam, JamExit},
    {kFmtPcb, "%s PCBoard", StartPcb, PcbExit},
    {kFmtSquish, "%s Squish", StartSquish, SquishExit},
    {kFmtWCat, "%s WildCat!", StartWCat, WCatExit},
    {kFmtXbbs, "%s AdeptXBBS", StartXbbs, XbbsExit},
};
// The masks of the rows that were started. A bit is set after start() has returned, so an exit
// during a start does not stop a format that was never ready.
std::uint32_t StartedFormats = 0;

}  // namespace

// Stops only what was started, which makes it usable from an exit at any stage of start-up.
// Clearing the mask keeps a second call from stopping a format twice. The area list goes last,
// after the formats are done.
void MsgbaseExit() {
    for (const FormatStart& f : kFormats)
        if (StartedFormats & f.mask) f.stop();
    StartedFormats = 0;
    Areas.Clear();
}

// The counterpart of Areas.ReadLastread in Initialize, under the same switch. It has to run before
// MsgbaseExit, which empties the list: with no areas left nothing is written.
void SaveAreaState() {
    // An unusable configuration never got as far as the area list, and
    // counts that were never scanned would overwrite good ones.
    if (AreasScanned && ExitCode != 33 && cfg && cfg->switches[Sw::AreaListState] &&
        Areas.count() > 0)
        Areas.WriteLastread();
}

void RestoreScreen() {
    // The windows go first, so that closing them cannot draw over the page put back below.
    win_close_all();
    // Empty when the program ends before Initialize has saved the page; then only the cursor is
    // set and shown.
    if (SavedScreen) {
        vid_restore_free(std::move(SavedScreen));
    }
    vid_set_cursor(SavedCursorRow, SavedCursorCol);
    vid_show_cursor();
    // The terminal is closed next: on an alternate screen the restored page
    // would go with it unseen, so only a terminal without one is drawn.
    if (!platform::screen_page_left_at_close()) platform::screen_flush();
}

void FreeConfigTables() {
    CfgSources.clear();
    Xlat.current.reset();
    for (auto& e : Xlat.escapes) e.reset();
    delete area_groups;
    // Set to null after the delete, as is qwk_config, so a second call deletes nothing and later
    // tests find no table.
    area_groups = nullptr;
    delete qwk_config;
    qwk_config = nullptr;
}

// Returns the index of the first match, or table.size() when there is none, so callers compare
// with the size. Empty entries are skipped, and an area without an echo id therefore matches
// nothing.
std::size_t FindInNameTable(const std::vector<std::string>& table, std::string_view text) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!table[i].empty() && EqualsNoCase(table[i], text)) return i;
    return table.size();
}

// True only when an area gained the mark here. Areas already marked don't count, which spares the
// caller a sort that would change nothing. A missing list file or one without names gives false.
bool MarkListedAreas() {
    StatusF(kLangReadingEcholists, "");
    std::vector<std::string> table;
    const std::string& name = cfg->paths.semaphores[Sem::NewMailList];
    if (!name.empty()) {
        // area_path is joined without adding a separator, so it must end with one itself.
        std::string path = name.find('/') != std::string::npos ? name : cfg->paths.area_path + name;
        ForEachLine(path, [&](std::string_view line) {
            std::string s = StripEnds(line.substr(0, 80), false);
            if (!s.empty()) table.push_back(std::move(s));
        });
    }
    if (table.empty()) return false;
    bool marked = false;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* a = Areas.at(i);
        if (a && FindInNameTable(table, a->echo_id()) < table.size()) {
            // Asked before the mark is set in the next step; afterwards every listed area would
            // seem to have had it already.
            marked = marked || !a->in_mark_set(Areas.current_mark_set);
            a->set_mark_set(Areas.current_mark_set, true);
        }
    }
    return marked;
}

void ReadAddressMacros() {
    std::string dir;
    // The FD variable goes before the configuration's directory, but only for a file name without
    // a slash; a name with one is used as configured.
    if (const char* fd = std::getenv("FD"); fd && *fd)
        dir = WithSeparator(ToSlashes(fd));
    else
        dir = ConfigLocation.home;
    std::string& name = cfg->paths.macro_file_name;
    // The full path replaces the name in cfg, so later users of the setting find the same file.
    // Initialize has saved the compiled configuration by then, which therefore keeps the name as
    // configured.
    if (name.find('/') == std::string::npos) name = dir + name;
    if (!file_exists(name)) return;
    StatusF(kLangReadingAddressMacros, "");
    ForEachLine(name, [](std::string_view line) {
        std::string s = StripEnds(line, true);
        // Leading blanks are already gone, so an indented ";" starts a comment line as well.
        if (!s.empty() && s[0] != ';') AddressMacroFromText(s);
    });
}

void LoadEscapeTables() {
    LoadEscapeTablesInto(Xlat);
}

namespace {

// The area-list columns for the layout width and the areas there are.
void LayOutAreaList() {
    // Gathers the widest echo id and the kinds of groups in use. It has to run again when the
    // areas or the layout width change, as ScreenResized does for the width.
    int longest = 0;
    bool grouped = false, numeric = false;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* a = Areas.at(i);
        if (!a) continue;
        longest = std::max(longest, static_cast<int>(a->echo_id().size()));
        if (a->cfg().groupid) grouped = true;
        if (a->cfg().groupid & 0x8000) numeric = true;
    }
    // Numbers need three columns and letters one. A single numeric group, marked by the bit
    // 0x8000, widens the column for the whole list; without groups or with the switch off it takes
    // no room.
    const int group_width = grouped && cfg->switches[Sw::AreaListGroups] ? (numeric ? 3 : 1) : 0;
    AreaListColumns = LayoutAreaColumns(cfg->areas.area_columns, LayoutColumns, longest,
                                        cfg->areas.area_id_width, group_width);
}

}  // namespace

void ScreenResized(int rows, int cols) {
    vid_update_info();
    LayoutRows = rows;
    LayoutColumns = cols;
    ++ScreenLayoutGeneration;
    if (cfg) {
        // The places are put back to their configured values first, because AdjustReaderWidths
        // changes them. Adjusting the result of the last resize again would add one change to the
        // other.
        cfg->reader.date_field = cfg->reader.configured_places.date;
        cfg->reader.name_field = cfg->reader.configured_places.name;
        cfg->reader.node_field = cfg->reader.configured_places.node;
        AdjustReaderWidths(cfg->reader, cols);
        LayOutAreaList();
    }
    SetDialogRow((rows - 1) / 2);
    // Whatever the old size left is wiped; the windows are drawn again on a
    // blank screen, the lowest first.
    vid_fill_box(0, 0, rows - 1, cols - 1, ' ', 0x07);
    // With a single row there is none left above the status line, and rows - 2 would be negative.
    if (BackgroundWindow > 0 && rows > 1) win_reshape(BackgroundWindow, 0, 0, rows - 2, cols - 1);
    MoveStatusLine();
    if (screen_relayout) screen_relayout();
    // Menus and pick lists open over that screen come back inside the new one.
    win_follow_resize(true);
}

// The status line gets the last row and the background all rows above it: with 25 rows, row 24 and
// rows 0 to 23. ScreenResized uses the same split and must be kept in step with it.
void OpenMainWindows() {
    const int rows = LayoutRows, cols = LayoutColumns;
    const int status = ColourSlot(kColourSetStatus, 1);
    StatusWindowHandle = win_open(rows - 1, 0, rows - 1, cols - 1, 5, status, status);
    SetStatusWindow(StatusWindowHandle);
    SetStatusLine("");
    const int back = ColourSlot(kColourSetBackground, 1);
    BackgroundWindow = win_open(0, 0, rows - 2, cols - 1, 5, back, back);
    // Called right after the background window is opened, since it is given no window handle. 0xB1
    // is the medium shade block of code page 437.
    win_fill(0, 0, rows - 2, cols - 1, 0xB1, back);
}

void ShowBanner() {
    const int rows = LayoutRows, cols = LayoutColumns;
    const int frame = ColourSlot(kColourSetInfo, 1), text = ColourSlot(kColourSetInfo, 2);
    BannerWindow = win_open(1, 2, rows - 4, cols - 4, 1, frame, text);
    static const char* const kLogo[6] = {
        "#   # ### ####  #### #### #   #",  //
        "#   #  #  #   # #    #  # ##  #",  //
        "#   #  #  ####  ###  #  # # # #",  //
        " # #   #  #  #  #    #  # #  ##",  //
        "  #   ### #   # #### #### #   #",  //
        "",
    };
    for (int i = 0; i < 5; ++i) win_print(i, 0, text, kLogo[i]);
    // Ends the version at column 42, left of the dividing line in column 45: 20 characters start
    // at column 23. A text longer than 43 starts at column 0.
    const int vlen = static_cast<int>(LongVersionText.size());
    win_print(4, std::max(0, 43 - vlen), text, LongVersionText);
    static const char* const kIdent[4] = {"FidoNet message reader", "and editor for Linux",
                                          "Reads and writes the bases", "tossers share"};
    for (int i = 0; i < 4; ++i) win_print(i, 46, text, kIdent[i]);
    char buf[160];
    std::snprintf(buf, sizeof buf, "(C) %s The Vireon authors", kBuildDate + 7);
    win_print(5, 46, text, buf);
    // The columns inside the border: the window runs from column 2 to cols - 4, and the border
    // takes one on each side. With 80 columns this is 73.
    const int inner = cols - 4 - 2 - 1;
    win_hline(6, 0, inner, 0, frame);
    win_vline(0, 45, 6, 0, frame);
    auto centre = [&](int row, const char* s) {
        // Half of the free columns go to the left: a text of 17 in 73 columns starts at column 28.
        // One wider than the window starts at 0.
        const int len = static_cast<int>(std::strlen(s));
        win_print(row, std::max(0, (inner - len) / 2), text, s);
    };
    centre(8, "---*-*-*** Open Edition ***-*-*---");
    centre(10, "Works directly on the message bases");
    centre(11, "that tossers and BBS packages share,");
    centre(12, "in their own formats and locking.");
    centre(13, "It never changes a message it was not asked to.");
    // These three rows count from the bottom of the screen. With 25 rows they are 15 to 17, below
    // the fixed text that ends in row 13.
    centre(rows - 10, "Built from source");
    centre(rows - 9, "by the Vireon authors");
    std::snprintf(buf, sizeof buf, "Compiled on %s %s", kBuildDate, __TIME__);
    centre(rows - 8, buf);
    StatusF(kLangInitializing, "");
    // Without this the banner might not be seen until later output, and the steps after it can
    // take a while.
    platform::screen_flush();
}

void RemoveDBridgeFlags(std::string_view area_path) {
    // The names are looked up without regard to case, as the mailer may write either.
    for (const char* flag : {"DBRIDGE.NMW", "DBRIDGE.EMW"})
        pfile::force_delete(std::string(area_path) + flag);
}

// The order of the steps matters. Configuration, language, keys and help are read first, then the
// screen opens, the compiled file is saved, and only then are settings converted for this run.
// Sorting and layout follow, and the message-base formats start last.
void Initialize(int argc, char** argv) {
    InitializeFirstSteps(argc, argv);

    int force = StartOpts.force_recompile;
    bool text_read = LoadConfig(force);
    // Comes after LoadConfig because the questions ask for what the configuration just read still
    // lacks. If the user gives up, the unfinished file is deleted so that the next start does not
    // take it for a complete one.
    if (StartOpts.install && FinishInstall() != 0) {
        std::printf("\n*** INSTALL NOT COMPLETED ***\n");
        pfile::force_delete(ConfigLocation.config);
        // A set-up script must see that there is no configuration to start with.
        ExitCode = 33;
        EndProgram(ExitCode);
    }
    // One place for every file the program keeps: HOMEPATH, else the
    // directory of the configuration file.
    if (cfg->paths.home_path.empty()) cfg->paths.home_path = ConfigLocation.home;

    ProgramLog.open(HomeJoin(cfg->paths.log_name).c_str(), LongVersionText.c_str(), "VRN2",
                    cfg->paths.log_style, 0, VSH_DENYWR);

    // Each reader has an if of its own. Joined with ||, the first one to return true would keep
    // the others from running.
    if (ReadLanguageFile(force)) text_read = true;
    if (ReadKeyBindings(force)) text_read = true;
    if (CompileHelp(force)) text_read = true;
    InitSoundcard();

    if (!cfg->switches[Sw::KeybKeypad]) the_keyboard.keypad_translation_off = 1;

    // The pause comes before the screen is opened, which would hide the messages on the console.
    if (CfgErrorCount != 0) {
        std::printf("\n* Total CFG errors found: %i. Press almost any key to continue.",
                    CfgErrorCount);
        std::fflush(stdout);
        // Keys typed ahead would end the pause before anything was read. The stacked keys are
        // stuffed only afterwards, so this wait cannot use them up either.
        kbd_flush();
        kbd_clear_stuffed();
        kbd_read_key(0);
    }

    // One source of keys is used. With the switch on, only the configured start keys count and
    // those of the command line are left out; otherwise the command line goes before the
    // configured ones.
    if (cfg->switches[Sw::KeybFlush]) {
        kbd_flush();
        kbd_clear_stuffed();
        if (!cfg->screen.start_keys.empty()) StuffKeys(cfg->screen.start_keys);
    } else if (!StartOpts.key_stack.empty()) {
        StuffKeys(StartOpts.key_stack);
    } else if (!cfg->screen.start_keys.empty()) {
        StuffKeys(cfg->screen.start_keys);
    }

    ApplyEntryMode(editor_settings);

    std::printf("\n");
    // Text still waiting in stdout has to be on the console before the screen layer takes the
    // terminal over, or it could appear in the middle of the page.
    std::fflush(stdout);
    platform::screen_open_terminal();
    vid_update_info();
    vid_get_cursor(SavedCursorRow, SavedCursorCol);
    LayoutRows = platform::screen_rows();
    LayoutColumns = platform::screen_cols();
    // Saved at the size found, before the rows, colours or cursor are changed, so RestoreScreen
    // can give back the user's own page.
    SavedScreen = vid_save_rect(0, 0, LayoutRows - 1, LayoutColumns - 1);
    // A raw video mode (above 255) only makes the video layer look again.
    if (cfg->screen.screen_mode > 255)
        vid_update_info();
    else if (cfg->screen.screen_mode != 0)
        vid_set_rows(cfg->screen.screen_mode);
    vid_set_intensity(cfg->colours.intense_background);
    // Read a second time because the video mode set above may have changed the number of rows.
    LayoutRows = platform::screen_rows();
    LayoutColumns = platform::screen_cols();
    vid_hide_cursor();
    // Configured sizes below 10 rows or 80 columns are ignored and the terminal's own size stays.
    // A later resize goes by the real size again, whatever is configured.
    if (cfg->screen.screen_rows >= 10) LayoutRows = cfg->screen.screen_rows;
    if (cfg->screen.screen_columns >= 80) LayoutColumns = cfg->screen.screen_columns;

    // The working widths go apart from the configured ones; the editor
    // settings are stored as configured and converted once they are saved.
    AdjustEditorWidths(cfg->editor_kw, LayoutColumns);
    ApplyConfiguredPalette(*cfg);

    WireProgram();
    if (cfg->screen.key_read_mode == 1) {
        the_keyboard.poll_mode = 1;
        the_keyboard.idle_period = 500;
        the_keyboard.idle_start = kbd_clock_ms();
    }
    // During start-up questions sit six rows below the middle: with 25 rows, in row 18.
    // ScreenResized sets the middle row itself.
    SetDialogRow((LayoutRows - 1) / 2 + 6);

    bool any_area = false;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* a = Areas.at(i);
        if (!a) continue;
        // Separators are only lines in the list, so a list made up of nothing else still counts as
        // having no areas.
        if (!a->is_separator()) any_area = true;
        // Net 0 marks an area without an address of its own; it takes the first AKA.
        if (!cfg->ident.akas.empty() && a->cfg().aka.net == 0)
            a->cfg().aka = cfg->ident.akas[0].addr;
    }
    if (!any_area)
        ReportConfigFailure("There do not seem to be any mail areas defined.",
                            "Check your setup of mail areas.");
    if (cfg->ident.users.empty())
        ReportConfigFailure("There do not seem to be any USERNAME's defined.",
                            "Check your setup of USERNAME's.");
    if (!AnyKeyBinding())
        ReportConfigFailure("There do not seem to be any command keys defined.",
                            "Check your key setup in VIREKEYS.CFG.");
    if (cfg->ident.origins.empty()) CfgOrigin("");

    OpenMainWindows();
    // Set only once both windows are open, since the handler moves them.
    platform::screen_set_resize_handler(ScreenResized);
    ShowBanner();
    if (exit_hooks.handle_event) exit_hooks.handle_event("Startup");

    // Saved when at least one of the files was read as text. This has to stay ahead of the steps
    // below that fit settings to this terminal or take them from the command line, or those would
    // end up in the compiled file.
    if (text_read) SaveConfig();
    editor_settings->adjust_widths(LayoutColumns);
    CfgSources.clear();
    // Header-view places are converted only after the compiled file is written.
    cfg->reader.configured_places = {cfg->reader.date_field, cfg->reader.name_field,
                                     cfg->reader.node_field};
    AdjustReaderWidths(cfg->reader, LayoutColumns);

    // Reads back what SaveAreaState stored at the last exit, ahead of the sort below.
    if (cfg->switches[Sw::AreaListState]) Areas.ReadLastread();
    if (!StartOpts.start_area.empty() || cfg->areas.first_area.empty()) {
    } else {
        // Used only when no -E was given, and cut to the same length as the value of that switch.
        StartOpts.start_area = cfg->areas.first_area.substr(0, kStartAreaRoom);
    }
    // The -S order replaces the configured one for this run only, as the compiled file is already
    // written.
    if (!StartOpts.sort_spec.empty()) cfg->areas.area_order = StartOpts.sort_spec;
    Areas.Sort(cfg->areas.area_order.c_str());
    // Written after the sort, so the lines follow the order of the list.
    if (StartOpts.write_area_file) WriteAreaDefList(Areas, ConfigLocation.home + "VIREAREA.INC");

    LayOutAreaList();

    DrawStatusLine();
    // The start-up scan goes through the list as sorted here; marks it gains
    // can move areas in an order that ranks by them.
    if (MarkListedAreas()) Areas.Sort(cfg->areas.area_order.c_str());
    DrawStatusLine();
    ReadAddressMacros();
    DrawStatusLine();
    LoadEscapeTables();
    DrawStatusLine();

    StatusF(kLangLockShare, LanguageText(kLangChecking));
    msgbase_cfg.log = &ProgramLog;
    msgbase_cfg.trace_scans = StartOpts.debug_trace;
    // Locking needs both the configured share mode and a file system that accepts locks. With
    // share mode 0 the trial file is not made at all.
    msgbase_cfg.locking = cfg->paths.share_mode != 0 && LockingWorksIn(CfgHomeDir());
    msgbase_cfg.usernames.clear();
    for (const ConfigUser& u : cfg->ident.users) msgbase_cfg.usernames.push_back(u.name);
    msgbase_cfg.share_mode = cfg->paths.share_mode;
    msgbase_cfg.pm_options = static_cast<std::uint32_t>(cfg->screen.personal_options);
    msgbase_cfg.max_msg_size = static_cast<std::uint32_t>(editor_settings->max_msg_size);

    for (const FormatStart& f : kFormats) {
        // Formats that no area uses are not started, so their settings need not be filled in.
        if (!(Areas.formats_in_use & f.mask)) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, f.text, LanguageText(kLangChecking));
        SetStatusLine(buf);
        DrawStatusLine();
        f.start();
        // Recorded for MsgbaseExit, which stops just the formats noted here.
        StartedFormats |= f.mask;
    }
    SetStatusLine("...");
    DrawStatusLine();
    if (DBridgeMode) RemoveDBridgeFlags(cfg->paths.area_path);
    // The banner stays up until the formats have started, so their progress shows in the status
    // line beneath it.
    win_delete(BannerWindow);
    BannerWindow = 0;
    dbg_check_all(__FILE__, __LINE__);
}
