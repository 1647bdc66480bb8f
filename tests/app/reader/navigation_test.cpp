/*
 * Checks the reader's movement commands: stepping, marked and personal reading, bookmarks, reply
 * links, unread messages, typed numbers and changes of area. A test adds areas with AddArea, which
 * leaves them closed, then Enter makes one current, opens it and loads a message. Commands act on
 * the globals reader and CurrentArea, and their effect is read back from lastread_index, the
 * reader flags, beeps and events. Positions count from 1 within an area and differ from message
 * numbers, which N looks up.
 */
#include "app/reader/navigation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "app/text/message_load.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// Kept outside the fixture because the ask_next_area lambda captures nothing and so can reach only
// objects like these. The first is the reply it gives, the second counts how often it was asked.
int next_area_answer = 0;
int next_area_asked = 0;

class NavTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        reader.msg = &msg_;
        reader_services.ask_next_area = [] {
            ++next_area_asked;
            return next_area_answer;
        };
        // Both outlive a single test, so they start again from zero here.
        next_area_asked = next_area_answer = 0;
    }

    // A *.MSG area with n messages (numbers 1 to n); a separator when sep.
    Area* AddArea(const char* echo, int n, bool sep = false) {
        auto a = AreaList::NewArea(sep ? kFmtSeparator : kFmtFts1);
        const fs::path dir = root_ / echo;
        if (!sep) fs::create_directories(dir);
        a->set_texts(echo, echo, sep ? "" : (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        // Taken before the move, since the list owns the area afterwards and the local pointer is
        // empty.
        Area* p = a.get();
        Areas.Append(std::move(a));
        // A separator has no message base, so it is neither opened nor filled.
        if (sep) return p;
        p->Open();
        for (int i = 0; i < n; ++i) {
            MessageRecord m;
            CopyField(m.from, "Some Body");
            CopyField(m.to, "All");
            CopyField(m.subject, "test");
            // Seven bytes are the six characters of the text and its closing zero.
            std::memcpy(SetMsgText(m, 7), "Hello\r", 7);
            // The message needs its number before save_msg stores it as a new one.
            p->NewMsgno(m);
            p->driver().save_msg(SAVE_NEW, m);
        }
        p->Close();
        return p;
    }
    // Makes the area current and open, at a position with its message loaded.
    void Enter(Area* a, std::uint32_t pos) {
        // The order counts: At works on CurrentArea and needs its message list, so the area must
        // be current and open first. An area that is still open is not opened twice.
        Areas.SetCurrentById(a->cfg().areano);
        if (!a->is_open()) a->Open();
        At(pos);
    }
    // Overwrites msg_ with the stored header, so links a test has put into msg_ by hand are lost
    // and must be set after this call.
    void At(std::uint32_t pos) {
        CurrentArea->driver().lastread_index = pos;
        LoadMsgHeader(*CurrentArea, msg_, CurrentArea->msgno_list.at(pos));
    }
    static std::uint32_t Pos() { return CurrentArea->driver().lastread_index; }
    // The message number at a position of the current area.
    static std::uint32_t N(std::uint32_t pos) { return CurrentArea->msgno_list.at(pos); }
    // The last-read position as the next run finds it in the area's last-read file.
    static std::uint32_t StoredLastread(Area* a) {
        // Closing first lets the driver write its position, and the fresh Open then reads what was
        // stored rather than what was in memory. The area is left closed, whatever its state
        // before.
        if (a->is_open()) a->Close();
        a->Open();
        const std::uint32_t n = a->driver().lastread_index;
        a->Close();
        return n;
    }

    MessageRecord msg_;
};

// The result is the new position, or 0 when there is no further message, and then the position
// stays: from 3 of 3 forwards it returns 0 and remains 3. Position 0, before the first message,
// can be stepped out of forwards.
TEST_F(NavTest, StepMsgIndexStopsAtBothEnds) {
    Enter(AddArea("A", 3), 0);
    const struct {
        std::uint32_t pos;
        int dir;
        std::uint32_t result, after;
    } cases[] = {
        {0, +1, 1, 1}, {1, +1, 2, 2}, {3, +1, 0, 3}, {2, -1, 1, 1}, {1, -1, 0, 1}, {0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        // Set directly instead of through At, as the step needs no header and position 0 has no
        // message to load.
        CurrentArea->driver().lastread_index = c.pos;
        EXPECT_EQ(StepMsgIndex(c.dir), c.result) << c.pos << " " << c.dir;
        EXPECT_EQ(Pos(), c.after) << c.pos << " " << c.dir;
    }
}

// Marks sit on 2 and 4, personal mail on 3. From a message outside the list with nothing further
// in the asked direction, the search turns to the nearest entry the other way: from 5 forwards it
// lands on 4. From an entry that is itself the last, as 4 forwards, it returns 0 and stays.
TEST_F(NavTest, NextMarkedMsgWalksTheListOfTheReadMode) {
    Enter(AddArea("A", 5), 1);
    const struct {
        bool personal;
        std::uint32_t cur;
        int dir;
        int moved;
        std::uint32_t pos;
    } cases[] = {
        {false, 1, +1, 1, 2}, {false, 2, +1, 1, 4}, {false, 4, +1, 0, 4}, {false, 5, +1, 1, 4},
        {false, 5, -1, 1, 4}, {false, 4, -1, 1, 2}, {false, 2, -1, 0, 2}, {false, 1, -1, 1, 2},
        {true, 1, +1, 1, 3},  {true, 3, +1, 0, 3},  {true, 5, -1, 1, 3},
    };
    CurrentArea->marks.insert(N(2));
    CurrentArea->marks.insert(N(4));
    CurrentArea->pm_list.insert(N(3));
    for (const auto& c : cases) {
        reader.personal_read = c.personal;
        At(c.cur);
        EXPECT_EQ(NextMarkedMsg(c.dir, msg_), c.moved) << c.cur << " " << c.dir;
        EXPECT_EQ(Pos(), c.pos) << c.cur << " " << c.dir;
    }
    reader.personal_read = 0;
    CurrentArea->marks.reset();
    At(3);
    EXPECT_EQ(NextMarkedMsg(+1, msg_), 0);
    EXPECT_EQ(Pos(), 3u);
}

TEST_F(NavTest, MovingPastTheEndAsksWhetherToGoOn) {
    Area* a = AddArea("A", 3);
    Area* b = AddArea("B", 2);
    // Gives B unread mail, so that answer 2 has an area to go to.
    b->last_unread = 2;
    // Answer 0 stays, with a redisplay, and 2 goes on to the next unread area; 101 is the number B
    // was given. In marked mode the end is the last mark, not the last message: from 2 of 3 with
    // only 2 marked the question comes, while from 1 there is still a mark ahead and it does not.
    const struct {
        std::uint32_t pos;
        bool forward;
        bool marked;  // marked-read mode with message 2 marked
        int answer;
        bool asked;
        int redisplay;
        std::uint32_t want_area;  // 0: A
    } cases[] = {
        {2, true, false, 0, false, 0, 0},  // a plain step
        {3, true, false, 0, true, 1, 0},   // the last message, answered no
        {1, false, false, 0, true, 1, 0},
        {3, true, false, 2, true, 0, 101},  // next area with unread mail
        {2, true, true, 0, true, 1, 0},     // the last marked message
        {1, true, true, 0, false, 0, 0},    // to the marked message
    };
    for (const auto& c : cases) {
        // Entered anew for each row, because the row with answer 2 leaves B current.
        Enter(a, c.pos);
        a->marks.reset();
        reader.marked_read = c.marked;
        if (c.marked) a->marks.insert(N(2));
        next_area_answer = c.answer;
        next_area_asked = 0;
        reader.redisplay = reader.area_changed = 0;
        if (c.forward)
            ReadGotoNextMsg();
        else
            ReadGotoPrevMsg();
        EXPECT_EQ(next_area_asked != 0, c.asked) << c.pos;
        EXPECT_EQ(reader.redisplay, c.redisplay) << c.pos;
        EXPECT_EQ(reader.direction, c.forward ? 1 : -1);
        EXPECT_EQ(CurrentAreaId, c.want_area ? c.want_area : a->cfg().areano) << c.pos;
        EXPECT_EQ(reader.area_changed, c.want_area ? 1 : 0) << c.pos;
    }
    reader.marked_read = 0;
    a->marks.reset();
    // Left on the first message and yes: the area is left unread.
    Enter(a, 1);
    next_area_answer = 1;
    kbd_stuff_key(kEnter);  // the area screen: stay on A
    ReadGotoPrevMsg();
    EXPECT_EQ(reader.area_changed, 1);
    // Position 0 lies before the first message, so after reopening not even message 1 counts as
    // read.
    EXPECT_EQ(StoredLastread(a), 0u);
}

TEST_F(NavTest, FirstLastAndBookmark) {
    Enter(AddArea("A", 5), 3);
    CurrentArea->marks.insert(N(2));
    CurrentArea->marks.insert(N(4));
    // In marked mode first and last mean the outermost marks, 2 and 4, instead of 1 and 5. The
    // direction afterwards points back into the area: 1 after going to the first, -1 after the
    // last.
    const struct {
        bool marked;
        bool first;
        std::uint32_t pos;
        int dir;
    } cases[] = {
        {false, true, 1, 1},
        {false, false, 5, -1},
        {true, true, 2, 1},
        {true, false, 4, -1},
    };
    for (const auto& c : cases) {
        reader.marked_read = c.marked;
        At(3);
        if (c.first)
            ReadGotoFirstMsg();
        else
            ReadGotoLastMsg();
        EXPECT_EQ(Pos(), c.pos);
        EXPECT_EQ(reader.direction, c.dir);
    }
    reader.marked_read = 0;

    // No bookmark: a beep. With one, the command swaps between two messages.
    CurrentArea->bookmark = 0;
    At(3);
    ReadGotoBookmark();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(reader.redisplay, 1);
    CurrentArea->bookmark = N(5);
    ReadGotoBookmark();
    EXPECT_EQ(Pos(), 5u);
    // Loads the header of message 5, so that msg_ and the position agree before the second swap.
    // The first jump left the bookmark on 3, which is why the next one returns there and leaves it
    // on 5.
    At(Pos());
    ReadGotoBookmark();
    EXPECT_EQ(Pos(), 3u);
    EXPECT_EQ(CurrentArea->bookmark, N(5));
}

TEST_F(NavTest, ReplyLinksMoveOnlyToMessagesOfTheArea) {
    Enter(AddArea("A", 5), 3);
    // A command follows its own link only: ReadGotoReplyTo beeps when replyto is 0 although two
    // reply links are set. The direction is set even when the move fails.
    const struct {
        void (*command)();
        std::uint32_t replyto, first_reply, next_reply;
        std::uint32_t want;  // 0: a beep
        int dir;
    } cases[] = {
        {ReadGotoReplyTo, 2, 0, 0, 2, -1},   {ReadGotoReplyTo, 0, 4, 5, 0, -1},
        {ReadGotoReplyTo, 99, 0, 0, 0, -1},  {ReadGotoReply, 1, 4, 5, 4, 1},
        {ReadGotoReply, 1, 0, 5, 0, 1},      {ReadGotoReplyNext, 1, 4, 5, 5, 1},
        {ReadGotoReplyNext, 0, 0, 77, 0, 1},
    };
    for (const auto& c : cases) {
        At(3);
        beeps = 0;
        // Links below 10 name positions; larger ones messages not in the area.
        auto link = [](std::uint32_t p) { return p && p < 10 ? N(p) : p; };
        msg_.replyto = link(c.replyto);
        msg_.replies[0] = link(c.first_reply);
        msg_.nextreply = link(c.next_reply);
        c.command();
        EXPECT_EQ(Pos(), c.want ? c.want : 3u);
        EXPECT_EQ(beeps, c.want ? 0 : 1);
        EXPECT_EQ(reader.direction, c.dir);
    }
}

TEST_F(NavTest, RepliesPickerOpensOnlyForMoreThanOneReply) {
    Enter(AddArea("A", 6), 1);
    // None in the area: a beep.
    msg_.replies[0] = 40;
    ReadGotoReplies();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Pos(), 1u);
    // One: straight to it, whichever link it is.
    msg_.replies[3] = N(5);
    reader.redisplay = 0;
    ReadGotoReplies();
    EXPECT_EQ(Pos(), 5u);
    EXPECT_EQ(reader.redisplay, 0);
    // Three: the picker, in link order (replies, then the next reply).
    At(1);
    msg_.replies[0] = N(4);
    msg_.replies[3] = N(2);
    msg_.nextreply = N(6);
    // The picker lists 4, 2 and 6, so two steps down from the first entry reach 6.
    kbd_stuff_key(kDown);
    kbd_stuff_key(kDown);
    kbd_stuff_key(kEnter);
    ReadGotoReplies();
    EXPECT_EQ(Pos(), 6u);
    // Esc keeps the message without a beep.
    At(1);
    msg_.replies[0] = N(4);
    msg_.replies[1] = N(2);
    beeps = 0;
    kbd_stuff_key(0x011B);
    ReadGotoReplies();
    EXPECT_EQ(Pos(), 1u);
    EXPECT_EQ(reader.redisplay, 1);
    EXPECT_EQ(beeps, 0);
}

TEST_F(NavTest, NextAndPreviousUnreadFindMessagesNeverRead) {
    Area* a = AddArea("A", 5);
    Enter(a, 1);
    // Leaves 3 and 5 as the messages with no reads. A local record is used so that msg_ keeps the
    // message the reader is on.
    for (std::uint32_t p : {1u, 2u, 4u}) {
        MessageRecord m;
        ASSERT_TRUE(a->LoadHeader(m, N(p)));
        m.timesread = 1;
        a->SaveHdr(SAVE_EXISTING, m);
    }
    // From 5 backwards 4 is passed over as read and 3 is found; from 3 backwards only 1 and 2 are
    // left, so it beeps. Message 3 is the goal in several rows, so being found must not itself
    // count as a read.
    const struct {
        std::uint32_t from;
        bool next;
        std::uint32_t want;  // 0: a beep, no move
    } cases[] = {
        {1, true, 3}, {3, true, 5}, {5, true, 0}, {5, false, 3}, {3, false, 0}, {0, true, 3},
    };
    for (const auto& c : cases) {
        At(c.from);
        beeps = 0;
        if (c.next)
            ReadGotoNextUnread();
        else
            ReadGotoPrevUnread();
        EXPECT_EQ(Pos(), c.want ? c.want : c.from) << c.from;
        EXPECT_EQ(beeps, c.want ? 0 : 1) << c.from;
    }
}

TEST_F(NavTest, MessageNumberEntry) {
    Area* a = AddArea("A", 6);
    Enter(a, 2);
    MessageRecord gone;
    ASSERT_TRUE(a->LoadHeader(gone, N(3)));
    // Takes number 4 out of the middle, after which positions and numbers no longer differ by a
    // fixed amount: position 3 now holds number 5.
    a->DeleteMsg(gone);  // numbers 2 3 5 6 7
    ASSERT_EQ(a->msgno_list.count(), 5u);
    // With real numbers off the entry is a position, and a negative one is taken from the count of
    // 5: -1 gives 4, while -9 falls below 1 and changes nothing. With them on, 5 finds position 3,
    // and the deleted 4 leaves the reader on 2.
    const struct {
        const char* typed;
        std::uint16_t last_command;
        bool real;
        std::uint32_t want;
    } cases[] = {
        {"4\r", 0xFF59, false, 4},
        {"\r", '3', false, 3},       // the digit that opened the entry is typed
        {"-1\r", 0xFF59, false, 4},  // counts back from the last
        {"-9\r", 0xFF59, false, 2},  // nothing there: unchanged
        {"9\r", 0xFF59, false, 2},
        {"\x1b", '5', false, 2},   // Esc
        {"5\r", 0xFF59, true, 3},  // real numbers: message 5 at position 3
        {"4\r", 0xFF59, true, 2},  // no message 4 any more
    };
    for (const auto& c : cases) {
        At(2);
        platform::term_in_reset();
        kbd_clear_stuffed();
        rec_.switches[Sw::ShowRealMsgNo] = c.real;
        reader.last_command = c.last_command;
        platform::term_in_inject(c.typed);
        ReadGotoMsgno();
        EXPECT_EQ(Pos(), c.want) << c.typed;
    }
}

TEST_F(NavTest, ToggleMarkedReadPrefersPersonalMail) {
    Area* a = AddArea("A", 5);
    Enter(a, 1);
    // Neither personal mail nor marks: nothing but a redisplay.
    ReadToggleMarkedRead();
    EXPECT_EQ(reader.redisplay, 1);
    EXPECT_FALSE(reader.marked_read);
    // Marks: on, moving to the next marked message; then off again.
    a->marks.insert(N(4));
    ReadToggleMarkedRead();
    EXPECT_TRUE(reader.marked_read);
    EXPECT_EQ(Pos(), 4u);
    ReadToggleMarkedRead();
    EXPECT_FALSE(reader.marked_read);
    // Marked-read on while the marks are gone: switched off.
    reader.marked_read = 1;
    a->marks.reset();
    ReadToggleMarkedRead();
    EXPECT_FALSE(reader.marked_read);
    // Personal mail wins over marks.
    a->marks.insert(N(2));
    a->pm_list.insert(N(5));
    // From 1 the mark on 2 would be the nearer goal, so ending on 5 shows that the personal list
    // was followed.
    At(1);
    ReadToggleMarkedRead();
    EXPECT_TRUE(reader.personal_read);
    EXPECT_FALSE(reader.marked_read);
    EXPECT_EQ(Pos(), 5u);
}

TEST_F(NavTest, MarkedReadEndsWhenTheLastMarkGoes) {
    Area* a = AddArea("A", 5);
    Enter(a, 2);
    a->marks.insert(N(2));
    a->marks.insert(N(4));
    reader.marked_read = 1;
    // The command works on the current message, so At has to choose which mark goes. The mode is
    // looked at after dispatch and ends only when the set is empty.
    DispatchReaderCommand(0xFF85);  // the mark of message 2 goes; one is left
    EXPECT_TRUE(reader.marked_read);
    At(4);
    reader.redisplay = 0;
    DispatchReaderCommand(0xFF85);  // the last one
    EXPECT_TRUE(a->marks.empty());
    EXPECT_FALSE(reader.marked_read);
    EXPECT_EQ(reader.redisplay, 1);
}

// The list is S1, A, B, S2. With only a separator ahead the reader stays in the same area, still
// open, and the end sound is heard once. A successful move must close the area it came from.
TEST_F(NavTest, NextAndPreviousAreaStepOverSeparators) {
    AddArea("S1", 0, true);
    Area* a = AddArea("A", 2);
    Area* b = AddArea("B", 3);
    AddArea("S2", 0, true);
    const struct {
        Area* from;
        bool next;
        Area* want;
        bool sound;
    } cases[] = {
        {a, true, b, false},
        {b, true, b, true},  // only a separator follows
        {b, false, a, false},
        {a, false, a, true},
    };
    for (const auto& c : cases) {
        Enter(c.from, 1);
        events.clear();
        reader.area_changed = 0;
        if (c.next)
            ReadGotoNextArea();
        else
            ReadGotoPrevArea();
        EXPECT_EQ(CurrentArea, c.want);
        EXPECT_TRUE(CurrentArea->is_open());
        EXPECT_FALSE(c.from != c.want && c.from->is_open());
        EXPECT_EQ(reader.area_changed, 0);
        EXPECT_EQ(reader.home_area_id, c.want->cfg().areano);
        EXPECT_EQ(std::count(events.begin(), events.end(), ReaderEvent::EndOfMsgs),
                  c.sound ? 1 : 0);
        // Closed here so that the next Enter opens it afresh, and so that no area is open when the
        // list is cleared.
        CurrentArea->Close();
    }
    // At the very end of the list the same area is opened again, silently.
    Areas.Clear();
    Area* x = AddArea("X", 1);
    Enter(x, 1);
    events.clear();
    ReadGotoNextArea();
    EXPECT_EQ(CurrentArea, x);
    EXPECT_TRUE(events.empty());
}

TEST_F(NavTest, NextUnreadAreaWrapsAroundTheList) {
    Area* a = AddArea("A", 2);
    AddArea("SEP", 0, true);
    AddArea("B", 2);
    Area* c = AddArea("C", 2);
    // Only A is given unread mail, so the search from C, the last entry, has to pass the end of
    // the list and start again at the top.
    a->last_unread = 1;
    Enter(c, 1);
    ChangeArea(1);
    EXPECT_EQ(CurrentArea, a);
    EXPECT_EQ(reader.area_changed, 1);
    EXPECT_EQ(StartOpts.start_area, "A");
    EXPECT_FALSE(c->is_open());
    // Nothing unread anywhere else: the area screen chooses.
    static int screens = 0;
    area_screen_hooks.sound_event = [](const char*) { ++screens; };
    Enter(a, 2);
    c->last_unread = 0;  // read when it was left
    // Stuffed before the call, since the area screen takes its answer from there; Enter accepts A,
    // where the cursor stands.
    kbd_stuff_key(kEnter);
    ChangeArea(1);
    EXPECT_EQ(screens, 1);
    EXPECT_EQ(CurrentArea, a);
}

}  // namespace
