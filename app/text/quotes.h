// Tests of quoted message lines (quote line, quote prefix, quote colour) and
// the own-address helpers: the best own address for a destination, zone-gate
// addresses and prefix replacement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ftn/address.h"

// --- quotes ----------------------------------------------------------------------------

// The quote characters of the current area besides '>' (empty or null: none).
// The area settings install it.
using AreaQuoteCharsFn = const char* (*)();
inline AreaQuoteCharsFn area_quote_chars = nullptr;

// 1 for '>' or one of the area's quote characters; 0 otherwise and for the terminator.
int IsQuoteChar(const char* p);
int IsQuoteLine(const char* line);
inline constexpr int kQuotePrefixRoom = 40;
// The quote prefix of the line (at most 40 characters) into out; its length,
// 0 for a line that is not a quote.
int GetQuotePrefix(const char* line, std::string& out);
// First quote colour for an odd number of quote characters in the prefix, else the second.
int GetQuoteColour(const char* line);

// --- own addresses ----------------------------------------------------------------------

// Replaces address by the own address best suited to write to dest; returns
// its index in the address list (-1, address unchanged, when there is none).
int MatchAka(ftn_addr& address, const ftn_addr& dest);
// Index of the own address equal to the address, -1 when none.
int AkaIndex(const ftn_addr& address);
// How many leading parts agree, 0 to 4 ("*" in the pattern agrees with anything).
int AddressMatchLevel(const ftn_addr& pattern, const ftn_addr& address);
// The zone gate Z:Z/D of the own zone Z for the destination zone D.
void MakeZonegateAddress(ftn_addr& out, const ftn_addr& own, const ftn_addr& dest);
// When text begins with prefix (no regard to case), the prefix becomes the
// replacement; the result holds at most 255 characters.
void ReplacePrefix(std::string& text, std::string_view prefix, std::string_view replacement);
