// The file picker: the files a specification matches, listed for tagging in
// a window with the totals beside them.
#pragma once

#include <cstdint>
#include <vector>

#include "app/write/attach_request.h"

struct MessageRecord;

struct FilePickTotals {
    std::uint32_t files = 0, tagged = 0;
    std::uint64_t bytes = 0, tagged_bytes = 0;
};

// Turns a typed specification into the pattern to scan: "dir/" and an
// existing directory get "*" (the entry's spec too), an empty one is "*".
std::string FilePickPattern(FileSpecEntry& entry);
// The matching plain files of the pattern, sorted by name without regard to case.
std::vector<FoundFile> ScanFiles(const std::string& pattern);
// The absolute directory of a pattern, ending in "/".
std::string FilePickDirectory(const std::string& pattern);

// Lets the user choose files for the entry: one match is taken without a
// window, several are listed. Fills the entry's found count, files and spec
// (the files' directory); none chosen leaves found 0 and no files.
void PickFiles(MessageRecord& msg, const char* title, FileSpecEntry& entry);
