// Area definitions: AppendAreaRecord, the one door into the area list for the
// AreaDef record (arealists/area_def.h) that every area line, the install
// procedure and every importer fill; the AREA, AREADEF, AREASEP and AREADESC
// lines, the AREAFILE hand-off and the ECHOLIST description files; and the
// rewriting of path prefixes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arealists/area_def.h"

class AreaList;

// Validates, normalises, renames, filters and types the definition and adds
// it to the list (or redefines the area it duplicates). False when refused.
bool AppendAreaRecord(AreaList& list, AreaDef& def);
// AppendAreaRecord on the program's area list.
bool AddAreaDef(AreaDef& def);
// Fills an empty echo id with a generated one for the area's type.
void MakeDefaultEchoId(std::string& echo_id, std::uint32_t type);
// Starts the area numbers, echo-id counters and the first-netmail flag anew.
void ResetAreaDefCounters();

// Configuration lines (the value after the keyword).
void CfgAreaLine(std::string_view value);      // AREA
void CfgAreaDefLine(std::string_view value);   // AREADEF
void CfgAreaSepLine(std::string_view value);   // AREASEP
void CfgAreaDescLine(std::string_view value);  // AREADESC

// The AREAFILE hand-off: the program word, then its options and files.
// Returns false, after reporting a configuration error, when no importer
// knows the program word.
bool ReadAreaFile(AreaList& list, std::string_view text);
// ReadAreaFile on the program's area list (the AREAFILE line of the reader).
void ReadAreaFileLine(std::string_view value);
// The sort specification of a "-S" option word on an AREAFILE line, if any.
std::optional<std::string> AreaFileSortOption(std::string_view text);
// An ECHOLIST description file read into the program's area list.
void LoadAreaDescFile(std::string_view text);

// Rewrites a path through the PATHPREFIX pairs: direction 0 turns a prefix
// into its replacement, 1 a replacement back into its prefix. Separators
// compare equal either way round; the result is at most 259 characters.
void RewritePathPrefix(std::string& path, int direction);

// "*" and "?" mask against an echo id, no regard to case.
bool MatchAreaMask(std::string_view mask, std::string_view text);
