// The internal editor's blocks of whole lines, the paste buffer that copy
// and cut fill, and the undelete buffer of deleted lines; both buffers
// outlive an editing run.
#include <algorithm>

#include "app/editor/editor.h"
#include "app/ui/sound_events.h"
#include "lib/memory.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "winkit/video.h"

namespace {

// The paste buffer by its first line; the undelete buffer by its newest
// line, older ones reached through prev.
LineRecord* paste_first = nullptr;
LineRecord* delete_top = nullptr;

// Carries over the text and the flags passed in, nothing else; the caller links the new line into
// a chain.
LineRecord* CopyLine(const LineRecord* from, std::uint32_t flags) {
    auto* l = new (DBG_CALLOC(1, sizeof(LineRecord))) LineRecord{};
    SetLineText(l, LineText(from));
    l->flags = flags;
    return l;
}

// A null where leaves the line alone with both links null. The message's pointer to its first line
// is not touched, so callers set it again afterwards.
void LinkBefore(LineRecord* line, LineRecord* where) {
    line->next = where;
    line->prev = where ? where->prev : nullptr;
    if (where) {
        if (where->prev) where->prev->next = line;
        where->prev = line;
    }
}

void FreeChain(LineRecord* first, bool backwards) {
    while (first) {
        // The neighbour is read before the line is freed, since its links are gone afterwards.
        LineRecord* n = backwards ? first->prev : first->next;
        EditFreeLine(first);
        first = n;
    }
}

int Len(const LineRecord* l) {
    return static_cast<int>(LineText(l).size());
}

}  // namespace

LineRecord* PasteBuffer() {
    return paste_first;
}
LineRecord* DeleteBuffer() {
    return delete_top;
}

LineRecord* Editfindanchor(InternalEditor& e) {
    for (LineRecord* l = Editfindfirstline(e); l; l = l->next)
        if (l->flags & kLineAnchor) return l;
    return nullptr;
}

// Works as a toggle: an anchor elsewhere moves to the cursor's line, an anchor already here is
// removed, and both empty the paste buffer. Setting a first anchor leaves the buffer alone.
void EditBlockAnchor(InternalEditor& e) {
    if (LineRecord* a = Editfindanchor(e)) {
        a->flags &= ~kLineAnchor;
        if (a != e.current) {
            e.current->flags |= kLineAnchor;
            Editrefresh(e, Editfindtopline(e), e.min_row);
        } else {
            Editrefresh(e, Editfindtopline(e), e.min_row);
        }
        ClearPasteBuf();
    } else {
        e.current->flags |= kLineAnchor;
    }
    Editdispline(e, e.current, e.row);
}

namespace {

// The first and last line of the block, and whether the anchor lies below.
bool BlockBounds(InternalEditor& e, LineRecord*& first, LineRecord*& last, int& span) {
    // The search runs down from the cursor first. An anchor three lines below gives span 3, one
    // two lines above gives -2, and one on the cursor's line gives 0, a block of one line.
    LineRecord* anchor = Editfindanchor(e);
    if (!anchor) return false;
    span = 0;
    for (LineRecord* l = e.current; l; l = l->next, ++span)
        if (l == anchor) {
            first = e.current;
            last = anchor;
            return true;
        }
    // The downward search counted to the end of the text, so the count starts again for the way
    // up.
    span = 0;
    for (LineRecord* l = e.current; l && l != anchor; l = l->prev) ++span;
    first = anchor;
    last = e.current;
    span = -span;
    return true;
}

}  // namespace

void EditBlockCopy(InternalEditor& e) {
    LineRecord *first, *last;
    int span;
    if (!BlockBounds(e, first, last, span)) return;
    ClearPasteBuf();
    LineRecord* tail = nullptr;
    for (LineRecord* l = first;; l = l->next) {
        // The copy keeps all flags, the anchor's too; EditBlockPaste masks that one out.
        LineRecord* c = CopyLine(l, l->flags);
        if (tail) {
            tail->next = c;
            c->prev = tail;
        } else {
            paste_first = c;
        }
        tail = c;
        // Tested after the copy, so that the last line is included and a block of one line still
        // yields one copy.
        if (l == last) break;
    }
}

void EditBlockCut(InternalEditor& e) {
    LineRecord *first, *last;
    int span;
    if (!BlockBounds(e, first, last, span)) return;
    // span > 0: the anchor lies that many lines below; < 0: above.
    const int s = std::max(0, span < 0 ? e.row + span : e.row);
    // With the cursor on row 5, span 3 gives rows 5 to 8 and span -2 gives rows 3 to 5.
    const int end = span > 0 ? e.row + span : e.row;
    LineRecord* before = first->prev;
    LineRecord* after = last->next;
    if (before) before->next = after;
    if (after) after->prev = before;
    // The cut lines themselves become the paste buffer, without copies. Their outer links must be
    // null because pasting and freeing both walk the chain until next is null.
    first->prev = nullptr;
    last->next = nullptr;
    int row;
    bool outside = false;
    if (after) {
        // The line after the block takes the block's first row.
        e.current = after;
        outside = end + 1 > e.max_row;
        row = s;
    } else if (before) {
        // The block ended the text, so the cursor goes to the line above it, which may lie over
        // the window's top row.
        e.current = before;
        row = s - 1;
        outside = row < e.min_row;
    } else {
        // The block was the whole text. A fresh line keeps e.current valid.
        e.current = Editinsertlinebelow(e, nullptr, nullptr);
        SetLineText(e.current, "\n");
        row = 0;
    }
    // The cut may have taken the first line, so the message gets the new one.
    if (e.msg) e.msg->lines = Editfindfirstline(e);
    // The old buffer is freed before first is stored; the other way round the cut lines would be
    // freed.
    ClearPasteBuf();
    paste_first = first;
    Editgetthisrow(e, e.current);
    if (outside || row < e.min_row || row > e.max_row) {
        e.row = e.min_row;
        Editrefresh(e, e.current, e.row);
    } else {
        e.row = std::max(row, e.min_row);
        Editrefresh(e, Editfindtopline(e), e.min_row);
    }
    e.col = e.min_col;
}

void EditBlockPaste(InternalEditor& e) {
    if (!paste_first) return;
    LineRecord* first_copy = nullptr;
    // Copies are pasted, so the buffer can be pasted again. Each goes directly before the cursor's
    // line, which keeps the order: A and B pasted at X give A, B, X.
    for (const LineRecord* l = paste_first; l; l = l->next) {
        LineRecord* c = CopyLine(l, l->flags & ~(kLineAnchor | kLineOpenedAtBreak));
        LinkBefore(c, e.current);
        if (!first_copy) first_copy = c;
    }
    e.current = first_copy;
    if (e.msg) e.msg->lines = Editfindfirstline(e);
    Editgetthisrow(e, e.current);
    Editrefresh(e, Editfindtopline(e), e.min_row);
    e.col = e.min_col;
}

void Editdeleteline(InternalEditor& e, bool quotes) {
    for (;;) {
        LineRecord* l = e.current;
        // With quotes set, deleting goes on through quoted and blank lines and stops at the first
        // line that is neither.
        if (quotes && !(l->flags & LINE_QUOTE) && !is_blank(l->text ? l->text : "")) break;
        bool made = false;
        if (l->next) {
            e.current = l->next;
        } else {
            // The last line needs a successor before it is unlinked. The made flag then ends the
            // loop, or the new empty line could be deleted and replaced without end.
            e.current = Editinsertlinebelow(e, l, "");
            made = true;
        }
        EditUnlinkLine(l);
        // Pushes the line on the undelete chain: prev leads to the older line, and that one's next
        // leads back to this one.
        l->prev = delete_top;
        if (delete_top) delete_top->next = l;
        delete_top = l;
        if (e.col > Len(e.current) - 1) EditGoEOL(e);
        if (!quotes || made) break;
    }
    if (e.msg) e.msg->lines = Editfindfirstline(e);
    Editrefresh(e, e.current, e.row);
}

void EditDelLine(InternalEditor& e) {
    vid_hide_cursor();
    Editdeleteline(e, false);
}

void EditUnDelete(InternalEditor& e) {
    if (!delete_top) return;
    LineRecord* l = delete_top;
    // Takes the newest line off the chain and puts the record itself back above the cursor's line,
    // so each call restores one line, last deleted first.
    delete_top = l->prev;
    if (delete_top) delete_top->next = nullptr;
    l->prev = l->next = nullptr;
    LinkBefore(l, e.current);
    e.current = l;
    if (e.msg) e.msg->lines = Editfindfirstline(e);
    Editgetthisrow(e, e.current);
    if (e.col > Len(e.current) - 1) EditGoEOL(e);
    Editrefresh(e, e.current, e.row);
}

void ZapQuoteBelow(InternalEditor& e) {
    // Removes the quoted and blank lines from the cursor down, then opens a new line after the end
    // of the line above.
    Editdeleteline(e, true);
    EditGoUp(e);
    EditGoEOL(e);
    EditNewline(e);
}

void ClearPasteBuf() {
    FreeChain(paste_first, false);
    paste_first = nullptr;
}

void ClearDeleteBuf() {
    // This chain hangs from its newest line, so it is freed along prev.
    FreeChain(delete_top, true);
    delete_top = nullptr;
}

void EditClearPasteBuf(InternalEditor&) {
    ClearPasteBuf();
    EditEvent(SoundEv::JobDone);
}

void EditClearDeleteBuf(InternalEditor&) {
    ClearDeleteBuf();
    EditEvent(SoundEv::JobDone);
}

void FreeEditBuffers() {
    ClearPasteBuf();
    ClearDeleteBuf();
}

void TrimDeleteBuf(int depth) {
    if (depth <= 0) {
        ClearDeleteBuf();
        return;
    }
    LineRecord* l = delete_top;
    // Stops at the oldest line to keep. With depth 3 and five lines, l ends on the third newest
    // and the two older ones are freed.
    for (int i = 1; l && i < depth; ++i) l = l->prev;
    if (!l || !l->prev) return;
    LineRecord* older = l->prev;
    // The link is cut on both sides before freeing, so that no kept line points at a freed one.
    l->prev = nullptr;
    older->next = nullptr;
    FreeChain(older, true);
}
