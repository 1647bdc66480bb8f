// timEd: the areas, user name, addresses and paths of TIMED.CFG and the files
// it includes; the tosser configurations it names go to their own readers.
#include <algorithm>

#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/hooks.h"
#include "platform/ppath.h"

using namespace vxutil;

namespace {

// The switch in read_timed_cfg compares these with the hash that read_keyword_file passes for the
// word at the start of a line, so a changed hash function would make them all miss.
constexpr std::uint16_t kEchoArea = 3427, kNetArea = 36636, kLocalArea = 44737, kInclude = 14235,
                        kName = 15203, kOrigin = 19685, kHudsonPath = 21159, kLastread = 34779,
                        kJamPath = 37173, kSquishUser = 62811, kAddress = 64982, kSquishCfg = 4532,
                        kGechoCfg = 62000, kImailCfg = 65461, kFastechoCfg = 40979,
                        kFmailCfg = 15030, kXmailCfg = 41105;
// As deep as the configuration's own includes may go.
constexpr std::size_t kMaxIncludeDepth = 16;

// The next word of an area line; a word in double quotes may hold blanks.
std::string next_word(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The word is cut off the front of the view, so repeated calls walk along the line. When
    // nothing is left the result is empty and the view stays empty, which lets area_line ask for
    // words a short line does not have.
    std::string w;
    if (!s.empty() && s.front() == '"') {
        // For "ab" x with its quotes, the closing quote is at 3, so the word is the two characters
        // from 1 and four characters are removed, leaving the blank and x. Without a closing quote
        // the rest of the line is the word, and the min keeps remove_prefix from going past the
        // end.
        const std::size_t e = s.find('"', 1);
        const std::size_t end = e == std::string_view::npos ? s.size() : e;
        w.assign(s.substr(1, end - 1));
        s.remove_prefix(std::min(s.size(), end + 1));
        return w;
    }
    std::size_t i = 0;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    w.assign(s.substr(0, i));
    s.remove_prefix(i);
    return w;
}

// Where a text holds the option (no regard to case), npos when it does not.
std::size_t find_option(std::string_view text, std::string_view opt) {
    // Adding the option's length to i, rather than subtracting it from the text's length, keeps
    // the unsigned test right when the text is shorter than the option: the loop then does not
    // run.
    for (std::size_t i = 0; i + opt.size() <= text.size(); ++i)
        if (same_nocase(text.substr(i, opt.size()), opt)) return i;
    return std::string_view::npos;
}

}  // namespace

// Turns the name of a configuration file into its directory, without the closing separator:
// C:\GE\SETUP.GE gives C:\GE. A slash is looked for only when there is no backslash, and a text
// with neither comes back whole.
std::string strip_last_path_part(std::string_view text) {
    std::size_t cut = text.rfind('\\');
    if (cut == std::string_view::npos) cut = text.rfind('/');
    if (cut == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, cut));
}

void area_importer::read_timed(std::string_view text) {
    const std::string options = option_text(text);
    std::string name = "timed.cfg", dir;
    for (const std::string& t : tokens(text)) {
        if (is_option(t)) {
            if (t.size() >= 2 && (t[1] == 'C' || t[1] == 'c')) {
                // The name may follow the option letter directly or after an equals sign.
                std::string_view n = std::string_view(t).substr(2);
                if (!n.empty() && n.front() == '=') n.remove_prefix(1);
                name.assign(n);
            }
            continue;
        }
        dir = copy_dir_path(t);
    }
    if (dir.empty()) dir = env_dir("TIMED");
    // Both live here and are passed by reference through all nested includes. An origin set in an
    // included file therefore still holds for the lines after the include, and open_files
    // describes the whole chain.
    std::string origin;
    std::vector<std::string> open_files;
    read_timed_cfg(dir, join_path_name(dir, name), options, origin, open_files);
}

void area_importer::read_timed_cfg(const std::string& base_dir, const std::string& file,
                                   std::string_view options, std::string& origin,
                                   std::vector<std::string>& open_files) {
    if (file.empty()) return;
    // A file that includes itself, directly or further down, would never end.
    const std::string resolved = ppath::resolve(file);
    // open_files holds the files now being read, outermost first, so the test catches loops of any
    // length. A file already finished is no longer in it and may be included again. The outermost
    // file counts too: with 16 files open, the next include is refused.
    if (std::find(open_files.begin(), open_files.end(), resolved) != open_files.end() ||
        open_files.size() >= kMaxIncludeDepth) {
        const std::string msg = file +
                                ": include skipped: the file is already being read "
                                "or the includes nest too deeply.";
        if (vhooks::cfg_error)
            vhooks::cfg_error(msg);
        else
            print_error(msg);
        return;
    }
    // Pushed before the first line is read, so that an include of this very file is caught. The
    // pop at the end must match it, or later includes of the same file would be refused.
    open_files.push_back(resolved);

    // These tossers' readers are given the directory of the named file, chosen by the hash of
    // their word, just as if the area list had named them. Squish is the exception below: its
    // reader gets the value unchanged.
    auto hand_over = [&](const char* word, std::string_view value) {
        read_areafile(keyword_hash(word), strip_last_path_part(value));
    };
    // An area line holds a description, a tag, a path and then options. From "General chat" GEN
    // C:\MSG\GEN -$ with the description in quotes, the three words are taken in turn and the
    // rest, holding -$, makes it a Squish area.
    auto area_line = [&](std::uint32_t type, std::string_view value) {
        AreaDef def;
        def.Reset();
        def.type = type;
        std::string_view rest = value;
        const std::string desc = next_word(rest);
        const std::string tag = next_word(rest);
        const std::string path = next_word(rest);
        set_desc(def, desc);
        set_echo_id(def, tag);
        set_path(def, path);
        // The third word may be a board number instead of a path, so it is stored both ways.
        def.board = leading_number(path);
        // The first match decides: -$ goes before -J, and -J before -H. An area with none of them
        // is taken to be in the importer's message-file format.
        if (find_option(rest, "-$") != std::string_view::npos)
            def.format = kFmtSquish;
        else if (find_option(rest, "-J") != std::string_view::npos)
            def.format = kFmtJam;
        else if (find_option(rest, "-H") != std::string_view::npos)
            def.format = kFmtHudson;
        else
            def.format = fido_msg_type;
        if (const std::size_t p = find_option(rest, "-p"); p != std::string_view::npos) {
            // Parsing starts from a copy of the main address, so a part that parse leaves alone
            // keeps the main address's value. The domain is needed for the call only and is
            // dropped.
            def.address = main_address;
            std::string domain;
            def.address.parse(rest.substr(p + 2), domain);
        }
        def.attr = attr_of(*this, type);
        set_area_origin(def, origin);
        add(def);
    };

    read_keyword_file(*this, file, options, ';', [&](std::uint16_t key, std::string_view value) {
        switch (key) {
            case kEchoArea:
                area_line(kTypeEcho, value);
                break;
            case kNetArea:
                area_line(kTypeNet, value);
                break;
            case kLocalArea:
                area_line(kTypeLocal, value);
                break;
            // base_dir is handed down unchanged, so names in a nested include count from the
            // directory of the first configuration and not from that of the including file.
            case kInclude:
                // A relative name, even one with a directory in it, is under the base.
                read_timed_cfg(base_dir,
                               (ppath::is_absolute(value) || base_dir.empty())
                                   ? join_path_name(base_dir, value)
                                   : copy_dir_path(base_dir) + std::string(value),
                               options, origin, open_files);
                break;
            case kName:
                if (vhooks::cfg_username) vhooks::cfg_username(value);
                break;
            case kOrigin:
                // Applies to area lines that come after it; areas already added keep the origin
                // they were given.
                origin.assign(value);
                break;
            case kHudsonPath:
                fill_dir_once(hudson_path, value);
                break;
            case kLastread:
                msg_lastread_name.assign(value);
                break;
            case kJamPath:
                fill_dir_once(jam_path, value);
                break;
            case kSquishUser:
                squish_user_number = static_cast<std::int32_t>(leading_number(trim(value)));
                break;
            case kAddress:
                if (vhooks::cfg_address) vhooks::cfg_address(value);
                break;
            case kSquishCfg:
                read_areafile(keyword_hash("Squish"), value);
                break;
            case kGechoCfg:
                hand_over("GEcho", value);
                break;
            case kImailCfg:
                hand_over("IMAIL", value);
                break;
            case kFastechoCfg:
                hand_over("Fastecho", value);
                break;
            case kFmailCfg:
                hand_over("FMail", value);
                break;
            case kXmailCfg:
                hand_over("XMail", value);
                break;
            default:
                break;
        }
    });
    open_files.pop_back();
}
