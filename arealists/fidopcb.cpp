// FidoPCB: the keyword file FIDOPCB.CFG with the mailer's netmail directory,
// the system address, the PCBoard directory, the matrix and lost-mail boards,
// the origin line of the PCBoard areas and one PCBoard echomail conference per
// AREA line.
//
// Keywords (first word of a line, any case; the rest of the line is the value):
//   AREA n name TAG dir    a conference; its messages are dir\MSGS
//   ORIGIN address         the system address every area carries
//   ORIGINLINE text        the origin line of all PCBoard areas
//   MAIL dir               the mailer's netmail directory
//   PCBOARD dir            the PCBoard directory
//   MATRIX dir             the matrix board, dir\MATRIX
//   LOSTMAIL dir           the lost-mail board, dir\LOST
//   MSGFILE name           the message file of the last AREA above it,
//                          dir\name in place of dir\MSGS
#include <span>
#include <string>
#include <vector>

#include "arealists/area_def.h"
#include "arealists/importer.h"
#include "arealists/reader_words.h"
#include "lib/crc.h"
#include "lib/file.h"

using namespace vximport;

namespace {

constexpr std::size_t kTagWidth = 80, kOriginTextWidth = 79;

// A directory as the file gives it, with a trailing separator.
std::string with_separator(std::string_view dir) {
    std::string d(trim(dir));
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    return d;
}

struct Conference {
    std::string tag, dir;
    std::string msg_file = "MSGS";
};

// What FIDOPCB.CFG holds; a keyword given twice keeps its last value.
struct FidoPcbSetup {
    ftn_addr address;
    std::string origin_text, mail_dir, matrix_dir, lost_dir;
    std::vector<Conference> conferences;
};

FidoPcbSetup parse_setup(area_importer& imp, std::span<const std::uint8_t> data) {
    FidoPcbSetup s;
    bool last_area_taken = false;
    for (const std::string& raw : text_lines(data, 511)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';') continue;
        const std::vector<std::string> w = words(line);
        const std::string_view value = trim(line.substr(w[0].size()));
        switch (keyword_hash(w[0])) {
            case keyword_hash("AREA"):
                // A line short of its four words is no conference, and a
                // message file after it belongs to none.
                last_area_taken = w.size() >= 5;
                if (last_area_taken)
                    s.conferences.push_back({w[3].substr(0, kTagWidth), with_separator(w[4])});
                break;
            case keyword_hash("ORIGIN"): {
                std::string domain;
                s.address.reset_parse(value, domain);
                break;
            }
            case keyword_hash("ORIGINLINE"):
                s.origin_text.assign(value.substr(0, kOriginTextWidth));
                break;
            case keyword_hash("MAIL"):
                s.mail_dir = with_separator(value);
                break;
            case keyword_hash("PCBOARD"):
                imp.pcboard_path = dir_path(value);
                break;
            case keyword_hash("MATRIX"):
                s.matrix_dir = with_separator(value);
                break;
            case keyword_hash("LOSTMAIL"):
                s.lost_dir = with_separator(value);
                break;
            case keyword_hash("MSGFILE"): {
                // A name inside the conference's directory: separators in
                // front of it would only double the one the directory ends in.
                const std::size_t start = value.find_first_not_of("\\/");
                if (last_area_taken && start != std::string_view::npos)
                    s.conferences.back().msg_file.assign(value.substr(start));
                break;
            }
            default:
                break;
        }
    }
    return s;
}

}  // namespace

void area_importer::read_fidopcb(std::string_view text) {
    const std::string options = option_text(text);
    const std::string dir = find_dir(*this, text, {"FIDOPCB"});
    const auto data = read_file(*this, dir + "FIDOPCB.CFG", options);
    if (!data) return;
    const FidoPcbSetup s = parse_setup(*this, *data);

    AreaDef def;
    // A PCBoard board of that kind with the system's origin line.
    auto start_board = [&](std::uint32_t type, std::string_view path) {
        start_area(*this, def, type, kFmtPcboard);
        def.address = s.address;
        set_path(def, path);
        if (!s.origin_text.empty()) set_area_origin(def, s.origin_text);
    };

    start_area(*this, def, kTypeNet, fido_msg_type ? fido_msg_type : 16);
    def.address = s.address;
    set_path(def, s.mail_dir);
    set_desc(def, "FidoPCB Mailer Netmail");
    set_fixed_echo_id(def, "NETMAIL");
    add(def);
    if (!s.matrix_dir.empty()) {
        start_board(kTypeNet, s.matrix_dir + "MATRIX");
        set_desc(def, "FidoPCB Matrix Board");
        set_fixed_echo_id(def, "MATRIX");
        add(def);
    }
    if (!s.lost_dir.empty()) {
        start_board(kTypeEcho, s.lost_dir + "LOST");
        set_desc(def, "FidoPCB Lost Mail Board");
        set_fixed_echo_id(def, "LOST");
        add(def);
    }
    for (const Conference& c : s.conferences) {
        start_board(kTypeEcho, c.dir + c.msg_file);
        set_echo_id(def, c.tag);
        add(def);
    }
}
