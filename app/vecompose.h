// The middle step of the writer: template text, the internal or external
// editor, the cross-post lines and the save menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MessageRecord;

// Areas named on the cross-post lines of the message being written: indexes
// into the area list, filled by ComposeText, consumed by the writer.
struct CrossPostList {
    static constexpr std::size_t kMax = 512;
    std::vector<std::uint32_t> areas;
    bool active = false;  // the cross-posting flag
};

// Runs only for the edit action (512), or for a forward (103) with the save
// action; changes `action` to the final WriterAction (app/vemnus.h).
void ComposeText(int mode, int& action, int& forward, int& body_start, CrossPostList& xpost,
                 MessageRecord& msg, MessageRecord& source, const MessageRecord& snapshot);
