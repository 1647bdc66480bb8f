// SOUP packets: the AREAS list and the message files that a SOUP packer left
// in the SOUP import directory become messages in the Internet mail area (or
// the area the mail routing list picks), in the news areas named by their
// newsgroups, or in the SOUP catch-all area; the unsent messages of e-mail
// and news areas go out into VIREMAIL.MSG and VIRENEWS.MSG, recorded in
// REPLIES, for the packer to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file.h"

class Area;
struct MessageRecord;

// One line of AREAS: file prefix, area name and encoding.
struct SoupAreaLine {
    std::string prefix, name, encoding;
};
// Splits at tabs (a run of tabs is one separator); false with fewer than
// three fields.
bool ParseSoupAreasLine(std::string_view line, SoupAreaLine& out);

enum class SoupFormat { None, Binary, Rnews, Mailbox };
struct SoupKind {
    SoupFormat format = SoupFormat::None;
    bool news = false;
};
// How a message file of that encoding is read and what its messages are.
SoupKind SoupEncoding(std::string_view encoding);

// Walks the messages of a message file, held in memory or read from an open
// file a piece at a time (then memory holds one message and a piece, however
// large the file). Every length is checked against the bytes that are left:
// a length that reaches past the end, a cut length field, a missing
// "#! rnews " line or a failed read stops the walk as damaged.
class SoupMessageReader {
  public:
    enum Result { Message, End, Damaged };
    // The texts are views into `data`.
    SoupMessageReader(std::string_view data, SoupFormat format);
    // Reads from the file's current position to the end it had at the start;
    // the texts are views into the reader's buffer, valid up to the next call.
    SoupMessageReader(vfile& file, SoupFormat format, std::size_t piece = 65536);
    Result next(std::string_view& text);
    const std::string& problem() const { return problem_; }

  private:
    std::uint64_t left() const;
    bool need(std::size_t n);
    Result damaged(const char* why);

    std::string_view data_;  // the bytes at hand; those before pos_ are taken
    SoupFormat format_;
    std::size_t pos_ = 0;
    std::string problem_;
    vfile* file_ = nullptr;
    std::uint64_t unread_ = 0;
    std::size_t piece_ = 0;
    std::string buf_;
};

// What one import run keeps between messages: the area it has open and the
// area the current message goes to (indexes into the area list, -1 none).
struct SoupImportRun {
    long open = -1;
    long target = -1;
};

enum class SoupMsgResult { Saved, NoBody, NotSaved };
// Turns one RFC 822 message into a record and saves it in the run's target
// area (or where routing sends it); counts it in `counter`.
SoupMsgResult ImportSoupMsg(std::string_view text, MessageRecord& msg, std::uint32_t& counter,
                            std::string_view area_name, bool area_line, SoupImportRun& run);

// Mail routing: the area index an address rule or a search rule of the mail
// routing list gives, else `area`; only while the open area is an e-mail area.
long RouteMailByAddress(std::string_view address, long area, const SoupImportRun& run);
long RouteMailBySearch(MessageRecord& msg, long area, const SoupImportRun& run);

// The search manager's decision whether a search text matches a record's
// header fields (short-circuit, stop at the first hit, its invert flag
// applied). The search module installs it; unset, search rules never match.
using SoupSearchMatchFn = bool (*)(std::string_view search, MessageRecord& msg);
inline SoupSearchMatchFn soup_search_match = nullptr;

// A translated body line as it goes out with quoted-printable splitting:
// pieces of at most 75 characters ending in "=", never splitting an escape.
std::string SoupQpSplit(std::string_view line);

// Imports the packet; the number of message files read.
int ImportSoup();
// Writes the reply files; the number of messages written.
int ExportSoup();
// Writes the listed messages of one area; `failed` gets the numbers that
// could not be written, so that they stay queued.
int ExportSoupArea(std::size_t area_index, const char* file_name, vfile& reply,
                   std::vector<std::uint32_t>& failed);
// Appends one message to the reply file (opened on first use) and marks it
// sent; 0 when the reply file cannot be opened or written.
int ExportSoupMsg(Area& area, MessageRecord& msg, const char* file_name, vfile& reply);
