// Program start-up: options from VRNCMD and the command line, the usage text,
// command-line key stacking, the search for the configuration file and the
// first steps of Initialize.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/startup_state.h"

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

std::string UsageText();

// When dir joined to name is an existing file (not a directory), appends the
// name to dir and returns 1; otherwise leaves dir alone and returns 0.
int TryCfgFile(std::string& dir, std::string_view name);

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

// Rows and columns the screens are laid out for.
extern int LayoutRows, LayoutColumns;

// The terminal's new size, taken at a key wait: the layout values follow it,
// the screen is wiped, the main windows and the status line move to the new
// edges and the screen that is up lays itself out again.
void ScreenResized(int rows, int cols);

// Index of the first entry equal to text (no regard to case), else the size.
std::size_t FindInNameTable(const std::vector<std::string>& table, std::string_view text);

// Marks the areas the new-mail list file names in the current mark set; true
// when an area was not marked there before.
bool MarkListedAreas();
void ReadAddressMacros();
void LoadEscapeTables();
void OpenMainWindows();
void ShowBanner();
