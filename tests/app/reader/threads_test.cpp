#include "app/reader/threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "app/ui/screen.h"
#include "ftn/msg_numbers.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/reader_env.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/video_init.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBranch = '\xC3', kCorner = '\xC0', kVertical = '\xB3';

struct Links {
    std::uint32_t reply_to = 0;
    std::vector<std::uint32_t> replies;
    bool loads = true;
};

// A thread held in memory: number -> links; every number is in the area.
struct MemThread {
    std::map<std::uint32_t, Links> msgs;
    VTag numbers;
    int loads = 0;

    explicit MemThread(std::map<std::uint32_t, Links> m) : msgs(std::move(m)) {
        for (const auto& [n, l] : msgs) numbers.insert(n);
    }
    std::vector<ThreadEntry> build(std::uint32_t start) {
        const ThreadLinkLoader load = [this](std::uint32_t n, std::uint32_t& reply_to,
                                             std::uint32_t* replies) {
            ++loads;
            const auto it = msgs.find(n);
            if (it == msgs.end() || !it->second.loads) return false;
            reply_to = it->second.reply_to;
            for (std::size_t i = 0; i < 30; ++i)
                replies[i] = i < it->second.replies.size() ? it->second.replies[i] : 0;
            return true;
        };
        return BuildThreadEntries(start, numbers, load);
    }
};

std::vector<std::uint32_t> Numbers(const std::vector<ThreadEntry>& e) {
    std::vector<std::uint32_t> out;
    for (const ThreadEntry& x : e) out.push_back(x.number);
    return out;
}

TEST(ThreadBuild, TreeOrderAndLinks) {
    // R=1 with replies A=2 and B=3; C=4 a reply of A; 9 replies to a message
    // not in the area; 7 is named by 1's reply list but replies to 9.
    const std::map<std::uint32_t, Links> base = {
        {1, {0, {2, 3}}}, {2, {1, {4}}}, {3, {1, {}}}, {4, {2, {}}}, {9, {50, {}}},
    };
    const struct {
        const char* name;
        std::map<std::uint32_t, Links> msgs;
        std::uint32_t start;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"from the root", base, 1, {1, 2, 4, 3}},
        {"from a leaf: the climb finds the root", base, 4, {1, 2, 4, 3}},
        {"parent outside the area: its own root", base, 9, {9}},
        {"listed reply with another parent is left out",
         {{1, {0, {2, 7}}}, {2, {1, {}}}, {7, {9, {8}}}, {8, {1, {}}}, {9, {0, {}}}},
         1,
         {1, 2, 8}},
        {"unloadable reply is left out with its replies",
         {{1, {0, {2, 3}}}, {2, {1, {4}, false}}, {3, {1, {}}}, {4, {2, {}}}},
         1,
         {1, 3}},
        {"reply-to links in a loop", {{1, {3, {2}}}, {2, {1, {3}}}, {3, {2, {1}}}}, 2, {3, 1, 2}},
        {"a message that replies to itself", {{1, {1, {1}}}}, 1, {1}},
        {"replies in a loop below the root", {{1, {0, {2}}}, {2, {1, {1, 2}}}}, 1, {1, 2}},
    };
    for (const auto& c : cases) {
        MemThread t(c.msgs);
        const std::vector<ThreadEntry> e = t.build(c.start);
        EXPECT_EQ(Numbers(e), c.want) << c.name;
        EXPECT_LT(t.loads, 100) << c.name;
    }
}

TEST(ThreadBuild, EntryLinksAndPrefixes) {
    MemThread t({{1, {0, {2, 3}}}, {2, {1, {4}}}, {3, {1, {}}}, {4, {2, {}}}});
    const std::vector<ThreadEntry> e = t.build(1);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].reply_to, 1u);
    EXPECT_EQ(e[1].first_reply, 4u);
    EXPECT_EQ(e[1].next_sibling, 3u);
    EXPECT_EQ(e[3].next_sibling, 0u);
    EXPECT_EQ(DrawThreadPrefix(e, 0), " ");
    EXPECT_EQ(DrawThreadPrefix(e, 1), std::string(" ") + kBranch + " ");
    EXPECT_EQ(DrawThreadPrefix(e, 2), std::string(" ") + kVertical + " " + kCorner + " ");
    EXPECT_EQ(DrawThreadPrefix(e, 3), std::string(" ") + kCorner + " ");
}

TEST(ThreadBuild, LongChainNeedsNoDeepRecursion) {
    std::map<std::uint32_t, Links> msgs;
    constexpr std::uint32_t n = 20000;
    for (std::uint32_t i = 1; i <= n; ++i) msgs[i] = {i - 1, {i < n ? i + 1 : 0}};
    MemThread t(msgs);
    EXPECT_EQ(t.build(n / 2).size(), n);
}

// What the video layer does on its own when the size changes.
void ThreadsResizeHandler(int, int) {
    vid_update_info();
    win_follow_resize(false);
}

std::string ThreadsScreenRow(int r) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
    return s;
}

class ThreadListTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        OpenStatusWindow();
        reader.msg = &msg_;
        screens.clear();
        // F12 takes a picture of the screen wherever a key is read.
        kbd_set_onkey(
            0x8600,
            [] {
                std::vector<std::string> rows;
                for (int r = 0; r < platform::screen_rows(); ++r)
                    rows.push_back(ThreadsScreenRow(r));
                screens.push_back(rows);
            },
            0);
    }
    void TearDown() override {
        kbd_free_onkey_list();
        reader.msg = nullptr;
        ResetMsg(msg_);
        ReaderEnvTest::TearDown();
    }

    struct Spec {
        const char* from;
        int reply_to;  // index into the area's messages, -1 none
        int reply;
    };
    // A *.MSG area of the messages, linked by index; open and current.
    Area* MakeArea(const std::vector<Spec>& specs) {
        const fs::path dir = root_ / "thread";
        fs::create_directories(dir);
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("THREAD", "Thread area", (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        Area* p = a.get();
        Areas.Append(std::move(a));
        p->Open();
        std::vector<std::uint32_t> nums;
        for (const Spec& s : specs) {
            MessageRecord m;
            CopyField(m.from, s.from);
            CopyField(m.to, "All");
            CopyField(m.subject, "Thread");
            const char text[] = "Text\r";
            std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
            p->NewMsgno(m);
            p->driver().save_msg(SAVE_NEW, m);
            nums.push_back(m.msgno);
        }
        for (std::size_t i = 0; i < specs.size(); ++i) {
            MessageRecord m;
            ASSERT_RESULT(p->LoadHeader(m, nums[i]));
            m.replyto = specs[i].reply_to >= 0 ? nums[specs[i].reply_to] : 0;
            m.replies[0] = specs[i].reply >= 0 ? nums[specs[i].reply] : 0;
            p->SaveHdr(SAVE_EXISTING, m);
        }
        SetCurrentArea(Areas, Areas.count() - 1);
        CurrentArea = p;
        if (p->settings) {
            p->settings->list_date_column = 0;
            p->settings->list_show_header = 0;
        }
        return p;
    }
    static void ASSERT_RESULT(int r) { EXPECT_EQ(r, 1); }

    static inline std::vector<std::vector<std::string>> screens;
    MessageRecord msg_;
};

TEST_F(ThreadListTest, ReplyLinksInALoopListEachMessageOnce) {
    // Alice -> Bob -> Carol -> Alice through the reply-to links, and the same
    // circle through the reply slots.
    Area* a = MakeArea({{"Alice", 2, 1}, {"Bob", 0, 2}, {"Carol", 1, 0}});
    msg_.msgno = a->msgno_list.at(2);
    a->driver().lastread_index = 2;
    platform::term_in_inject("\x1b[24~\x1b[F\r");  // F12, End, Enter
    ReadThreadList();
    ASSERT_EQ(screens.size(), 1u);
    const auto& s = screens[0];
    EXPECT_NE(s[1].find(" Thread list "), std::string::npos) << s[1];
    EXPECT_EQ(s[1].substr(3, 3), "Msg");
    // Climbing from Bob: Alice, Carol, then Bob again ends the climb at
    // Carol; below her Alice, below Alice Bob, whose reply Carol is not
    // entered a second time.
    EXPECT_EQ(s[2].substr(1, 16), "     3   Carol  ");
    EXPECT_EQ(s[3].substr(1, 16), "     1   " + std::string(1, kCorner) + " Alice");
    EXPECT_EQ(s[4].substr(1, 16), "     2     " + std::string(1, kCorner) + " Bob");
    EXPECT_EQ(s[5][1], s[1][1]) << "a frame line below the last entry";
    EXPECT_EQ(s[6].substr(1, 10), std::string(10, ' '));
    EXPECT_NE(s[24].find("Lister - Msg 3 of 3 (0 left)"), std::string::npos) << s[24];
    // End, Enter: the last entry (Bob) becomes current.
    EXPECT_EQ(a->driver().lastread_index, 2u);
}

TEST_F(ThreadListTest, EscKeepsTheMessageAndNoThreadIsSaid) {
    Area* a = MakeArea({{"Alice", -1, 1}, {"Bob", 0, -1}, {"Carol", -1, -1}});
    msg_.msgno = a->msgno_list.at(1);
    a->driver().lastread_index = 1;
    platform::term_in_inject("\x1b[B");  // Down, then Esc
    ReadThreadList();
    EXPECT_EQ(a->driver().lastread_index, 1u);

    // Carol is alone: the key that ends the notice is left for the reader.
    msg_.msgno = a->msgno_list.at(3);
    a->driver().lastread_index = 3;
    kbd_stuff_key(0x4D00);  // Right ends the wait at once
    ReadThreadList();
    EXPECT_EQ(a->driver().lastread_index, 3u);
    ASSERT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(kbd_get_key(0), 0x4D00);
}

TEST_F(ThreadListTest, NextAndPreviousThread) {
    // Two threads: Alice <- Bob, then Carol <- Dave.
    Area* a = MakeArea({{"Alice", -1, 1}, {"Bob", 0, -1}, {"Carol", -1, 3}, {"Dave", 2, -1}});
    msg_.msgno = a->msgno_list.at(1);
    a->driver().lastread_index = 1;
    // Ctrl-PgDn: Carol's thread, bar on Carol; Down, Enter: Dave.
    platform::term_in_inject("\x1b[6;5~\x1b[B\r");
    ReadThreadList();
    EXPECT_EQ(a->driver().lastread_index, 4u);

    // From Dave backwards, past his own thread: the thread that starts with the first.
    msg_.msgno = a->msgno_list.at(4);
    a->driver().lastread_index = 4;
    platform::term_in_inject("\x1b[5;5~\x1b[H\r");  // Ctrl-PgUp, Home, Enter
    ReadThreadList();
    EXPECT_EQ(a->driver().lastread_index, 1u);
}

TEST_F(ThreadListTest, FollowsAChangeOfTheScreenSize) {
    Area* a = MakeArea({{"Alice", -1, 1}, {"Bob", 0, 2}, {"Carol", 1, -1}});
    msg_.msgno = a->msgno_list.at(1);
    platform::screen_set_resize_handler(ScreenResized);
    // F12 (picture), F11 (the terminal becomes 30x100), F12 (picture), then Esc.
    kbd_set_onkey(
        0x8500, [] { platform::screen_set_device_size(30, 100); }, 0);
    platform::term_in_inject("\x1b[24~\x1b[23~\x1b[24~");
    ReadThreadList();
    platform::screen_set_device_size(25, 80);
    platform::screen_poll_resize();
    platform::screen_set_resize_handler(ThreadsResizeHandler);
    ASSERT_EQ(screens.size(), 2u);
    const auto& before = screens[0];
    const auto& s = screens[1];
    ASSERT_EQ(s.size(), 30u);
    ASSERT_EQ(s[1].size(), 100u);
    // The frame spans the new width and ends above the status line's row.
    EXPECT_EQ(s[1][0], before[1][0]);
    EXPECT_EQ(s[1][99], before[1][79]);
    EXPECT_EQ(s[28][0], before[23][0]);
    EXPECT_NE(s[1].find(" Thread list "), std::string::npos);
    EXPECT_EQ(s[4].substr(1, 18), "     3     " + std::string(1, kCorner) + " Carol");
    EXPECT_NE(s[29].find("Lister - Msg 1 of 3 (2 left)"), std::string::npos) << s[29];
    for (int r = 6; r < 28; ++r) EXPECT_EQ(s[r].substr(1, 98), std::string(98, ' ')) << r;
}

}  // namespace
