/*
 * Exercises the message header form, and the reader commands for looking up senders and
 * addressees, by feeding keystrokes to the real code and checking the message afterwards. Keys are
 * queued before the call under test, because the form runs until it is accepted or cancelled and
 * reads them from that queue. The fixture builds one netmail area and one message and points the
 * global header view at both; tests then change the shared configuration, message or area before
 * calling Edit(). The reader tests reuse that fixture and capture the screen through a key hook
 * while a browser is open.
 */
#include "app/write/header_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/areas/area_menus.h"
#include "app/config/editor_settings.h"
#include "app/reader/view.h"
#include "msgbase/message.h"
#include "support/keys.h"
#include "support/nodex_build.h"
#include "support/reader_env.h"
#include "tests/support/program_wiring.h"
#include "winkit/video.h"

namespace fs = std::filesystem;

namespace {

// The loop variable is unsigned so that a character above 127 is not sign-extended into a negative
// key code.
void Type(const std::string& text) {
    for (unsigned char c : text) kbd_stuff_key(c);
}
void Keys(std::initializer_list<vkey> keys) {
    for (vkey k : keys) kbd_stuff_key(k);
}

std::string ScreenRow(int row) {
    // Only the low byte of each cell, the character, is kept, so rows compare as plain text
    // whatever their colours.
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}
// The rows live in a function static because TakeShot is installed as a key handler without
// arguments and has no other way to hand its result to the test.
std::vector<std::string>& Shot() {
    static std::vector<std::string> rows;
    return rows;
}
void TakeShot() {
    // Clearing first makes the row count match a single screen, which the tests check before they
    // index into it.
    Shot().clear();
    for (int r = 0; r < platform::screen_rows(); ++r) Shot().push_back(ScreenRow(r));
}

class HeaderEditorTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first: the lines below build on root_ and rec_.
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        // Typed names are not looked up unless a test asks for it.
        rec_.switches[Sw::AddresseeNet] = 0;
        area_ = AddArea(kTypeNet, {1, 100, 5, 0});
        msg_ = std::make_unique<MessageRecord>();
        CopyField(msg_->from, "Sam Sender");
        // The sender is point 1 of the area's node 1:100/5, so a test can tell a sender address
        // that was kept from one filled in from the area.
        msg_->orig = msg_->orig_stored = {1, 100, 5, 1};
        header_view.row = header_view.col = 0;
        header_view.width = 80;
        header_view.height = 6;
        header_view.box_type = 5;
        header_view.open();
        header_view.use(area_, msg_.get());
        header_view.paint();
    }
    // The view is global and outlives the test, so it is closed and detached before the message it
    // was given is freed.
    void TearDown() override {
        header_view.close();
        header_view.use(nullptr, nullptr);
        msg_.reset();
        ReaderEnvTest::TearDown();
    }
    // Appends an area, makes it the current one and applies the group settings to it. The list
    // takes ownership; the raw pointer is taken before the move, since the unique_ptr is empty
    // afterwards. An area added earlier stays in the list.
    Area* AddArea(std::uint32_t type, ftn_addr aka) {
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("AREA", "Area", (root_ / "area" / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        a->cfg().aka = aka;
        Area* p = a.get();
        Areas.Append(std::move(a));
        CurrentArea = p;
        ApplyGroupSettings(*p, 0);
        return p;
    }
    // A Version 7 index of zone 2, net 280 with the given node lines.
    void Nodelist(const std::string& nodes) {
        // The node lines follow the Host line and so belong to 2:280. Building the index also
        // turns on the lookup that SetUp switched off, and a second call in the same test rebuilds
        // it in the same directory.
        const fs::path dir = root_ / "nodelist";
        fs::create_directories(dir);
        nodex_build::build(
            "Zone,2,Z,W,Zed_Zone,1,300\r\nHost,280,Net,Town,Hank_Host,1,300\r\n" + nodes, dir);
        rec_.paths.node_v7_path = dir.string();
        rec_.switches[Sw::AddresseeNet] = 1;
    }
    // Returns 0 when the form is accepted and 1 when it is left with Esc. The default mode, 100,
    // is a new message, which starts in the to-name field.
    int Edit(int mode = 100) { return EditMsgHeader(mode, header_view); }

    // Not owned here: the area list holds the area, while msg_ owns the message.
    Area* area_ = nullptr;
    std::unique_ptr<MessageRecord> msg_;
};

TEST_F(HeaderEditorTest, TypedAddressesTakeTheMissingPartsFromTheArea) {
    struct Case {
        const char* typed;
        ftn_addr dest;
    };
    // "2/3" gives only net and node, so the zone comes from the area's 1:100/5 and the result is
    // 1:2/3. "3:4/5.6" is complete and takes nothing from the area.
    const Case cases[] = {
        {"2/3", {1, 2, 3, 0}},
        {"3:4/5.6", {3, 4, 5, 6}},
        // An empty field is the sender's own node.
        {"", {1, 100, 5, 0}},
    };
    for (const Case& c : cases) {
        // Both copies are cleared so that a result left from the previous case cannot satisfy the
        // checks.
        msg_->dest = msg_->dest_stored = {};
        Type("Ann Addressee");
        Keys({kEnter});
        Type(c.typed);
        Keys({kEnter, kCtrlEnter});
        EXPECT_EQ(Edit(), 0) << c.typed;
        EXPECT_EQ(msg_->dest, c.dest) << c.typed;
        EXPECT_EQ(msg_->dest_stored, c.dest) << c.typed;
        EXPECT_STREQ(msg_->to, "Ann Addressee");
        // A key left in the queue would mean the form closed early, and it would be typed into the
        // next case.
        EXPECT_FALSE(kbd_has_stuffed());
    }
    // The sender's address is kept when the field was left as it was.
    EXPECT_EQ(msg_->orig, ftn_addr(1, 100, 5, 1));
}

TEST_F(HeaderEditorTest, EscLeavesTheMessageAsItWas) {
    // Enter on "bob" expands this macro inside the form, so by the time Esc is pressed a name, an
    // address and a subject have been replaced there. The checks show that none of it reaches the
    // message.
    rec_.ident.addr_macros.push_back({"bob", "Bob Bobson", {2, 2, 2, 0}, "About", {}});
    CopyField(msg_->to, "Old Name");
    CopyField(msg_->subject, "Old subject");
    Type("bob");
    Keys({kEnter});
    Type("New subject");
    Keys({kEsc});
    EXPECT_EQ(Edit(), 1);
    EXPECT_STREQ(msg_->to, "Old Name");
    EXPECT_STREQ(msg_->subject, "Old subject");
    EXPECT_EQ(msg_->dest, ftn_addr());
    EXPECT_EQ(msg_->attr.word[0], 0u);
}

TEST_F(HeaderEditorTest, AMacroFillsEveryFieldAndMovesToTheSubject) {
    AddrMacro m{"bob", "Bob Bobson", {2, 2, 2, 0}, "Macro subject", {}};
    m.attr.word[0] = ftn_attr::w0::PVT | ftn_attr::w0::CRA;
    rec_.ident.addr_macros.push_back(m);
    struct Case {
        const char* then_typed;  // typed where the cursor lands
        const char* subject;
    };
    // The macro is typed in capitals and still matches "bob". With nothing typed afterwards its
    // subject stands; "Own words" replaces that subject instead of being added to it.
    for (const Case& c : {Case{"", "Macro subject"}, Case{"Own words", "Own words"}}) {
        msg_->attr = {};
        Type("BOB");
        Keys({kEnter});
        Type(c.then_typed);
        Keys({kCtrlEnter});
        EXPECT_EQ(Edit(), 0);
        EXPECT_STREQ(msg_->to, "Bob Bobson");
        EXPECT_EQ(msg_->dest, ftn_addr(2, 2, 2, 0));
        EXPECT_STREQ(msg_->subject, c.subject);
        EXPECT_EQ(msg_->attr.word[0], m.attr.word[0]);
    }
}

TEST_F(HeaderEditorTest, LongInternetAddressesGoToReplyaddr) {
    const std::string long_addr = "someone.with.a.long.name@example.org";  // 36 characters
    const std::string short_addr = "someone@example.org";
    struct Case {
        std::string typed;
        const char* to;
        std::string replyaddr;
    };
    // The 36-character address moves to replyaddr and leaves "UUCP" as the name, while the
    // 19-character one stays in the name field. The c_str() pointer is valid because short_addr
    // outlives the array.
    const Case cases[] = {
        {long_addr, "UUCP", long_addr},
        {short_addr, short_addr.c_str(), ""},
        {"Plain Name", "Plain Name", ""},
    };
    for (const Case& c : cases) {
        // Without this the long address from the first case would still be there when the second
        // expects an empty replyaddr.
        msg_->replyaddr[0] = 0;
        msg_->to[0] = 0;
        Type(c.typed);
        Keys({kCtrlEnter});
        EXPECT_EQ(Edit(), 0) << c.typed;
        EXPECT_STREQ(msg_->to, c.to) << c.typed;
        EXPECT_EQ(msg_->replyaddr, c.replyaddr) << c.typed;
    }
    // A gate with a name and an address takes the message; the typed
    // address goes to REPLYADDR.
    area_->settings->gateway_name = "Gate Way";
    // Node 99 differs from the area's node 5, so a destination of 1:100/99 can only have come from
    // the gate.
    area_->settings->gateway_addr = {1, 100, 99, 0};
    msg_->replyaddr[0] = 0;
    msg_->dest = {};  // an address already there is taken as it is
    Type(short_addr);
    Keys({kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Gate Way");
    EXPECT_STREQ(msg_->replyaddr, short_addr.c_str());
    EXPECT_EQ(msg_->dest, ftn_addr(1, 100, 99, 0));
}

TEST_F(HeaderEditorTest, ANameHeldOnceResolvesAndTwiceOpensTheBrowser) {
    // Underscores in the node lines become spaces and case is ignored, so "ann adams" finds
    // Ann_Adams at 2:280/1.
    Nodelist(",1,A,B,Ann_Adams,1,300\r\n,2,C,D,Bob_Baker,1,300\r\n");
    Type("ann adams");
    Keys({kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Ann Adams");
    EXPECT_EQ(msg_->dest, ftn_addr(2, 280, 1, 0));
    EXPECT_FALSE(kbd_has_stuffed());

    Nodelist(",1,A,B,Ann_Adams,1,300\r\n,2,C,D,Ann_Adams,1,300\r\n");
    // Name and destination are cleared because an address already present would be taken as it is,
    // with no lookup.
    msg_->to[0] = 0;
    msg_->dest = {};
    Type("ann adams");
    // The browser stands on the first of the two; Down and Enter pick the second.
    Keys({kEnter, kDown, kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Ann Adams");
    EXPECT_EQ(msg_->dest, ftn_addr(2, 280, 2, 0));
    EXPECT_FALSE(kbd_has_stuffed());

    // Shift-F10 looks the typed address up in the browser and fills the name.
    msg_->dest = {};
    CopyField(msg_->to, "All");  // never looked up
    Keys({kEnter});              // to the to-address field
    Type("2:280/*");
    // The browser opens on the net's own entry; Down and Enter take the node.
    Keys({kShiftF10, kDown, kEnter, kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Ann Adams");
    EXPECT_EQ(msg_->dest, ftn_addr(2, 280, 1, 0));

    // Without an address it looks the typed name up.
    msg_->dest = {};
    // Hank_Host is on the Host line, which is node 0 of the net, hence 2:280/0.
    Type("hank host");
    Keys({kShiftF10, kEnter, kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Hank Host");
    EXPECT_EQ(msg_->dest, ftn_addr(2, 280, 0, 0));
    EXPECT_FALSE(kbd_has_stuffed());
}

TEST_F(HeaderEditorTest, TheAddressBookResolvesNamesAndMacros) {
    {
        // The inner scope destroys this book object before the form does its own lookup. The
        // nodelist switch is still 0, so the matches below come from the address book.
        vuserbase book(rec_.paths.home_path);
        book.record = AddressRecord{};
        book.record.name = "Carl Contact";
        book.record.macro = "cc";
        book.record.nick = "Carly";
        book.record.fido = {3, 3, 3, 0};
        ASSERT_GE(book.store(false), 0);
    }
    for (const char* typed : {"carl contact", "CC"}) {
        msg_->to[0] = msg_->to_pseudonym[0] = 0;
        msg_->dest = {};
        Type(typed);
        Keys({kEnter, kCtrlEnter});
        EXPECT_EQ(Edit(), 0) << typed;
        EXPECT_STREQ(msg_->to, "Carl Contact") << typed;
        EXPECT_EQ(msg_->dest, ftn_addr(3, 3, 3, 0)) << typed;
        EXPECT_STREQ(msg_->to_pseudonym, "Carly") << typed;
    }
}

TEST_F(HeaderEditorTest, InternetAreasStoreNamesAndAddressesApart) {
    area_ = AddArea(kTypeEmail, {1, 100, 5, 0});
    area_->settings->gateway_addr = {1, 100, 99, 0};
    // SetUp pointed the view at the first area, so it has to be redirected to the new one.
    header_view.use(area_, msg_.get());
    CopyField(msg_->inet_from, "sam@example.org");
    CopyField(msg_->inet_to, "ed@example.net");
    // An empty sender address lets the form fill in the area's own, 1:100/5.
    msg_->orig = {};
    Type("Ed Example");
    Keys({kEnter, kCtrlEnter});
    EXPECT_EQ(Edit(), 0);
    EXPECT_STREQ(msg_->to, "Ed Example");
    EXPECT_STREQ(msg_->to_display, "Ed Example");
    EXPECT_STREQ(msg_->from_display, "Sam Sender");
    EXPECT_STREQ(msg_->inet_to, "ed@example.net");
    EXPECT_STREQ(msg_->rfc_to, "ed@example.net");
    EXPECT_STREQ(msg_->rfc_from, "sam@example.org");
    // Missing addresses: the area's own and its gate.
    EXPECT_EQ(msg_->orig, ftn_addr(1, 100, 5, 0));
    EXPECT_EQ(msg_->dest, ftn_addr(1, 100, 99, 0));
    EXPECT_EQ(msg_->dest_stored, ftn_addr(1, 100, 99, 0));
}

TEST_F(HeaderEditorTest, StartFieldFollowsTheWriterMode) {
    struct Case {
        int mode;
        bool netmail_without_dest;
        const char* subject;  // the typed text lands in the subject
    };
    const Case cases[] = {
        {111, false, "typed"},  // reply
        {109, false, "typed"},  // quote-reply
        {512, false, "typed"},  // change
        {112, false, "typed"},  // comment-reply with a destination
        {112, true, "Old"},     // comment-reply in netmail without a destination
        {100, false, "Old"},    // new message: the to-name field
    };
    // The subject is reset to "Old" each time, so it shows where the cursor started: it becomes
    // "typed" only if the form opened in the subject field.
    for (const Case& c : cases) {
        CopyField(msg_->subject, "Old");
        CopyField(msg_->to, "Somebody");
        msg_->dest = c.netmail_without_dest ? ftn_addr() : ftn_addr(1, 100, 7, 0);
        Type("typed");
        Keys({kCtrlEnter});
        EXPECT_EQ(Edit(c.mode), 0) << c.mode;
        EXPECT_STREQ(msg_->subject, c.subject) << c.mode;
    }
}

TEST_F(HeaderEditorTest, EchomailWithoutLookupSkipsTheAddressField) {
    area_ = AddArea(kTypeEcho, {1, 100, 5, 0});
    header_view.use(area_, msg_.get());
    msg_->dest = {1, 100, 7, 0};
    header_view.paint();
    // The writer's hook runs the form on the header view.
    const ProgramWiring wired;
    ASSERT_NE(writer_menu_hooks.edit_header, nullptr);
    Type("Reader");
    Keys({kEnter});
    Type("1:1/1");  // lands in the subject: no address field
    Keys({kCtrlEnter});
    // The hook reports acceptance as true, whereas EditMsgHeader reports it as 0.
    EXPECT_TRUE(writer_menu_hooks.edit_header(*msg_, 100));
    EXPECT_STREQ(msg_->subject, "1:1/1");
}

}  // namespace

namespace {

class ReaderLookupTest : public HeaderEditorTest {};

TEST_F(ReaderLookupTest, LookupCommandsShowTheNodeAndKeepTheMessage) {
    Nodelist(",1,A,B,Ann_Adams,1,300\r\n,3,C,D,Bob_Baker,1,300\r\n");
    msg_->dest = {2, 280, 3, 0};
    msg_->orig = {2, 280, 1, 0};
    // The reader only borrows the message, so the pointer is set back to null before TearDown
    // frees it.
    reader.msg = msg_.get();
    struct Case {
        void (*run)();
        const char* bar;
    };
    for (const Case& c : {Case{ReadLookupDest, "Bob Baker"}, Case{ReadLookupOrig, "Ann Adams"}}) {
        // F12 takes the picture while the browser is still on screen; the Esc queued after it then
        // closes the browser and lets the command return.
        kbd_set_onkey(kF12, TakeShot, kF12);
        Keys({kF12, kEsc});
        // Zeroed so that the 1 expected below must have been set by the command itself.
        reader.redisplay = 0;
        c.run();
        kbd_free_onkey_list();
        EXPECT_EQ(reader.redisplay, 1);
        EXPECT_EQ(beeps, 0);
        // An assertion rather than an expectation, because row 6 is indexed next. For "Bob Baker"
        // the first ten characters are compared: a blank and the nine of the name.
        ASSERT_EQ(Shot().size(), 25u);
        // The browser's top is row 6: its detail line shows the entry looked up.
        EXPECT_EQ(Shot()[6].substr(0, std::string(c.bar).size() + 1), std::string(" ") + c.bar);
        EXPECT_EQ(msg_->dest, ftn_addr(2, 280, 3, 0));
    }
    reader.msg = nullptr;
}

TEST_F(ReaderLookupTest, AddressBookCommandsTakeTheSender) {
    reader.msg = msg_.get();
    ReadAddressbookAdd();
    EXPECT_EQ(reader.redisplay, 1);
    {
        // The sender is the first record, at index 0, with the full point address 1:100/5.1.
        // Adding it does not count as a use.
        vuserbase book(rec_.paths.home_path);
        ASSERT_EQ(book.find("Sam Sender", false), 0);
        EXPECT_EQ(book.record.fido, ftn_addr(1, 100, 5, 1));
        EXPECT_EQ(book.record.times_used, 0u);
    }
    kbd_set_onkey(kF12, TakeShot, kF12);
    Keys({kF12, kEsc});
    reader.redisplay = 0;
    ReadAddressbook();
    kbd_free_onkey_list();
    EXPECT_EQ(reader.redisplay, 1);
    ASSERT_EQ(Shot().size(), 25u);
    bool seen = false;
    for (const std::string& r : Shot()) seen = seen || r.find("Sam Sender") != std::string::npos;
    EXPECT_TRUE(seen);
    EXPECT_EQ(beeps, 0);
    reader.msg = nullptr;
}

}  // namespace
