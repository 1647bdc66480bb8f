// Shared pieces of the readers of other programs' configuration files: the
// directory a reader works in, loading a foreign file whole within a bound,
// announcing it, and reading fixed fields out of the loaded bytes. Every
// field read here is bounded by the bytes the file held; what lies outside
// reads as zero or as an empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vall/vbytes.h"
#include "vall/vftnaddr.h"

class area_importer;
struct AreaDef;

namespace vximport {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// Largest foreign file loaded; what lies beyond is not looked at.
inline constexpr std::size_t kMaxFile = std::size_t{64} << 20;

// The words of an option text (blanks and tabs part them).
std::vector<std::string_view> tokens(std::string_view text);
// A word beginning with "-" is an option; so is one beginning with "/" unless
// it is a path (a further "/", or something of that name exists).
bool is_option(std::string_view token);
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

// The area-definition steps of the readers.
void set_path(AreaDef& def, std::string_view path);
void set_desc(AreaDef& def, std::string_view desc);
void set_echo_id(AreaDef& def, std::string_view id);
void set_fixed_echo_id(AreaDef& def, std::string_view id);
// Hands the filled definition to the area list.
void add(AreaDef& def);

}  // namespace vximport
