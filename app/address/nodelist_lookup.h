// Nodelist look-ups of the writer and the reader: choosing the index reader
// from the configured paths, reading a typed address, the conclusive-search
// rule, and the node browser, the full-screen list in which the user walks an
// index, searches it while typing and picks an entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/identity.h"
#include "app/config/paths.h"
#include "ftn/address.h"
#include "ftn/nodelist.h"

// The entry last found by a look-up or chosen in the browser.
extern ftn_nodelist_entry FoundNodeEntry;
// The reader of the look-up in progress; null between look-ups.
extern ftn_nodelist_index_base* CurrentNodeIndex;

// The reader the configuration asks for: Version 7 when its path is set, else
// FrontDoor, else the sorted user list, else the own index in the nodelist
// directory. Its path is set; it is not opened.
std::unique_ptr<ftn_nodelist_index_base> MakeNodelistReader(const CfgPaths& paths);

// Reads `text` as an address. False when it gives no part. Otherwise `out`
// holds it with a missing zone and net taken from `area`, a missing node from
// `area` when a point was given, other missing parts 0; wildcard parts become
// 0 and clear `exact`.
bool ParseTypedAddress(std::string_view text, const ftn_addr& area, ftn_addr& out, bool& exact);

// Searches by name or by address. True only for an exact search that hits a
// key no second entry shares (a name held twice is not conclusive); the
// reader stays where the search put it and its entry goes to FoundNodeEntry.
bool SearchNodelist(ftn_nodelist_index_base& reader, bool by_name, std::string_view name,
                    const ftn_addr& address, bool exact);

// --- the node browser ---------------------------------------------------------

// Widths of the row columns for a screen width: 21, 24, 29 at 80 columns.
struct NodeColumns {
    int address = 0, sysop = 0, system = 0;
};
NodeColumns NodeBrowserColumns(int screen_cols);
// One list row: sysop, address, system by name; address, sysop, system by
// address; the width of the list interior (screen columns - 2).
std::string FormatNodeRow(const ftn_nodelist_entry& e, bool by_name, int screen_cols);
// Detail row 0 (sysop, system, status and phone) or 1 (location, address,
// speed and flags), each the whole screen width.
std::string FormatNodeDetail(const ftn_nodelist_entry& e, int row, int screen_cols);

// Settings the browser takes from the pick-list configuration.
struct NodeBrowserStyle {
    int box_type = 0;
    int border_attr = 0x1F, normal_attr = 0x17, title_attr = 0x1E, bar_attr = 0x70;
    // 0 middle, 1 upper quarter, -1 lower quarter, 2 first row, -2 last row.
    int bar_position = 0;
    bool wrap = false;
    bool operator==(const NodeBrowserStyle&) const = default;
};
extern NodeBrowserStyle NodeBrowserSettings;
// The pick-list colours, bar position and wrap switch of the configuration.
NodeBrowserStyle ConfiguredNodeBrowserStyle();

// Runs the browser on CurrentNodeIndex at its current position with `text` as
// search text and the browser's top at screen row `top_row`; `area` completes
// typed addresses. 1 when the user chose an entry (copied to FoundNodeEntry).
int RunNodeBrowser(std::string_view text, int top_row, const ftn_addr& area);

// --- resolving an addressee -----------------------------------------------------

// What a look-up needs of the area being written in and of the configuration.
struct AddresseeLookupContext {
    ftn_addr aka;  // the area's own address
    int area_type = 1;
    std::string default_to = "All";
    ftn_addr gate_addr;  // the area's Internet gate
    std::string gate_name;
    std::vector<AddrMacro> macros;
    std::vector<std::string> robot_names;
    bool lookup_netmail = true, lookup_echomail = false, lookup_local = false;
    bool gate_nodelist_addresses = false;
    // Nodelist files missing or changed since the own index was built are reported.
    bool nodelist_date_check = true;
    CfgPaths paths;
};

class Area;
// The look-up settings of an area being written in (its own address, type,
// default addressee and Internet gate) with the configured macros, robot
// names, switches and paths; without an area only the configured ones.
AddresseeLookupContext AddresseeContextFor(const Area* area);
// The message fields a look-up may write.
struct AddresseeFields {
    std::string replyaddr, inet_to, to_name;
};

// Resolves what the user typed as addressee: address macros, Internet
// addresses through the gate, typed addresses, a name with an address behind
// it, then the nodelist. Mode >= 0 opens the browser (top row `mode`) only
// when the search is not conclusive, mode < 0 always (top row -mode).
// `address` gets the result (zero when nothing was found), `text` the name.
// 1 when an address was found.
int LookupAddressee(AddresseeFields& msg, ftn_addr& address, std::string& text, int mode,
                    const char* status_text, const AddresseeLookupContext& ctx);

struct MessageRecord;
// Shows the message's addressee (kind 0), its sender (1) or the first word of
// `word` (2) in the browser; changes nothing.
void LookupNodelist(const MessageRecord& msg, std::string_view word, int kind,
                    const AddresseeLookupContext& ctx);

// Before the own index is used: reads the nodelist files that "virenode.vxl"
// lists (once per change of that list) and, with the date check on, reports
// each one that is missing or differs from the time recorded when the index
// was built.
// The nodelist state of the run (the global object start-up makes).
struct NodelistIndexState {
    std::uint32_t list_time = 0;  // of "virenode.vxl" at the last check
};
void CheckNodelistFiles(NodelistIndexState& state, const CfgPaths& paths, bool date_check);

// Reader commands: the message's addressee or its sender in the browser; the
// message stays on screen.
void ReadLookupDest();
void ReadLookupOrig();

// A damaged index ends its search as "not found"; the user and the log are
// told which file it was.
void ShowNodelistDamage(const char* file);
