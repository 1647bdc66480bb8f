/*
 * Runs CarbonCopy on a message with CC lines and checks the headers it makes for the recipients
 * and what becomes of the lines. A test opens an area, fills msg_ and then calls Run, in that
 * order, because the area's type decides whether a question is asked at all. The answers are
 * stuffed keys, and a key still queued afterwards shows that nothing read it.
 */
#include "app/write/carbon_copies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "msgbase/message.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// Lives on the reader fixture and makes the temporary root the home directory, where list files
// are looked up. List mode 3, names in one line, is the default that ListFormats overrides.
class CarbonCopyTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        rec_.editor_kw.copy_list_mode = 3;
        rec_.reader.margin = 79;
    }

    void UseArea(std::uint32_t type) {
        auto a = AreaList::NewArea(kFmtFts1);
        const fs::path dir = root_ / "area";
        fs::create_directories(dir);
        a->set_texts("AREA", "Area", (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        a->cfg().aka = ftn_addr{2, 240, 5, 0};
        // Taken before the move: the list owns the area from then on, and the pointer stays good
        // because the object itself doesn't move.
        Area* p = a.get();
        Areas.Append(std::move(a));
        Areas.SetCurrentById(p->cfg().areano);
        p->Open();
    }

    // A netmail to "Boss" at 2:240/1 with the given text.
    void Message(const std::string& text) {
        CopyField(msg_.from, "Me");
        CopyField(msg_.to, "Boss");
        msg_.orig = ftn_addr{2, 240, 5, 0};
        msg_.dest = msg_.dest_stored = ftn_addr{2, 240, 1, 0};
        msg_.attr.word[0] = ftn_attr::w0::PVT;
        std::memcpy(SetMsgText(msg_, text.size() + 1), text.c_str(), text.size() + 1);
        // The CC lines are searched and rewritten in the line list, so the text has to be split
        // first.
        TextToLines(msg_, 79, 0);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const LineRecord* l = msg_.lines; l; l = l->next) out.emplace_back(l->text);
        return out;
    }

    // The keys are queued before the call. Enter takes the first menu entry, and Down with Enter
    // the one that ignores the CC lines.
    std::size_t Run(std::initializer_list<vkey> keys) {
        for (vkey k : keys) kbd_stuff_key(k);
        return CarbonCopy(msg_, copies_);
    }

    MessageRecord msg_;
    std::vector<std::unique_ptr<MessageRecord>> copies_;
};

// Boss, the addressee, heads the list although the CC line doesn't name him. The # before Ann
// Other keeps her out of the list but not from getting a copy.
TEST_F(CarbonCopyTest, NamesOnlyListShowsListedRecipients) {
    UseArea(kTypeNet);
    Message("Hello\rCC: Joe Bloggs 2:240/6, #Ann Other 2:240/7\rBye\r");
    const ftn_attr before = msg_.attr;
    // An ASSERT, since copies_[0] and copies_[1] are read next.
    ASSERT_EQ(Run({kEnter}), 2u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Hello", "CC: Boss, Joe Bloggs", "Bye"}));
    EXPECT_STREQ(copies_[0]->to, "Joe Bloggs");
    EXPECT_EQ(copies_[0]->dest.node, 6);
    EXPECT_EQ(copies_[0]->dest_stored.node, 6);
    EXPECT_STREQ(copies_[1]->to, "Ann Other");
    EXPECT_EQ(copies_[1]->dest.node, 7);
    // Each copy carries NWM and the carbon-copy attributes; the message keeps its own.
    for (const auto& c : copies_) {
        EXPECT_TRUE(c->attr.word[1] & ftn_attr::w1::NWM);
        EXPECT_TRUE(c->attr.word[0] & ftn_attr::w0::LOC);
        // Copies come back as headers without text or lines of their own.
        EXPECT_EQ(c->text, nullptr);
        EXPECT_EQ(c->lines, nullptr);
    }
    EXPECT_TRUE(msg_.attr.equals(before));
    EXPECT_FALSE(kbd_has_stuffed());
}

TEST_F(CarbonCopyTest, ListFormats) {
    // Mode 4 keeps the typed line, 0 removes it, and 2 writes a line per recipient; 1 does the
    // same with \x01 in front. That byte stands in a literal of its own because a hex escape would
    // swallow the C's of CC as digits.
    struct Case {
        int format;
        std::vector<std::string> lines;
    } cases[] = {
        {4, {"Hi", "CC: Joe 2:240/6"}},
        {0, {"Hi"}},
        {2, {"Hi", "CC: Boss  2:240/1.0", "CC: Joe  2:240/6.0"}},
        {1,
         {"Hi",
          "\x01"
          "CC: Boss  2:240/1.0",
          "\x01"
          "CC: Joe  2:240/6.0"}},
    };
    UseArea(kTypeNet);
    for (const Case& c : cases) {
        rec_.editor_kw.copy_list_mode = c.format;
        // Built anew for a pass, as the run before has rewritten the lines.
        Message("Hi\rCC: Joe 2:240/6\r");
        EXPECT_EQ(Run({kEnter}), 1u) << c.format;
        EXPECT_EQ(Lines(), c.lines) << c.format;
        copies_.clear();
    }
}

// Boss is named with his own address and already gets the message itself, so he is skipped without
// a notice.
TEST_F(CarbonCopyTest, OwnAddresseeAndUnresolvedNamesGetNoCopy) {
    UseArea(kTypeNet);
    Message("CC: Boss 2:240/1, Nobody, Joe 2:240/6\r");
    // "Nobody" sends the look-up to a nodelist there is none of: its notice
    // takes a key.
    ASSERT_EQ(Run({kEnter, kEsc}), 1u);
    EXPECT_STREQ(copies_[0]->to, "Joe");
}

// Ann and Bob come from team.lst. The list named inside it isn't followed, so Eve gets nothing,
// and neither the missing file nor the name with ../ adds a copy.
TEST_F(CarbonCopyTest, ListFilesFromTheHomeDirectoryOnly) {
    UseArea(kTypeNet);
    std::ofstream(root_ / "team.lst") << "Ann 2:240/7, @other.lst\nBob 2:240/8\n";
    std::ofstream(root_ / "other.lst") << "Eve 2:240/9\n";
    Message("CC: @team.lst, @missing.lst, @../team.lst\r");
    ASSERT_EQ(Run({kEnter}), 2u);
    EXPECT_STREQ(copies_[0]->to, "Ann");
    EXPECT_STREQ(copies_[1]->to, "Bob");
}

TEST_F(CarbonCopyTest, IgnoreAndEchomailLeaveTheText) {
    UseArea(kTypeNet);
    Message("CC: Joe 2:240/6\r");
    const ftn_attr before = msg_.attr;
    EXPECT_EQ(Run({kDown, kEnter}), 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"CC: Joe 2:240/6"});
    EXPECT_TRUE(msg_.attr.equals(before));
    EXPECT_TRUE(copies_.empty());
}

// Esc is still queued after the call, which shows that no menu opened to read it.
TEST_F(CarbonCopyTest, EchomailAsksNothing) {
    UseArea(kTypeEcho);
    Message("CC: Joe 2:240/6\r");
    EXPECT_EQ(Run({kEsc}), 0u);
    EXPECT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(Lines(), std::vector<std::string>{"CC: Joe 2:240/6"});
}

}  // namespace
