// Carbon copies: the "CC:" lines of a netmail become one message per
// recipient.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct MessageRecord;

// Fills `copies` with one complete record per accepted recipient and returns
// their number (0: none, `copies` left empty). Changes the message's lines.
std::size_t CarbonCopy(MessageRecord& msg, std::vector<std::unique_ptr<MessageRecord>>& copies);
