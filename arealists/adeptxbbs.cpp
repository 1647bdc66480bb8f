// AdeptXBBS: the message areas of System/Message_Areas below its root, each a
// block of keyword lines between an area start and an area end.
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/file.h"

using namespace vxutil;

namespace {
// Each value is compared with the 16-bit key that read_keyword_file passes for a line. As case
// labels of one switch they must stay distinct; a key without a case is ignored.
constexpr std::uint16_t kAreaStart = 17623, kName = 15203, kEchoTag = 53383, kDesc = 35370,
                        kNumber = 12220, kPath = 530, kOrigin = 19685, kAddress = 64982,
                        kFlags = 63514, kAreaEnd = 48623;
}

void area_importer::read_adeptxbbs(std::string_view text) {
    const std::string root = line_dir(text, {}, area_path, true);
    const std::string file = root + "System/Message_Areas";
    // A base directory set earlier is kept; only a blank one takes the root.
    if (trim(xbbs_base_dir).empty()) xbbs_base_dir = root;
    read_adeptxbbs_areas(root, file, option_text(text));
}

void area_importer::read_adeptxbbs_areas(const std::string& root, const std::string& file,
                                         std::string_view options) {
    // The callback sees one keyword line at a time, so a block's values collect in these locals
    // until its area end.
    AreaDef def;
    def.Reset();
    std::string base = root + "Message_Bases/", tag, name;
    read_keyword_file(*this, file, options, ';', [&](std::uint16_t key, std::string_view value) {
        switch (key) {
            case kAreaStart:
                def.Reset();
                // Back to the default directory, so that a path line of the block before does not
                // carry over to an area without one.
                base = root + "Message_Bases/";
                tag.clear();
                break;
            case kName:
                name.assign(value);
                break;
            case kEchoTag:
                tag.assign(value);
                break;
            case kDesc:
                set_desc(def, value);
                break;
            case kNumber:
                def.board = leading_number(trim(value));
                break;
            case kPath:
                base = copy_dir_path(trim(value));
                break;
            case kOrigin:
                set_area_origin(def, value);
                break;
            case kAddress: {
                def.address = ftn_addr{};
                std::string domain;
                def.address.parse(value, domain);
                break;
            }
            case kFlags: {
                // The tests run in order and the first match wins. 0x2010 gives echo plus news
                // with the news attributes; adding 0x20 makes it plain netmail, because the net
                // bits are tested first.
                const std::uint32_t f = leading_number(trim(value));
                if (f & 0x10020u)
                    def.type = (f & 0x10000u) ? kTypeNet | kTypeEmail : kTypeNet;
                else if (f & 0x3010u)
                    def.type = (f & 0x2000u) ? kTypeEcho | kTypeNews : kTypeEcho;
                else
                    def.type = kTypeLocal;
                def.attr = attr_of(*this, (f & 0x10000u)  ? kTypeEmail
                                          : (f & 0x20u)   ? kTypeNet
                                          : (f & 0x2000u) ? kTypeNews
                                          : (f & 0x1010u) ? kTypeEcho
                                                          : kTypeLocal);
                // Squish is tested before Opus and JAM, so 0x208000 is Squish; with none of the
                // three bits the format is kFmtXbbs.
                def.format = (f & 0x8000u)     ? kFmtSquish
                             : (f & 0x100000u) ? kFmtOpus
                             : (f & 0x200000u) ? kFmtJam
                                               : kFmtXbbs;
                break;
            }
            case kAreaEnd:
                set_echo_id(def, tag.empty() ? name : tag);
                // The path needs both the format and the name, so it is built only here, whatever
                // the order of the lines. For Opus the directory is the whole path; for the others
                // the name is appended: with no path line, GENERAL becomes Message_Bases/GENERAL
                // below the root.
                set_path(def,
                         (def.format == kFmtOpus || def.format == kFmtFts1) ? base : base + name);
                add(def);
                def.Reset();
                break;
            default:
                break;
        }
    });
}
