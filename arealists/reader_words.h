// What the readers of other programs' area files share: the words and options
// of an AREAFILE line, the directory a reader looks in, whole-file reads of the
// foreign files (registered for the configuration cache and announced), text
// lines of such a file, and the filling of an area definition by area kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"
#include "lib/bytes.h"

class area_importer;
struct AreaDef;

namespace vximport {

inline constexpr std::uint32_t kTypeNet = 1, kTypeEcho = 4, kTypeLocal = 16;
inline constexpr std::uint32_t kFmtHudson = 1, kFmtJam = 4, kFmtSquish = 8, kFmtFts1 = 32,
                               kFmtEzycom = 64, kFmtPcboard = 128;
// Foreign files larger than this are not read: no area file of these programs
// comes near it, and reading stays bounded.
inline constexpr std::size_t kMaxFileSize = 64u << 20;

// The words of the text, split at blanks and tabs.
std::vector<std::string> words(std::string_view text);
// Only a whole word that begins with '-' is an option.
bool is_option(std::string_view word);
// The option text a reader registers its files with (at most 79 characters).
std::string option_text(std::string_view text);
// True when an option word equals `option` (which begins with '-'), any case.
bool has_option(std::string_view text, std::string_view option);

// A directory as the reader uses it: through the path-prefix rewriting, with
// a trailing separator; empty stays empty.
std::string dir_path(std::string_view path);
// A path read from a foreign file, through the path-prefix rewriting.
std::string local_path(std::string_view path);
// The reader's directory: the first word that is no option, else the first of
// the environment variables that is set, else the importer's area path.
std::string find_dir(const area_importer& imp, std::string_view text,
                     std::initializer_list<const char*> env);

// The whole file, when it opens and is not larger than kMaxFileSize; it is
// then registered with the option text and announced unless quiet.
std::optional<std::vector<std::uint8_t>> read_file(const area_importer& imp,
                                                   const std::string& name,
                                                   std::string_view options);
// The lines of a text file image: CR LF, LF and a lone CR end a line, ^Z ends
// the text; only the first `width` characters of a longer line are kept, so
// that line numbers stay those of the file.
std::vector<std::string> text_lines(std::span<const std::uint8_t> data, std::size_t width);
// Blanks and control characters removed at both ends.
std::string_view trim(std::string_view s);

// "\n* Error: " and the text on the console; the reader then ends.
void console_error(std::string_view text);

// Resets the definition for an area of that kind (type bits 1, 4 or 16): its
// type, the importer's attribute pair of the kind, format and board.
void start_area(const area_importer& imp, AreaDef& def, std::uint32_t type, std::uint32_t format,
                std::uint32_t board = 0);
// The texts of a definition, cut to their fields as the area definitions do.
void set_path(AreaDef& def, std::string_view text);  // one pair of enclosing quotes removed
void set_desc(AreaDef& def, std::string_view text);
void set_echo_id(AreaDef& def, std::string_view text);
// The fixed id of a special area; left empty when the configuration has the
// area definitions generate the ids of special areas.
void set_fixed_echo_id(AreaDef& def, std::string_view text);
// The private bit (bit 0 of the first attribute word) set or cleared.
void set_private(AreaDef& def, bool on);
// An address of four 16-bit words at the reader's position.
template <class Reader>
ftn_addr read_addr(Reader& r) {
    ftn_addr a;
    a.zone = r.u16();
    a.net = r.u16();
    a.node = r.u16();
    a.point = r.u16();
    return a;
}

// ---- fixed-layout files ----

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// Largest foreign file loaded; what lies beyond is not looked at.
inline constexpr std::size_t kMaxFile = std::size_t{64} << 20;

// The words of an option text (blanks and tabs part them).
std::vector<std::string_view> tokens(std::string_view text);
// The value of an environment variable, "" when unset.
std::string env(const char* name);
// The first word that is no option, else the first set variable, else the
// area path; a directory with a trailing separator ("" when all are empty).
std::string reader_dir(std::string_view text, std::initializer_list<const char*> vars,
                       std::string_view area_path);

// Loads at most `max` bytes of the file; false when it does not open.
bool load(std::string_view name, int share, Bytes& out, std::size_t max = kMaxFile);
// Loads the first n bytes, zero-filled to n when the file is shorter.
bool load_part(std::string_view name, int share, std::size_t n, Bytes& out);

// Registers the file with the option text and, unless quiet, prints its name.
void announce(const area_importer& imp, std::string_view file, std::string_view options,
              bool show = true);
// An error or warning line on standard output ("\n* " and the text).
void say(std::string_view text);

// Fixed fields at an offset: zero, or an empty text, when outside the bytes.
std::uint8_t u8_at(View b, std::size_t off);
std::uint16_t u16_at(View b, std::size_t off);
std::uint32_t u32_at(View b, std::size_t off);
// A zero-terminated text of at most `width` bytes (cut where the bytes end).
std::string text_at(View b, std::size_t off, std::size_t width);
// Four 16-bit parts: zone, net, node, point.
ftn_addr addr_at(View b, std::size_t off);

bool is_blank(std::string_view text);
// The path through the path-prefix rewriting.
std::string rewritten(std::string_view path);
// A directory path from a foreign file: rewritten, with a trailing separator.
std::string dir_from(std::string_view path);
// Fills an empty configuration path with a directory from a foreign file.
void fill_dir(std::string& target, std::string_view path);

// Hands the filled definition to the area list.
void add(AreaDef& def);

}  // namespace vximport
