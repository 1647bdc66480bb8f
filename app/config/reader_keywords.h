// Reader, message-list and header-display settings of the configuration:
// header-view field placement, margin and tab width, the message and thread
// lists, reply linking, twit filters, the search text and the file-request
// picker; their keyword handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/identity.h"

struct CfgKeyword;

// A sender (or addressee) filtered out; address parts not given are the wildcard.
struct TwitEntry {
    static constexpr std::size_t kNameWidth = 35;
    std::string name;  // empty: every sender of the address
    ftn_addr addr{ftn_wild_any, ftn_wild_any, ftn_wild_any, ftn_wild_any};
    template <class Io>
    void io(Io& io) {
        io(name);
        io_ftn_addr(io, addr);
    }
};

// Files offered in messages from `from` are requested from `to`.
struct FreqRedirect {
    ftn_addr from;
    ftn_addr to;
    template <class Io>
    void io(Io& io) {
        io_ftn_addr(io, from);
        io_ftn_addr(io, to);
    }
};

// A place in the header view: column and width (negative: from the right edge).
struct FieldPlace {
    std::int32_t pos = 0;
    std::int32_t width = 0;
    template <class Io>
    void io(Io& io) {
        io(pos)(width);
    }
};

// The three header-view places as configured.
struct HeaderPlaces {
    FieldPlace date, name, node;
};

// Bits of CfgReader::freq_options.
namespace FreqOpt {
inline constexpr std::int32_t Sort = 1, FromTop = 2, NoFiles = 4, Fast = 8, NoWazooMsg = 16;
}

struct CfgReader {
    static constexpr std::size_t kSearchTextWidth = 127, kTwitSubjectWidth = 127, kFreqExtWidth = 4;

    std::int32_t attach_size = 2;  // 0 not shown, 1 bytes, 2 kilobytes
    std::int32_t msg_size = 1;     // 0 not shown, 1 bytes, 2 kilobytes, 3 lines
    std::int32_t area_number = 1;  // 0 never, 2 always, else with a board number
    // The header-view places no keyword has moved.
    static constexpr FieldPlace kDateField{-20, 20}, kNameField{8, 36}, kNodeField{44, 16};
    FieldPlace date_field = kDateField;
    FieldPlace name_field = kNameField;
    FieldPlace node_field = kNodeField;
    // The places above as configured, kept by start-up before it makes them
    // count from the left edge of the screen: a header written to a file or
    // the printer is laid out for that width. Not stored.
    HeaderPlaces configured_places{kDateField, kNameField, kNodeField};
    std::int32_t list_cursor = 0;  // 2 top ... -2 bottom
    std::int32_t margin_cfg = 0;   // as configured
    std::int32_t margin = 0;       // working margin, changed by the reader's keys
    std::int32_t tab_size = 4;
    std::int32_t marked_default = -1;
    std::int32_t list_date_column = 1;
    std::int32_t list_headers_only = 1;
    std::int32_t list_on_entry = 0;
    std::int32_t list_show_header = 0;
    std::int32_t list_wide_subject = 0;
    std::int32_t reply_linking = 0;  // 0 chain, 1 direct
    std::int32_t reply_list_read = 0;
    std::int32_t show_hidden = 0;
    std::int32_t show_control = 0;
    std::int32_t show_quotes = 1;
    std::string search_text;
    std::int32_t use_fwd_lines = 0;
    std::vector<TwitEntry> twits;
    std::vector<std::string> twit_subjects;
    std::int32_t twit_action = 2;
    std::vector<std::string> freq_extensions = builtin_freq_extensions();
    std::vector<FreqRedirect> freq_redirects;
    std::int32_t freq_options = FreqOpt::FromTop;

    template <class Io>
    void io(Io& io) {
        io(attach_size)(msg_size)(area_number)(date_field)(name_field)(node_field);
        io(list_cursor)(margin_cfg)(margin)(tab_size)(marked_default);
        io(list_date_column)(list_headers_only)(list_on_entry)(list_show_header);
        io(list_wide_subject)(reply_linking)(reply_list_read);
        io(show_hidden)(show_control)(show_quotes)(search_text)(use_fwd_lines);
        io(twits)(twit_subjects)(twit_action)(freq_extensions)(freq_redirects)(freq_options);
    }

  private:
    static std::vector<std::string> builtin_freq_extensions();
};

std::span<const CfgKeyword> reader_keywords();

// Runs the FREQEXTENSION handler with the text (the built-in list goes
// through it too).
void CfgFreqExtension(std::string_view text);

// Start-up, once the screen width is known: negative header-view places
// count from the right edge; the working margin becomes the configured one,
// a margin of 0 or less counting from the right edge, never past it.
void AdjustReaderWidths(CfgReader& reader, int columns);

// Helpers that the reader, editor and screen keyword handlers share.
// A number or switch setting, or inside a GROUP block an item of that kind
// (item < 0: no group item, the global value is always set).
void CfgSetNumber(std::int32_t& field, std::int32_t value, int item);
// A text setting cut to width, or inside a GROUP block an item of that kind.
void CfgSetText(std::string& field, std::string_view value, std::size_t width, int item);
// The words of a value, split at blanks and tabs.
std::vector<std::string_view> CfgWords(std::string_view value);
// True when the word occurs in the text, without regard to case.
bool CfgContains(std::string_view text, std::string_view word);
// The first word of a text (a quoted one with its blanks, without its
// quotes); `rest` gets what follows, trimmed.
std::string_view CfgTakeWord(std::string_view text, std::string_view& rest);
