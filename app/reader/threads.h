// The thread list: the reply thread of the current message as a tree (the
// top-most ancestor in the area, then its replies in the order of the reply
// links, each line drawn with box characters that join a reply to its parent
// and to its later siblings). The user moves a bar, marks messages, steps to
// the next or previous thread of the area and picks a message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/message.h"
#include "winkit/pick_list.h"

class Area;
class VTag;

// One message of the tree; a link is 0 when its message is not in the area.
struct ThreadEntry {
    std::uint32_t number = 0;
    std::uint32_t reply_to = 0;
    std::uint32_t first_reply = 0;
    std::uint32_t next_sibling = 0;
};

// Reads the reply links of a message: its reply-to and its 30 reply slots
// (the first reply first). False when the header cannot be loaded.
using ThreadLinkLoader =
    std::function<bool(std::uint32_t msgno, std::uint32_t& reply_to, std::uint32_t* replies)>;

// The tree of the thread that holds start, in tree order: the climb along the
// reply-to links to the top-most message in the area, then every reply
// depth-first. A reply whose reply-to names a message not (yet) in the tree
// is left out, its own replies are still visited. Links in a loop stop at a
// message already seen.
std::vector<ThreadEntry> BuildThreadEntries(std::uint32_t start, const VTag& numbers,
                                            const ThreadLinkLoader& load);

// The tree text before an entry's sender: " " for the root; otherwise a blank,
// for each ancestor below the root a vertical line (when it has a later
// sibling) or a blank followed by a blank, and the entry's own branch or corner
// sign followed by a blank. Code page 437 characters.
std::string DrawThreadPrefix(const std::vector<ThreadEntry>& entries, std::size_t index);

class VThreadlist : public vwinpick {
  public:
    VThreadlist() = default;
    ~VThreadlist() override;

    void open() override;
    void close() override;
    void after_move() override;  // the update step after a move
    void print_line(unsigned index, unsigned row, int bar) override;
    int handle_key() override;  // the list's own keys

    // Builds the thread of the message; the bar goes to it.
    void BuildThread(std::uint32_t msgno);
    // Steps to the next (forward) or previous thread of the area; false when
    // there is none and the thread stays.
    bool FindNextThread(bool forward);
    // Lays the list out for the present screen size.
    void LayOut();
    // The screen changed its size while the list is up.
    void Relayout();

    const std::vector<ThreadEntry>& entries() const { return entries_; }

    Area* area = nullptr;
    bool chose = false;  // left with a choice (Enter, or a reader key)

  private:
    void draw_headings();
    int date_column_ = 0;
    int window_ = 0;
    MessageRecord rec_;
    std::vector<ThreadEntry> entries_;
    std::string title_text_;
};

// Sets the list up on the current area, builds the thread of the reader's
// current message, runs it when the thread has two entries or more and then
// makes the chosen message the current one.
void RunThreadList(VThreadlist& list);

// Reader command: the thread list.
void ReadThreadList();
