// Ordering of the area list by a sort specification (a short text of
// criterion letters, "+" and "-"), the area look-ups of the list, and the
// picker that chooses and renames the current mark set. The AreaList members
// Sort, IndexByEchoId, AreaByEchoId, IndexById, AreaById, SetCurrentById,
// AreaAt and AreaIdAt (declared in app/areas/area_list.h) live in this module.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Area;
class AreaList;

// Rank of each area type value (the low 8 type bits) for criterion T:
// smaller first. Built-in: netmail 1, netmail+e-mail 2, echomail 3,
// echomail+news 4, local 5, everything else 0.
extern std::array<int, 256> AreaTypeOrder;
void ResetAreaTypeOrder();

// The area screen's search text while it holds one (criterion F).
extern std::string AreaSortSearchText;

// Compares two areas by the list's stored specification: negative when a
// goes first, positive when b does, 0 when no criterion decides.
int CompareAreas(const Area* a, const Area* b, const AreaList& list);
// The same with an explicit specification.
int CompareAreasBy(const Area* a, const Area* b, std::string_view spec, unsigned mark_set);

// Taken while the list is in `order`: the values of its areas that the
// order ranks by and a scan can change (unread mail, personal mail, marks).
// The order's other criteria read the configuration, which a scan leaves
// alone, so when none of those values changed, the list is still in order.
class AreaOrderSnapshot {
  public:
    AreaOrderSnapshot(const AreaList& list, std::string_view order);
    // Whether sorting the list by the order could move an area now: it was
    // sorted by another order, areas came or moved, the mark set or search
    // text changed, or a value the order reads from the scan changed.
    bool SortNeeded(const AreaList& list) const;

  private:
    std::string order_;
    bool sorted_ = false;  // the list was sorted by the order
    bool unread_ = false, personal_ = false, marked_ = false;
    unsigned mark_set_ = 0;
    std::string search_;
    std::size_t count_ = 0;
    unsigned long moves_ = 0;
    std::vector<std::uint32_t> unread_counts_;  // with unread_
    std::vector<std::uint8_t> flags_;           // with personal_ or marked_
};

// Lets the user choose the current mark set and edit the set names; Esc
// leaves the current set unchanged.
void PickMarkSet();
