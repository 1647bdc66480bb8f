/*
 * Tests the address book on real files in a temporary directory, then its picker and editor by
 * playing queued keys against a headless screen, and last the program wiring and the message
 * templates that use the book. AddressBook prepares the directory, the settings and the hooks for
 * lock retries and notices; AddressPicker adds screen and keyboard to it. Results on disk are
 * mostly checked through Records, which opens the file afresh. Keys have to be queued before the
 * call that reads them, and F12 runs Capture, so a window can be examined after it has closed.
 */
#include "app/address/address_book.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/start/wiring.h"
#include "app/write/templates.h"
#include "lib/date.h"
#include "lib/hooks.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "support/file_bytes.h"
#include "support/reader_env.h"
#include "winkit/help_viewer.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace fs = std::filesystem;

namespace {

// Lock-retry hook: 1 tries again, 0 gives up. Count 0 returns without sleeping, and later calls
// sleep 500 microseconds each, so a lock is waited for about 50 seconds at least before the
// 100000th count ends it. That is ample for the two processes that append at once.
int QuickRetry(unsigned long count, int, const char*) {
    if (count == 0) return 1;
    ::usleep(500);
    return count < 100000 ? 1 : 0;
}

// Gives each test an empty book directory and its own hooks. The hooks are global, so TearDown has
// to put them back or a later test would run with them.
class AddressBook : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("vrn_addrbook." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings_.home = dir_.string();
        settings_.robot_names = {"AreaFix", "FileFix"};
        settings_.user_names = {"Sam Sender"};
        vhooks::wait_lock_retry = QuickRetry;
        // The lambda captures nothing, so it reaches the list through a static function instead of
        // a member. The list therefore outlives the test, and SetUp has to empty it.
        addressbook_notice = [](const char* text, const char*) { Notices().push_back(text); };
        Notices().clear();
    }
    void TearDown() override {
        vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
        addressbook_notice = nullptr;
        fs::remove_all(dir_);
    }
    static std::vector<std::string>& Notices() {
        static std::vector<std::string> n;
        return n;
    }
    fs::path File() const { return dir_ / "vireuser.lst"; }
    // Reads from index 0 until a read fails. Deleted records are included, so callers can check
    // the deleted flag and count what the file really holds.
    std::vector<AddressRecord> Records() {
        vuserbase b(settings_.home);
        std::vector<AddressRecord> out;
        for (long i = 0; b.read(i); ++i) out.push_back(b.record);
        return out;
    }
    // Makes a person met in an area of type 1, netmail. The tests here also use 2 for e-mail and 4
    // for echomail. An address is zone, net, node, point.
    static AddressbookPerson Netmail(const std::string& name, ftn_addr a = {2, 280, 1, 0}) {
        AddressbookPerson p;
        p.name = name;
        p.fido = a;
        p.area_type = 1;
        return p;
    }
    fs::path dir_;
    AddressbookSettings settings_;
};

TEST_F(AddressBook, NewFileHasItsHeaderAndNoRecord) {
    {
        vuserbase b(settings_.home);
        ASSERT_TRUE(b.ok());
        EXPECT_EQ(b.last, -1);
        EXPECT_FALSE(b.read(0));
        EXPECT_EQ(b.find("anyone", true), -1);
    }
    // Checked after the book's block has ended. Opening alone wrote the header of 4096 zero bytes,
    // so the first record will start at offset 4096.
    EXPECT_EQ(testsupport::read_file(File()), std::string(4096, '\0'));
}

// Pins the byte layout of a record, which existing files depend on, and then checks that reading
// the bytes back loses nothing.
TEST_F(AddressBook, RecordsKeepEveryFieldAndTheReservedBytes) {
    AddressRecord r;
    r.macro = std::string(30, 'm');  // cut to 19
    r.name = "John Smith";
    r.fido = {2, 280, 1, 7};
    r.internet = "js@example.org";
    r.nick = "Johnny";
    r.comment[2] = "last comment";
    r.times_used = 0x01020304;
    r.raw[1133] = 0xAB;  // reserved
    const auto b = r.to_bytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 20, 10), "John Smith");
    // The macro field is 20 bytes, so 19 characters and a closing zero fit before the name starts
    // at offset 20.
    EXPECT_EQ(b[19], 0);
    EXPECT_EQ(b[148], 2);
    EXPECT_EQ(b[154], 7);
    // The low byte of the count comes first: 0x01020304 is stored as 04 03 02 01.
    EXPECT_EQ(b[766], 0x04);
    EXPECT_EQ(b[1055], 'l');
    const AddressRecord back = AddressRecord::from_bytes(b.data());
    EXPECT_EQ(back.macro, std::string(19, 'm'));
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.fido, r.fido);
    EXPECT_EQ(back.internet, r.internet);
    EXPECT_EQ(back.nick, r.nick);
    EXPECT_EQ(back.comment[2], r.comment[2]);
    EXPECT_EQ(back.times_used, r.times_used);
    // Comparing all the bytes covers the reserved one at 1133, which has no named field and would
    // otherwise be lost unnoticed when a record is rewritten.
    EXPECT_EQ(back.to_bytes(), b);
}

// Runs a table of people against the collect setting: 0 adds nobody, 1 takes netmail and e-mail, 2
// takes echomail as well. Names such as "all", robots and the user's own are refused, as is a
// person without a usable address.
TEST_F(AddressBook, CollectsOnlyWhoMayBeAdded) {
    struct Case {
        const char* what;
        AddressbookPerson person;
        int collect;
        bool added;
    };
    AddressbookPerson echo = Netmail("Echo Person");
    echo.area_type = 4;
    AddressbookPerson email;
    email.name = "Mail Person";
    email.internet = "mp@example.org";
    email.area_type = 2;
    AddressbookPerson no_internet = email;
    no_internet.name = "Other Mail Person";
    // A blank is used instead of an empty string, to show that an address of spaces counts as
    // none.
    no_internet.internet = " ";
    const Case cases[] = {
        {"netmail", Netmail("Ann Adams"), 1, true},
        {"echomail with collect 1", echo, 1, false},
        {"echomail with collect 2", echo, 2, true},
        {"never", Netmail("Bob Baker"), 0, false},
        {"All", Netmail("all"), 1, false},
        {"robot", Netmail("Some areafix robot"), 1, false},
        {"own name", Netmail("Sam Sender"), 1, false},
        {"no net", Netmail("Carl Clark", {2, 0, 1, 0}), 1, false},
        {"e-mail", email, 1, true},
        {"e-mail without address", no_internet, 1, false},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        settings_.collect = c.collect;
        EXPECT_EQ(AddToAddressbook(settings_, c.person, false), c.added) << c.what;
        if (c.added) expected.insert(c.person.name);
    }
    // The return values alone would not show a refused person being written anyway, so the names
    // in the file are compared as well.
    std::set<std::string> got;
    for (const AddressRecord& r : Records()) got.insert(r.name);
    EXPECT_EQ(got, expected);
    const auto recs = Records();
    // Records stand in the order they were added, so the first is the netmail case and the last
    // the e-mail one. Each holds only the kind of address its area type uses.
    EXPECT_EQ(recs[0].fido, ftn_addr(2, 280, 1, 0));
    EXPECT_EQ(recs[0].internet, "");
    EXPECT_EQ(recs[0].times_used, 1u);
    EXPECT_NE(recs[0].first_used, 0u);
    EXPECT_EQ(recs.back().internet, "mp@example.org");
    EXPECT_EQ(recs.back().fido, ftn_addr());
}

TEST_F(AddressBook, AKnownNameCountsAUseAndADeletedOneBlocksAdding) {
    // With true as the last argument the person is stored without counting a use, so both the
    // counter and the first-use time stay 0. The two later calls with false bring the counter to
    // 2.
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("Ann Adams"), true));
    auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].times_used, 0u);
    EXPECT_EQ(recs[0].first_used, 0u);
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("ANN ADAMS"), false));
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("ann adams"), false));
    recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "Ann Adams");
    EXPECT_EQ(recs[0].times_used, 2u);
    EXPECT_NE(recs[0].first_used, 0u);

    {
        vuserbase b(settings_.home);
        ASSERT_TRUE(b.read(0));
        b.record.deleted = 1;
        ASSERT_EQ(b.store(false), 0);
    }
    // The call on a deleted name still returns true, but the file must stay the same byte for
    // byte: the record is not revived, its use is not counted and no second one is added.
    const std::string before = testsupport::read_file(File());
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("Ann Adams"), false));
    EXPECT_EQ(testsupport::read_file(File()), before);
}

TEST_F(AddressBook, LooksUpByMacroNameAndNick) {
    {
        vuserbase b(settings_.home);
        // record is the book's working buffer and keeps what was last read or stored, so it is
        // cleared before a new person is filled in.
        b.record = AddressRecord{};
        b.record.name = "John Smith";
        b.record.macro = "js";
        b.record.nick = "Johnny";
        b.record.fido = {2, 280, 1, 0};
        b.record.internet = "john@example.org";
        // store returns the index of the record it wrote: 0 for the first, 1 for the one appended
        // after it.
        ASSERT_EQ(b.store(false), 0);
        b.record = AddressRecord{};
        b.record.name = "Net Less";
        b.record.internet = "nl@example.org";
        ASSERT_EQ(b.store(false), 1);
    }
    // A record with only an Internet address, asked for a FidoNet one, sends
    // its Internet address as the name (for the gate), keeps its own name for
    // display and gives REPLYADDR.
    struct Case {
        const char* typed;
        int area_type;
        bool result;
        const char* name;
        const char* address;
        const char* pseudonym;
        const char* display;
        const char* replyaddr;
    };
    // The same person gives a different address by area type: 2:280/1 for netmail (1), with the
    // zero point left out, and the Internet address for e-mail (2). A name that is unknown or
    // blank comes back unchanged with false.
    const Case cases[] = {
        {"JS", 1, true, "John Smith", "2:280/1", "Johnny", "", ""},
        {"john smith", 1, true, "John Smith", "2:280/1", "Johnny", "", ""},
        {"john smith", 2, true, "John Smith", "john@example.org", "Johnny", "", ""},
        {"net less", 1, false, "nl@example.org", "", "", "Net Less", "nl@example.org"},
        {"net less", 2, true, "Net Less", "nl@example.org", "", "", ""},
        {"nobody", 1, false, "nobody", "", "", "", ""},
        {"  ", 1, false, "  ", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // LookupAddressbook overwrites name with the name to send to, so each case starts from a
        // new copy and a new message.
        std::string name = c.typed, address;
        MessageRecord m;
        EXPECT_EQ(LookupAddressbook(settings_, name, &address, c.area_type, &m), c.result)
            << c.typed;
        EXPECT_EQ(name, c.name) << c.typed;
        EXPECT_EQ(address, c.address) << c.typed;
        EXPECT_STREQ(m.to_pseudonym, c.pseudonym) << c.typed;
        EXPECT_STREQ(m.to_display, c.display) << c.typed;
        EXPECT_STREQ(m.replyaddr, c.replyaddr) << c.typed;
    }
    std::string name = "js";
    MessageRecord m;
    // The address pointer may be null when only the message's fields are wanted.
    EXPECT_TRUE(LookupAddressbook(settings_, name, nullptr, 1, &m));
    EXPECT_STREQ(m.to_pseudonym, "Johnny");
}

// store looks for a record with the same name, ignoring case, and overwrites it; only an unknown
// name is appended. A second argument gives the name to look for instead, which lets an edit
// change the name.
TEST_F(AddressBook, StoringAnExistingNameUpdatesThatRecord) {
    vuserbase b(settings_.home);
    b.record = AddressRecord{};
    b.record.name = "Ann Adams";
    b.record.organisation = "Old";
    ASSERT_EQ(b.store(true), 0);
    b.record = AddressRecord{};
    b.record.name = "Bob Baker";
    ASSERT_EQ(b.store(false), 1);
    // An insert typed with a name already there.
    b.record = AddressRecord{};
    b.record.name = "ann adams";
    b.record.organisation = "New";
    EXPECT_EQ(b.store(false), 0);
    // An edit that renames the record it was opened on.
    b.record.name = "Ann Brown";
    // "Ann Brown" is not in the file yet, so without the old name this store would append a third
    // record.
    EXPECT_EQ(b.store(false, "Ann Adams"), 0);
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].name, "Ann Brown");
    EXPECT_EQ(recs[0].organisation, "New");
    // The 1 comes from store(true) at the start. The later records were built with zero counters,
    // so the update has to take the counters from the file.
    EXPECT_EQ(recs[0].times_used, 1u);  // the counters stay
}

// Two child processes each add 120 people to the same file. If finding the end and writing there
// were not under one lock, both could pick the same place and one record would overwrite the
// other.
TEST_F(AddressBook, TwoProcessesAppendingAtOnceLoseNothing) {
    constexpr int kEach = 120;
    settings_.collect = 2;
    // Both books open before either appends, as two running programs' would.
    vuserbase early(settings_.home);
    // The children are kept in a list and waited for only after both have started; waiting inside
    // the loop would run them one after the other.
    std::vector<pid_t> kids;
    for (int who = 0; who < 2; ++who) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The &= below does not stop at a failure, so the child attempts all of its 120
            // additions and reports one result at the end. It leaves through _exit so that it
            // never returns into the test framework or runs TearDown, which would delete the
            // directory under the other child.
            bool ok = true;
            for (int i = 0; i < kEach; ++i)
                ok &= AddToAddressbook(
                    settings_, Netmail("Person " + std::to_string(who) + "-" + std::to_string(i)),
                    false);
            ::_exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const AddressRecord& r : Records()) names.insert(r.name);
    // 240 different names show that none was overwritten, and 240 records show that none was
    // written twice.
    EXPECT_EQ(names.size(), 2u * kEach);
    EXPECT_EQ(Records().size(), 2u * kEach);
    // The book opened before the appends sees them at its next refresh.
    early.refresh();
    EXPECT_TRUE(early.changed);
    // last is an index from 0, so 240 records make it 239.
    EXPECT_EQ(early.last, 2 * kEach - 1);
}

// Holds the book's lock from a second file object while adding. Both a new person and a counted
// use of a known one must fail, leave the file alone and produce one notice each.
TEST_F(AddressBook, ALockGivenUpIsANoticeAndNothingIsWritten) {
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("Ann Adams"), false));
    vfile holder;
    ASSERT_GE(holder.open(File().string(), VO_RDWR | VO_BINARY, VSH_DENYNO), 0);
    ASSERT_EQ(holder.lock(0, 1), 0);
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        // Counts 0 to 2 try again and count 3 gives up, so the test ends quickly instead of after
        // QuickRetry's long wait.
        return count == 0 ? 1 : (count < 3 ? 1 : 0);
    };
    const std::string before = testsupport::read_file(File());
    EXPECT_FALSE(AddToAddressbook(settings_, Netmail("Bob Baker"), false));
    EXPECT_FALSE(AddToAddressbook(settings_, Netmail("Ann Adams"), false));
    EXPECT_EQ(testsupport::read_file(File()), before);
    ASSERT_EQ(Notices().size(), 2u);
    EXPECT_EQ(Notices()[0], "Vireon's Addressbook could not be locked.");
    holder.unlock(0, 1);
    // The same addition works once the lock is released, so the earlier failures came from the
    // lock and not from the person.
    EXPECT_TRUE(AddToAddressbook(settings_, Netmail("Bob Baker"), false));
}

// Marks records 0 and 2 of four as deleted and packs. The remaining two move down in their old
// order, and current follows its record: "D Four" goes from index 3 to 1.
TEST_F(AddressBook, PackDropsDeletedRecordsUnderOneLock) {
    settings_.collect = 2;
    for (const char* n : {"A One", "B Two", "C Three", "D Four"})
        ASSERT_TRUE(AddToAddressbook(settings_, Netmail(n), false));
    {
        vuserbase b(settings_.home);
        for (long i : {0L, 2L}) {
            ASSERT_TRUE(b.read(i));
            // The record is read first because write puts the whole buffer back; only the flag may
            // change.
            b.record.deleted = 1;
            ASSERT_TRUE(b.write(i, false));
        }
        b.current = 3;
        ASSERT_TRUE(b.lock());  // a held lock is not in pack's way
        b.unlock();
        ASSERT_TRUE(b.pack());
        EXPECT_EQ(b.last, 1);
        EXPECT_EQ(b.current, 1);
    }
    auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].name, "B Two");
    EXPECT_EQ(recs[1].name, "D Four");
    {
        // With both remaining records deleted, pack still keeps one, marked deleted, so the file
        // never shrinks below a header and one record: 4096 + 2048 bytes.
        vuserbase b(settings_.home);
        for (long i : {0L, 1L}) {
            ASSERT_TRUE(b.read(i));
            b.record.deleted = 1;
            ASSERT_TRUE(b.write(i, false));
        }
        ASSERT_TRUE(b.pack());
    }
    recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].deleted, 1);
    EXPECT_EQ(fs::file_size(File()), 4096u + 2048u);
}

// A file of 4096 + 2048 + 100 bytes counts as one record, the odd 100 bytes being ignored. The
// next record is written at offset 6144 over that tail, not behind it, so the size ends on a
// record boundary again.
TEST_F(AddressBook, AFileOfTheWrongSizeCountsWholeRecords) {
    AddressRecord r;
    r.name = "Whole Record";
    const auto b = r.to_bytes();
    testsupport::write_file(
        File(), std::string(4096, '\0') + std::string(b.begin(), b.end()) + std::string(100, 'x'));
    EXPECT_EQ(Records().size(), 1u);
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("Next One"), false));
    EXPECT_EQ(Records().size(), 2u);
    EXPECT_EQ(fs::file_size(File()), 4096u + 2 * 2048u);
    // A file shorter than a header and a record gets its header back.
    testsupport::write_file(File(), std::string(100, 'x'));
    vuserbase short_book(settings_.home);
    EXPECT_EQ(short_book.last, -1);
    // The 100 old bytes are gone too: the file is now only the zeroed header.
    EXPECT_EQ(testsupport::read_file(File()), std::string(4096, '\0'));
}

}  // namespace

namespace {

// Key codes with the scan code in the high byte and the character in the low one. Enter and
// Ctrl-Enter share scan code 1C and differ in the character, 0D and 0A; keys without a character
// have 0 there.
constexpr vkey kEscKey = 0x011B, kEnterKey = 0x1C0D, kCtrlEnterKey = 0x1C0A, kInsertKey = 0x5200,
               kDeleteKey = 0x5300, kDownKey = 0x5000, kF12Key = 0x8600;

// Static because Capture is installed as a plain function and has no fixture to write to.
std::vector<std::string>& Screen() {
    static std::vector<std::string> rows;
    return rows;
}
// Copies the screen as one string per row, so a string index is a screen column. The mask keeps
// the character of a cell and drops its attribute.
void Capture() {
    Screen().clear();
    for (int r = 0; r < platform::screen_rows(); ++r) {
        std::string s;
        for (int c = 0; c < platform::screen_cols(); ++c)
            s += static_cast<char>(vid_read_cell(r, c) & 0xFF);
        Screen().push_back(s);
    }
}

// Runs the windows on a headless screen of 25 rows by 80 columns. Windows, queued keys and key
// bindings are global, so they are cleared on both sides of a test; a leftover key would steer the
// next one.
class AddressPicker : public AddressBook {
  protected:
    void SetUp() override {
        AddressBook::SetUp();
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        // F12 can be placed anywhere in a queued key sequence to record what is on the screen at
        // that moment.
        kbd_set_onkey(kF12Key, Capture, kF12Key);
    }
    void TearDown() override {
        kbd_free_onkey_list();
        kbd_clear_stuffed();
        win_close_all();
        AddressBook::TearDown();
    }
    void Keys(const std::vector<vkey>& keys) {
        for (vkey k : keys) kbd_stuff_key(k);
    }
    void Text(const std::string& s) {
        // unsigned char keeps a character above 127 from being sign-extended into a wrong scan
        // code. Plain characters are queued with scan code 0.
        for (unsigned char c : s) kbd_stuff_key(c);
    }
    // Stores through its own book, so a test can change the file while the book it gives to the
    // picker stays open.
    void Add(const char* name, const char* org, bool deleted = false) {
        vuserbase b(settings_.home);
        b.record = AddressRecord{};
        b.record.name = name;
        b.record.organisation = org;
        b.record.fido = {2, 280, 1, 0};
        b.record.deleted = deleted ? 1 : 0;
        ASSERT_GE(b.store(false), 0);
    }
};

TEST_F(AddressPicker, ColumnsDeletedMarksAndSelection) {
    Add("Ann Adams", "Acme");
    Add("Bob Baker", "Bakery", true);
    vuserbase book(settings_.home);
    // F12 comes first, so the captured screen shows the list before Delete changes it. That is why
    // the row check below still finds the "D" while the file already has the flag cleared.
    Keys({kF12Key, kDownKey, kEnterKey, kDeleteKey, kEscKey});
    // Outside select mode: Enter on a deleted record does nothing; Delete
    // makes it a normal record again.
    EXPECT_FALSE(RunAddressbookPicker(book, "Ann Adams", false, 1));
    ASSERT_EQ(Screen().size(), 25u);
    const std::string& ann = Screen()[2];
    EXPECT_EQ(ann.substr(1, 2), "  ");
    EXPECT_EQ(ann.substr(3, 9), "Ann Adams");
    // Column 0 is the border, 1 and 2 the marks, and the name starts at 3. The organisation
    // follows at 3 + 25 + 1 = 29 and the address at 29 + 25 + 1 = 55.
    EXPECT_EQ(ann.substr(29, 4), "Acme");  // name and organisation 25 wide
    EXPECT_EQ(ann.substr(55, 9), "(2:280/1)");
    EXPECT_EQ(Screen()[3].substr(1, 1), "D");
    EXPECT_NE(Screen()[1].find("Organisation"), std::string::npos);
    EXPECT_EQ(Records()[1].deleted, 0);
    // In select mode Enter ends the picker with true and leaves the chosen record in book.record.
    // The record is selectable now because the run above undeleted it.
    Keys({kDownKey, kEnterKey});
    EXPECT_TRUE(RunAddressbookPicker(book, "", true, 1));
    EXPECT_EQ(book.record.name, "Bob Baker");
}

TEST_F(AddressPicker, TheEditorShowsTheDatesAndBothWindowsGiveTheScreenBack) {
    {
        vuserbase b(settings_.home);
        b.record = AddressRecord{};
        b.record.name = "Ann Adams";
        b.record.first_used = 1700000000;  // 14 Nov 2023
        b.record.last_used = 1709251200;   // 1 Mar 2024
        b.record.times_used = 7;
        ASSERT_EQ(b.store(false), 0);
    }
    // Fills the screen with a visible character, so any cell the windows fail to restore differs
    // from the saved copy.
    vid_fill_box(0, 0, 24, 79, 'x', 0x07);
    std::vector<std::string> before;
    Capture();
    before = Screen();
    vuserbase book(settings_.home);
    // Enter opens the record editor; Esc leaves it and then the picker.
    Keys({kEnterKey, kF12Key, kEscKey, kEscKey});
    EXPECT_FALSE(RunAddressbookPicker(book, "Ann Adams", false, 1));
    std::string dates;
    for (const std::string& row : Screen())
        if (row.find("First Used:") != std::string::npos) dates = row;
    // A window 75 wide centred on 80 columns starts at column 2, and its inside at 3. The dates
    // are then expected at columns 16 and 41, and the counter, right-aligned in 8 places, at 67.
    const int left = (80 - 75) / 2 + 1;
    // Has to stop the test here, because substr past the end of an empty row would throw.
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates.substr(left + 13, 9), "14 Nov 23") << dates;
    EXPECT_EQ(dates.substr(left + 38, 9), "01 Mar 24") << dates;
    EXPECT_EQ(dates.substr(left + 64, 8), "       7") << dates;
    Capture();
    EXPECT_EQ(Screen(), before);
}

TEST_F(AddressPicker, InsertMakesARecordOrUpdatesTheOneWithThatName) {
    vuserbase book(settings_.home);
    // F12 captures the editor while it is still empty, Ctrl-Enter accepts the typed name and Esc
    // then leaves the picker. The title numbers records from 1, so index 0 shows as <1>.
    Keys({kInsertKey, kF12Key});
    Text("Carl Clark");
    Keys({kCtrlEnterKey, kEscKey});
    EXPECT_FALSE(RunAddressbookPicker(book, "", false, 1));
    EXPECT_NE(Screen()[4].find(" Record <1> "), std::string::npos) << Screen()[4];
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].name, "Carl Clark");

    // Insert typed with a name that exists: Enter on the name loads that
    // record, and accepting writes it, not a second one.
    Add("Dan Doe", "Old Org");
    Keys({kInsertKey});
    Text("dan doe");
    // Enter loads the stored record, and the two Down keys lead to its organisation, where the
    // typed text replaces the old one.
    Keys({kEnterKey, kDownKey, kDownKey});
    Text("New Org");
    Keys({kCtrlEnterKey, kEscKey});
    EXPECT_FALSE(RunAddressbookPicker(book, "", false, 1));
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].name, "Dan Doe");
    EXPECT_EQ(recs[1].organisation, "New Org");
}

}  // namespace

namespace {

// First checks the short name chosen for an addressee, then the look-up that lets the user pick
// from the list.
TEST_F(AddressPicker, PseudonymsAndBrowsingLookUps) {
    {
        vuserbase b(settings_.home);
        b.record = AddressRecord{};
        b.record.name = "John Smith";
        b.record.nick = "Johnny";
        b.record.fido = {2, 280, 1, 0};
        ASSERT_EQ(b.store(false), 0);
        b.record = AddressRecord{};
        b.record.name = "Ann Adams";
        b.record.fido = {2, 280, 3, 0};
        ASSERT_EQ(b.store(false), 1);
    }
    struct Case {
        const char* to;
        ftn_addr dest;
        const char* pseudonym;
    };
    // The nick name is used only if name and address both match. At another address the first word
    // of the name as typed is taken, with leading blanks skipped; the user's own name gives the
    // first word of "Sammy Boy"; a record without a nick name gives its first word.
    for (const Case& c :
         {Case{"John Smith", {2, 280, 1, 0}, "Johnny"},
          Case{"  john smith ", {2, 280, 2, 0}, "john"},
          Case{"Sam Sender", {2, 280, 1, 0}, "Sammy"}, Case{"Ann Adams", {2, 280, 3, 0}, "Ann"}}) {
        MessageRecord m;
        std::strcpy(m.to, c.to);
        m.dest = c.dest;
        LookupPseudonym(settings_, m, true, "Sammy Boy", 1);
        EXPECT_STREQ(m.to_pseudonym, c.pseudonym) << c.to;
        EXPECT_STREQ(m.from_pseudonym, "");
    }
    std::string name = "john smith", address;
    // The list opens on the name passed in, so one Down reaches the next record. Enter then
    // replaces both name and address with that record's, and Esc makes the call return false.
    Keys({kDownKey, kEnterKey});
    EXPECT_TRUE(LookupAddressbook(settings_, name, &address, 1, nullptr, true));
    EXPECT_EQ(name, "Ann Adams");
    EXPECT_EQ(address, "2:280/3");
    Keys({kEscKey});
    EXPECT_FALSE(LookupAddressbook(settings_, name, &address, 1, nullptr, true));
}

}  // namespace

namespace {

// The program's own wiring runs in a child process, so that what it installs
// stays there; the child's exit code counts the failed checks.
TEST_F(AddressPicker, TheWiringShowsABookThatCannotBeLocked) {
    // Adds a record first so that the file exists when the child opens it to take the lock.
    ASSERT_TRUE(AddToAddressbook(settings_, Netmail("Ann Adams"), false));
    // The child queues F12 before trying to add, so Capture runs while the notice waits for a key.
    // It exits with 0 only if nothing was stored and one row shows both the notice and the file's
    // path.
    EXPECT_EXIT(
        {
            static ConfigRecord rec;
            cfg = &rec;
            ResetScreenUtils();  // no information window left from another test
            WireProgram();
            // After the wiring: the lock-retry prompt gives up at once.
            vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
                // One retry at count 0, then an immediate refusal.
                return count == 0 ? 1 : 0;
            };
            vfile holder;
            holder.open(File().string(), VO_RDWR | VO_BINARY, VSH_DENYNO);
            holder.lock(0, 1);
            // F12 shows the screen to this test alone, whatever other tests left.
            kbd_free_onkey_list();
            kbd_clear_stuffed();
            kbd_set_onkey(kF12Key, Capture, kF12Key);
            winsys.no_draw = false;
            Screen().clear();
            Keys({kF12Key});
            const bool stored = AddToAddressbook(settings_, Netmail("Bob Baker"), false);
            bool shown = false;
            for (const std::string& row : Screen())
                shown =
                    shown ||
                    (row.find("Vireon's Addressbook could not be locked.") != std::string::npos &&
                     row.find("vrn_addrbook.") != std::string::npos);  // the path, cut at the edge
            if (stored) std::fprintf(stderr, "failed: stored under another's lock\n");
            if (!shown) {
                std::fprintf(stderr, "failed: no notice on the screen\n");
                // Prints the captured rows, so a failure shows what was on the screen instead.
                for (const std::string& row : Screen()) std::fprintf(stderr, "| %s\n", row.c_str());
            }
            std::exit(!stored && shown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Templates greet the addressee by the nick name the book gives for that
// name at that address, and the user by the area's nick name.
class PseudonymInTemplates : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        rec_.ident.users = {ConfigUser{"Joe User", {2, 280, 5, 0}}};
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts("NET", "Netmail", (root_ / "net" / "").string());
        a->cfg().type = kTypeNet;
        a->cfg().aka = {2, 280, 5, 0};
        // Taken before the move below empties a. The pointer stays valid because Areas then owns
        // the same object.
        CurrentArea = a.get();
        Areas.Append(std::move(a));
        ApplyGroupSettings(*CurrentArea, 0);
        CurrentArea->settings->first_name = "Joey Boy";
        vuserbase b(rec_.paths.home_path);
        b.record = AddressRecord{};
        b.record.name = "John Smith";
        b.record.nick = "Johnny";
        b.record.fido = {2, 280, 1, 0};
        ASSERT_EQ(b.store(false), 0);
    }
};

// Writes a new message from the built-in template and checks the greeting. Name and address must
// both match the book to give "Johnny"; otherwise the first word of the name is used, and the
// user's own name gives "Joey" from the area's "Joey Boy".
TEST_F(PseudonymInTemplates, TheBuiltInGreetingUsesTheNickNames) {
    struct Case {
        const char* to;
        ftn_addr dest;
        const char* greeting;
    };
    const Case cases[] = {
        {"John Smith", {2, 280, 1, 0}, "Hello Johnny."},
        {"John Smith", {2, 280, 9, 0}, "Hello John."},  // another John Smith
        {"joe user", {2, 280, 5, 0}, "Hello Joey."},
        {"Ann Adams", {2, 280, 1, 0}, "Hello Ann."},
    };
    for (const Case& c : cases) {
        MessageRecord n, o;
        CopyField(n.from, "Joe User");
        n.orig = {2, 280, 5, 0};
        CopyField(n.to, c.to);
        n.dest = c.dest;
        TemplateToText(WriterMode::New, n, o, "", -1);
        // A std::string must not be built from a null pointer, so a message without text becomes
        // an empty string and fails the comparison instead of crashing.
        const std::string text = n.text ? n.text : "";
        // Lines end in a carriage return, so this compares the first line only.
        EXPECT_EQ(text.substr(0, text.find('\r')), c.greeting) << c.to;
        EXPECT_STREQ(n.from_pseudonym, "Joey") << c.to;
    }
}

}  // namespace
