// Ordering of the area list by a sort specification (a short text of
// criterion letters, "+" and "-"), the area look-ups of the list, and the
// picker that chooses and renames the current mark set. The AreaList members
// Sort, IndexByEchoId, AreaByEchoId, IndexById, AreaById, SetCurrentById,
// AreaAt and AreaIdAt (declared in app/vcalst.h) live in this module.
#pragma once

#include <array>
#include <string>
#include <string_view>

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

// Lets the user choose the current mark set and edit the set names; Esc
// leaves the current set unchanged.
void PickMarkSet();
