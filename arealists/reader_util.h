// Shared pieces of the binary and keyword-file readers of other programs'
// configurations: the configuration services they call (installed by the
// area definitions), finding the directory of an AREAFILE line, opening and
// announcing a foreign file, bounded whole-file reads, keyword lines, and the
// small conversions of their record fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "arealists/area_def.h"
#include "arealists/reader_words.h"
#include "ftn/address.h"
#include "ftn/attributes.h"
#include "lib/hooks.h"
#include "msgbase/area.h"

class area_importer;

// Configuration services the readers call: adding a user name to the
// configuration, giving a defined area a description by its echo id, and
// reading an echo-id description file. Unset, they do nothing.
namespace vhooks {
using CfgTextFn = void (*)(std::string_view text);
inline CfgTextFn cfg_username = nullptr;
inline CfgTextFn load_area_desc_file = nullptr;
using AreaDescFn = void (*)(std::string_view echo_id, std::string_view desc);
inline AreaDescFn set_area_desc_by_echo_id = nullptr;
}  // namespace vhooks

namespace vxutil {

constexpr std::uint32_t kTypeNet = 1, kTypeEmail = 2, kTypeEcho = 4, kTypeNews = 8, kTypeLocal = 16;
// The format codes of the driver layer (msgbase/area.h), under the importers' names.
constexpr std::uint32_t kFmtHudson = msgbase_format::hudson, kFmtVire = msgbase_format::virebase,
                        kFmtJam = msgbase_format::jam, kFmtSquish = msgbase_format::squish,
                        kFmtOpus = msgbase_format::opus, kFmtFts1 = msgbase_format::fts1,
                        kFmtPcboard = msgbase_format::pcboard,
                        kFmtWildcat = msgbase_format::wildcat, kFmtXbbs = msgbase_format::xbbs;
// Bit 9 of the second attribute word: read-only area.
constexpr std::uint32_t kAttrReadOnly = 0x200;
// The longest option text kept from an AREAFILE line.
constexpr std::size_t kOptionWidth = 79;

// The words of an AREAFILE line, split at blanks and tabs.
inline std::vector<std::string> tokens(std::string_view text) {
    return vximport::words(text);
}
using vximport::is_option;
// The first (or the last) token that is not an option, with a trailing
// separator; else the first of the environment variables that is set, with a
// trailing separator; else the fallback (the area path, or nothing).
std::string line_dir(std::string_view text, std::initializer_list<const char*> env,
                     std::string_view fallback, bool last_token = false);
using vximport::option_text;
// The value of an environment variable with a trailing separator, "" when unset.
std::string env_dir(const char* name);

// Prints "* Reading" unless quiet and registers the file with the options.
void announce(const area_importer& imp, std::string_view path, std::string_view options);
// The error line of a version or format the readers do not take.
inline void print_error(std::string_view text) {
    vximport::console_error(text);
}
// Reads at most `limit` bytes (the whole file for 0) of a file opened binary
// with the importer's share mode; false when it does not open. The file is
// announced unless `announce_open` is false.
// A share mode below 0 is the importer's.
bool read_file(const area_importer& imp, std::string_view path, std::size_t limit,
               std::string_view options, std::vector<std::uint8_t>& out, bool announce_open = true,
               int share = -1);

// Opens a text file (fopen mode `mode`), announces it and hands on each line
// without its line end, at most `width` characters of it (the rest of a longer
// line is dropped), until the function returns false. False when it does not
// open.
bool read_text_lines(const area_importer& imp, std::string_view path, std::string_view options,
                     const char* mode, int share, std::size_t width,
                     const std::function<bool(std::string_view)>& line_fn);

// Reads a text file of keyword lines (at most 511 characters kept per line;
// leading and trailing blanks and control characters removed; empty lines
// and lines beginning with `comment` skipped) and hands each line's keyword
// hash and value on. False when it does not open.
bool read_keyword_file(const area_importer& imp, std::string_view path, std::string_view options,
                       char comment,
                       const std::function<void(std::uint16_t, std::string_view)>& line_fn);

// Field conversions of the record readers; every offset is checked against
// the bytes at hand (a field past the end reads as zeros / empty).
std::uint8_t byte_at(const std::vector<std::uint8_t>& b, std::size_t off);
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t off);
using vximport::text_at;
// A length byte and at most `width` characters.
std::string pascal_at(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t width);
// Zone, net, node and point as four 16-bit values.
ftn_addr addr_at(const std::vector<std::uint8_t>& b, std::size_t off);

// The importer's attribute pair of a kind's type bits (0: none).
ftn_attr attr_of(const area_importer& imp, std::uint32_t type);
using vximport::rewritten;
// Fills an importer path that is still empty: rewritten, with a trailing separator.
void fill_dir_once(std::string& field, std::string_view value);
// The decimal number a text begins with (0 when none).
std::uint32_t leading_number(std::string_view text);
bool same_nocase(std::string_view a, std::string_view b);
bool contains_nocase(std::string_view text, std::string_view what);
using vximport::set_desc;
using vximport::set_echo_id;
using vximport::set_fixed_echo_id;
using vximport::set_path;
using vximport::trim;
// The system directory of a Hudson-family package: the first environment
// variable set, else the area path; then each token of the line that is not
// an option: an existing directory becomes the system directory while that is
// still empty, any other is an AREAS.BBS file loaded into the echo list (its
// origin line, when it has one, replaces `origin`).
std::string bbs_system_dir(area_importer& imp, std::string_view text,
                           std::initializer_list<const char*> env, std::string& origin);
// The message kind byte of the Hudson-family packages: 1 sets the private
// bit (0 too when `zero_private`, else 0 clears it), 2 clears it, 3 sets the
// read-only bit; other values change nothing.
void apply_message_kind(AreaDef& def, std::uint8_t kind, bool zero_private);
using vximport::add;

}  // namespace vxutil
