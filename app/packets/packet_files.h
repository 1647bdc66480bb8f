// What the QWK and SOUP packet exchanges share: reading a packet file whole,
// splitting its text into lines, the names a packet may give to files, the
// notices about a packet that is kept, and the steps after an import (toss
// log, reply linker, the area state saved at exit).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Area;
struct MessageRecord;

// Reads the whole file (shared reading); false when it cannot be opened or read.
bool ReadPacketFile(std::string_view name, std::string& out);

// The lines of a text: ends of CR LF, LF or a lone CR; a trailing ^Z and the
// empty piece after the last line end are dropped.
std::vector<std::string_view> PacketTextLines(std::string_view text);

// A name taken from a packet becomes part of file names that are read,
// written and deleted: only a bare name of letters, digits, "_" and "-" (at
// most `max_len` characters) is taken.
bool IsBarePacketName(std::string_view name, std::size_t max_len = 64);

// Tells the user (status line) and the log about a packet or queue that was
// refused or kept.
void PacketNotice(const std::string& text);

// "%s: %u" with the echo id and the count in the status line.
void ShowPacketProgress(std::string_view echo_id, std::uint32_t count);

// Opens the area for writing: current, open, locked, its group settings applied.
void OpenPacketArea(Area& area);
// Unlocks and closes it.
void ClosePacketArea(Area& area);

// The steps after an import: every area that received messages loses the
// mark and has its unread count flagged; its echo id goes to the toss log
// (when one is named). With messages imported the reply linker runs and the
// area state file is saved at exit.
void FinishPacketImport(const std::string& toss_log, const std::string& reply_linker,
                        std::uint32_t imported);

// The current decimal value of a text of digits only (blanks around it
// allowed); false for anything else or a value above `max`.
bool ParsePacketNumber(std::string_view text, std::uint64_t max, std::uint64_t& out);

// After the configuration text: the areas of the news-subscription file
// become news areas (e-mail areas when they are netmail areas), the areas of
// the QWK conferences QWK areas, and the Internet mail area and the areas of
// the mail routing list e-mail areas, so that what is saved there is queued
// for the packets.
void MarkPacketAreas();

// A message id made up for a message that had none ("<NOMSGID_..."): such an
// id is not carried over.
bool IsNoMsgidId(std::string_view id);

// The level that texts are translated at: that of the current table, 2 when
// it gives none, 0 without a table.
std::uint32_t PacketExportLevel();

// Makes the current table the one from the local character set to `set`
// (which may carry its level): whether there is one. For an empty set or the
// local set there is none, and a message's text goes out as it was read.
bool UsePacketCharset(const std::string& set);

// Exports the area's export list: the area is opened for writing, each
// message is loaded at `width` columns, and those `take` accepts go to
// `write`; the numbers of those it fails on are added to `failed`. Returns how
// many were written; the export list is emptied and the area closed.
int ExportPacketArea(Area& area, int width, const std::function<bool(const MessageRecord&)>& take,
                     const std::function<bool(MessageRecord&)>& write,
                     std::vector<std::uint32_t>& failed);

// Reads the queue file (lines "<echo id> <number>", each taken up to
// `line_max` characters) and adds each number to the export list of its area
// when `take` accepts the area.
void LoadPacketQueue(const std::string& queue_name, std::size_t line_max,
                     const std::function<bool(const Area&)>& take);

// Keeps the queue entries that were not exported in the queue file (one a
// line, with a notice naming `kind` and their count); no entries delete it.
void SavePacketQueue(const std::string& queue_name, const std::vector<std::string>& keep,
                     std::string_view kind);
