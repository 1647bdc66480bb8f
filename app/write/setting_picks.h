// Pick lists of the current area's settings: the tagline, the origin, the user
// name, the template, the sender address (AKA) and the import character set,
// each chosen from its configured list in a framed list below the header
// window, and the list files ("@" entries) of the taglines and origins. A
// choice changes the current area's settings and, for most lists, the
// configured current entry, so that it holds for the rest of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The list all of them show: top row 6, column 0, as many rows as there are
// strings but at most the screen rows - 10, as wide as the longest string;
// it follows a change of the screen's size. The chosen index, or -1 (Esc).
int PickFromStrings(const std::vector<std::string>& strings, int initial, const char* title,
                    const char* status_text, int help_category);

// Offers the lines of a list file (a name without a directory is taken from
// the home directory), each with a blank before and after. 1 and `chosen`
// filled when a line was chosen; 0 after Esc, and after the empty notice for
// a missing or empty file.
int PickFromListFile(std::string_view file_name, std::string& chosen, const char* title,
                     const char* empty_notice);

// 1 when the current area's tagline or origin was changed.
int ChangeTagline();
int ChangeOrigin();
void ChangeUsername();
// The chosen template's index, -1 after Esc or without templates.
int ChangeTemplate();
void ChangeAka();
// Always 1.
int ChangeXlatImport();

// The text shown for an "@" entry of the tagline and origin lists: the file
// name after its last directory separator.
std::string ListFileShownName(std::string_view entry);
// The strings of the import character-set list: the pairs whose target is
// the local set, the source names right-aligned, the target names
// left-aligned, each column as wide as its longest name.
std::vector<std::string> ImportCharsetStrings(std::vector<std::size_t>* pair_index = nullptr);

// Reader commands of the pick lists.
void ReadChangeAka();
void ReadChangeOrigin();
void ReadChangeTagline();
void ReadChangeTemplate();
void ReadChangeUsername();
void ReadChangeXlatImport();
