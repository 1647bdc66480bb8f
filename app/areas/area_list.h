// The one list of all message areas: the areas it owns, the 16 named mark
// sets, the sort specification, the formats in use and the scan-list entries;
// its stored form in the compiled configuration, the area state file
// "virelast.lst" kept between runs, and the area-definition list "VIREAREA.INC".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/areas/area.h"

class CfgOut;
class CfgIn;
class AreaRoom;

// SCANLISTFILE entries: pairs of menu text and list-file name.
struct VAreaListScan {
    std::vector<std::pair<std::string, std::string>> pairs;

    void add(std::string_view menu, std::string_view file) { pairs.emplace_back(menu, file); }
    void clear() { pairs.clear(); }
    std::size_t count() const { return pairs.size(); }

    template <class Io>
    void io(Io& io) {
        std::vector<std::string> flat;
        flat.reserve(pairs.size() * 2);
        for (auto& p : pairs) {
            flat.push_back(p.first);
            flat.push_back(p.second);
        }
        io(flat);
        pairs.clear();
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
            pairs.emplace_back(flat[i], flat[i + 1]);
    }
};

class AreaList {
  public:
    static constexpr std::size_t kMarkSets = 16;
    static constexpr std::size_t kMarkNameWidth = 44;
    static constexpr std::size_t kSortWidth = 20;
    static constexpr std::uint16_t kLastreadMagic = 0x1A02;
    static constexpr const char* kLastreadName = "virelast.lst";

    AreaList();
    ~AreaList();
    AreaList(const AreaList&) = delete;
    AreaList& operator=(const AreaList&) = delete;

    // Deletes every area and empties the scan lists.
    void Clear();

    // The area factory: an area for a known format code, with its texts;
    // null for any other code. With a room the area is made in it.
    static std::unique_ptr<Area> NewArea(std::uint32_t format, std::string_view echo_id = {},
                                         std::string_view desc = {}, std::string_view path = {},
                                         AreaRoom* room = nullptr);

    std::size_t count() const { return areas_.size(); }
    Area* at(std::size_t index) const {
        return index < areas_.size() ? areas_[index].get() : nullptr;
    }

    // Appends an area; returns its index.
    std::size_t Append(std::unique_ptr<Area> area);
    // Puts a new area in the place of the one at index (which is deleted).
    void Replace(std::size_t index, std::unique_ptr<Area> area);
    // To be called after the areas were reordered or their texts changed
    // behind the list's back (sorting): the look-up index is rebuilt.
    void Reordered() {
        index_valid_ = false;
        ++reorders_;
    }
    // How many times the list was reordered (or its texts changed) so far.
    unsigned long reorders() const { return reorders_; }

    // Index of the first area in list order (separators not counted) that
    // the definition redefines: the same echo id (no regard to case), or the
    // same path (no regard to case) with the same board and the same format
    // (the two *.MSG kinds counting as one). -1 when none.
    long FindDuplicate(std::string_view echo_id, std::string_view path, std::uint32_t board,
                       std::uint32_t format);
    // The texts of the area at index changed: the look-up index follows.
    void Reindex(std::size_t index);

    // Stored form inside the compiled configuration.
    void Save(CfgOut& out) const;
    // False (and an empty list) when the stored form does not hold together.
    // With `storage` (what keeps the bytes `in` reads alive and unchanged) the
    // areas' texts stay where they are read instead of being copied, and the
    // list keeps the storage until its areas are gone.
    bool Load(CfgIn& in, std::shared_ptr<const void> storage = {});

    // The area state file in the home directory.
    bool WriteLastread() const;
    void ReadLastread();
    // The same with an explicit file name.
    bool WriteLastreadFile(const std::string& name) const;
    void ReadLastreadFile(const std::string& name);

    // Sets the description of the first area with this echo id.
    void SetDescByEchoId(std::string_view echo_id, std::string_view desc);

    // Ties a PCBoard conference to an area.
    void LinkPcbConference(std::uint32_t conference, std::string_view path);

    // Sorting and look-ups (app/areas/area_sort.cpp). Sort stores the sort order text
    // (null: the configured one) and, when it is not empty, sorts the areas
    // from `from` up to `end` (-1: the area count) stably by CompareAreas.
    void Sort(const char* spec, long from = 0, long end = -1);
    // By echo id, ignoring ASCII case; -1 / null when none.
    long IndexByEchoId(std::string_view echo_id) const;
    Area* AreaByEchoId(std::string_view echo_id) const;
    // By the driver's area number; -1 / null when none.
    long IndexById(std::uint32_t area_id) const;
    Area* AreaById(std::uint32_t area_id) const;
    // IndexById, then that area becomes the current area; returns the index.
    long SetCurrentById(std::uint32_t area_id);
    // Checked access: an index outside the list is a fatal error.
    Area* AreaAt(long index) const;
    std::uint32_t AreaIdAt(long index) const;

    std::array<std::string, kMarkSets> mark_names;
    std::uint8_t current_mark_set = 0;
    std::uint32_t iteration_index = 0;
    std::string sort_spec;
    std::uint32_t formats_in_use = 0;
    VAreaListScan scan_lists;

  private:
    void RebuildIndex();
    void IndexArea(std::size_t index, bool add);
    static std::string EchoKey(std::string_view echo_id);
    static std::string PathKey(std::string_view path, std::uint32_t board, std::uint32_t format);

    // Declared before the areas: it outlives them even in the member-wise end.
    std::shared_ptr<const void> text_storage_;
    std::vector<std::unique_ptr<Area>> areas_;
    // Look-up of FindDuplicate: key -> indexes in ascending order.
    std::unordered_map<std::string, std::vector<std::uint32_t>> by_echo_;
    std::unordered_map<std::string, std::vector<std::uint32_t>> by_path_;
    std::vector<std::pair<std::string, std::string>> keys_;  // per index, as indexed
    bool index_valid_ = true;
    unsigned long reorders_ = 0;
};

// The program's one area list.
extern AreaList Areas;

void SetAreaDescByEchoId(std::string_view echo_id, std::string_view desc);

// Writes one AREADEF (AREASEP for separators) line per area, as the area-line
// parser reads them back; the file is replaced whole. False when it cannot
// be written.
bool WriteAreaDefList(const AreaList& list, const std::string& file_name);
// The text of that file.
std::string AreaDefListText(const AreaList& list);
