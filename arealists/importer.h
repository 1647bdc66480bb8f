// The area importer: reads the area lists of other mail and bulletin-board
// programs named on AREAFILE lines and hands each area found to the area
// definitions (through vhooks::add_area_def). The program word of the line
// picks the reader; AREAS.BBS lists are read here, the other programs' files
// in vcfg/vx*.cpp.
//
// The echo list holds the entries of AREAS.BBS-style files (echo tag, path or
// board, description) and a list of echo descriptions, for the whole parse of
// the configuration: areas that arrive later without an echo id find theirs
// by path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ftn/address.h"
#include "ftn/attributes.h"

struct AreaDef;

struct echo_entry {
    std::string tag;  // at most 80 characters
    // A *.MSG directory ending in '/', a Squish base "$path" or a JAM base
    // "!path" (no trailing '/'), or a board number in decimal.
    std::string path;
    std::string desc;  // at most 44 characters, empty when none is known
};

struct echo_desc {
    std::string tag;
    std::string desc;
};

class echo_list {
  public:
    static constexpr std::size_t kTagWidth = 80;
    static constexpr std::size_t kPathWidth = 259;
    static constexpr std::size_t kDescWidth = 44;

    // Appends an entry. A path of digits only is a board number (written
    // without leading zeros); any other path is a directory, or a Squish ("$")
    // or JAM ("!") base, passed through the path-prefix rewriting. Without a
    // description (nullopt) the one added by add_desc for the tag is taken.
    void add(std::string_view tag, std::optional<std::string_view> desc, std::string_view path);
    void add_desc(std::string_view tag, std::string_view desc);
    // The description added for the tag (no regard to case), first one wins.
    bool find_desc(std::string_view tag, std::string& desc) const;
    // True when an entry has this path (no regard to case, separator kind or
    // a trailing separator; the first entry of a path wins): its tag is copied
    // out, and its description too when the one given is blank.
    bool find_by_path(std::string& tag, std::string_view path, std::string& desc) const;
    // The entry at the index, null past the end.
    const echo_entry* get(std::size_t index) const;
    // Path order, no regard to ASCII case.
    static int compare_path(const echo_entry& a, const echo_entry& b);
    void sort_by_path();
    void free_all();
    std::size_t count() const { return entries_.size(); }
    std::size_t desc_count() const { return descs_.size(); }

  private:
    static std::string key(std::string_view path);
    void index_path(std::size_t i);
    std::vector<echo_entry> entries_;
    std::vector<echo_desc> descs_;
    std::unordered_map<std::string, std::size_t> by_path_;
};

class area_importer {
  public:
    area_importer() = default;

    // Runs the reader of the program word (its keyword hash) on the rest of
    // the AREAFILE line. 1 when the word is known (also when its reader is
    // not built, which is reported as a configuration error), 0 when unknown.
    int read_areafile(std::uint16_t program_hash, std::string_view rest);

    // The program words and their readers.
    using Reader = void (area_importer::*)(std::string_view text);
    struct ProgramWord {
        const char* word;
        std::uint16_t hash;
        Reader reader;
    };
    static const std::vector<ProgramWord>& program_words();

    // Puts the base path in front of a relative path without a drive.
    void prefix_path(std::string& path) const;

    // Reads one AREAS.BBS file into the echo list (no area is defined). The
    // name is taken under the area path unless it holds a separator. The
    // origin text of the file's system line replaces `origin`; broken lines
    // are reported with file and line and passed over. False when the file
    // cannot be opened.
    bool load_areas_bbs(std::string_view name, std::string& origin, std::string_view options);
    // Reads every file named in the text (words beginning with '-' are
    // options) and defines an echomail area for every entry of the echo list.
    void read_areas_bbs(std::string_view text);

    // The readers of other programs' files, each on the rest of its AREAFILE
    // line (vcfg/vx*.cpp). The version readers take the image of the file
    // their entry has read.
    void read_dbridge(std::string_view text);
    void read_dutchie(std::string_view text);
    void read_ezycom(std::string_view text);
    void read_ezycom_102(std::span<const std::uint8_t> config, const std::string& dir,
                         std::string_view options);
    void read_ezycom_110(std::span<const std::uint8_t> config, const std::string& dir,
                         std::string_view options);
    void read_frontdoor(std::string_view text);
    void read_fastecho(std::string_view text);
    void read_fastecho_4(std::span<const std::uint8_t> data);
    void read_fastecho_5(std::span<const std::uint8_t> data);
    void read_fastecho_6(std::span<const std::uint8_t> data);
    void read_fidopcb(std::string_view text);
    // Readers of other programs' area files; the text is the rest of the
    // AREAFILE line (options, then a directory or file).
    void read_fmail(std::string_view text);
    void read_fmail_old(std::string_view options, const std::string& dir);
    void read_fmail_100(std::string_view options, const std::string& dir);
    void read_fmail_116(std::string_view options, const std::string& dir);
    void read_gecho(std::string_view text);
    void read_imail(std::string_view text);
    void read_imail_4(std::string_view options, const std::string& cfg_file,
                      const std::string& dir);
    void read_imail_5(std::string_view options, const std::string& cfg_file,
                      const std::string& dir);
    void read_intermail(std::string_view text);
    void read_tosscan(std::string_view text);
    void read_lorabbs(std::string_view text);
    void read_opus(std::string_view text);
    void read_maximus(std::string_view text);
    void read_maximus_2(const std::string& sys_dir, const std::string& area_file,
                        std::string_view options);
    void read_maximus_3(const std::string& sys_dir, const std::string& area_file,
                        std::string_view options);
    void read_squish(std::string_view text);
    // One Squish configuration file and, depth first, the files it includes;
    // `open_files` holds the files being read, so that an include of one of
    // them is passed over instead of read again without end.
    void read_squish_cfg(const std::string& base_dir, const std::string& file,
                         std::string_view options, std::string& origin, std::uint32_t group,
                         std::vector<std::string>& open_files);
    // timEd, PCBoard, QFront, Portal, ProBoard, RemoteAccess, QuickBBS,
    // SuperBBS, RA-ECHO, XMail, ME2, Termail, WMail, WaterGate and AdeptXBBS
    // (one source each, vcfg/vx*.cpp).
    void read_timed(std::string_view text);
    // Follows include lines; `open_files` guards against a file that includes
    // itself (and against nesting too deep).
    void read_timed_cfg(const std::string& base_dir, const std::string& file,
                        std::string_view options, std::string& origin,
                        std::vector<std::string>& open_files);
    void read_pcboard(std::string_view text);
    void read_qfront(std::string_view text);
    void read_portal(std::string_view text);
    void read_proboard(std::string_view text);
    void read_remoteaccess(std::string_view text);
    void read_quickbbs(std::string_view text);
    void read_quickbbs_old(const std::string& dir, const std::string& origin,
                           std::string_view options);
    void read_quickbbs_new(const std::string& dir, const std::string& origin,
                           std::string_view options);
    void read_superbbs(std::string_view text);
    void read_raecho(std::string_view text);
    void read_xmail(std::string_view text);
    void read_xmail_cfg(const std::string& file, std::string_view options);
    void read_me2(std::string_view text);
    void read_termail(std::string_view text);
    void read_termail_cfg(const std::string& file, std::string_view options, std::string& origin);
    void read_wmail(std::string_view text);
    void read_watergate(std::string_view text);
    void read_adeptxbbs(std::string_view text);
    void read_adeptxbbs_areas(const std::string& root, const std::string& file,
                              std::string_view options);

    echo_list echoes;

    // Settings refreshed from the configuration before each import.
    std::string base_path;  // set only while a reader needs it
    bool quiet = true;
    int share_mode = 0x40;
    std::uint32_t fido_msg_type = 16;
    std::int32_t ra2_user_file = 0;
    std::int32_t squish_user_number = 0;
    ftn_addr main_address;
    ftn_attr attr_netmail, attr_echo, attr_news, attr_email, attr_local;
    std::string area_path, xbbs_base_dir, jam_path, squish_user_dir, hudson_path, virebase_path,
        pcboard_path, ezymsg_path, ezyuser_path, msg_lastread_name;

  private:
    void report(std::string_view text) const;
    // A notice about another program's file, shown but not counted as an error.
    void notice(std::string_view text) const;
    void print(std::string_view text) const;
};

// The path with its last element cut to 8 characters when the path is longer
// than 8; only for DOS paths (a drive letter or a backslash): a Linux path
// stands as it is.
std::string xmail_short_path(std::string_view path);
// The text ended at its last backslash, or at its last slash when it has no
// backslash; a text with neither stands as it is.
std::string strip_last_path_part(std::string_view text);

// Copies the text (at most 63 characters) into the record's origin text and
// chooses the record's origin line index from it; returns the origin text.
const std::string& set_area_origin(AreaDef& def, std::string_view text);
