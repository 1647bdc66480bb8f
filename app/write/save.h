// Saving a finished message: its character-set marking, dates, control lines
// and zone gate, the copy kept in the configured sent-mail area, and one
// stored message per carbon-copy recipient.
#pragma once

#include <cstdint>
#include <string_view>

struct MessageFields;
struct MessageRecord;

// Stores the message the writer finished (WriterMode `mode`) in the current
// area, then its copy-area copy and its carbon copies. For a change (512)
// `before` is the header as it was loaded: fields the user left alone are
// taken from the base as it stands now, under its lock. A message the base
// does not take is said on the screen, its text kept for the next write and
// the exit code marked; then no copy is made and the result is false. With
// `text_kept` the edit file keeps the text marked unfinished: the mark goes
// once the base holds the message.
bool SaveMsgAndCopies(int mode, MessageRecord& msg, const MessageFields* before = nullptr,
                      bool text_kept = false);

// The sender address as the header stores it: a netmail from a point that is
// configured with a fake net ("pointnet") is sent as zone:pointnet/point.
void SetStoredOrigin(MessageRecord& msg, bool netmail);
