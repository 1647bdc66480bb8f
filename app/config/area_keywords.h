// Area settings of the configuration: filters, renames, type and scan lists,
// the area-list layout and the per-area defaults that groups may override;
// and the handlers of the area keywords.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CfgKeyword;

// One AREAIDREPLACE pair.
struct AreaIdReplace {
    static constexpr std::size_t kIdWidth = 80;
    std::string old_id;
    std::string new_id;

    template <class Io>
    void io(Io& io) {
        io(old_id);
        io(new_id);
    }
};

struct CfgAreas {
    static constexpr std::size_t kMaskWidth = 80;
    static constexpr std::size_t kColumnsWidth = 20;
    static constexpr std::size_t kOrderWidth = 20;
    static constexpr std::size_t kEchoIdWidth = 80;

    // Applied to every area as it is added.
    std::vector<std::string> area_exclude;
    std::vector<std::string> area_include;
    std::vector<std::string> area_type_email;
    std::vector<std::string> area_type_news;
    std::vector<AreaIdReplace> area_id_replace;

    // Scan-flag lists: applied to the areas when the compiled configuration
    // is written, so they are not stored themselves (see io below).
    std::vector<std::string> area_scan;         // bit 0
    std::vector<std::string> scan_exclude;      // bit 1
    std::vector<std::string> scan_include;      // bit 2
    std::vector<std::string> per_scan;          // bit 3
    std::vector<std::string> per_scan_exclude;  // bit 4
    std::vector<std::string> per_scan_include;  // bit 5

    // Area-list layout.
    std::string area_columns = "AM D CPUN E G ";
    std::string area_order = "FYTUE";
    std::string scan_order = "XZBE";
    std::string first_area;
    std::int32_t area_id_width = 0;
    std::int32_t area_count_mode = 1;  // 1 new-message counts, 0 last-read positions
    std::int32_t area_id_scheme = 0;   // 0 verbose, 1 short, 2 long
    std::int32_t area_protection = 1;  // 1 soft, 2 hard

    // Per-area defaults a group may override.
    std::int32_t copy_mark_source = 0;
    std::int32_t copy_no_ask = 0;
    std::string copy_target;
    std::int32_t freq_no_ask = 0;
    std::string freq_target;
    std::int32_t other_reply_no_ask = 0;
    std::string other_reply_target;

    template <class Io>
    void io(Io& io) {
        io(area_exclude);
        io(area_include);
        io(area_type_email);
        io(area_type_news);
        io(area_id_replace);
        io(area_columns);
        io(area_order);
        io(scan_order);
        io(first_area);
        io(area_id_width);
        io(area_count_mode);
        io(area_id_scheme);
        io(area_protection);
        io(copy_mark_source);
        io(copy_no_ask);
        io(copy_target);
        io(freq_no_ask);
        io(freq_target);
        io(other_reply_no_ask);
        io(other_reply_target);
    }
};

// The area keywords, for the configuration dispatcher.
std::span<const CfgKeyword> area_keywords();

class AreaList;
// Sets the scan flags of every area from the six scan-flag lists; run when
// the compiled configuration is written (the lists themselves are not kept).
void ApplyAreaScanFlags(AreaList& list);
