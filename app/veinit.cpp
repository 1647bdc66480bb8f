/*
 * Turns the VRNCMD variable, the command line and the search environment into start options,
 * version texts and configuration paths. Initialize drives the sequence: VRNCMD is parsed before
 * the arguments, so an argument can replace its settings, while stacked key words from both add
 * up. The configuration is located only after the switches are read, because -C overrides the
 * search. StuffKeys stands apart from that sequence and translates key-stack text into key codes
 * for the keyboard buffer.
 */
#include "app/veinit.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/vedoss.h"
#include "platform/ppath.h"
#include "vall/vdbgtrk.h"
#include "vall/verrtext.h"
#include "vall/vfile.h"
#include "vall/vhooks.h"
#include "vall/vkbdbase.h"
#include "vall/vlog.h"
#include "vall/vmemory.h"
#include "vall/vvidinit.h"

StartupOptions StartOpts;
bool DBridgeMode = false;
std::string LongVersionText;
std::string ShortVersionText;
ConfigPaths ConfigLocation;
vlog ProgramLog;

namespace {

// Identity of the program.
constexpr const char* kLongName = "Vireon";
constexpr const char* kShortName = "VRN";
constexpr const char* kLongSuffix = "/2";
constexpr const char* kShortSuffix = "2";
constexpr const char* kCompiledExt = ".veo";
constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 1;
constexpr const char* kBuildDate = __DATE__;  // "Mmm dd yyyy"

void ReportBadInput(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Keeps error messages short: 24 characters pass whole, while 25 become the first 24 plus three
// dots.
std::string Shorten(std::string_view s) {
    if (s.size() <= 24) return std::string(s);
    return std::string(s.substr(0, 24)) + "...";
}

char Upper(char c) {
    // The inner cast matters because toupper is undefined for a negative char other than EOF.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// Decimal value as the C library's atoi reads it, held within int.
int DecimalValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        // Stopping here keeps v far from overflow however many digits follow. The sign is applied
        // afterwards, so "-99999999999" gives -2147483647.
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

// An empty text stays empty instead of becoming "/", the root directory. FindConfigFile and
// -INSTALL both rely on that for a directory that is not known.
std::string WithSeparator(std::string s) {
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
    kbd_flush();
    kbd_clear_stuffed();
}

}  // namespace

// Applies one word to opts. A word without a leading "-" or "/" joins the key stack. The result is
// refused when a limit keeps the word out and cut when a start area was shortened; unknown
// switches count as ok.
SwitchResult ParseCmdLineSwitch(std::string_view word, StartupOptions& opts) {
    if (word.empty()) return SwitchResult::ok;
    const bool is_switch = word[0] == '-' || word[0] == '/';
    if (word.size() > kCmdWordRoom) {
        // An overlong -C word has to leave a mark even though it is dropped, because Initialize
        // must stop rather than start with some other configuration.
        if (is_switch && word.size() > 1 && Upper(word[1]) == 'C') opts.config_path_refused = true;
        ReportBadInput("Ignored a command-line word longer than 255 characters: " + Shorten(word));
        return SwitchResult::refused;
    }
    if (!is_switch) {
        // The extra 1 is the blank appended below, which keeps stacked words apart when StuffKeys
        // reads them.
        if (opts.key_stack.size() + word.size() + 1 > kKeyStackRoom) {
            ReportBadInput("Key stacking is limited to 80 characters; ignored: " + Shorten(word));
            return SwitchResult::refused;
        }
        opts.key_stack.append(word);
        opts.key_stack += ' ';
        return SwitchResult::ok;
    }

    // Name up to the first blank or "="; the value follows the "=".
    std::string_view rest = word.substr(1);
    std::size_t i = 0;
    while (i < rest.size() && static_cast<unsigned char>(rest[i]) <= ' ') ++i;
    std::size_t name_start = i;
    while (i < rest.size() && static_cast<unsigned char>(rest[i]) > ' ' && rest[i] != '=') ++i;
    std::string_view name = rest.substr(name_start, i - name_start);
    while (i < rest.size() && rest[i] == ' ') ++i;
    // The "=" is optional once a blank has ended the name: "-T=30", "-T = 30" and "-T 30", each
    // passed as one word, all give the value "30".
    if (i < rest.size() && rest[i] == '=') {
        ++i;
        while (i < rest.size() && rest[i] == ' ') ++i;
    }
    const std::string_view given_value = rest.substr(i);
    // Must come before name.substr(1) and name[0]: substr throws on an empty view. A lone "-"
    // therefore passes without effect.
    if (name.empty()) return SwitchResult::ok;
    // Without a separate value the rest of the name serves as one, so "-T300" equals "-T=300". A
    // value starting with "-" means off: "-M-" gives "-" and clears on.
    const std::string_view value = given_value.empty() ? name.substr(1) : given_value;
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
            opts.old_keywords = !on;
            break;
        case 'E':
            // Only the full word selects the export; anything else starting with E names an area,
            // so "-EXPORT" means the area "XPORT".
            if (EqualsNoCase(name, "EXPORTSOUP")) {
                opts.export_soup = true;
            } else {
                // Unlike an overlong path or sort specification, an overlong area name is still
                // used in its shortened form.
                opts.start_area = std::string(value.substr(0, kStartAreaRoom));
                if (value.size() > kStartAreaRoom) return SwitchResult::cut;
            }
            break;
        case 'F':
            // "-F" gives 1, "-FF" gives 2 and "-F-" gives 0.
            opts.force_recompile = (on ? 1 : 0) + (second == 'F' ? 1 : 0);
            break;
        case 'I':
            if (EqualsNoCase(name, "INSTALL")) {
                std::string path =
                    given_value.empty() ? std::string() : WithSeparator(ToSlashes(given_value));
                // Measured after conversion and the added slash, since that is the text to be
                // stored. Returning before the assignments below leaves install and
                // force_recompile as they were.
                if (path.size() > kPathRoom) {
                    ReportBadInput("The install path is longer than 259 characters: " +
                                   Shorten(given_value));
                    return SwitchResult::refused;
                }
                opts.install = true;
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
            // The full word is needed here too: "-N", and even "-NOSC", clears the share mode
            // instead.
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
            // A missing or non-numeric value reads as 0.
            opts.timeout = DecimalValue(value);
            break;
        case 'V':
            // Undoes an earlier -Q. A plain "-V" after "-VV" also drops back to the lower level.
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

// Splits the value at blanks and control characters. Quotes have no meaning here, so a switch
// value cannot contain a blank. A refused word does not stop the later ones, and the result is
// still true; false means that the whole value was too long.
bool ParseCmdEnvironment(std::string_view value, StartupOptions& opts) {
    if (value.size() > kCmdWordRoom) {
        ReportBadInput("VRNCMD is longer than 255 characters and was ignored.");
        return false;
    }
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && static_cast<unsigned char>(value[i]) < '!') ++i;
        std::size_t start = i;
        while (i < value.size() && static_cast<unsigned char>(value[i]) >= '!') ++i;
        // Trailing blanks end the loop with an empty word, which is skipped.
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

// Returns true when the program path contains DBEDIT.EXE and some argument contains INTERNAL, in
// either case of letters. No argument is then parsed as a switch or stacked key, so opts keeps
// what it held before the call.
bool ParseCmdLineArgs(int argc, const char* const* argv, StartupOptions& opts) {
    bool dbridge = false;
    if (argc > 0 && argv[0] && ContainsNoCase(argv[0], "DBEDIT.EXE")) {
        for (int i = 1; i < argc; ++i)
            if (argv[i] && ContainsNoCase(argv[i], "INTERNAL")) dbridge = true;
    }
    if (!dbridge)
        for (int i = 1; i < argc; ++i)
            if (argv[i]) ParseCmdLineSwitch(argv[i], opts);
    return dbridge;
}

// Produces "Vireon/2 3.0.1" and "VRN2 3.0.1".
void BuildVersionTexts() {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%s%s%s %s%i.%i.%i%s", "", kLongName, "", kLongSuffix, "",
                  kVersionMajor, kVersionMinor, kVersionPatch, "");
    LongVersionText = buf;
    std::snprintf(buf, sizeof buf, "%s%s%s%s %s%i.%i.%i%s", "", kShortName, "", kShortSuffix, "",
                  kVersionMajor, kVersionMinor, kVersionPatch, "");
    ShortVersionText = buf;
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
    // Lets the usage text be requested before Initialize has built the version texts.
    if (LongVersionText.empty()) BuildVersionTexts();
    std::string out;
    char buf[160];
    // The version is padded or cut to 41 columns. The offset 7 skips "Mmm dd " in the build date,
    // leaving the year.
    std::snprintf(buf, sizeof buf, "%-41.41s(C) %s The Vireon authors. All rights reserved.\n",
                  LongVersionText.c_str(), kBuildDate + 7);
    out += buf;
    out += std::string(79, '-') + "\n\n";
    out += "Commandline syntax: VRN2 [-options] [keystacking]\n\n";
    for (const Line& l : lines) {
        std::snprintf(buf, sizeof buf, "%-16s%s\n", l.sw, l.text);
        out += buf;
    }
    out += "\nAny non-option parameter is stuffed into the keyboard buffer.\n\n\n";
    return out;
}

// On success dir turns from a directory into the full file path. On failure it is unchanged, which
// lets callers chain two names with "||" on the same variable. The directory must already end in a
// slash.
int TryCfgFile(std::string& dir, std::string_view name) {
    std::string path = dir + std::string(name);
    if (!IsExistingFile(path)) return 0;
    dir = path;
    return 1;
}

SearchEnvironment CurrentSearchEnvironment() {
    SearchEnvironment env;
    auto get = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    // Unset and empty variables both arrive as empty strings, so FindConfigFile passes over either
    // kind.
    env.vrn2 = get("VRN2");
    env.vireon = get("VIREON");
    env.vrn = get("VRN");
    std::error_code ec;
    // The error_code overloads report failure without throwing. An unreadable working directory
    // comes back empty, and FindConfigFile then uses "/".
    env.cwd = std::filesystem::current_path(ec).string();
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) env.program_dir = exe.parent_path().string();
    return env;
}

// Searches in order: the -C path, the directory of the first variable set, the working directory,
// the program's directory. The result is a completed path and no proof that the file exists;
// Initialize tests that.
ConfigPaths FindConfigFile(const StartupOptions& opts, const SearchEnvironment& env) {
    const std::string cwd = WithSeparator(env.cwd.empty() ? std::string("/") : env.cwd);
    std::string path;
    if (!opts.config_path.empty()) {
        path = opts.config_path;
    } else {
        bool found = false;
        for (const auto* var : {&env.vrn2, &env.vireon, &env.vrn}) {
            if (var->empty()) continue;
            std::string dir = WithSeparator(ToSlashes(*var));
            if (dir.size() > kPathRoom) {
                ReportBadInput("Ignored a configuration directory longer than 259 characters: " +
                               Shorten(*var));
            } else if (TryCfgFile(dir, "vrn2.cfg") || TryCfgFile(dir, "vireon.cfg")) {
                path = dir;
                found = true;
            }
            break;  // only the first variable that is set counts
        }
        // Also reached when the variable's directory held neither file or was too long; the
        // remaining variables are not tried.
        if (!found) {
            std::string dir = cwd;
            if (TryCfgFile(dir, "vrn2.cfg") || TryCfgFile(dir, "vireon.cfg")) {
                path = dir;
                found = true;
            }
        }
        // This leaves a directory without a file name, which the completion below turns into
        // "vireon.cfg". If the program directory is unknown too, the working directory is filled
        // in.
        if (!found) path = WithSeparator(env.program_dir);
    }

    // Complete the path: directory, name and extension.
    path = ToSlashes(path);
    // Example: "-Ccfg/my" started in /srv splits into "cfg/" and "my", giving /srv/cfg/my.cfg and
    // the compiled /srv/cfg/my.veo.
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir.empty())
        dir = cwd;
    else if (dir[0] != '/')
        dir = cwd + dir;  // a relative directory is taken from where we started
    // Only the last dot counts, so "a.b.cfg" has the name "a.b". An extension the user gave is
    // kept for the configuration, while the compiled file takes its own.
    std::size_t dot = file.rfind('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (name.empty()) name = "vireon";
    if (ext.empty() || ext == ".") ext = ".cfg";

    ConfigPaths out;
    out.config = dir + name + ext;
    out.compiled = dir + name + kCompiledExt;
    out.home = dir;
    return out;
}

// A key code holds the scan code in the high byte and the character in the low byte.
void StuffCharKey(unsigned char ch) {
    StuffKey(static_cast<std::uint16_t>((key_scan_code(ch) << 8) | ch));
}

// Reads the text once from left to right; the first character of each item selects its form: "!"
// clears, quotes enclose literal text, digits give a key code, "@" a scan code, "^" or "~" a
// control key. Other characters are stuffed as themselves.
void StuffKeys(std::string_view text) {
    const std::size_t n = text.size();
    auto skip_word = [&](std::size_t& i) {
        while (i < n && text[i] != ' ' && text[i] != '\t') ++i;
    };
    auto read_number = [&](std::size_t& i) {
        unsigned long v = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + static_cast<unsigned>(text[i] - '0');
            // The cap is reapplied at each further digit, so a long number cannot wrap round into
            // a valid key code.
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
            DropStuffedKeys();
            ++i;
        } else if (c == '"' || c == '\'') {
            ++i;
            // Only the same quote character closes the text, so the other kind can be typed inside
            // it. An unclosed quote runs to the end.
            while (i < n && static_cast<unsigned char>(text[i]) != c)
                StuffCharKey(static_cast<unsigned char>(text[i++]));
            if (i < n) ++i;
        } else if (std::isdigit(c)) {
            unsigned long code = read_number(i);
            // Zero and codes above 65535 are dropped. Whatever is attached to the number is
            // skipped as well: "13abc" stuffs only 13.
            if (code > 0 && code <= 0xFFFF) StuffKey(static_cast<std::uint16_t>(code));
            skip_word(i);
        } else if (c == '@') {
            ++i;
            unsigned long scan = read_number(i);
            // Digits after "@" are the scan code itself: "@59" stuffs 59 * 256 = 15104, with no
            // character in the low byte. Without a number, the next character's scan code is
            // looked up.
            if (scan == 0 && i < n) scan = key_scan_code(static_cast<unsigned char>(text[i]));
            if (scan > 0 && scan <= 0xFF) StuffKey(static_cast<std::uint16_t>(scan << 8));
            skip_word(i);
        } else if (c == '^' || c == '~') {
            ++i;
            if (i < n) {
                // Letters map to their control codes: "^a" becomes 65 - 64 = 1, and "^[" gives 27.
                // Characters up to "@" yield zero or less and stuff nothing.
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

void Initialize(int argc, char** argv) {
    vhooks::error_exit = HookedErrorExit;
    vhooks::recorded_error_type = [] { return ErrorType; };
    query_os_version();
    set_os_version(os_version_major, os_version_minor);
    // Both parsers append to the key stack, so it must be emptied before the first one runs.
    StartOpts.key_stack.clear();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    if (const char* cmd = std::getenv("VRNCMD"); cmd && *cmd) ParseCmdEnvironment(cmd, StartOpts);
    DBridgeMode = ParseCmdLineArgs(argc, argv, StartOpts);
    BuildVersionTexts();

    // Help is printed before the configuration search, so it needs no configuration file.
    if (StartOpts.usage) {
        std::fputs(UsageText().c_str(), stdout);
        EndProgram(0);
    }

    // The guard and trace settings come from -X and -Y, so these calls must follow the parsing.
    page_set_guard_mode(StartOpts.guard_pages);
    dbg_heap_init();
    report_log = &ProgramLog;
    set_track_trace(StartOpts.debug_trace);
    track_init(-1);
    RegisterExitRoutine(ExitCleanup);
    // From here on the interrupt signal no longer ends the process.
    std::signal(SIGINT, SIG_IGN);

    // Has to precede the search: the refused path was not stored, so FindConfigFile would settle
    // on another file.
    if (StartOpts.config_path_refused) {
        std::printf("\n*** Cannot start: the configuration path is too long! ***\n");
        ExitCode = 33;
        EndProgram(ExitCode);
    }
    ConfigLocation = FindConfigFile(StartOpts, CurrentSearchEnvironment());

    std::printf("\r%s", LongVersionText.c_str());
    // FindConfigFile returns a path even when its search found nothing, so existence is checked
    // here; failure ends with exit code 33.
    if (!IsExistingFile(ConfigLocation.config)) {
        std::printf("\n*** Cannot start: %s not found! ***\n", ConfigLocation.config.c_str());
        ExitCode = 33;
        EndProgram(ExitCode);
    }
}
