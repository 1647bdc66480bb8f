/*
 * Checks the reader's writing commands by putting recording hooks in place of the writer, the
 * questions and the area picker. A test calls Read to open an area and load msg_, adjusts the
 * message or settings, runs a command, and then compares written, questions and picks with what it
 * expects. The records and preset answers sit at namespace scope, shared by the hooks and the test
 * bodies. SetUp restores the preset answers for each test, while the loops inside a test clear the
 * records they count.
 */
#include "app/write/reply_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/reader/reader.h"
#include "app/text/message_load.h"
#include "app/write/templates.h"
#include "msgbase/message.h"
#include "support/reader_env.h"
#include "tests/support/program_wiring.h"

namespace fs = std::filesystem;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// One hand-over to the writer as the writer saw it.
struct Written {
    int mode;
    std::string area;
    // Taken during the hand-over, because a command that opened another area has closed it again
    // by the time the test can look.
    bool area_open;
    // Also read during the hand-over; -1 marks an area that has no settings at that moment.
    int show_quotes;
    std::uint32_t source_msgno;
};
// The hook lambdas capture nothing, so whatever they record or answer has to live outside the
// fixture.
std::vector<Written> written;
std::vector<std::string> questions;
// One answer serves all three question hooks; the text put into questions tells which of them ran.
bool answer = true;
int picks = 0;
// SetUp does not reset this, so read it only after picks shows that the picker ran.
std::uint32_t picker_start = 0;
// What the picker returns: an area number for a choice, -1 for Esc.
long pick_result = -1;
// The writer ends its pass in a foreign area by closing it and going home.
bool writer_goes_home = false;

ftn_addr ReplyAddr(const char* text) {
    ftn_addr a;
    a.reset_parse(text);
    return a;
}

class ReplyTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        // The tests for the user's own messages compare with this name and address; a message from
        // "Joe User" at 1:1/1 counts as somebody else's.
        rec_.ident.users = {ConfigUser{"Joe User", ReplyAddr("2:280/1")}};
        written.clear();
        questions.clear();
        answer = true;
        picks = 0;
        pick_result = -1;
        writer_goes_home = false;
        // Starts from default hooks, so nothing set by an earlier test remains beside the ones
        // assigned below.
        reply_hooks = ReplyHooks{};
        // Copies the state into written at once instead of keeping pointers, since the current
        // area and its settings can differ once the command returns.
        reply_hooks.make_msg = [](int mode, MessageRecord& source) {
            Area* a = CurrentArea;
            written.push_back({mode, std::string(a->echo_id()), a->is_open(),
                               a->settings ? a->settings->show_quotes : -1, source.msgno});
            // The writer goes home at the end of its pass, as the real one
            // does; the area it was handed stays open for its opener.
            if (writer_goes_home && CurrentAreaId != reader.home_area_id)
                Areas.SetCurrentById(reader.home_area_id);
        };
        reply_hooks.ask_write_read_only = [] {
            questions.emplace_back("read-only");
            return answer;
        };
        reply_hooks.ask_change_msg = [](const char* warning) {
            questions.emplace_back(warning);
            return answer;
        };
        reply_hooks.ask_honor_receipt = [] {
            questions.emplace_back("receipt");
            return answer;
        };
        // The value in at on entry is the area the command proposes; it is noted but left
        // unchanged, so the return value alone decides the outcome.
        reply_hooks.pick_area = [](const char*, std::uint32_t& at) {
            ++picks;
            picker_start = at;
            return pick_result;
        };
        // The message counts matter: EMPTY with none makes Read load message number 0, while the
        // others give it a real first message.
        net_ = AddArea("NETMAIL", kTypeNet, 2);
        echo_ = AddArea("ECHO", kTypeEcho, 1);
        other_ = AddArea("OTHER", kTypeEcho, 1);
        empty_ = AddArea("EMPTY", kTypeEcho, 0);
    }
    void TearDown() override {
        reply_hooks = ReplyHooks{};
        ReaderEnvTest::TearDown();
    }
    // Builds an area on disk below root_ with count equal messages and leaves it closed. Areas
    // owns the area; the returned pointer is only for access.
    Area* AddArea(const char* echo, std::uint32_t type, int count) {
        const fs::path dir = root_ / echo;
        fs::create_directories(dir);
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(echo, echo, (dir / "").string());
        // Each area needs its own number, because Read and the picker's result both select areas
        // by it.
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        a->cfg().aka = ReplyAddr("2:280/1");
        // Fetched before the move, which leaves a empty; the area itself stays at the same place
        // in memory.
        Area* p = a.get();
        Areas.Append(std::move(a));
        p->Open();
        for (int i = 0; i < count; ++i) {
            MessageRecord m;
            CopyField(m.from, "Someone");
            CopyField(m.to, "Joe User");
            CopyField(m.subject, "test");
            const char text[] = "Hello\r";
            // sizeof counts the closing zero, so "Hello\r" is copied as 7 bytes and the stored
            // text stays terminated.
            std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
            // The message gets its number from the open area before the driver saves it.
            p->NewMsgno(m);
            p->driver().save_msg(SAVE_NEW, m);
        }
        // Left closed so that a later is_open() check shows what Read or the command did, not a
        // leftover of the set-up.
        p->Close();
        return p;
    }
    // The reader in the area with its first message loaded.
    void Read(Area* a) {
        // The area must be current before the next line, which takes the home area from
        // CurrentAreaId.
        Areas.SetCurrentById(a->cfg().areano);
        reader.home_area_id = CurrentAreaId;
        a->Open();
        reader.msg = &msg_;
        // msg_ is shared by all passes of a loop, so values set for the previous case have to go
        // first. Anything a test sets in msg_ must therefore come after Read.
        ResetMsg(msg_);
        // The list counts from 1; an empty area gets number 0, which stands for no message.
        msg_.msgno = a->msgno_list.count() ? a->msgno_list.at(1) : 0;
        CopyField(msg_.from, "Someone");
        msg_.attr.word[0] = w0::LOC | w0::UNS;
    }

    Area *net_ = nullptr, *echo_ = nullptr, *other_ = nullptr, *empty_ = nullptr;
    MessageRecord msg_;
};

TEST_F(ReplyTest, EachCommandHandsItsModeToTheWriter) {
    const struct {
        void (*command)();
        int mode;
    } cases[] = {
        {ReadEnterMsg, WriterMode::New},
        {ReadReply, WriterMode::Reply},
        {ReadQuoteReply, WriterMode::QuoteReply},
        {ReadCommentReply, WriterMode::Comment},
    };
    for (const auto& c : cases) {
        written.clear();
        Read(echo_);
        c.command();
        // Stops the test here when nothing was recorded, since the next lines read written[0].
        ASSERT_EQ(written.size(), 1u) << c.mode;
        EXPECT_EQ(written[0].mode, c.mode);
        EXPECT_EQ(written[0].area, "ECHO");
        EXPECT_EQ(written[0].source_msgno, msg_.msgno);
        echo_->Close();
    }
    // The loop clears only written, so this covers all four commands together.
    EXPECT_TRUE(questions.empty());
}

TEST_F(ReplyTest, RepliesInAnEmptyAreaWriteNothingButANewMessageIsWritten) {
    Read(empty_);
    ReadReply();
    ReadQuoteReply();
    ReadCommentReply();
    ReadOtherAreaQuoteReply();
    ReadChangeMsg();
    EXPECT_TRUE(written.empty());
    // The same empty area and message number 0 as above, yet a new message needs no source and
    // reaches the writer.
    ReadEnterMsg();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].mode, WriterMode::New);
}

TEST_F(ReplyTest, ReadOnlyAreaAsksFirst) {
    for (const bool yes : {false, true}) {
        written.clear();
        questions.clear();
        answer = yes;
        Read(echo_);
        // HEX is set along with RO to see that the command itself clears it, whichever answer is
        // given; RO is taken off by the test below.
        echo_->cfg().attr.word[1] |= w1::RO | w1::HEX;
        ReadQuoteReply();
        EXPECT_EQ(questions, std::vector<std::string>{"read-only"});
        EXPECT_EQ(written.size(), yes ? 1u : 0u);
        // No: the message stays on screen.
        EXPECT_EQ(reader.redisplay, yes ? 0 : 1);
        EXPECT_FALSE(echo_->cfg().attr.word[1] & w1::HEX);
        echo_->cfg().attr.word[1] &= ~w1::RO;
        echo_->Close();
    }
}

TEST_F(ReplyTest, ReplyToAMessageWithAnAreaLineIsWrittenThereWithoutAsking) {
    Read(net_);
    // With this switch on, the area named in msg_.echo_id takes the reply without the picker. A
    // plain reply then arrives as QuoteReply, as the mode expected below shows.
    net_->settings->other_reply_no_ask = 1;
    // A value set only in the netmail area, so finding 7 at the hand-over in ECHO proves that it
    // was carried across.
    net_->settings->show_quotes = 7;
    msg_.echo_id = echo_->echo_id().data();
    ReadReply();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].mode, WriterMode::QuoteReply);
    EXPECT_EQ(written[0].area, "ECHO");
    EXPECT_TRUE(written[0].area_open);
    // The quote is built from the lines as the reader showed them.
    EXPECT_EQ(written[0].show_quotes, 7);
    EXPECT_EQ(picks, 0);
    // Back in the netmail area; the other area was closed again.
    EXPECT_EQ(CurrentArea, net_);
    EXPECT_EQ(CurrentAreaId, net_->cfg().areano);
    EXPECT_FALSE(echo_->is_open());

    // Without the area's switch the reply stays where it was asked for.
    written.clear();
    net_->settings->other_reply_no_ask = 0;
    // msg_ still names ECHO, so only the switch can account for the reply now staying in NETMAIL.
    ReadCommentReply();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].mode, WriterMode::Comment);
    EXPECT_EQ(written[0].area, "NETMAIL");
}

TEST_F(ReplyTest, OtherAreaReplyProposesTheForwardedFromAreaAndEscWritesNothing) {
    Read(net_);
    // Lower case on purpose: it must still find OTHER. It also has to win over echo_id, which
    // names ECHO, so the picker is expected to start on OTHER.
    CopyField(msg_.fwdarea, "other");
    msg_.echo_id = echo_->echo_id().data();
    pick_result = -1;
    ReadOtherAreaQuoteReply();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picker_start, other_->cfg().areano);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(CurrentArea, net_);

    // The choice differs from the proposed area, so the reply landing in ECHO shows that the
    // picker's result counts and not the proposal.
    pick_result = echo_->cfg().areano;
    ReadOtherAreaCommentReply();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].mode, WriterMode::Comment);
    EXPECT_EQ(written[0].area, "ECHO");
    EXPECT_EQ(CurrentArea, net_);
    EXPECT_FALSE(echo_->is_open());
    EXPECT_TRUE(net_->is_open());

    // A writer that went home itself: the area is still closed, once.
    writer_goes_home = true;
    ReadOtherAreaCommentReply();
    // written was not cleared after the previous reply, so this one is the second entry.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(CurrentArea, net_);
    EXPECT_FALSE(echo_->is_open());
    EXPECT_TRUE(net_->is_open());
}

// Each row gives sender, address, attributes and answer, then the warnings expected and whether
// the writer runs. A "no" to a warning must keep the message from the writer and ask for a
// redisplay.
TEST_F(ReplyTest, ChangeOfAMessage) {
    const struct {
        const char* from;
        const char* orig;
        std::uint32_t attr;
        bool answer;
        std::vector<std::string> asked;
        bool written;
    } cases[] = {
        // The user's own unsent message: no question.
        {"Joe User", "2:280/1", w0::LOC | w0::UNS, true, {}, true},
        {"joe user", "2:280/1", w0::LOC | w0::UNS, true, {}, true},
        {"Someone", "2:280/1", w0::LOC | w0::UNS, true, {" This msg is NOT from you! "}, true},
        {"Someone", "2:280/1", w0::LOC | w0::UNS, false, {" This msg is NOT from you! "}, false},
        // Another address than the user's is somebody else.
        {"Joe User", "1:1/1", w0::LOC | w0::UNS, false, {" This msg is NOT from you! "}, false},
        {"Joe User",
         "2:280/1",
         w0::LOC | w0::SNT,
         true,
         {" WARNING: This message is already sent! "},
         true},
        {"Joe User",
         "2:280/1",
         w0::LOC,
         false,
         {" WARNING: This message is already sent! "},
         false},
    };
    for (const auto& c : cases) {
        written.clear();
        questions.clear();
        answer = c.answer;
        Read(echo_);
        // Sender, address and attributes are replaced after Read, which has just filled in
        // "Someone" and LOC with UNS.
        CopyField(msg_.from, c.from);
        msg_.orig = ReplyAddr(c.orig);
        msg_.attr.word[0] = c.attr;
        ReadChangeMsg();
        EXPECT_EQ(questions, c.asked) << c.from << " " << c.orig;
        ASSERT_EQ(written.size(), c.written ? 1u : 0u) << c.from << " " << c.orig;
        if (c.written) {
            EXPECT_EQ(written[0].mode, WriterMode::Change);
        }
        EXPECT_EQ(reader.redisplay, c.written ? 0 : 1);
        echo_->Close();
    }
}

TEST_F(ReplyTest, WildcardNetUserNeedsAnOwnAddressInNetmail) {
    // The wildcard address fits every sender address, so the name alone would match. In netmail
    // the address must also be among the akas: 2:280/1 is the user's and 1:1/1 is not, while in
    // ECHO 1:1/1 still passes.
    rec_.ident.users = {ConfigUser{"Joe User", ReplyAddr("*:*/*.*")}};
    rec_.ident.akas = {ConfigAka{ReplyAddr("2:280/1"), "", 0}};
    const struct {
        Area** area;
        const char* orig;
        bool mine;
    } cases[] = {
        {&net_, "2:280/1", true},
        {&net_, "1:1/1", false},
        {&echo_, "1:1/1", true},
    };
    for (const auto& c : cases) {
        Read(*c.area);
        CopyField(msg_.from, "Joe User");
        msg_.orig = ReplyAddr(c.orig);
        EXPECT_EQ(IsMsgFromUser(msg_), c.mine) << c.orig;
        (*c.area)->Close();
    }
}

TEST_F(ReplyTest, ConfirmationReceipts) {
    const struct {
        // As the rows show, 1 writes the receipt without a question, 2 asks first and obeys the
        // answer, and 0 writes none.
        int handling;
        Area** area;
        std::uint32_t attr;
        bool answer;
        bool asked, written;
    } cases[] = {
        {1, &net_, w0::CFM, true, false, true},
        {1, &net_, w0::RRQ, true, false, true},
        {2, &net_, w0::RRQ, true, true, true},
        {2, &net_, w0::RRQ, false, true, false},
        {0, &net_, w0::RRQ, true, false, false},
        // Only netmail, and only a message that asks for one.
        {1, &echo_, w0::RRQ, true, false, false},
        {1, &net_, 0, true, false, false},
    };
    for (const auto& c : cases) {
        written.clear();
        questions.clear();
        answer = c.answer;
        rec_.paths.receipt_answer = c.handling;
        Read(*c.area);
        msg_.attr.word[0] = c.attr;
        // Noted before the call, so the later comparison does not depend on what the call leaves
        // in msg_.
        const std::uint32_t msgno = msg_.msgno;
        ReceiptPending = true;
        MakeConfirmationReceipt(msg_);
        // The pending mark must go in every case, also when the receipt is declined or does not
        // apply; otherwise it would still stand for the next message.
        EXPECT_FALSE(ReceiptPending);
        EXPECT_EQ(questions.size(), c.asked ? 1u : 0u) << c.handling;
        ASSERT_EQ(written.size(), c.written ? 1u : 0u) << c.handling;
        if (c.written) {
            EXPECT_EQ(written[0].mode, 101);
            EXPECT_EQ(written[0].source_msgno, msgno);
        }
        (*c.area)->Close();
    }
}

TEST_F(ReplyTest, TheReaderTableRunsTheWritingCommands) {
    for (std::uint16_t id :
         {ReaderCmd::EnterMsg, ReaderCmd::Reply, ReaderCmd::QuoteReply, ReaderCmd::CommentReply,
          ReaderCmd::OtherAreaQuoteReply, ReaderCmd::OtherAreaCommentReply, ReaderCmd::ChangeMsg}) {
        const ReaderCommandEntry* e = FindReaderCommand(id);
        // Stops at an id missing from the table, because the next line reads through the entry.
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->run, nullptr) << e->name;
    }
    // Constructed before the check because it is expected to connect the receipt function to
    // reader_services.
    const ProgramWiring wired;
    EXPECT_EQ(reader_services.make_receipt, &MakeConfirmationReceipt);
}

}  // namespace
