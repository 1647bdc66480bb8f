// Quick install: a first configuration from other programs' files.
#include "app/start/install.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/config/identity.h"
#include "app/config/xlat_compiler.h"
#include "app/start/startup.h"
#include "app/text/soft_cr.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/visible_text.h"
#include "msgbase/message.h"
#include "platform/pcp437.h"
#include "platform/pfile.h"
#include "platform/ppath.h"
#include "winkit/key_wait.h"

namespace {

// A file name as one word of a configuration line: quoted when it holds a blank.
std::string word_of(const std::string& path) {
    if (path.find(' ') == std::string::npos) return path;
    return "\"" + path + "\"";
}

constexpr vkey kKeyBackspace = 0x0E08;
constexpr vkey kKeyEsc = 0x011B;
constexpr vkey kKeyEnter = 0x1C0D;
constexpr std::size_t kAnswerRoom = 77;

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

std::string with_separator(std::string dir) {
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool exists_in(const std::string& dir, const char* file) {
    const std::string path = ppath::resolve(ppath::to_native(dir + file));
    pfile::FileStat st;
    return pfile::stat_path(path, st) == 0 && st.is_file;
}

// The directory a package is looked for in: the area path, or the value of
// the last of its variables that is set (cut at its first blank).
std::string probe_dir(const InstallEnv& env, const std::string& area_path,
                      std::initializer_list<const char*> variables) {
    std::string dir = area_path;
    for (const char* v : variables) {
        if (const auto value = env(v); value && !value->empty()) {
            dir = with_separator(value->substr(0, value->find(' ')));
        }
    }
    return dir;
}

std::string bak_name(std::string_view config) {
    const std::size_t slash = config.find_last_of('/');
    const std::size_t dot = config.find_last_of('.');
    std::string base(config);
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        base.resize(dot);
    return base + ".bak";
}

// A control byte in a value read from outside (a line end in a file name
// from the environment) would end or break the configuration line it stands on.
bool HoldsControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < ' ' && c != '\t') || u == 0x7F;
    });
}

class Writer {
  public:
    Writer(vfile& f, int& found) : f_(f), found_(found) {}
    // False, with nothing written and the user told, for a line holding
    // control bytes.
    bool line(const std::string& text) {
        if (HoldsControlBytes(text)) {
            say("\nSkipped a line with control characters: " + visible_text(text));
            return false;
        }
        f_.fputs((text + "\n").c_str());
        return true;
    }
    void found(const std::string& text, const std::string& message) {
        if (!line(text)) return;
        say("\n" + message);
        ++found_;
    }

  private:
    vfile& f_;
    int& found_;
};

// The character sets named by the CHRS lines of the newest message of each
// area (the first 64 areas that hold one).
std::vector<std::string> AreaCharsets() {
    std::vector<std::string> sets;
    std::size_t looked = 0;
    for (std::size_t i = 0; i < Areas.count() && looked < 64; ++i) {
        Area* a = Areas.at(i);
        if (!a || a->is_separator()) continue;
        const bool was_open = a->is_open();
        if (!was_open) a->Open();
        if (!a->is_open()) continue;
        MessageRecord m;
        if (a->msgno_list.count() > 0 &&
            a->LoadMsg(m, a->msgno_list.at(a->msgno_list.count())) == 1 && m.text) {
            ++looked;
            const std::string_view t = m.text;
            for (const char* key : {"\x01"
                                    "CHRS: ",
                                    "\x01"
                                    "CHARSET: "}) {
                const std::size_t at = t.find(key);
                if (at == std::string_view::npos) continue;
                const std::string_view rest = t.substr(at + std::strlen(key));
                sets.emplace_back(rest.substr(0, rest.find_first_of(" \r\n")));
                break;
            }
        }
        if (!was_open) a->Close();
    }
    return sets;
}

bool HasNetmailArea() {
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        const Area* a = Areas.at(i);
        if (a && !a->is_separator() && (a->cfg().type & kTypeNet)) return true;
    }
    return false;
}

// The words of a line of crashmail's configuration: blank-separated, a word
// in double quotes keeps its blanks.
std::vector<std::string> PrefsWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == ';') break;
        std::string w;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            w = line.substr(i + 1, (end == std::string_view::npos ? line.size() : end) - i - 1);
            i = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
        }
        words.push_back(std::move(w));
    }
    return words;
}

// A word of a configuration line, quoted (always with `quote`) when it must be
// for the reader to take it back whole: double quotes, or single quotes around
// a double quote.
std::string ConfigWord(const std::string& w, bool quote = false) {
    const bool plain = !w.empty() && w.find_first_of(" \t\"';") == std::string::npos &&
                       w.front() != '(' && w.back() != ',' && w.back() != '\\';
    if (plain && !quote) return w;
    return w.find('"') == std::string::npos ? "\"" + w + "\"" : "'" + w + "'";
}

// The first `n` words of a configuration line as the reader takes them.
std::vector<std::string> ReadBackWords(const std::string& line, std::size_t n) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    char* rest = buf.data();
    std::vector<std::string> words;
    for (std::size_t i = 0; i < n; ++i) {
        char* word = nullptr;
        get_keyword(word, rest);
        words.emplace_back(word ? word : "");
    }
    return words;
}

// Far more than any configuration of crashmail's.
constexpr std::size_t kPrefsMax = std::size_t{4} << 20;

// crashmail's configuration: its *.MSG netmail areas (an area list made for
// other programs leaves them out) and its high-water mark in 1.msg. True
// when it held either.
bool ReadCrashmailPrefs(const std::string& file, Writer& w) {
    std::string text;
    if (!read_regular_lines(ppath::resolve(ppath::to_native(file)), VSH_DENYNO, kPrefsMax, text))
        return false;
    std::vector<std::string> lines;
    bool highwater = false;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> words = PrefsWords(line);
        if (words.empty()) continue;
        std::string key = words[0];
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key == "MSG_HIGHWATER") highwater = true;
        // NETMAIL <tag> <aka> MSG <path>
        if (key != "NETMAIL" || words.size() < 5) continue;
        std::string format = words[3];
        for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (format != "MSG" || words[1].empty() || words[4].empty()) continue;
        const std::string where = file + " line " + std::to_string(number);
        if (HoldsControlBytes(line)) {
            say("\nSkipped the NETMAIL area of " + where + ": it holds control characters.");
            continue;
        }
        const std::string value = ConfigWord(words[1]) + " \"Netmail\" 0 Net FTS1 " +
                                  ConfigWord(words[4], true) + " " + ConfigWord(words[2]);
        const std::vector<std::string> fields = {"AREADEF", words[1], "Netmail", "0",
                                                 "Net",     "FTS1",   words[4],  words[2]};
        if (ReadBackWords("AREADEF " + value, fields.size()) != fields) {
            say("\nSkipped the NETMAIL area of " + where +
                ": its words cannot be written as one area line.");
            continue;
        }
        lines.push_back("AREADEF " + value);
    }
    if (lines.empty() && !highwater) return false;
    w.found("; crashmail's own configuration: " + file, "Found CrashMail.");
    for (const std::string& l : lines) w.line(l);
    // crashmail keeps its high-water mark in 1.msg: message 1 is no message.
    if (highwater) w.line("MSGHIGHWATER Yes");
    return true;
}

}  // namespace

int CodepageOfCharset(std::string_view set) {
    std::string s;
    for (char c : set)
        if (c != ' ' && c != '-' && c != '_')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const struct {
        const char* name;
        int page;
    } kSets[] = {{"CP866", 866},     {"KOI8R", 866},  {"KOI8U", 866},    {"CP1251", 866},
                 {"ISO88595", 866},  {"CP852", 852},  {"ISO88592", 852}, {"LATIN2", 852},
                 {"CP1250", 852},    {"LATIN1", 850}, {"CP850", 850},    {"ISO88591", 850},
                 {"ISO885915", 850}, {"CP1252", 850}, {"LATIN9", 850},   {"IBMPC", 437},
                 {"CP437", 437}};
    for (const auto& k : kSets)
        if (s == k.name) return k.page;
    return 0;
}

InstallCodepage ChooseInstallCodepage(const InstallEnv& env,
                                      const std::vector<std::string>& area_sets) {
    if (const auto v = env("VIREON_CODEPAGE"); v && std::atoi(v->c_str()) > 0)
        return {std::atoi(v->c_str()), "from VIREON_CODEPAGE"};
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const auto v = env(name); v && !v->empty()) {
            locale = *v;
            break;
        }
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    static const struct {
        const char* languages;
        int page;
    } kLanguages[] = {
        {" ru uk be ", 866},
        {" pl cs hu sk sl hr bs sr ro ", 852},
        {" de fr es it nl pt sv da nb nn no fi is ca gl eu ga lb ", 850},
        {" en ", 437},
    };
    if (language.size() >= 2 && language.size() <= 3)
        for (const auto& l : kLanguages)
            if (std::strstr(l.languages, (" " + language + " ").c_str()))
                return {l.page, "the language of the locale " + locale};
    std::map<int, std::size_t> count;
    for (const std::string& set : area_sets)
        if (const int page = CodepageOfCharset(set)) ++count[page];
    int best = 0;
    std::size_t most = 0;
    for (const auto& [page, n] : count)
        if (n > most) best = page, most = n;
    if (best) return {best, "the character sets of your areas' messages"};
    return {437, "the default"};
}

InstallEnv ProcessInstallEnv() {
    return [](const char* name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name)) return std::string(v);
        return std::nullopt;
    };
}

int QuickInstallTo(std::string_view config_file, std::string_view path, const InstallEnv& env) {
    const std::string config = ppath::resolve(config_file);
    pfile::FileStat st;
    bool kept = false;
    const std::string bak = bak_name(config);
    if (pfile::stat_path(config, st) == 0) {
        // The user's configuration is only ever moved, never overwritten: when
        // the old backup cannot go or the rename fails, nothing is written.
        if (pfile::stat_path(bak, st) == 0 && pfile::force_delete(bak) != 0) {
            say("\n*** Cannot delete " + bak + ": " + std::strerror(errno) +
                ". The configuration is left as it is. ***\n");
            return -1;
        }
        if (pfile::rename_no_replace(config, bak) != 0) {
            say("\n*** Cannot rename " + config + " to " + bak + ": " + std::strerror(errno) +
                ". The configuration is left as it is. ***\n");
            return -1;
        }
        kept = true;
        say("\nWARNING: Existing VIREON.CFG renamed to VIREON.BAK!!!");
    }
    say("\nPlease wait while Vireon is detecting your software.");
    vfile f;
    // Always a new file: never through a link (one whose file is gone stays
    // behind when no configuration was found to keep).
    if (!f.open_stream(config, VO_WRONLY | VO_CREAT | VO_EXCL | VO_TEXT, "w", VSH_DENYWR)) {
        const int error = errno;
        if (kept) pfile::rename_no_replace(bak, config);  // put the old one back
        say(error == EEXIST
                ? "\n*** " + config + " is a link to no file: nothing is written through it. ***\n"
                : std::string("\n"));
        return -1;
    }
    int found = 0;
    Writer w(f, found);
    std::string area_path;
    if (!path.empty()) {
        area_path = with_separator(std::string(path));
        if (cfg) cfg->paths.area_path = area_path;
        w.line("AREAPATH " + area_path);
    }

    for (const InstallProbe& p : kInstallProbes) {
        const std::string dir = probe_dir(env, area_path, {p.variable});
        if (exists_in(dir, p.file))
            w.found(std::string("AREAFILE ") + p.program + " " + dir,
                    std::string("Found ") + p.program + ".");
    }

    std::string dir = probe_dir(env, area_path, {"FD"});
    if (exists_in(dir, "SETUP.FD") || (exists_in(dir, "FD.SYS") && exists_in(dir, "FD.EXE")))
        w.found("AREAFILE FrontDoor " + dir, "Found FrontDoor.");

    dir = probe_dir(env, area_path, {"IM"});
    if (exists_in(dir, "IM.EXE") || exists_in(dir, "INTRECHO.EXE"))
        w.found("AREAFILE InterMail " + dir, "Found InterMail and/or InterEcho.");

    dir = probe_dir(env, area_path, {"LORA", "LORABBS"});
    if (exists_in(dir, "SYSMSG.DAT")) w.found("AREAFILE LoraBBS " + dir, "Found LoraBBS.");

    dir = area_path;
    if (const auto max = env("MAXIMUS"); max && !max->empty()) {
        std::string m = ppath::to_native(max->substr(0, max->find(' ')));
        pfile::FileStat ms;
        if (pfile::stat_path(ppath::resolve(m), ms) == 0 && ms.is_file)
            m = m.substr(0, m.find_last_of('/') + 1);  // a file: its directory
        dir = with_separator(m);
    }
    if (exists_in(dir, "MAX.PRM")) w.found("AREAFILE Maximus " + dir, "Found Maximus.");
    const bool squish_with_max = exists_in(dir, "SQUISH.CFG");
    if (squish_with_max) w.found("AREAFILE Squish " + dir, "Found Squish.");

    const bool me2 = exists_in(area_path, "AREADESC.ME2");
    if (me2)
        w.found("AREAFILE ME2 " + area_path + "AREADESC.ME2 " + area_path + "AREAS.BBS",
                "Found ME2.");

    dir = probe_dir(env, area_path, {"QUICKBBS", "QBBS"});
    if (exists_in(dir, "QUICKCFG.DAT") || exists_in(dir, "CONFIG.BBS"))
        w.found("AREAFILE QuickBBS " + dir, "Found QuickBBS.");

    if (!squish_with_max) {
        std::string file = area_path + "squish.cfg";
        if (const auto sq = env("SQUISH"); sq && !sq->empty()) {
            file = ppath::to_native(sq->substr(0, sq->find(' ')));
            pfile::FileStat ss;
            if (pfile::stat_path(ppath::resolve(file), ss) == 0 && ss.is_dir)
                file = with_separator(file) + "squish.cfg";
        }
        pfile::FileStat ss;
        if (pfile::stat_path(ppath::resolve(ppath::to_native(file)), ss) == 0 && ss.is_file)
            w.found("AREAFILE Squish " + file, "Found Squish.");
    }

    dir = probe_dir(env, area_path, {"SUPERBBS", "SBBS"});
    if (exists_in(dir, "SCONFIG.BBS")) w.found("AREAFILE SuperBBS " + dir, "Found SuperBBS.");

    dir = probe_dir(env, area_path, {"DBRIDGE", "DB"});
    if (exists_in(dir, "DBRIDGE.PRM")) w.found("AREAFILE D'Bridge " + dir, "Found D'Bridge.");

    if (!me2 && exists_in(area_path, "AREAS.BBS"))
        w.found("AREAFILE AreasBBS " + word_of(area_path + "AREAS.BBS"), "Found AREAS.BBS.");

    std::string prefs = area_path + "crashmail.prefs";
    if (const auto cm = env("CMCONFIGFILE"); cm && !cm->empty()) prefs = *cm;
    // crashmail lists its echomail areas only in its own configuration; its
    // crashexport writes them out as an AREAS.BBS. Said when nothing else
    // was found that lists them.
    if (!prefs.empty() && exists_in("", prefs.c_str()) && ReadCrashmailPrefs(prefs, w) &&
        found == 1)
        say("\nNo AREAS.BBS: only crashmail's netmail area is set up. For its echomail areas\n"
            "run  crashexport " +
            word_of(prefs) + " " + word_of(area_path + "AREAS.BBS") +
            " AREASBBS\nthen install again (or add AREAFILE AreasBBS with that file).");

    if (found == 0) say("\nSorry, could not find any supported software. Try another path.");
    f.fclose();
    say("\n");
    return found;
}

void RunQuickInstall(std::string_view path) {
    QuickInstallTo(ConfigLocation.config, path, ProcessInstallEnv());
}

int InstallAsk(std::string_view question, std::string& answer, std::size_t limit) {
    std::string prompt(1, '\n');
    prompt += question;
    prompt += "\n> ";
    say(prompt);
    answer.clear();
    for (;;) {
        const vkey key = kbd_get_key(0);
        if (key == kKeyEsc) {
            answer.clear();
            return -1;
        }
        if (key == kKeyEnter) break;
        if (key == kKeyBackspace) {
            if (!answer.empty()) {
                answer.pop_back();
                say("\b \b");
            }
            continue;
        }
        const char ch = static_cast<char>(key & 0xFF);
        // A control character would break the configuration line it goes to.
        if (static_cast<unsigned char>(ch) >= ' ' && ch != 0x7F && answer.size() < limit) {
            answer += ch;
            say(std::string(1, ch));
        }
    }
    return answer.empty() ? 1 : 0;
}

int FinishInstall(const InstallEnv& env) {
    if (!cfg) return 0;
    vfile f;
    if (!f.fopen(ConfigLocation.config, "a", VSH_DENYWR)) return 0;
    std::string answer;
    auto ask = [&](const char* question) { return InstallAsk(question, answer, kAnswerRoom) == 0; };
    auto append = [&](const std::string& line) {
        f.fputs((line + "\n").c_str());
        f.fflush();
    };

    if (cfg->ident.users.empty()) {
        if (!ask("Please enter your name:")) return -1;
        append("USERNAME " + answer);
        CfgUsername(answer);
    }
    if (cfg->ident.akas.empty()) {
        if (!ask("Please enter your FidoNet address:")) return -1;
        append("ADDRESS " + answer);
        CfgAddress(answer);
    }
    // An area list such as AREAS.BBS names echomail areas only: the netmail
    // area is asked for whenever none was found.
    const bool no_areas = Areas.formats_in_use == 0;
    if (!HasNetmailArea()) {
        if (!ask("Please enter the path to your *.MSG netmail area:")) return -1;
        // Quoted, so that a path with blanks stays one word when read back.
        const std::string def = "NETMAIL \"Netmail\" 0 Net Opus \"" + answer + "\"";
        append("AREADEF " + def);
        CfgAreaDefLine(def);
    }
    if (no_areas) {
        // Some tossers keep no area list: an empty answer leaves the netmail area alone.
        const int list = InstallAsk(
            "Please enter the path *and* filename of your AREAS.BBS file:", answer, kAnswerRoom);
        if (list < 0) return -1;
        if (list == 0) {
            append("AREAFILE AreasBBS " + word_of(answer));
            ReadAreaFileLine("AreasBBS " + word_of(answer));
        }
    }
    // The origin of the user's own messages, rather than an empty one.
    if (cfg->ident.origins.empty() && !cfg->ident.users.empty()) {
        const std::string origin = "ORIGIN " + cfg->ident.users.front().name;
        append(origin);
        CfgOrigin(cfg->ident.users.front().name);
    }
    // Without a scan list the first start would show every area as empty.
    if (cfg->areas.area_scan.empty()) {
        append("AREASCAN *");
        cfg->areas.area_scan.emplace_back("*");
    }
    struct BasePath {
        std::uint32_t format;
        std::string CfgPaths::*path;
        const char* question;
        const char* keyword;
    };
    static const BasePath kBases[] = {
        {kFmtHudson, &CfgPaths::hudson_path,
         "Please enter the path to your Hudson msgbase files:", "HUDSONPATH"},
        {kFmtVire, &CfgPaths::virebase_path,
         "Please enter the path to your Virebase msgbase files:", "VIREBASEPATH"},
        {kFmtJam, &CfgPaths::jam_path,
         "Please enter the path where NET/ECHOMAIL.JAM can be placed:", "JAMPATH"},
        {kFmtPcb, &CfgPaths::pcboard_path, "Please enter the path to PCBoard:", "PCBOARDPATH"},
    };
    for (const BasePath& b : kBases) {
        if (!(Areas.formats_in_use & b.format) || !(cfg->paths.*b.path).empty()) continue;
        if (!ask(b.question)) return -1;
        append(std::string(b.keyword) + " " + answer);
        cfg->paths.*b.path = with_separator(answer);
    }
    // The screen's code page; the shipped translation tables follow it (a
    // configuration that names tables of its own keeps them).
    if (cfg->screen.codepage == 0) {
        const InstallCodepage chosen = ChooseInstallCodepage(env, AreaCharsets());
        append("CODEPAGE " + std::to_string(chosen.page));
        cfg->screen.codepage = chosen.page;
        // Where byte 0x8D is a letter of the page (866's "Н", 850's "ì"),
        // a text in the PC's set or in none uses it as that letter.
        if (SoftCrIsLetterIn("CP" + std::to_string(chosen.page))) {
            append("SHOWSOFTCR Yes");
            cfg->switches[Sw::ShowSoftCr] = 1;
        }
        if (!platform::set_screen_codepage(chosen.page)) platform::set_screen_codepage(437);
        cfg->tables_codepage = platform::screen_codepage();
        say("\nScreen code page " + std::to_string(chosen.page) + " (" + chosen.why +
            "). To use another, change CODEPAGE in " + ConfigLocation.config +
            " (437, 850, 852, 866) or set VIREON_CODEPAGE.\n");
        if (cfg->editor_kw.xlat_tables.empty() && cfg->editor_kw.xlat_escapes.empty()) {
            cfg->editor_kw.xlat_tables = InstalledCharsetMaps(platform::screen_codepage());
            std::vector<std::string> tables;
            for (const CharsetMap& m : cfg->editor_kw.xlat_tables) tables.push_back(m.path);
            CompileTranslationTables(tables, {});
        }
    }
    f.fclose();
    return 0;
}

std::vector<std::string> InstallXlatLines(int codepage) {
    const std::string base = VRN_XLAT_DIR;
    std::string dir = base;
    dir += "/cp";
    dir += std::to_string(codepage);
    dir += '/';
    if (!is_directory(dir)) {
        dir = base;
        dir += "/cp437/";
    }
    std::vector<std::string> lines = {"XLATSOURCEDIR " + dir, "XLATLOCAL IBMPC"};
    static const struct {
        const char* name;
        const char* file;
    } kSets[] = {
        {"LATIN-1", "latin1"},       {"CP850", "cp850"},
        {"CP866", "cp866"},          {"CP1251", "cp1251"},
        {"KOI8-R", "koi8r"},         {"ISO-8859-2", "iso8859_2"},
        {"ISO-8859-5", "iso8859_5"}, {"ISO-8859-15", "iso8859_15"},
        {"UTF-8", "utf8"},           {"CP852", "cp852"},
    };
    for (const auto& s : kSets) {
        lines.push_back(std::string("XLATTABLE ") + s.name + " IBMPC " + s.file + "_in.chs");
        lines.push_back(std::string("XLATTABLE IBMPC ") + s.name + " " + s.file + "_out.chs");
    }
    return lines;
}
