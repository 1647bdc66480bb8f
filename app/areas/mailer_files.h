// What the area list does with the files other mail programs share: the
// export lists and flag files written after a save, the outbound file-request
// files, the semaphores that other programs drop to make this program scan,
// import, export or leave; and the area scans, the current area and
// renumbering that those reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "ftn/address.h"

class AreaList;
struct MessageRecord;

// Appends the text as a line to a shared list file unless a line equal to it
// (no regard to case, trailing blanks ignored) is already there. The file is
// held deny-read-write for the append; a refusal waits behind the lock-retry
// prompt. Giving up, or any other failure, is fatal.
void AppendListLine(std::string_view file_name, std::string_view text);

// The outbound base name of an address (no extension): the outbound
// directory, a zone suffix outside the main zone, net and node, and the
// point directory and point. Directories are created when missing when
// `make_dirs` is set. Empty when no outbound directory is configured.
std::string OutboundBaseName(const ftn_addr& dest, bool make_dirs);

// Writes the request file and touches the flow file of a file request. False,
// with a log line, when the request file cannot be written; the flow file is
// then left alone so that the mailer never calls for a request it cannot see.
bool WriteFileRequest(std::string_view file_list, const ftn_addr& dest, std::uint32_t attr_word0);

// Records a saved message for the tosser and the packet exporters: exit-code
// bit and counter of the area's kind, the JAM lists, the QWK or SOUP list or
// the EXPORTLIST file.
void RecordSavedMsg(Area& area, std::uint32_t msgno);
// Records a new message of a local area that has nothing to send (no Uns):
// the exit code and the count still tell that a local message was written.
void RecordLocalMsg();

// Makes the area at the index current; returns its area number (0 when the
// index is out of range, which leaves everything as it was).
std::uint32_t SetCurrentArea(AreaList& list, std::size_t index);

// Selections of ScanAreas.
enum AreaScanMode : int {
    kScanStartup = 0,
    kScanAll = 1,
    kScanMarked = 2,
    kScanOne = 3,
    kScanMatching = 4,
    kScanUnscanned = 5,
    kScanListFile = 10,
    kScanGroup = 11,
    kScanNetmail = 12,
};

// Scans the selected areas (with personal mail when pm is set), adding to the
// personal-mail total and the count of areas with personal mail. list_text is
// mode 10's list file and options (null: the first SCANLISTFILE entry); mask
// is mode 4's text. Returns 1 when the list was re-sorted or an area scanned.
int ScanAreas(AreaList& list, int mode, std::size_t index, bool pm, std::uint32_t& pm_total,
              std::uint32_t& pm_areas, const char* list_text = nullptr, std::string_view mask = {});

// Looks at each configured semaphore once and acts on those that exist.
void CheckSemaphores();

// Renumbers the current area; true on success.
bool RenumberArea();

// Zeroes the reply-to link, the 30 reply links and the next-reply link.
void ClearReplyLinks(MessageRecord& msg);

// Driver hooks: the size-warning and base-error help screens and the status
// line text of a driver at work, which the drivers reach through the
// library's hook table.
void ShowSizeWarningHelp();
void ShowMsgbaseErrorHelp();
void SetDriverStatus(const char* text);
// The NETFLAGFILE and ECHOFLAGFILE names joined to the area path; empty when
// none is configured. The exit clean-up touches them.
std::string NetFlagFileName();
std::string EchoFlagFileName();
