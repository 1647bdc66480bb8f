// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK keywords.
#include "app/config/screen_keywords.h"

#include <algorithm>
#include <cstring>

#include "app/config/colours.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/config/reader_keywords.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "lib/util.h"

namespace {

// Item kinds handed to CfgSetNumber and CfgSetText, which store the value as a group item inside a
// GROUP block. They must stay at 0 or above, because a negative item means the setting has no
// group form.
enum GroupItem : int {
    kItemInetMsgId = 19,
    kItemInternetToLine = 20,
    kItemPlay = 32,
};

// Dereferences cfg without a test, so a caller has to check cfg first, as the handlers below do.
CfgScreen& sc() {
    return cfg->screen;
}

int switch_of(std::string_view v) {
    return parse_switch_value(CfgTrim(v));
}

// Trims before cutting, so surrounding blanks do not use up the width. Just the ASCII letters a to
// z are raised; other bytes, such as national characters of a code page, stay as they are.
std::string upper_cut(std::string_view v, std::size_t width) {
    std::string s = CfgCut(CfgTrim(v), width);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// An empty or blank value clears the field without going through copy_dir_path. Otherwise the
// width limit applies to the path that copy_dir_path returns, not to the text as typed.
void set_dir(std::string& field, std::string_view v) {
    const std::string_view t = CfgUnquote(CfgTrim(v));
    field = t.empty() ? std::string() : CfgCut(copy_dir_path(t), CfgScreen::kPathWidth);
}

// Guards CfgNumber calls where a word may be something other than a number. A sign does not count
// as a digit, so "-5" is refused.
bool starts_with_digit(std::string_view w) {
    return !w.empty() && w[0] >= '0' && w[0] <= '9';
}

// Adds a sound event to a list: the built-in list and the keyword share it.
void add_sound_event(std::vector<SoundEvent>& list, std::string_view text) {
    // The text is a name, then optionally PLAY and a sound specification that runs to the end of
    // the line.
    std::string_view rest;
    const std::string_view name = CfgTakeWord(text, rest);
    if (name.empty()) return;
    SoundEvent e;
    // The upper-cased name makes the id independent of case. The name itself is not kept, so two
    // names with the same hash would share one entry.
    e.id = keyword_hash(upper_cut(name, 255));
    std::string_view spec;
    const std::string_view second = CfgTakeWord(rest, spec);
    // Without PLAY as second word the event is still stored, with play 0 and an empty
    // specification. A later line can thus silence an event that an earlier line or the built-in
    // list made audible.
    if (CfgSameText(second, "PLAY")) {
        e.play = 1;
        e.spec = CfgCut(spec, SoundEvent::kSpecWidth);
    }
    // Replacing the entry in place keeps each id unique in the list, which lets find_sound_event
    // stop at its first hit.
    for (SoundEvent& x : list)
        if (x.id == e.id) {
            x = std::move(e);
            return;
        }
    list.push_back(std::move(e));
}

// Number and BLACK may come in either order: "300 BLACK" and "BLACK 300" both give a delay of 300
// and a black screen. Without a number the delay keeps its value, but without BLACK the black
// setting goes back to 0.
void HandleBlankerDelay(std::string_view v) {
    if (!cfg) return;
    bool black = false;
    for (std::string_view w : CfgWords(v)) {
        if (starts_with_digit(w)) sc().blanker_delay = std::max(0, CfgNumber(w));
        if (CfgContains(w, "BLACK")) black = true;
    }
    sc().blanker_black = black ? 1 : 0;
}

void HandleScreenColumns(std::string_view v) {
    if (cfg) sc().screen_columns = CfgNumber(v);
}

void HandleScreenRows(std::string_view v) {
    if (cfg) sc().screen_rows = CfgNumber(v);
}

// Takes a register index from 0 to 15, then either "(r,g,b)" or one register value. A line that is
// refused returns before the assignments at the end, so neither the register nor palette_set
// changes.
void HandlePaletteRegister(std::string_view v) {
    if (!cfg) return;
    std::string_view rest;
    const std::string_view index_word = CfgTakeWord(v, rest);
    if (!starts_with_digit(index_word)) return;
    const std::int32_t index = CfgNumber(index_word);
    if (index < 0 || index > 15 || rest.empty()) return;
    std::int32_t value;
    if (rest.front() == '(') {
        // Three 2-bit levels r, g, b in the EGA register layout: each level's
        // high bit in bits 2/1/0, its low bit in bits 5/4/3.
        std::string t(rest.substr(1));
        // Brackets and commas become blanks so that CfgWords can split the levels: "(3,2,1)" gives
        // the words 3, 2 and 1. Words after the third are ignored.
        std::replace(t.begin(), t.end(), ')', ' ');
        std::replace(t.begin(), t.end(), ',', ' ');
        const auto words = CfgWords(t);
        if (words.size() < 3) return;
        const int r = std::clamp(CfgNumber(words[0]), 0, 3);
        const int g = std::clamp(CfgNumber(words[1]), 0, 3);
        const int b = std::clamp(CfgNumber(words[2]), 0, 3);
        // For (3,2,1) the high bits give 4 for red and 2 for green, the low bits 32 for red and 8
        // for blue, together 46. The clamping above keeps the result within 0 to 63.
        value = ((b >> 1) & 1) | (((g >> 1) & 1) << 1) | (((r >> 1) & 1) << 2) | ((b & 1) << 3) |
                ((g & 1) << 4) | ((r & 1) << 5);
    } else {
        if (!starts_with_digit(rest)) return;
        // The plain form is limited to the same six bits that the three-level form can produce.
        value = std::clamp(CfgNumber(rest), 0, 63);
    }
    cfg->colours.palette_registers[static_cast<std::size_t>(index)] = value;
    sc().palette_set = 1;
}

void HandleScreenMode(std::string_view v) {
    if (!cfg) return;
    std::string_view rest;
    const std::string_view w = CfgTakeWord(v, rest);
    if (CfgSameText(w, "Mode")) {
        // "Mode" takes a hexadecimal number: "Mode 54" stores 0x5400, which is 21504. The mask
        // before the shift keeps the result within 24 bits, so it stays positive in the signed
        // field. Without "Mode" the number is decimal and stored unshifted.
        sc().screen_mode = static_cast<std::int32_t>((hex_to_long(rest) & 0xFFFF) << 8);
        return;
    }
    if (starts_with_digit(w)) sc().screen_mode = CfgNumber(w);
}

void HandleColourItem(std::string_view v) {
    if (cfg) ParseColourLine(CfgTrim(v));
}

void HandleColourScheme(std::string_view v) {
    if (!cfg) return;
    const std::string_view name = CfgTrim(v);
    const ColourSets* p = find_palette(name);
    if (!p) return;
    // Overwrites the colour sets as a whole, so the order of colour lines matters: whatever
    // earlier lines put into colour_sets is lost here. An unknown scheme name has returned before
    // this and changes nothing.
    cfg->colours.colour_sets = *p;
    // Compares addresses, not contents: find_palette hands back a pointer to the palette object
    // itself. Choosing another scheme leaves intense_background as it was.
    if (p == &kPaletteIntense) cfg->colours.intense_background = true;
}

void HandleBrightBackground(std::string_view v) {
    if (!cfg) return;
    // Switching on also replaces the colour sets with the intense palette. Switching off clears
    // the flag alone and leaves the current colour sets in place.
    const bool on = switch_of(v) != 0;
    cfg->colours.intense_background = on;
    if (on) cfg->colours.colour_sets = kPaletteIntense;
}

void HandleKeyReadMode(std::string_view v) {
    if (!cfg) return;
    // Only the beginning of the value is compared, so "Polling" works like "Poll". Any other value
    // leaves the mode unchanged.
    const std::string_view t = CfgTrim(v);
    if (t.size() >= 4 && CfgSameText(t.substr(0, 4), "Poll"))
        sc().key_read_mode = 1;
    else if (t.size() >= 5 && CfgSameText(t.substr(0, 5), "Block"))
        sc().key_read_mode = 0;
}

// Repeated lines add up instead of replacing each other, until the width of 79 is reached: with 70
// characters stored, a line of 20 adds its first 9.
void HandleStartKeys(std::string_view v) {
    if (!cfg) return;
    std::string& k = sc().start_keys;
    const std::string_view t = CfgTrim(v);
    // This test also keeps the unsigned subtraction in the next line from wrapping round.
    if (k.size() < CfgScreen::kStartKeysWidth)
        k += CfgCut(t, CfgScreen::kStartKeysWidth - k.size());
}

void HandleStatusRightEnd(std::string_view v) {
    if (cfg) sc().status_right_end = CfgSameText(CfgTrim(v), "NOLOGO") ? -1 : switch_of(v);
}

// Takes one word, which has to be quoted if the set is to contain a blank. The escapes are decoded
// before the cut, so the width counts resulting characters and not the escape sequences as typed.
void set_style_set(std::string& field, std::string_view v) {
    std::string_view rest;
    std::string word(CfgTakeWord(v, rest));
    unescape_string(word.data());
    // unescape_string works on the raw buffer and cannot change the string's size, so the length
    // is taken again from the terminating zero.
    word.resize(std::strlen(word.c_str()));
    field = CfgCut(word, CfgScreen::kStyleSetWidth);
}

void HandleStylePunct(std::string_view v) {
    if (cfg) set_style_set(sc().style_punct, v);
}

void HandleStyleStop(std::string_view v) {
    if (cfg) set_style_set(sc().style_stop, v);
}

void HandleTimeout(std::string_view v) {
    // A negative number becomes 0, which means no timeout.
    if (cfg) sc().timeout = std::max(0, CfgNumber(v));
}

void HandleCodePage(std::string_view v) {
    if (cfg) sc().codepage = std::max(0, CfgNumber(v));
}

void HandleBeepPersonal(std::string_view v) {
    if (cfg) sc().beep_personal = switch_of(v);
}

void HandlePersonalStartScan(std::string_view v) {
    if (!cfg) return;
    // The order of the two STARTUP tests matters: NOTSTARTUP has the letters STARTUP in it, and
    // the clearing test must have the last say. With options 3, NOTSTARTUP leaves 2. No word here
    // clears ListOnly.
    if (CfgContains(v, "STARTUP")) sc().personal_options |= PersonalOpt::StartupScan;
    if (CfgContains(v, "NOTSTARTUP")) sc().personal_options &= ~PersonalOpt::StartupScan;
    if (CfgContains(v, "LISTONLY")) sc().personal_options |= PersonalOpt::ListOnly;
}

void HandleSoundEvent(std::string_view v) {
    CfgSoundEvent(v);
}

void HandlePlay(std::string_view v) {
    if (cfg) CfgSetText(sc().play, CfgTrim(v), SoundEvent::kSpecWidth, kItemPlay);
}

void HandleUtilityOptions(std::string_view v) {
    // Changes the global word that later UTILITYCOMMAND lines start from. Utilities already in the
    // list hold their own copy and are not affected.
    if (cfg) sc().utility_options = ApplyUtilityOptions(sc().utility_options, v);
}

// Expects a number, then option words marked with '-' or '/', then the command. The first word
// without such a mark begins the command, and marked words after it belong to the command's own
// arguments.
void HandleUtilityCommand(std::string_view v) {
    if (!cfg) return;
    std::string_view rest;
    const std::string_view number = CfgTakeWord(v, rest);
    if (!starts_with_digit(number)) return;
    UtilityCommand u;
    u.number = static_cast<std::uint32_t>(CfgNumber(number));
    u.options = sc().utility_options;
    // Options of this line go to its own copy of the global word.
    while (!rest.empty() && (rest.front() == '-' || rest.front() == '/')) {
        std::string_view after;
        const std::string_view w = CfgTakeWord(rest, after);
        // Starting from the default 175, "-NOERRORPAUSE" clears bit 32 and gives 143 for this
        // utility alone. A marked word that names no option is dropped in the same way and does
        // not reach the command.
        u.options = ApplyUtilityOptions(u.options, w);
        rest = after;
    }
    u.command = CfgCut(rest, UtilityCommand::kCommandWidth);
    // Entries are appended without looking for the same number, so a repeated number stays in the
    // list twice, in the order of the lines.
    sc().utilities.push_back(std::move(u));
}

// The slot a flag-slot word selects, or -1: "b<n>" within [first_b, slots),
// else one of the bit values of the table.
int flag_slot(std::string_view w, int first_b, int slots, const std::int32_t* bits, const int* to,
              std::size_t count) {
    // With the "b" form the number is the slot itself: "b12" selects slot 12. Callers treat -1 as
    // a line to ignore.
    if (!w.empty() && (w[0] == 'b' || w[0] == 'B')) {
        if (!starts_with_digit(w.substr(1))) return -1;
        const std::int32_t n = CfgNumber(w.substr(1));
        return n >= first_b && n < slots ? n : -1;
    }
    if (!starts_with_digit(w)) return -1;
    const std::int32_t n = CfgNumber(w);
    // `bits` and `to` are parallel arrays of `count` entries: the value found at one index gives
    // the slot at the same index. A number that is not in the table, such as 48, selects nothing.
    for (std::size_t i = 0; i < count; ++i)
        if (bits[i] == n) return to[i];
    return -1;
}

// The name is cut one short to leave room for the comma within the width of 8: "V32BTERBO" becomes
// "V32BTER,".
void set_flag_name(std::string& slot, std::string_view name) {
    slot = CfgCut(name, CfgScreen::kFlagNameWidth - 1) + ",";
}

void HandleNodelistFlag(std::string_view v) {
    if (!cfg) return;
    // Slot 13 can be given as 8192 or as b13. Slots 1 to 4, 12 and 15 have no value here and are
    // reached by the "b" form alone. Slot 0 is out of reach of both forms, so it keeps its default
    // text.
    static constexpr std::int32_t bits[] = {32, 64, 128, 256, 512, 1024, 2048, 8192, 16384};
    static constexpr int to[] = {5, 6, 7, 8, 9, 10, 11, 13, 14};
    const auto words = CfgWords(v);
    if (words.size() < 2) return;
    const int slot = flag_slot(words[1], 1, CfgScreen::kNodeFlagSlots, bits, to, std::size(bits));
    if (slot >= 0) set_flag_name(sc().node_flags[static_cast<std::size_t>(slot)], words[0]);
}

void HandleNodelistModem(std::string_view v) {
    if (!cfg) return;
    // Here each value is 1 shifted left by its slot, so 8 and b3 both select slot 3. Unlike the
    // node flags, b0 is allowed.
    static constexpr std::int32_t bits[] = {1, 2, 4, 8, 16, 32, 64, 128};
    static constexpr int to[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const auto words = CfgWords(v);
    if (words.size() < 2) return;
    const int slot = flag_slot(words[1], 0, CfgScreen::kModemFlagSlots, bits, to, std::size(bits));
    if (slot >= 0) set_flag_name(sc().modem_flags[static_cast<std::size_t>(slot)], words[0]);
}

void HandleInetMsgIdForm(std::string_view v) {
    if (cfg) CfgSetNumber(sc().inet_msgid_form, switch_of(v), kItemInetMsgId);
}

void HandleInternetToLine(std::string_view v) {
    if (cfg) CfgSetNumber(sc().internet_to_line, switch_of(v), kItemInternetToLine);
}

// Needs the echo id and the list address; a third word is the reply address, which stays empty if
// left out.
void HandleMailListAddress(std::string_view v) {
    if (!cfg) return;
    const auto words = CfgWords(v);
    if (words.size() < 2) return;
    MailListEntry m;
    m.echo_id = CfgCut(words[0], MailListEntry::kEchoIdWidth);
    m.list = CfgCut(words[1], MailListEntry::kTextWidth);
    if (words.size() > 2) m.reply = CfgCut(words[2], MailListEntry::kTextWidth);
    m.kind = 0;
    sc().mail_lists.push_back(std::move(m));
}

// The word order differs from the address form: echo id, reply address, then the search text,
// which runs to the end of the line and may hold blanks. It is stored in `list`, so readers of the
// entry must look at `kind` before using that field.
void HandleMailListSearch(std::string_view v) {
    if (!cfg) return;
    std::string_view rest, search;
    const std::string_view echo = CfgTakeWord(v, rest);
    const std::string_view reply = CfgTakeWord(rest, search);
    if (echo.empty() || search.empty()) return;
    MailListEntry m;
    m.echo_id = CfgCut(echo, MailListEntry::kEchoIdWidth);
    m.reply = CfgCut(reply, MailListEntry::kTextWidth);
    m.list = CfgCut(search, MailListEntry::kTextWidth);
    m.kind = 1;
    sc().mail_lists.push_back(std::move(m));
}

void HandleSoupUnknownArea(std::string_view v) {
    if (cfg) sc().soup_unknown_area = upper_cut(v, CfgScreen::kEchoIdWidth);
}
void HandleSoupMailArea(std::string_view v) {
    if (cfg) sc().soup_mail_area = upper_cut(v, CfgScreen::kEchoIdWidth);
}
void HandleSoupOutDir(std::string_view v) {
    if (cfg) set_dir(sc().soup_out_dir, v);
}
void HandleSoupInDir(std::string_view v) {
    if (cfg) set_dir(sc().soup_in_dir, v);
}
void HandleSoupSubscriptions(std::string_view v) {
    if (cfg) sc().soup_subscriptions = CfgCut(CfgUnquote(CfgTrim(v)), CfgScreen::kPathWidth);
}
void HandleSoupAfterCommand(std::string_view v) {
    // Quotes are left in place because they may be part of the command line, for instance around a
    // program path with blanks.
    if (cfg) sc().soup_after_command = CfgCut(CfgTrim(v), CfgScreen::kPathWidth);
}
void HandleSoupLogFile(std::string_view v) {
    if (cfg) sc().soup_log_file = CfgCut(CfgUnquote(CfgTrim(v)), CfgScreen::kPathWidth);
}

// Passes a trimmed value to the given QwkConfig setter. These settings live in their own object,
// so qwk_config is tested here and not cfg.
void qwk_text(const std::string& (QwkConfig::*set)(const char*), std::string_view v) {
    if (!qwk_config) return;
    // The setter takes a C string, and a string_view need not end in a zero, hence the copy.
    const std::string t(CfgTrim(v));
    (qwk_config->*set)(t.c_str());
}

void HandleQwkUnknownArea(std::string_view v) {
    qwk_text(&QwkConfig::badmsgs, v);
}
void HandleQwkAfterCommand(std::string_view v) {
    qwk_text(&QwkConfig::replylinker, v);
}
void HandleQwkLogFile(std::string_view v) {
    qwk_text(&QwkConfig::tosslog, CfgUnquote(CfgTrim(v)));
}
void HandleQwkOutDir(std::string_view v) {
    qwk_text(&QwkConfig::export_path, CfgUnquote(CfgTrim(v)));
}
void HandleQwkInDir(std::string_view v) {
    qwk_text(&QwkConfig::import_path, CfgUnquote(CfgTrim(v)));
}

// The value is a BBS name, a conference name and an echo id. With a quoted conference name, words
// after the echo id are ignored; without quotes the name may have several words: "MYBBS General
// Chat GENCHAT" gives the name "General Chat" and the echo id "GENCHAT".
void HandleQwkConference(std::string_view v) {
    if (!qwk_config) return;
    std::string_view rest;
    const std::string_view bbs = CfgTakeWord(v, rest);
    if (bbs.empty() || rest.empty()) return;
    std::string_view name, echo;
    if (rest.front() == '"' || rest.front() == '\'') {
        std::string_view after;
        name = CfgTakeWord(rest, after);
        std::string_view ignored;
        echo = CfgTakeWord(after, ignored);
    } else {
        // An unquoted name runs up to the last word, the echo id.
        const auto blank = rest.find_last_of(" \t");
        // A single word after the BBS name cannot supply both name and echo id, so the line is
        // dropped.
        if (blank == std::string_view::npos) return;
        name = rest.substr(0, blank);
        echo = rest.substr(blank + 1);
    }
    // Several blanks before the echo id would otherwise stay at the end of an unquoted name.
    name = CfgTrim(name);
    if (echo.empty()) return;
    qwk_config->add_conference(bbs, echo, name, -1);
}

void HandleQwkSettings(std::string_view v) {
    if (!qwk_config) return;
    const auto words = CfgWords(v);
    if (words.empty()) return;
    // The option calls below carry no BBS name, so the BBS has to be set before them.
    qwk_config->set_bbs(words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view w = words[i];
        // Options are applied from left to right, so the later of two opposite words wins; unknown
        // words are skipped. MAXLINES= must be followed directly by a digit, as in "MAXLINES=500".
        if (CfgSameText(w, "KLUDGES"))
            qwk_config->kludges(1);
        else if (CfgSameText(w, "NOKLUDGES"))
            qwk_config->kludges(0);
        else if (CfgSameText(w, "MIXCASE"))
            qwk_config->mixcase(1);
        else if (CfgSameText(w, "NOMIXCASE"))
            qwk_config->mixcase(0);
        else if (CfgSameText(w, "RECEIPT"))
            qwk_config->receipt(1);
        else if (CfgSameText(w, "NORECEIPT"))
            qwk_config->receipt(0);
        else if (w.size() > 9 && CfgSameText(w.substr(0, 9), "MAXLINES=") &&
                 starts_with_digit(w.substr(9)))
            qwk_config->maxlines(CfgNumber(w.substr(9)));
    }
}

// Pairs each keyword with its handler; COLORITEM and COLOURITEM are two spellings of one setting.
// The table has static storage, so the span that screen_keywords returns stays valid for the whole
// run.
constexpr CfgKeyword kScreenKeywords[] = {
    {"BLANKERDELAY", HandleBlankerDelay},
    {"SCREENCOLUMNS", HandleScreenColumns},
    {"SCREENROWS", HandleScreenRows},
    {"PALETTEREGISTER", HandlePaletteRegister},
    {"SCREENMODE", HandleScreenMode},
    {"COLORITEM", HandleColourItem},
    {"COLOURITEM", HandleColourItem},
    {"COLOURSCHEME", HandleColourScheme},
    {"BRIGHTBACKGROUND", HandleBrightBackground},
    {"KEYREADMODE", HandleKeyReadMode},
    {"STARTKEYS", HandleStartKeys},
    {"STATUSRIGHTEND", HandleStatusRightEnd},
    {"STYLEPUNCT", HandleStylePunct},
    {"STYLESTOP", HandleStyleStop},
    {"TIMEOUT", HandleTimeout},
    {"CODEPAGE", HandleCodePage},
    {"BEEPPERSONAL", HandleBeepPersonal},
    {"PERSONALSTARTSCAN", HandlePersonalStartScan},
    {"SOUNDEVENT", HandleSoundEvent},
    {"PLAY", HandlePlay},
    {"UTILITYOPTIONS", HandleUtilityOptions},
    {"UTILITYCOMMAND", HandleUtilityCommand},
    {"NODELISTFLAG", HandleNodelistFlag},
    {"NODELISTMODEM", HandleNodelistModem},
    {"INETMSGIDFORM", HandleInetMsgIdForm},
    {"INTERNETTOLINE", HandleInternetToLine},
    {"MAILLISTADDRESS", HandleMailListAddress},
    {"MAILLISTSEARCH", HandleMailListSearch},
    {"SOUPUNKNOWNAREA", HandleSoupUnknownArea},
    {"SOUPMAILAREA", HandleSoupMailArea},
    {"SOUPOUTDIR", HandleSoupOutDir},
    {"SOUPINDIR", HandleSoupInDir},
    {"SOUPSUBSCRIPTIONS", HandleSoupSubscriptions},
    {"SOUPAFTERCOMMAND", HandleSoupAfterCommand},
    {"SOUPLOGFILE", HandleSoupLogFile},
    {"QWKUNKNOWNAREA", HandleQwkUnknownArea},
    {"QWKCONFERENCE", HandleQwkConference},
    {"QWKOUTDIR", HandleQwkOutDir},
    {"QWKINDIR", HandleQwkInDir},
    {"QWKSETTINGS", HandleQwkSettings},
    {"QWKAFTERCOMMAND", HandleQwkAfterCommand},
    {"QWKLOGFILE", HandleQwkLogFile},
};

}  // namespace

std::span<const CfgKeyword> screen_keywords() {
    return kScreenKeywords;
}

// Supplies the initial value of sound_events while a CfgScreen is being constructed. It therefore
// fills a local list through add_sound_event and does not go through CfgSoundEvent, which writes
// to the record behind cfg.
std::vector<SoundEvent> CfgScreen::builtin_sound_events() {
    // Read once: every settings record starts with a copy.
    static const std::vector<SoundEvent> builtin = [] {
        std::vector<SoundEvent> list;
        for (const char* e : kBuiltinSoundEvents) add_sound_event(list, e);
        return list;
    }();
    return builtin;
}

// The pointer refers to an element of sound_events and becomes invalid when the vector is
// reassigned or grows.
const SoundEvent* CfgScreen::find_sound_event(std::uint16_t id) const {
    for (const SoundEvent& e : sound_events)
        if (e.id == id) return &e;
    return nullptr;
}

void CfgSoundEvent(std::string_view text) {
    if (cfg) add_sound_event(sc().sound_events, text);
}

// Applies the words from left to right, so the later of two opposite words wins. "-PAUSE
// /KEEPFILE" turns 175 into 191: PAUSE adds 16, and the bit 64 that KEEPFILE clears was not set.
std::uint32_t ApplyUtilityOptions(std::uint32_t options, std::string_view words) {
    struct Word {
        std::uint16_t hash;
        std::uint32_t bit;
        bool set;
    };
    // Each option has one word that sets its bit and one that clears it. The hashes are made from
    // upper-case names, so a word must be upper-cased before it is hashed, or it would not match.
    static constexpr Word table[] = {
        {keyword_hash("SCREENCLEAR"), UtilOpt::ScreenClear, true},
        {keyword_hash("STARTCURSOR"), UtilOpt::StartCursor, true},
        {keyword_hash("READBACK"), UtilOpt::ReadBack, true},
        {keyword_hash("PAUSE"), UtilOpt::Pause, true},
        {keyword_hash("ERRORPAUSE"), UtilOpt::ErrorPause, true},
        {keyword_hash("DELETEFILE"), UtilOpt::DeleteFile, true},
        {keyword_hash("WITHCONTROL"), UtilOpt::WithControl, true},
        {keyword_hash("SCREENKEEP"), UtilOpt::ScreenClear, false},
        {keyword_hash("KEEPCURSOR"), UtilOpt::StartCursor, false},
        {keyword_hash("NOREADBACK"), UtilOpt::ReadBack, false},
        {keyword_hash("CONTINUE"), UtilOpt::Pause, false},
        {keyword_hash("NOERRORPAUSE"), UtilOpt::ErrorPause, false},
        {keyword_hash("KEEPFILE"), UtilOpt::DeleteFile, false},
        {keyword_hash("WITHOUTCONTROL"), UtilOpt::WithControl, false},
    };
    for (std::string_view w : CfgWords(words)) {
        // Removes one leading mark. A mark standing alone leaves an empty word, which the next
        // line skips.
        if (w.front() == '-' || w.front() == '/') w.remove_prefix(1);
        if (w.empty()) continue;
        const std::uint16_t h = keyword_hash(upper_cut(w, 255));
        for (const Word& t : table)
            if (t.hash == h) {
                options = t.set ? (options | t.bit) : (options & ~t.bit);
                break;
            }
    }
    return options;
}
