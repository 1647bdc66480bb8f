// Quick install: a first configuration written from the configuration files
// of other mail programs found on the system, then completed by questions on
// the console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One package the install looks for: the variable that may name its
// directory, the file that proves it is there, its AREAFILE program word.
struct InstallProbe {
    const char* variable;
    const char* file;
    const char* program;
};
inline constexpr InstallProbe kInstallProbes[] = {
    {"DUTCHIE", "DUTCHIE.ARE", "Dutchie"},    {"EZY", "CONSTANT.EZY", "Ezycom"},
    {"FASTECHO", "FASTECHO.CFG", "Fastecho"}, {"FIDOPCB", "FIDOPCB.CFG", "FidoPCB"},
    {"FMAIL", "FMAIL.CFG", "FMail"},          {"IMAIL", "IMAIL.CF", "IMAIL"},
    {"PCBOARD", "PCBOARD.DAT", "PCBoard"},    {"POPCMDLINE", "PORTAL.ARE", "Portal"},
    {"RA", "CONFIG.PRO", "ProBoard"},         {"QFRONT", "QECHOS.DAT", "QFront"},
    {"RAECHO", "AREAS.RAE", "RA-ECHO"},       {"RA", "CONFIG.RA", "RemoteAccess"},
    {"TIMED", "TIMED.CFG", "timEd"},          {"TM", "TM.CFG", "Termail"},
    {"WMAIL", "WMAIL.PRM", "WMail"},          {"XM", "XMAIL.CFG", "XMail"},
    {"FD", "AREAFILE.FD", "TosScan"},         {"GE", "SETUP.GE", "GEcho"},
};

// The environment as the install reads it; tests give their own.
using InstallEnv = std::function<std::optional<std::string>(const char* name)>;
InstallEnv ProcessInstallEnv();

// Writes a new configuration at config_file with an AREAPATH line (when path
// is given) and one AREAFILE line per package found. An existing file is kept
// as ".bak" first; when that cannot be done the existing file is left alone
// and nothing is written. Returns the number of packages found, or -1 when
// nothing was written.
int QuickInstallTo(std::string_view config_file, std::string_view path, const InstallEnv& env);

// QuickInstallTo on the configuration file start-up found, with the process
// environment.
void RunQuickInstall(std::string_view path);

// Reads one answer from the keyboard after printing the question and "> ":
// Backspace removes, Esc gives up (-1, answer emptied), Enter ends; at most
// limit characters are kept. Returns 1 for an empty answer, else 0.
int InstallAsk(std::string_view question, std::string& answer, std::size_t limit);

// Asks for the settings the configuration read still lacks (user name,
// address, a netmail area and an AREAS.BBS file when there are no areas, the
// paths of the message-base formats in use) and appends them to the
// configuration file. 0 when done, -1 when the user gave up.
// The screen's code page is chosen (ChooseInstallCodepage, with `env`),
// appended as CODEPAGE and said on the console.
int FinishInstall(const InstallEnv& env = ProcessInstallEnv());
// The configuration lines that name the shipped translation tables of a code page.
std::vector<std::string> InstallXlatLines(int codepage);

// The screen's code page a first configuration takes, and why: the one
// VIREON_CODEPAGE names; else the one the locale's language writes in
// (LC_ALL, LC_CTYPE, LANG: ru, uk, be 866; pl, cs, hu and their neighbours
// 852; the other western languages 850; en 437); else the one most of the
// character sets of `area_sets` (from the CHRS lines of the areas' messages)
// belong to; else 437.
struct InstallCodepage {
    int page = 437;
    std::string why;
};
InstallCodepage ChooseInstallCodepage(const InstallEnv& env,
                                      const std::vector<std::string>& area_sets);
// The code page whose letters a character set holds (866 for KOI8-R), 0 when
// it tells none (UTF-8, an unknown set).
int CodepageOfCharset(std::string_view set);
