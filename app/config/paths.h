// Path, file, semaphore and share-mode settings of the configuration: the
// directories and files the program reads and writes, the semaphore and flag
// files shared with the tosser, directory aliases and path-prefix rewriting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DirAlias {
    static constexpr std::size_t kAliasWidth = 8, kDirWidth = 259;
    std::string alias;
    std::string directory;
    template <class Io>
    void io(Io& io) {
        io(alias)(directory);
    }
};

struct PathPrefix {
    static constexpr std::size_t kWidth = 127;
    std::string prefix;
    std::string replacement;
    template <class Io>
    void io(Io& io) {
        io(prefix)(replacement);
    }
};

// The files that SEMAPHORE names, by kind.
namespace Sem {
enum Index : std::size_t {
    NetFlagFile,
    EchoFlagFile,
    ExportList,
    NewMailList,
    RescanAll,
    RescanList,
    RescanNet,
    PerscanAll,
    PerscanList,
    PerscanNet,
    QwkInbound,
    QwkOutbound,
    SoupInbound,
    SoupOutbound,
    LeaveProgram,
    Count
};
}  // namespace Sem

// Share mode values of FILESHARING.
inline constexpr std::int32_t kShareDenyNone = 0x40;

struct CfgPaths {
    static constexpr std::size_t kPathWidth = 259;  // every directory and file text

    // Directories (stored with a trailing '/'; empty ones take their
    // defaults when the configuration has been read).
    std::string home_path;
    std::string area_path;
    std::string xbbs_base_dir;
    std::string hudson_path;
    std::string virebase_path;
    std::string jam_path;
    std::string pcboard_path;
    std::string ezymsg_path;
    std::string ezyuser_path;
    std::string squish_user_dir;
    std::string nodelist_dir;
    std::string node_fd_path;
    std::string node_v7_path;
    std::string outbound_dir;
    std::string inbound_dir;
    std::string uudecode_dir;
    std::string sound_dir;
    std::string template_dir;
    std::string xlat_source_dir;
    std::string hudson_list_dir;
    std::string virebase_list_dir;

    // Files.
    std::string msg_lastread_name = "lastread";
    std::string sorted_user_file;
    std::string macro_file_name = "names.fd";
    std::string log_name = "vireon.log";
    std::string receipt_text = "vireon.cfm";
    std::string user_list_name = "vireon.lst";
    std::string write_to_file;
    std::string import_from_file;
    std::string help_file = "virehelp.cfg";
    std::string help_compiled = "virehelp.veo";
    std::string keys_file = "virekeys.cfg";
    std::string lang_file = "virelang.cfg";
    std::string lang_compiled = "virelang.veo";
    std::string group_file = "virerand.cfg";
    std::string group_compiled = "virerand.veo";  // the GROUP data file
    std::string xlat_compiled = "virexlat.veo";
    std::array<std::string, Sem::Count> semaphores{};
    std::int32_t semaphore_interval = 0;  // seconds between semaphore checks

    // Printer.
    std::string printer_device = "PRN";
    std::string printer_start;  // length-prefixed byte string (count byte, bytes)
    std::string printer_end;
    std::int32_t printer_page_lines = 60;
    std::int32_t printer_width = 80;

    // Numbers and modes.
    std::int32_t share_mode = kShareDenyNone;  // start-up puts the "-N" setting here
    std::int32_t log_style = 0;
    std::int32_t receipt_answer = 2;
    std::int32_t fido_msg_type = 16;  // 16 Opus, 32 FTS-1
    std::int32_t ra2_user_file = 0;
    std::int32_t squish_user_number = 0;
    std::int32_t hudson_user_number = 0;
    std::int32_t hudson_size_limit = 16000000;
    std::int32_t virebase_user_number = 0;
    std::int32_t ezycom_user_number = 0;
    std::int32_t msg_user_number = 0;
    std::int32_t pcb_user_number = 0;
    std::int32_t squish_reuse = 1;
    std::int32_t squish_scan = 2;
    std::int32_t xbbs_user_number = 0;
    std::int32_t wcat_user_number = 0;

    std::vector<DirAlias> dir_aliases;
    std::vector<PathPrefix> path_prefixes;

    template <class Io>
    void io(Io& io) {
        io(home_path)(area_path)(xbbs_base_dir)(hudson_path)(virebase_path)(jam_path);
        io(pcboard_path)(ezymsg_path)(ezyuser_path)(squish_user_dir)(nodelist_dir);
        io(node_fd_path)(node_v7_path)(outbound_dir)(inbound_dir)(uudecode_dir)(sound_dir);
        io(template_dir)(xlat_source_dir)(hudson_list_dir)(virebase_list_dir);
        io(msg_lastread_name)(sorted_user_file)(macro_file_name)(log_name)(receipt_text);
        io(user_list_name)(write_to_file)(import_from_file)(help_file)(help_compiled);
        io(keys_file)(lang_file)(lang_compiled)(group_file)(group_compiled)(xlat_compiled);
        io(semaphores)(semaphore_interval);
        io(printer_device)(printer_start)(printer_end)(printer_page_lines)(printer_width);
        io(share_mode)(log_style)(receipt_answer)(fido_msg_type)(ra2_user_file);
        io(squish_user_number)(hudson_user_number)(hudson_size_limit)(virebase_user_number);
        io(ezycom_user_number)(msg_user_number)(pcb_user_number)(squish_reuse)(squish_scan);
        io(xbbs_user_number)(wcat_user_number);
        io(dir_aliases)(path_prefixes);
    }
};
