// What start-up settles and the rest of the program reads: the options from
// VRNCMD and the command line, D'Bridge editor mode, the version texts, where
// the configuration file lies, the program log, and the environment the
// configuration search (and the shipped help) looks in.
#pragma once

#include <cstddef>
#include <string>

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

// Fills LongVersionText and ShortVersionText from the program's name and version.
void BuildVersionTexts();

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

// Environment and process facts the search reads; tests give their own.
struct SearchEnvironment {
    std::string vrn2, vireon, vrn;  // the environment variables (empty: unset)
    std::string cwd;                // current directory
    std::string program_dir;        // directory of the running program
};
SearchEnvironment CurrentSearchEnvironment();
