// Program start-up: options from VRNCMD and the command line, the usage text,
// command-line key stacking, the search for the configuration file and the
// first steps of Initialize.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Room of the fixed fields the options live in (terminator not counted).
inline constexpr std::size_t kCmdWordRoom = 255;   // one VRNCMD value or argument
inline constexpr std::size_t kPathRoom = 259;      // configuration and install paths
inline constexpr std::size_t kStartAreaRoom = 80;  // echo id
inline constexpr std::size_t kSortSpecRoom = 20;
inline constexpr std::size_t kKeyStackRoom = 80;

// Options set by ParseCmdLineSwitch and read during start-up and later.
struct StartupOptions {
    std::string config_path;       // -C; when set the search is skipped
    bool quiet = true;             // -Q sets, -V clears
    bool very_verbose = false;     // -VV
    bool old_keywords = true;      // -D clears, -D- sets
    std::string start_area;        // -E<echoid>
    bool export_soup = false;      // -EXPORTSOUP
    bool import_soup = false;      // -IMPORTSOUP
    int force_recompile = 0;       // -F 1, -FF 2, -F- 0, -INSTALL 1
    bool install = false;          // -INSTALL[=path]
    std::string install_path;      // with a trailing separator
    bool mute = false;             // -M
    int share_mode = 0x40;         // -N gives 0 (deny none otherwise)
    bool no_scan = false;          // -NOSCAN
    std::string sort_spec;         // -S<sortspec>
    int timeout = -1;              // -T<seconds>
    bool write_area_file = false;  // -W
    bool guard_pages = false;      // -X
    bool debug_trace = false;      // -Y
    bool usage = false;            // -? or -H
    std::string key_stack;         // non-switch words, each followed by a blank

    bool config_path_refused = false;  // -C named a path too long to hold

    bool operator==(const StartupOptions&) const = default;
};

extern StartupOptions StartOpts;
extern bool DBridgeMode;
extern std::string LongVersionText;
extern std::string ShortVersionText;

// Paths that follow from the configuration file found.
struct ConfigPaths {
    std::string config;    // the configuration file
    std::string compiled;  // same directory and name, extension ".veo"
    std::string home;      // its directory, with a trailing separator
};
extern ConfigPaths ConfigLocation;

// The program log; start-up points the library's report log at it.
class vlog;
extern vlog ProgramLog;

enum class SwitchResult { ok, cut, refused };

// Handles one word of VRNCMD or of the command line. Over-long values are cut
// (start area) or refused (paths, sort specification, key-stacking overflow)
// with a message on standard error; refused words change nothing.
SwitchResult ParseCmdLineSwitch(std::string_view word, StartupOptions& opts = StartOpts);

// Splits a VRNCMD value into words at every character below '!' and hands each
// to ParseCmdLineSwitch. A value longer than the work buffer is refused whole.
bool ParseCmdEnvironment(std::string_view value, StartupOptions& opts = StartOpts);

// Handles argv[1..]; in D'Bridge editor mode the arguments are not used.
// Returns true when D'Bridge mode is on.
bool ParseCmdLineArgs(int argc, const char* const* argv, StartupOptions& opts = StartOpts);

// Deletes the D'Bridge mail-waiting flags in the area directory.
void RemoveDBridgeFlags(std::string_view area_path);

void BuildVersionTexts();
std::string UsageText();

// When dir joined to name is an existing file (not a directory), appends the
// name to dir and returns 1; otherwise leaves dir alone and returns 0.
int TryCfgFile(std::string& dir, std::string_view name);

// Environment and process facts the search reads; tests give their own.
struct SearchEnvironment {
    std::string vrn2, vireon, vrn;  // the environment variables (empty: unset)
    std::string cwd;                // current directory
    std::string program_dir;        // directory of the running program
};
SearchEnvironment CurrentSearchEnvironment();

struct ConfigRecord;
class EditorSettings;
// Start-up steps on the screen: the string-entry mode the editor settings ask
// for (EDITCLEARONTYPE), and the configured palette registers (those not -1).
void ApplyEntryMode(const EditorSettings* editor);
void ApplyConfiguredPalette(const ConfigRecord& config);

// Steps of the exit clean-up: the area marks saved (when switched on and the
// areas were scanned), every started format's exit and the area list
// cleared, the configuration's tables, groups and QWK configuration freed,
// and the screen given back as start-up found it.
void SaveAreaState();
// A signal asked the program to end (the key wait saw it): it leaves as a
// quit would, the area being read closed so that its last-read is stored,
// then the exit routines save the area state and give the terminal back.
void EndOnRequest();
void MsgbaseExit();
void FreeConfigTables();
void RestoreScreen();

// Whether byte-range locks work on files of a directory: a temporary file
// there is made, locked, unlocked and removed. Drivers lock only when it does.
bool LockingWorksIn(std::string_view dir);

// Finds the configuration file (or uses opts.config_path) and derives the
// compiled path and the home directory. The file need not exist.
ConfigPaths FindConfigFile(const StartupOptions& opts, const SearchEnvironment& env);

// Key stacking: stuffs the keys a text describes ("^M", "@59", "@x",
// quoted text, decimal key codes, "!" to drop the keys stuffed so far).
void StuffKeys(std::string_view text);
void StuffCharKey(unsigned char ch);

// Start-up up to the configuration search (and its failure); ends the
// program itself for the usage text and a missing configuration.
void InitializeFirstSteps(int argc, char** argv);

// The whole start-up, from the command line to the first screen. Ends the
// program itself on the start-up failures and on an unusable configuration
// (exit code 33).
void Initialize(int argc, char** argv);

// Area-list columns, in the order A M D C P U N E G: start and width.
struct AreaColumns {
    std::array<int, 9> start{};
    std::array<int, 9> width{};
};
extern AreaColumns AreaListColumns;
// Rows and columns the screens are laid out for.
extern int LayoutRows, LayoutColumns;

// The terminal's new size, taken at a key wait: the layout values follow it,
// the screen is wiped, the main windows and the status line move to the new
// edges and the screen that is up lays itself out again.
void ScreenResized(int rows, int cols);

// Lays the area list out: the configured column format (letters, each with
// an optional width), the screen width, the longest echo id, the configured
// echo-id width (0 none, negative added to the longest) and the group width.
AreaColumns LayoutAreaColumns(std::string_view format, int columns, int echo_id_len,
                              int id_width_cfg, int group_width);

// Index of the first entry equal to text (no regard to case), else the size.
std::size_t FindInNameTable(const std::vector<std::string>& table, std::string_view text);

// Marks the areas the new-mail list file names in the current mark set; true
// when an area was not marked there before.
bool MarkListedAreas();
void ReadAddressMacros();
void LoadEscapeTables();
void OpenMainWindows();
void ShowBanner();
