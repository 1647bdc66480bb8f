// The FMail readers' common part: one layout description per FMail
// generation and the reader that defines the areas of FMAIL.CFG and FMAIL.AR
// by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class area_importer;

struct FmailLayout {
    std::size_t cfg_size;    // bytes of FMAIL.CFG looked at
    std::size_t addr_table;  // offset of the address table (10-byte entries)
    std::size_t addr_count;  // its entries
    std::size_t net_boards;  // netmail board per address (16 bits each)
    std::size_t addr_descs;  // netmail board description per address (51 bytes each)
    bool old_records;        // FMAIL.AR of fixed 768-byte records without header
};

inline constexpr FmailLayout kFmailOld{4096, 46, 11, 206, 3535, true};
inline constexpr FmailLayout kFmail100{8192, 46, 11, 206, 3535, false};
inline constexpr FmailLayout kFmail116{18432, 17792, 32, 17664, 12992, false};

void read_fmail_layout(area_importer& imp, std::string_view options, const std::string& dir,
                       const FmailLayout& layout);
