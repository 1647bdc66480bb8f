// Path, file, semaphore and share-mode keywords.
#include "app/config/paths.h"

#include <cstdint>

#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "ftn/attributes.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/util.h"

namespace {

// Turns configuration keywords into values in cfg->paths. A table pairs each keyword with a
// handler that takes the text after it; simple settings get their handlers from four macros, and
// those needing more parsing are written out. Nearly all handlers return at once while cfg is
// null, then clean the text through set_dir, set_file or a number or switch parser before storing
// it. A repeated keyword overwrites its setting, except that aliases and prefixes are added to
// lists, and inside a GROUP block two file settings go to the group instead. The table leaves this
// unit only through paths_keywords.
constexpr int kItemImportFromFile = 16, kItemWriteToFile = 31;

// Dereferences cfg without a test, so a handler must check cfg before calling it.
CfgPaths& paths() {
    return cfg->paths;
}

// A directory value: '\' becomes '/', a trailing '/' is added. A blank value
// leaves the setting empty, so that its default applies (never "/").
void set_dir(std::string& field, std::string_view value) {
    // Trimmed again after unquoting, so that a quoted blank value also counts as empty and does
    // not become a directory.
    const std::string_view v = CfgUnquote(CfgTrim(value));
    field = CfgTrim(v).empty() ? std::string() : copy_dir_path(CfgTrim(v));
}

// Trims before unquoting, so blanks outside the quotes go, and then limits the text to kPathWidth.
// Unlike set_dir it leaves the separators alone and adds none at the end.
void set_file(std::string& field, std::string_view value) {
    field = CfgCut(CfgUnquote(CfgTrim(value)), CfgPaths::kPathWidth);
}

// Splits off the first blank- or tab-delimited word and moves v on to the trimmed remainder, so
// callers must take the word before they use v. "QWKINBOUND  /in/q.flg" returns "QWKINBOUND" and
// leaves "/in/q.flg"; with a single word v becomes empty. Both views point into the caller's text,
// nothing is copied.
std::string_view first_word(std::string_view& v) {
    v = CfgTrim(v);
    const auto end = v.find_first_of(" \t");
    const std::string_view word = v.substr(0, end);
    v = end == std::string_view::npos ? std::string_view() : CfgTrim(v.substr(end));
    return word;
}

// The drive, directory and name of a file name with the compiled extension.
std::string compiled_name(std::string_view file) {
    const auto sep = file.find_last_of("/\\:");
    const auto dot = file.rfind('.');
    // A dot counts as the start of an extension only after the last separator. "virelang.cfg"
    // gives "virelang.veo", while "/etc.d/lang" keeps its directory whole and gives
    // "/etc.d/lang.veo".
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
        file = file.substr(0, dot);
    return CfgCut(std::string(file) + ".veo", CfgPaths::kPathWidth);
}

// The macros generate handlers with one common signature, which lets them all sit in the keyword
// table. The member name is pasted after paths(), so it must be a field of CfgPaths of the type
// that the helper fills.
#define DIR_KEYWORD(fn, member)              \
    void fn(std::string_view v) {            \
        if (cfg) set_dir(paths().member, v); \
    }
#define FILE_KEYWORD(fn, member)              \
    void fn(std::string_view v) {             \
        if (cfg) set_file(paths().member, v); \
    }
#define NUMBER_KEYWORD(fn, member)              \
    void fn(std::string_view v) {               \
        if (cfg) paths().member = CfgNumber(v); \
    }
#define SWITCH_KEYWORD(fn, member)                       \
    void fn(std::string_view v) {                        \
        if (cfg) paths().member = parse_switch_value(v); \
    }

DIR_KEYWORD(HandleHomePath, home_path)
DIR_KEYWORD(HandleAreaPath, area_path)
DIR_KEYWORD(HandleXbbsBaseDir, xbbs_base_dir)
DIR_KEYWORD(HandleHudsonPath, hudson_path)
DIR_KEYWORD(HandleVirebasePath, virebase_path)
DIR_KEYWORD(HandleJamPath, jam_path)
DIR_KEYWORD(HandlePcboardPath, pcboard_path)
DIR_KEYWORD(HandleEzyMsgPath, ezymsg_path)
DIR_KEYWORD(HandleEzyUserPath, ezyuser_path)
DIR_KEYWORD(HandleSquishUserDir, squish_user_dir)
DIR_KEYWORD(HandleNodelistDir, nodelist_dir)
DIR_KEYWORD(HandleNodeFdPath, node_fd_path)
DIR_KEYWORD(HandleNodeV7Path, node_v7_path)
DIR_KEYWORD(HandleOutboundDir, outbound_dir)
DIR_KEYWORD(HandleInboundDir, inbound_dir)
DIR_KEYWORD(HandleUudecodeDir, uudecode_dir)
DIR_KEYWORD(HandleSoundDir, sound_dir)
DIR_KEYWORD(HandleTemplateDir, template_dir)
DIR_KEYWORD(HandleXlatSourceDir, xlat_source_dir)
DIR_KEYWORD(HandleHudsonListDir, hudson_list_dir)
DIR_KEYWORD(HandleVirebaseListDir, virebase_list_dir)

FILE_KEYWORD(HandleMsgLastreadName, msg_lastread_name)
FILE_KEYWORD(HandleSortedUserFile, sorted_user_file)
FILE_KEYWORD(HandleMacroFileName, macro_file_name)
FILE_KEYWORD(HandleLogName, log_name)
FILE_KEYWORD(HandleReceiptText, receipt_text)
FILE_KEYWORD(HandleUserListName, user_list_name)
FILE_KEYWORD(HandlePrinterDevice, printer_device)
FILE_KEYWORD(HandleVireKeys, keys_file)

NUMBER_KEYWORD(HandleSquishUserNumber, squish_user_number)
NUMBER_KEYWORD(HandlePrinterPageLines, printer_page_lines)
NUMBER_KEYWORD(HandlePrinterWidth, printer_width)
NUMBER_KEYWORD(HandleHudsonUserNumber, hudson_user_number)
NUMBER_KEYWORD(HandleHudsonSizeLimit, hudson_size_limit)
NUMBER_KEYWORD(HandleVirebaseUserNumber, virebase_user_number)
NUMBER_KEYWORD(HandleEzycomUserNumber, ezycom_user_number)
NUMBER_KEYWORD(HandleMsgUserNumber, msg_user_number)
NUMBER_KEYWORD(HandlePcbUserNumber, pcb_user_number)
NUMBER_KEYWORD(HandleXbbsUserNumber, xbbs_user_number)
NUMBER_KEYWORD(HandleWcatUserNumber, wcat_user_number)

SWITCH_KEYWORD(HandleRa2UserFile, ra2_user_file)
SWITCH_KEYWORD(HandleReceiptAnswer, receipt_answer)

// A text setting that a GROUP block takes as an item instead.
void set_file_or_item(std::string& field, std::string_view value, int item) {
    std::string v = CfgCut(CfgUnquote(CfgTrim(value)), CfgPaths::kPathWidth);
    // Inside a GROUP block the text is recorded under its item number and the function returns, so
    // the global setting keeps its value.
    if (CfgParse.in_group) {
        CfgAddGroupText(item, v);
        return;
    }
    field = std::move(v);
}

void HandleWriteToFile(std::string_view v) {
    if (cfg) set_file_or_item(paths().write_to_file, v, kItemWriteToFile);
}

void HandleImportFromFile(std::string_view v) {
    if (cfg) set_file_or_item(paths().import_from_file, v, kItemImportFromFile);
}

// Searches for "FTS" at every position, so "FTS-1" selects 32 wherever it stands in the value. Any
// other text, an empty one included, selects 16.
void HandleFidoMsgType(std::string_view v) {
    if (!cfg) return;
    bool fts = false;
    // Written as i + 3 <= size because size - 3 would wrap around for values shorter than three
    // characters.
    for (std::size_t i = 0; i + 3 <= v.size() && !fts; ++i)
        fts = CfgSameText(v.substr(i, 3), "FTS");
    paths().fido_msg_type = fts ? 32 : 16;
}

// The position of the word in kStyles is the stored number, so the order of the list must not
// change: "BINK" stores 2. An unknown word leaves the earlier style in place.
void HandleLogStyle(std::string_view v) {
    if (!cfg) return;
    static constexpr const char* kStyles[] = {"FD", "MAX", "BINK", "QBBS", "DB"};
    const std::string_view word = CfgTrim(v);
    for (std::int32_t i = 0; i < 5; ++i)
        if (CfgSameText(word, kStyles[i])) paths().log_style = i;
}

void HandleFileSharing(std::string_view v) {
    if (!cfg) return;
    const std::int32_t n = CfgNumber(v);
    // A non-zero number is taken as the share mode itself, so "32" stores 32. Otherwise the value
    // is read as a switch: on gives kShareDenyNone (0x40), off gives 0.
    paths().share_mode = n != 0 ? n : (parse_switch_value(CfgTrim(v)) != 0 ? kShareDenyNone : 0);
}

// The first word selects the kind and the remainder is its file name, or a number for INTERVAL.
// Kinds are compared by keyword hash, so a word added to the table must not share its hash with
// another one. An unknown kind changes nothing.
void HandleSemaphore(std::string_view value) {
    if (!cfg) return;
    std::string_view rest = value;
    const std::uint16_t kind = keyword_hash(first_word(rest));
    static constexpr struct {
        const char* word;
        Sem::Index index;
    } kKinds[] = {
        {"NETFLAGFILE", Sem::NetFlagFile},   {"ECHOFLAGFILE", Sem::EchoFlagFile},
        {"EXPORTLIST", Sem::ExportList},     {"NEWMAILLIST", Sem::NewMailList},
        {"RESCANALL", Sem::RescanAll},       {"RESCANLIST", Sem::RescanList},
        {"RESCANNET", Sem::RescanNet},       {"PERSCANALL", Sem::PerscanAll},
        {"PERSCANLIST", Sem::PerscanList},   {"PERSCANNET", Sem::PerscanNet},
        {"QWKINBOUND", Sem::QwkInbound},     {"QWKOUTBOUND", Sem::QwkOutbound},
        {"SOUPINBOUND", Sem::SoupInbound},   {"SOUPOUTBOUND", Sem::SoupOutbound},
        {"LEAVEPROGRAM", Sem::LeaveProgram},
    };
    // Tested apart from the table because it fills a number, not one of the semaphore file names.
    if (kind == keyword_hash("INTERVAL")) {
        paths().semaphore_interval = CfgNumber(rest);
        return;
    }
    for (const auto& k : kKinds)
        if (kind == keyword_hash(k.word)) {
            set_file(paths().semaphores[k.index], rest);
            return;
        }
}

// Takes an alias and its directory. The alias is cut to 8 characters, so "DOWNLOADS1" is kept as
// "DOWNLOAD". A line without an alias is ignored; repeated aliases are added in the order read,
// not merged.
void HandleDirAlias(std::string_view value) {
    if (!cfg) return;
    std::string_view rest = value;
    DirAlias a;
    a.alias = CfgCut(first_word(rest), DirAlias::kAliasWidth);
    if (a.alias.empty()) return;
    // first_word has already moved rest past the alias, so only the directory is left here.
    set_dir(a.directory, CfgCut(rest, DirAlias::kDirWidth));
    paths().dir_aliases.push_back(std::move(a));
}

// Reads the prefix as the first word and takes everything after it as the replacement, which may
// contain blanks or be empty. Without a prefix nothing is added. The replacement is not treated as
// a directory, so it gets no trailing '/'.
void HandlePathPrefix(std::string_view value) {
    if (!cfg) return;
    std::string_view rest = value;
    PathPrefix p;
    p.prefix = CfgCut(first_word(rest), PathPrefix::kWidth);
    if (p.prefix.empty()) return;
    p.replacement = CfgCut(rest, PathPrefix::kWidth);
    paths().path_prefixes.push_back(std::move(p));
}

// Registers a further file with AddCfgFile. It stores nothing in cfg->paths and so needs no cfg
// test.
void HandleFileDependency(std::string_view value) {
    const std::string_view v = CfgUnquote(CfgTrim(value));
    // Must come before the test of name.front(), which is undefined for an empty string.
    if (v.empty()) return;
    std::string name(v);
    // Names starting with '/' or '~', or containing a ':' as in a drive letter, are used as given;
    // others are taken relative to the home directory. The two parts are joined without a
    // separator, so CfgHomeDir() has to supply it.
    if (name.front() != '/' && name.front() != '~' && name.find(':') == std::string::npos)
        name = CfgHomeDir() + name;
    AddCfgFile(name, 0);
}

void set_byte_string(std::string& field, std::string_view value) {
    std::uint8_t buf[256];
    parse_byte_string(buf, sizeof buf, CfgTrim(value));
    // buf[0] holds the count, so count + 1 bytes are copied: two bytes 27 and 64 are stored as 2,
    // 27, 64. The explicit length keeps zero bytes inside the string, and the largest count, 255,
    // exactly fills the 256-byte buffer.
    field.assign(reinterpret_cast<const char*>(buf), std::size_t(buf[0]) + 1);
}

void HandlePrinterStart(std::string_view v) {
    if (cfg) set_byte_string(paths().printer_start, v);
}

void HandlePrinterEnd(std::string_view v) {
    if (cfg) set_byte_string(paths().printer_end, v);
}

// The two API words are tested first and give 2 and 3; anything else goes to the switch parser.
void HandleSquishReuse(std::string_view v) {
    if (!cfg) return;
    const std::string_view w = CfgTrim(v);
    paths().squish_reuse = CfgSameText(w, "MSGAPI1")   ? 2
                           : CfgSameText(w, "MSGAPI2") ? 3
                                                       : parse_switch_value(w);
}

// Only these two words have an effect; with any other value the earlier setting stays.
void HandleSquishScan(std::string_view v) {
    if (!cfg) return;
    const std::string_view w = CfgTrim(v);
    if (CfgSameText(w, "API")) paths().squish_scan = 1;
    if (CfgSameText(w, "QUICK")) paths().squish_scan = 2;
}

void HandleVireHelp(std::string_view v) {
    if (!cfg) return;
    set_file(paths().help_file, v);
    // Derived from the name just stored, so set_file has to run first. Both names then share
    // directory and base name: "/v/help.cfg" goes with "/v/help.veo".
    paths().help_compiled = compiled_name(paths().help_file);
}

void HandleVireLang(std::string_view v) {
    if (!cfg) return;
    set_file(paths().lang_file, v);
    paths().lang_compiled = compiled_name(paths().lang_file);
}

void HandleVireRand(std::string_view v) {
    if (!cfg) return;
    set_file(paths().group_file, v);
    paths().group_compiled = compiled_name(paths().group_file);
}

// Only the compiled name is kept; the source name serves to derive it and is then dropped.
void HandleVireXlat(std::string_view v) {
    if (!cfg) return;
    std::string file;
    set_file(file, v);
    paths().xlat_compiled = compiled_name(file);
}

// Several keywords may share one handler, as NODEFDPATH and NODEFRONTDOORPATH do; the later one in
// the configuration then wins. A new handler takes effect only once it is listed here.
constexpr CfgKeyword kPathsKeywords[] = {
    {"HOMEPATH", HandleHomePath},
    {"AREAPATH", HandleAreaPath},
    {"XBBSBASEDIR", HandleXbbsBaseDir},
    {"HUDSONPATH", HandleHudsonPath},
    {"VIREBASEPATH", HandleVirebasePath},
    {"JAMPATH", HandleJamPath},
    {"PCBOARDPATH", HandlePcboardPath},
    {"EZYMSGPATH", HandleEzyMsgPath},
    {"EZYUSERPATH", HandleEzyUserPath},
    {"SQUISHUSERDIR", HandleSquishUserDir},
    {"SQUISHUSERNUMBER", HandleSquishUserNumber},
    {"MSGLASTREADNAME", HandleMsgLastreadName},
    {"FIDOMSGTYPE", HandleFidoMsgType},
    {"SORTEDUSERFILE", HandleSortedUserFile},
    {"RA2USERFILE", HandleRa2UserFile},
    {"NODELISTDIR", HandleNodelistDir},
    {"NODEFDPATH", HandleNodeFdPath},
    {"NODEFRONTDOORPATH", HandleNodeFdPath},
    {"NODEV7PATH", HandleNodeV7Path},
    {"MACROFILENAME", HandleMacroFileName},
    {"LOGNAME", HandleLogName},
    {"LOGSTYLE", HandleLogStyle},
    {"RECEIPTTEXT", HandleReceiptText},
    {"RECEIPTANSWER", HandleReceiptAnswer},
    {"SEMAPHORE", HandleSemaphore},
    {"FILESHARING", HandleFileSharing},
    {"SHARE", HandleFileSharing, true},
    {"DIRALIAS", HandleDirAlias},
    {"PATHPREFIX", HandlePathPrefix},
    {"FILEDEPENDENCY", HandleFileDependency},
    {"USERLISTNAME", HandleUserListName},
    {"WRITETOFILE", HandleWriteToFile},
    {"IMPORTFROMFILE", HandleImportFromFile},
    {"OUTBOUNDDIR", HandleOutboundDir},
    {"INBOUNDDIR", HandleInboundDir},
    {"UUDECODEDIR", HandleUudecodeDir},
    {"SOUNDDIR", HandleSoundDir},
    {"TEMPLATEDIR", HandleTemplateDir},
    {"XLATSOURCEDIR", HandleXlatSourceDir},
    {"PRINTERDEVICE", HandlePrinterDevice},
    {"PRINTERSTART", HandlePrinterStart},
    {"PRINTEREND", HandlePrinterEnd},
    {"PRINTERPAGELINES", HandlePrinterPageLines},
    {"PRINTERWIDTH", HandlePrinterWidth},
    {"VIREHELP", HandleVireHelp, true},
    {"VIREKEYS", HandleVireKeys, true},
    {"VIRELANG", HandleVireLang, true},
    {"VIRERAND", HandleVireRand, true},
    {"VIREXLAT", HandleVireXlat, true},
    {"HUDSONLISTDIR", HandleHudsonListDir},
    {"HUDSONUSERNUMBER", HandleHudsonUserNumber},
    {"HUDSONSIZELIMIT", HandleHudsonSizeLimit},
    {"VIREBASELISTDIR", HandleVirebaseListDir},
    {"VIREBASEUSERNUMBER", HandleVirebaseUserNumber},
    {"EZYCOMUSERNUMBER", HandleEzycomUserNumber},
    {"MSGUSERNUMBER", HandleMsgUserNumber},
    {"PCBUSERNUMBER", HandlePcbUserNumber},
    {"SQUISHREUSE", HandleSquishReuse},
    {"SQUISHSCAN", HandleSquishScan},
    {"XBBSUSERNUMBER", HandleXbbsUserNumber},
    {"WCATUSERNUMBER", HandleWcatUserNumber},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const CfgKeyword> paths_keywords() {
    return kPathsKeywords;
}
