// Carbon copies: the "CC:" lines of a netmail become one message per
// recipient.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct MessageRecord;

// Fills `copies` with one record per accepted recipient and returns their
// number (0: none, `copies` left empty). Each copy holds every header field of
// the message with its own addressee; its text, lines, display index and ID
// strings are null: the message keeps them, and the saver lends them to each
// copy in turn. The message's "CC:" lines become the recipient list; its
// attributes are as on entry.
std::size_t CarbonCopy(MessageRecord& msg, std::vector<std::unique_ptr<MessageRecord>>& copies);
