#include "msgbase/jam/jam.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/hooks.h"
#include "lib/log.h"
#include "support/bounded_run.h"
#include "support/lock_holder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | std::uint32_t{b[off + 3]} << 24;
}
void put_u32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What the driver asked and said: lock-retry prompts, status lines.
int jam_prompts = 0;
std::vector<std::string> jam_status;

// Every subfield of the header at `off` in a ".jhr".
std::vector<std::pair<int, std::string>> subfields_at(const std::vector<std::uint8_t>& jhr,
                                                      std::size_t off) {
    jam::msg_header h;
    h.load(std::span(jhr).subspan(off, jam::kMsgHeaderSize));
    auto walk =
        jam::walk_subfields(std::span(jhr).subspan(off + jam::kMsgHeaderSize, h.subfield_len));
    std::vector<std::pair<int, std::string>> out;
    for (auto& f : walk.fields) out.emplace_back(f.loid, std::string(f.data));
    return out;
}

class JamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("jamtest." + std::to_string(::getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop Name", "Second Alias"};
        JamInit(false);
    }
    void TearDown() override {
        JamExit();
        vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
        fs::remove_all(dir);
    }
    std::unique_ptr<JamArea> area(std::uint32_t type = area_type::echomail,
                                  const char* name = "base") {
        auto a = std::make_unique<JamArea>();
        a->strings.set("TEST.ECHO", "Test", (dir / name).c_str());
        a->cfg.type = type;
        a->cfg.msgbase = msgbase_format::jam;
        a->msgno_list = &nums;
        a->pm_list = &pm;
        return a;
    }
    fs::path file(const char* ext, const char* name = "base") {
        return dir / (std::string(name) + ext);
    }

    // Saves a new message and returns its number.
    std::uint32_t post(JamArea& a, const char* from, const char* to, const char* subj,
                       const std::string& text) {
        MessageRecord m;
        CopyField(m.from, from);
        CopyField(m.to, to);
        CopyField(m.subject, subj);
        m.written = 1700000000;
        m.arrived = 1700000100;
        m.attr.word[0] = ftn_attr::w0::LOC;
        std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
        a.save_msg(SAVE_NEW, m);
        return m.msgno;
    }

    fs::path dir;
    VTag nums, pm;
};

TEST_F(JamTest, OpenCreatesBaseAndNumbersFromOne) {
    auto a = area();
    a->open();
    for (const char* ext : {".jhr", ".jdx", ".jlr", ".jdt"})
        EXPECT_TRUE(fs::exists(file(ext))) << ext;
    auto jhr = slurp(file(".jhr"));
    ASSERT_EQ(jhr.size(), 1024u);
    EXPECT_EQ(std::memcmp(jhr.data(), "JAM", 4), 0);
    EXPECT_EQ(u32_at(jhr, 16), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(jhr, 20), 1u);
    EXPECT_EQ(nums.count(), 0u);
    EXPECT_EQ(a->lastread_index, 0u);
    EXPECT_EQ(a->lastread_msgno, 0u);
    EXPECT_EQ(post(*a, "A", "B", "first", "hello\r"), 1u);
    EXPECT_EQ(post(*a, "A", "B", "second", "hello\r"), 2u);
    EXPECT_EQ(nums.count(), 2u);
    EXPECT_EQ(u32_at(slurp(file(".jhr")), 12), 2u);  // ActiveMsgs
    a->close();
    EXPECT_EQ(a->open_count, 0);

    // A scan of a closed area that does not exist yet counts nothing and
    // makes no file: the base is made when the area is first opened.
    auto b = area(area_type::echomail, "other");
    b->scan_area();
    for (const char* ext : {".jhr", ".jdx", ".jlr", ".jdt"})
        EXPECT_FALSE(fs::exists(file(ext, "other"))) << ext;
    EXPECT_EQ(nums.count(), 0u);
    EXPECT_FALSE(b->unavailable);
    EXPECT_EQ(b->open_count, 0);
}

TEST_F(JamTest, SaveAndLoadMapEveryControlLineToItsSubfield) {
    auto a = area(area_type::netmail);
    a->open();
    MessageRecord m;
    CopyField(m.from, "Sysop Name");
    CopyField(m.to, "Some One");
    CopyField(m.subject, "Test subject");
    CopyField(m.orig_domain, "fidonet");
    m.orig = {2, 5020, 1, 0};
    m.dest = {2, 5030, 7, 0};
    m.written = 0xF0000000u;  // 2097: past the signed 32-bit range
    m.arrived = 1700000100;
    m.received = 1700000200;
    m.cost = 12;
    m.replyto = 0;
    m.attr.word[0] = ftn_attr::w0::PVT | ftn_attr::w0::CRA | ftn_attr::w0::LOC;
    const std::string text =
        "\x01INTL 2:5030/7 2:5020/1\r\x01"
        "FMPT 3\r\x01TOPT 4\r"
        "\x01MSGID: 2:5020/1.3 12345678\r\x01REPLY: 2:5030/7.4 87654321\r\x01PID: Vireon 1\r"
        "\x01"
        "CHRS: CP866 2\r\x01TZUTC: 0300\r\x01"
        "FLAGS DIR\r\x01VIA: 2:5020/1 @20250101\r"
        "\x01"
        "ENCLFILE: file.zip\r"
        "Hello there\r\rSecond paragraph\r--- Vireon\r * Origin: Somewhere (2:5020/1.3)\r"
        "SEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r";
    std::strcpy(SetMsgText(m, text.size() + 1), text.c_str());
    a->save_msg(SAVE_NEW, m);
    ASSERT_EQ(m.msgno, 1u);

    auto jhr = slurp(file(".jhr"));
    const std::vector<std::pair<int, std::string>> want = {
        {jam::SF_SENDERNAME, "Sysop Name"},
        {jam::SF_OADDRESS, "2:5020/1.3@fidonet"},
        {jam::SF_RECEIVERNAME, "Some One"},
        {jam::SF_DADDRESS, "2:5030/7.4"},
        {jam::SF_SUBJECT, "Test subject"},
        {jam::SF_MSGID, "2:5020/1.3 12345678"},
        {jam::SF_REPLYID, "2:5030/7.4 87654321"},
        {jam::SF_PID, "Vireon 1"},
        {jam::SF_FTSKLUDGE, "CHRS: CP866 2"},
        {jam::SF_FTSKLUDGE, "TZUTC: 0300"},
        {jam::SF_FLAGS, "DIR"},
        {jam::SF_TRACE, "2:5020/1 @20250101"},
        {jam::SF_ENCLOSEDFILE, "file.zip"},
        {jam::SF_SEENBY2D, "5020/1 2"},
        {jam::SF_PATH2D, "5020/1"},
    };
    EXPECT_EQ(subfields_at(jhr, 1024), want);
    jam::msg_header h;
    h.load(std::span(jhr).subspan(1024, 76));
    EXPECT_EQ(h.msgid_crc, jam::name_crc("2:5020/1.3 12345678"));
    EXPECT_EQ(h.reply_crc, jam::name_crc("2:5030/7.4 87654321"));
    EXPECT_EQ(h.attribute,
              jam::attr::PRIVATE | jam::attr::CRASH | jam::attr::LOCAL | jam::attr::TYPENET);
    const std::string body =
        "Hello there\r\rSecond paragraph\r--- Vireon\r * Origin: Somewhere (2:5020/1.3)\r";
    EXPECT_EQ(h.txt_len, body.size());
    auto jdt = slurp(file(".jdt"));
    EXPECT_EQ(std::string(jdt.begin(), jdt.end()), body);
    auto jdx = slurp(file(".jdx"));
    EXPECT_EQ(u32_at(jdx, 0), jam::name_crc("some one"));
    EXPECT_EQ(u32_at(jdx, 4), 1024u);

    MessageRecord r;
    r.msgno = 1;
    ASSERT_EQ(a->load_msg(r), 1);
    EXPECT_STREQ(r.from, "Sysop Name");
    EXPECT_STREQ(r.to, "Some One");
    EXPECT_STREQ(r.subject, "Test subject");
    EXPECT_EQ(r.orig, ftn_addr(2, 5020, 1, 3));
    EXPECT_EQ(r.dest, ftn_addr(2, 5030, 7, 4));
    EXPECT_STREQ(r.orig_domain, "fidonet");
    EXPECT_STREQ(r.msgid, "2:5020/1.3 12345678");
    EXPECT_STREQ(r.reply, "2:5030/7.4 87654321");
    EXPECT_STREQ(r.pid, "Vireon 1");
    EXPECT_EQ(r.written, 0xF0000000u);
    EXPECT_EQ(r.arrived, 1700000100u);
    EXPECT_EQ(r.received, 1700000200u);
    EXPECT_EQ(r.cost, 12u);
    EXPECT_TRUE(r.attr.word[0] & ftn_attr::w0::DIR);  // from the FLAGS subfield
    EXPECT_TRUE(r.attr.word[0] & ftn_attr::w0::UNS);  // local and not sent, in netmail
    EXPECT_EQ(r.attr.word[0] & ~(ftn_attr::w0::DIR | ftn_attr::w0::UNS), m.attr.word[0]);
    const std::string want_text =
        "\x01INTL 2:5030/7 2:5020/1\r\x01TOPT 4\r\x01"
        "FMPT 3\r"
        "\x01MSGID: 2:5020/1.3 12345678\r\x01REPLY: 2:5030/7.4 87654321\r\x01PID: Vireon 1\r"
        "\x01"
        "CHRS: CP866 2\r\x01TZUTC: 0300\r\x01"
        "FLAGS DIR\r\x01VIA: 2:5020/1 @20250101\r"
        "\x01"
        "ENCLFILE: file.zip\r" +
        body + "SEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r";
    EXPECT_EQ(std::string(r.text), want_text);

    // Saving the loaded message again gives the same subfields back.
    r.attr.word[0] &= ~ftn_attr::w0::DIR;
    a->save_msg(SAVE_EXISTING, r);
    EXPECT_EQ(subfields_at(slurp(file(".jhr")), 1024), want);
    a->close();
}

TEST_F(JamTest, PersonalMailScanTellsHowFarItCameAndStopsWhenTold) {
    auto a = area();
    a->open();
    a->lock();
    for (int i = 0; i < 1030; ++i) post(*a, "X", i % 2 ? "Sysop Name" : "Somebody", "s", "t\r");
    a->unlock();
    a->close();
    // Every other message is the user's; the scan looks at those after the
    // last-read one (here 0 or 6) and counts from there.
    const struct {
        std::uint32_t lastread;
        bool stop;
        std::uint32_t found, of;
    } cases[] = {
        {0, false, 515, 1030}, {0, true, 511, 1030}, {6, false, 512, 1024}, {6, true, 511, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastread) + (c.stop ? " stop" : ""));
        std::vector<std::uint8_t> jlr(jam::kLastReadSize);
        put_u32(jlr, 0, jam::name_crc("sysop name"));
        put_u32(jlr, 8, c.lastread);
        put_u32(jlr, 12, c.lastread);
        spit(file(".jlr"), jlr);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> told;
        a->scan_progress = [&](std::uint32_t looked, std::uint32_t of) {
            told.emplace_back(looked, of);
            return !c.stop;
        };
        a->scan_area_pm();
        EXPECT_EQ(pm.count(), c.found);
        EXPECT_EQ(told, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1024, c.of}}));
    }
}

TEST_F(JamTest, LastReadRecordsAndPersonalMail) {
    // Another user's record first; ours is appended at the first close.
    spit(file(".jlr"), {1, 2, 3, 4, 1, 2, 3, 4, 9, 0, 0, 0, 9, 0, 0, 0});
    auto a = area();
    a->open();
    post(*a, "X", "Sysop Name", "to me 1", "a\r");
    post(*a, "X", "Somebody", "not me", "b\r");
    post(*a, "X", "sysop name", "to me 2", "c\r");
    post(*a, "X", "Second Alias", "to alias", "d\r");
    a->scan();
    EXPECT_EQ(a->lastread_index, 0u);
    EXPECT_EQ(a->lastread_msgno, 1u);
    // Around a shell the last-read pointer is written and the files closed.
    a->lastread_index = 2;
    a->suspend();
    EXPECT_FALSE(a->area_data()->jhr.isopen());
    EXPECT_EQ(u32_at(slurp(file(".jlr")), 24), 2u);
    a->resume();
    EXPECT_EQ(post(*a, "X", "Y", "after the shell", "e\r"), 5u);
    a->lastread_index = 1;  // back to message 1; the highest read stays
    a->close();
    auto jlr = slurp(file(".jlr"));
    ASSERT_EQ(jlr.size(), 32u);
    EXPECT_EQ(u32_at(jlr, 0), 0x04030201u);
    EXPECT_EQ(u32_at(jlr, 16), jam::name_crc("sysop name"));
    EXPECT_EQ(u32_at(jlr, 24), 1u);
    EXPECT_EQ(u32_at(jlr, 28), 2u);

    a->scan_area_pm();
    EXPECT_EQ(std::vector<std::uint32_t>(pm.numbers().begin(), pm.numbers().end()),
              std::vector<std::uint32_t>{3});
    EXPECT_EQ(nums.count(), 5u);  // the count stays, the numbers do not
    EXPECT_EQ(a->lastread_index, 1u);
    msgbase_cfg.pm_options = 4;
    a->scan_area_pm();
    EXPECT_EQ(std::vector<std::uint32_t>(pm.numbers().begin(), pm.numbers().end()),
              (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(a->open_count, 0);
}

TEST_F(JamTest, DeleteSoftKeepsTheMessageHardRemovesIt) {
    for (bool hard : {false, true}) {
        JamExit();
        JamInit(hard);
        const char* name = hard ? "hard" : "soft";
        auto a = area(area_type::echomail, name);
        a->open();
        post(*a, "A", "B", "one", "x\r");
        post(*a, "A", "B", "two", "y\r");
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_msg(m), 1);
        m.attr.word[1] |= ftn_attr::w1::DEL;
        a->del_msg(m);
        auto jhr = slurp(file(".jhr", name));
        EXPECT_EQ(u32_at(jhr, 12), 1u) << name;  // ActiveMsgs
        auto jdx = slurp(file(".jdx", name));
        EXPECT_EQ(u32_at(jdx, 0), 0xFFFFFFFFu);
        EXPECT_EQ(u32_at(jdx, 4), hard ? 0xFFFFFFFFu : 1024u);
        a->scan();
        EXPECT_EQ(nums.count(), hard ? 1u : 2u) << name;
        MessageRecord r;
        r.msgno = 1;
        EXPECT_EQ(a->load_hdr(r), hard ? 0 : 1) << name;
        if (!hard) {
            EXPECT_TRUE(r.attr.word[1] & ftn_attr::w1::DEL);
        }
        // Deleting again does not count down twice; a save of a gone message rescans.
        a->del_msg(m);
        EXPECT_EQ(u32_at(slurp(file(".jhr", name)), 12), 1u) << name;
        a->close();
    }
}

// Each change written (a save, an edit, a header change, a delete, a last-read
// record) counts ModCounter up by one from what the file holds then: what
// another program counted in between is counted on, not written over.
TEST_F(JamTest, ModCounterCountsEachChangeOnFromTheFile) {
    auto a = area();
    a->open();
    post(*a, "A", "B", "one", "x\r");
    post(*a, "A", "B", "two", "y\r");
    const auto edit = [&](std::uint32_t n, std::uint32_t del) {
        MessageRecord m;
        m.msgno = n;
        ASSERT_EQ(a->load_msg(m), 1);
        if (del) {
            m.attr.word[1] |= del;
            a->del_msg(m);
        } else {
            std::strcpy(SetMsgText(m, 8), "edited\r");
            a->save_msg(SAVE_EXISTING, m);
        }
    };
    const struct {
        const char* what;
        std::uint32_t theirs;  // what another program counted before the change
        std::function<void()> change;
    } steps[] = {
        {"save", 0, [&] { post(*a, "A", "B", "three", "z\r"); }},
        {"save after theirs", 100, [&] { post(*a, "A", "B", "four", "w\r"); }},
        {"edit", 7, [&] { edit(1, 0); }},
        {"header change", 0,
         [&] {
             header_change c;
             c.set.word[0] = ftn_attr::w0::RCV;
             EXPECT_EQ(a->update_hdr(2, c), HDR_UPDATED);
         }},
        {"delete", 3, [&] { edit(2, ftn_attr::w1::DEL); }},
        {"last read", 0,
         [&] {
             a->lastread_index = 1;
             a->suspend();
             a->resume();
         }},
    };
    for (const auto& s : steps) {
        auto jhr = slurp(file(".jhr"));
        const std::uint32_t was = u32_at(jhr, 8) + s.theirs;
        put_u32(jhr, 8, was);
        spit(file(".jhr"), jhr);
        s.change();
        EXPECT_EQ(u32_at(slurp(file(".jhr")), 8), was + 1) << s.what;
    }
    a->close();
}

TEST_F(JamTest, RewritesInPlaceOrAppendsByWhatFits) {
    auto a = area();
    a->open();
    post(*a, "A", "B", "subj", "a fairly long text line\r");
    const auto jhr0 = slurp(file(".jhr"));
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);

    // Same subfields, shorter text: the header stays where it was; the text goes
    // behind the old one, which stays whole until the header names the new.
    std::strcpy(SetMsgText(m, 16), "short\r");
    const auto jdt_before = fs::file_size(file(".jdt"));
    a->save_msg(SAVE_EXISTING, m);
    EXPECT_EQ(slurp(file(".jhr")).size(), jhr0.size());
    EXPECT_EQ(u32_at(slurp(file(".jdx")), 4), 1024u);
    MessageRecord r;
    r.msgno = 1;
    a->load_msg(r);
    EXPECT_EQ(r.txtpos, jdt_before);
    EXPECT_STREQ(r.text, "short\r");

    // A longer subject and text: the old header is marked deleted, both go to the end.
    CopyField(r.subject, "a much longer subject than before");
    std::strcpy(SetMsgText(r, 64), "a text longer than the old one was\r");
    const auto jdt_size = fs::file_size(file(".jdt"));
    a->save_msg(SAVE_EXISTING, r);
    auto jhr = slurp(file(".jhr"));
    EXPECT_EQ(u32_at(slurp(file(".jdx")), 4), jhr0.size());
    EXPECT_EQ(u32_at(jhr, 1024 + 52) & jam::attr::DELETED, jam::attr::DELETED);
    EXPECT_EQ(u32_at(jhr, 1024 + 64), 0u);
    EXPECT_EQ(u32_at(jhr, 12), 1u);  // still one active message
    MessageRecord s;
    s.msgno = 1;
    a->load_msg(s);
    EXPECT_EQ(s.txtpos, jdt_size);
    EXPECT_STREQ(s.subject, "a much longer subject than before");

    // A header-only save with a stale subfield length keeps the stored subfields.
    s.subfield_len = 3;
    s.replies[0] = 7;
    a->save_hdr(SAVE_EXISTING, s);
    MessageRecord t;
    t.msgno = 1;
    a->load_hdr(t);
    EXPECT_STREQ(t.subject, "a much longer subject than before");
    EXPECT_EQ(t.replies[0], 7u);
    EXPECT_EQ(slurp(file(".jhr")).size(), jhr.size());
    a->close();
}

TEST_F(JamTest, ReplyChainAndTimesRead) {
    auto a = area();
    a->open();
    for (int i = 0; i < 4; ++i) post(*a, "A", "B", "s", "t\r");
    // 1 has replies 2, 3, 4: first reply 2, then 2 -> 3 -> 4 by ReplyNext.
    auto link = [&](std::uint32_t n, std::uint32_t first, std::uint32_t next) {
        MessageRecord m;
        m.msgno = n;
        a->load_hdr(m);
        m.replies[0] = first;
        m.nextreply = next;
        a->save_hdr(SAVE_EXISTING, m);
    };
    link(1, 2, 0);
    link(2, 0, 3);
    link(3, 0, 4);
    link(4, 0, 2);  // a loop back must end the chain
    MessageRecord m;
    m.msgno = 1;
    a->load_hdr(m);
    EXPECT_EQ(m.replies[0], 2u);
    EXPECT_EQ(m.replies[1], 3u);
    EXPECT_EQ(m.replies[2], 4u);
    EXPECT_EQ(m.replies[3], 0u);

    m.timesread = 5;
    a->update_timesread(m);
    MessageRecord r;
    r.msgno = 1;
    a->load_hdr(r);
    EXPECT_EQ(r.timesread, 5u);
    a->close();
}

TEST_F(JamTest, LoadsForeignSubfields) {
    auto a = area(area_type::netmail);
    a->open();
    post(*a, "A", "B", "s", "body\r");
    a->close();
    // Replace message 1's subfields by a hand-made set, as another program writes them.
    std::vector<std::uint8_t> sf;
    jam::append_subfield(sf, jam::SF_SENDERNAME, "Foreign Sender");
    jam::append_subfield(sf, jam::SF_DADDRESS, "2:5030/7.4@fidonet");
    jam::append_subfield(sf, jam::SF_MSGID, "2:123/456 12345678");
    jam::append_subfield(sf, jam::SF_DADDRESS, "9:9/9");  // a second destination counts not
    std::string seen;
    for (int i = 0; i < 30; ++i) seen += "5020/" + std::to_string(1000 + i) + " ";
    seen.pop_back();
    jam::append_subfield(sf, jam::SF_SEENBY2D, seen);
    jam::append_subfield(sf, 1000, "embedded binary");
    jam::append_subfield(sf, jam::SF_TZUTCINFO, "0300");
    jam::append_subfield(sf, jam::SF_FLAGS, "IMM KFS");
    jam::append_subfield(sf, jam::SF_SUBJECT, "cut");
    sf.resize(sf.size() - 1);  // the last subfield runs past the block
    auto jhr = slurp(file(".jhr"));
    jhr.resize(1024 + 76);
    put_u32(jhr, 1024 + 8, static_cast<std::uint32_t>(sf.size()));
    jhr.insert(jhr.end(), sf.begin(), sf.end());
    spit(file(".jhr"), jhr);

    a->open();
    MessageRecord m;
    m.msgno = 1;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_STREQ(m.from, "Foreign Sender");
    EXPECT_STREQ(m.subject, "cu");
    EXPECT_EQ(m.dest, ftn_addr(2, 5030, 7, 4));
    EXPECT_STREQ(m.dest_domain, "fidonet");
    EXPECT_EQ(m.orig, ftn_addr(2, 123, 456, 0));  // from the MSGID
    EXPECT_EQ(m.orig_stored.net, 0);
    EXPECT_TRUE(m.attr.word[0] & ftn_attr::w0::IMM);
    EXPECT_TRUE(m.attr.word[0] & ftn_attr::w0::KFS);
    std::string text = m.text;
    EXPECT_EQ(text.find("embedded"), std::string::npos);
    EXPECT_NE(text.find("\x01TZUTCINFO: 0300\r"), std::string::npos);
    EXPECT_EQ(text.find("INTL"), std::string::npos);  // no origin subfield: no INTL
    // SEEN-BY broken at blanks into lines of at most 70 characters after the prefix.
    std::size_t lines = 0, p = 0;
    std::string joined;
    while ((p = text.find("SEEN-BY: ", p)) != std::string::npos) {
        const auto end = text.find('\r', p);
        const std::string v = text.substr(p + 9, end - p - 9);
        EXPECT_LE(v.size(), 70u);
        joined += (joined.empty() ? "" : " ") + v;
        ++lines;
        p = end;
    }
    EXPECT_GE(lines, 3u);
    EXPECT_EQ(joined, seen);

    // The dump reports the subfield that runs past SubfieldLen and shows it cut.
    MessageRecord d;
    d.msgno = 1;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, d), nullptr);
    std::vector<std::string> dump;
    for (LineRecord* l = head; l; l = l->next) dump.emplace_back(l->text);
    FreeLineList(head);
    const std::size_t subj_pos = sf.size() - 2;  // the data of the last subfield
    const std::string cut_line =
        "Error: SubfieldData at pos " + std::to_string(subj_pos) + " is too long (3)!  Cut to 2.";
    auto at = std::find(dump.begin(), dump.end(), cut_line);
    ASSERT_NE(at, dump.end());
    EXPECT_EQ(*(at + 1), "00006 [  3]: \"cu\"");

    // A text save keeps the subfield kinds the driver does not read.
    a->save_msg(SAVE_EXISTING, m);
    auto subs = subfields_at(slurp(file(".jhr")), u32_at(slurp(file(".jdx")), 4));
    EXPECT_NE(
        std::find(subs.begin(), subs.end(), std::make_pair(1000, std::string("embedded binary"))),
        subs.end());
    EXPECT_NE(std::find(subs.begin(), subs.end(),
                        std::make_pair(int{jam::SF_TZUTCINFO}, std::string("0300"))),
              subs.end());
    a->close();
}

TEST(JamSubfields, WalkStopsAtAHeaderThatDoesNotFit) {
    std::vector<std::uint8_t> b;
    jam::append_subfield(b, jam::SF_SUBJECT, "abc");
    b.insert(b.end(), {2, 0, 0, 0, 9});  // five bytes of a further subfield header
    auto w = jam::walk_subfields(b);
    ASSERT_EQ(w.fields.size(), 1u);
    EXPECT_EQ(w.fields[0].data, "abc");
    EXPECT_TRUE(w.header_overrun);
    EXPECT_EQ(w.overrun_pos, 11u);
}

TEST_F(JamTest, DamagedFilesAreReadOnlyAsFarAsTheyReach) {
    auto a = area();
    a->open();
    post(*a, "A", "B", "s", "body\r");
    post(*a, "A", "B", "s", "body\r");
    post(*a, "A", "B", "s", "body\r");
    a->close();
    auto jhr = slurp(file(".jhr"));
    const std::size_t h2 = u32_at(slurp(file(".jdx")), 12);
    const std::size_t h3 = u32_at(slurp(file(".jdx")), 20);
    put_u32(jhr, h2 + 8, 0x7FFFFFF0u);  // SubfieldLen far past the file
    put_u32(jhr, h2 + 60, 2);           // Offset inside, TxtLen past the end
    put_u32(jhr, h2 + 64, 0x7FFFFFF0u);
    put_u32(jhr, h3 + 60, 0xFFFFFFF0u);  // Offset past the end
    spit(file(".jhr"), jhr);
    auto jdx = slurp(file(".jdx"));
    put_u32(jdx, 4, 0x7FFFFFF0u);  // header offset past the file
    jdx.push_back(0);              // a partial index record
    spit(file(".jdx"), jdx);

    a->open();
    EXPECT_EQ(nums.count(), 3u);
    MessageRecord m1;
    m1.msgno = 1;
    EXPECT_EQ(a->load_msg(m1), 0);
    MessageRecord m2;
    m2.msgno = 2;
    ASSERT_EQ(a->load_msg(m2), 1);
    EXPECT_STREQ(m2.text, "dy\rbody\rbody\r");  // to the end of the file, no further
    MessageRecord m3;
    m3.msgno = 3;
    ASSERT_EQ(a->load_msg(m3), 1);
    EXPECT_STREQ(m3.text, "");
    MessageRecord m9;
    m9.msgno = 99;
    EXPECT_EQ(a->load_msg(m9), 0);
    // A save of the message whose header is gone writes nothing.
    const auto before = slurp(file(".jhr"));
    m1.msgno = 1;
    a->save_hdr(SAVE_EXISTING, m1);
    EXPECT_EQ(slurp(file(".jhr")).size(), before.size());
    a->close();

    // BaseMsgNum at the top of the number range: numbers never wrap.
    jhr = slurp(file(".jhr"));
    put_u32(jhr, 20, 0xFFFFFFFEu);
    spit(file(".jhr"), jhr);
    a->open();
    // Only 0xFFFFFFFE and 0xFFFFFFFF exist; the third record would wrap to 0.
    EXPECT_EQ(nums.count(), 2u);
    EXPECT_EQ(nums.at(2), 0xFFFFFFFFu);
    a->close();
}

// An index longer than the header file can answer for: zeros (a sparse
// gigabyte) name no message, and records that all point at one header count
// no more messages than the header file has room for.
TEST_F(JamTest, IndexScanCountsNoMoreThanTheHeaderFileHolds) {
    {
        auto a = area();
        a->open();
        post(*a, "A", "B", "s", "one\r");
        post(*a, "A", "B", "s", "two\r");
        a->close();
    }
    const auto jhr_size = fs::file_size(file(".jhr"));
    const std::uint64_t room = (jhr_size - jam::kBaseHeaderSize) / jam::kMsgHeaderSize;
    const auto jdx = slurp(file(".jdx"));
    auto same_header = jdx;
    for (int i = 0; i < 1000; ++i)
        same_header.insert(same_header.end(), jdx.begin() + 8, jdx.begin() + 16);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> index;
        std::uint64_t extend_to;  // sparse length, 0: as written
        std::uint64_t expect;
    } cases[] = {
        {"a gigabyte of zeros after two messages", jdx, 1ull << 30, 2},
        {"zeros only", {}, 64ull << 20, 0},
        {"a thousand records naming one header", same_header, 0, room},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(file(".jdx"), c.index);
        if (c.extend_to) fs::resize_file(file(".jdx"), c.extend_to);
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), c.expect);
        a->open();
        EXPECT_EQ(nums.count(), c.expect);
        if (c.expect >= 2) {
            EXPECT_EQ(nums.at(2), 2u);
        }
        a->close();
    }
}

// A sparse base (an index of 8 GB, a header file of 100 GB, three messages):
// its count, personal scan and open take the time and memory of the three
// messages, not of the lengths the files claim.
TEST_F(JamTest, ASparseBaseCostsWhatItHoldsNotWhatItClaims) {
    {
        auto a = area();
        a->open();
        for (const char* text : {"one\r", "two\r", "three\r"})
            post(*a, "A", "Sysop Name", "s", text);
        a->close();
    }
    fs::resize_file(file(".jdx"), 8ull << 30);
    fs::resize_file(file(".jhr"), 100ull << 30);
    const auto steps = [&] {
        auto a = area();
        a->scan_area();
        EXPECT_EQ(nums.count(), 3u);
        a->scan_area_pm();
        EXPECT_EQ(pm.count(), 3u);
        a->open();
        EXPECT_EQ(nums.count(), 3u);
        EXPECT_EQ(nums.at(3), 3u);
        a->close();
    };
    EXPECT_TRUE(EndsWithin(60, steps, 256));
}

// An index longer than the count's first read: the records past it are
// counted where they stand, deleted ones among them.
TEST_F(JamTest, ALongIndexIsCountedWhereEachRecordStands) {
    {
        auto a = area();
        a->open();
        post(*a, "A", "B", "s", "one\r");
        a->close();
    }
    const auto live = slurp(file(".jdx"));  // the one message's record
    std::vector<std::uint8_t> index;
    for (int i = 0; i < 700; ++i) {
        if (i >= 600 && i < 650)
            index.insert(index.end(), jam::kIndexSize, 0xFF);  // deleted
        else
            index.insert(index.end(), live.begin(), live.begin() + jam::kIndexSize);
    }
    spit(file(".jdx"), index);
    // Room in the header file for every record, so that only the index counts.
    fs::resize_file(file(".jhr"), fs::file_size(file(".jhr")) + 700 * jam::kMsgHeaderSize);
    auto a = area();
    a->scan_area();
    EXPECT_EQ(nums.count(), 650u);
}

// A count opens only what it reads, for reading; where that cannot be done
// the full open takes over. Either way it finds what an open of the area
// finds, and writes nothing.
TEST_F(JamTest, CountFindsWhatTheOpenFindsAndWritesNothing) {
    auto record = [](std::vector<std::uint8_t>& b, std::uint32_t crc, std::uint32_t last) {
        for (std::uint32_t v : {crc, crc, last, last})
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    const std::uint32_t mine = jam::name_crc("sysop name");
    struct Case {
        const char* what;
        int others;           // other users' records before ours (-1: no file)
        bool ours;            // our record is there
        int upper;            // named in capitals: 0 none, 1 every file, 2 the last-read file
        int share;            // the share mode
        std::uint32_t index;  // the last-read position expected
        int crowd = 0;        // other bases' files beside it
    } cases[] = {
        {"our record first", 0, true, 0, VSH_DENYNO, 2},
        {"our record past the first read of the file", 300, true, 0, VSH_DENYNO, 2},
        {"no record of ours", 3, false, 0, VSH_DENYNO, 0},
        {"no last-read file", -1, false, 0, VSH_DENYNO, 0},
        {"names in capitals", 1, true, 1, VSH_DENYNO, 2},
        {"the last-read file alone in capitals", 1, true, 2, VSH_DENYNO, 2},
        {"the same among many bases' files", 1, true, 2, VSH_DENYNO, 2, 600},
        {"no last-read file among many bases' files", -1, false, 0, VSH_DENYNO, 0, 600},
        {"a share mode", 1, true, 0, VSH_DENYWR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        msgbase_cfg.share_mode = VSH_DENYNO;
        {
            auto a = area();
            a->open();
            for (int i = 0; i < 4; ++i) post(*a, "A", "B", "s", "text\r");
            a->close();
        }
        std::vector<std::uint8_t> jlr;
        for (int i = 0; i < c.others; ++i) record(jlr, 0x1000u + static_cast<std::uint32_t>(i), 4);
        if (c.ours) record(jlr, mine, 2);
        if (c.others < 0)
            fs::remove(file(".jlr"));
        else
            spit(file(".jlr"), jlr);
        for (const char* ext : {".jhr", ".jdx", ".jlr", ".jdt"})
            if (c.upper == 1 || (c.upper == 2 && std::string_view(ext) == ".jlr")) {
                std::string upper = std::string("BASE") + ext;
                for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
                fs::rename(file(ext), dir / upper);
            }
        for (int i = 0; i < c.crowd; ++i)
            std::ofstream(dir / ("other" + std::to_string(i) + ".jhr"));
        auto files = [&] {
            std::map<std::string, std::vector<std::uint8_t>> all;
            for (const auto& e : fs::directory_iterator(dir))
                all[e.path().filename().string()] = slurp(e.path());
            return all;
        };
        const auto before = files();
        msgbase_cfg.share_mode = c.share;

        // Counted again, a large directory is looked at through the listing
        // the first count read.
        for (int pass = 0; pass < 2; ++pass) {
            auto a = area();
            a->scan_area();
            EXPECT_EQ(a->open_count, 0);
            EXPECT_EQ(nums.count(), 4u);
            EXPECT_EQ(a->lastread_index, c.index);
            EXPECT_EQ(a->lastread_msgno, c.index ? c.index : 1u);
            EXPECT_EQ(files(), before);
        }

        auto a = area();
        a->open();
        EXPECT_EQ(nums.count(), 4u);
        EXPECT_EQ(a->lastread_index, c.index);
        a->close();
    }
    msgbase_cfg.share_mode = VSH_DENYNO;
}

// A header file that holds something else, or a base header cut short with
// its signature kept, is never written over: counted, opened and closed, the
// area is told as damaged, a new message is refused and said so, and the
// program goes on.
TEST_F(JamTest, AFileWithoutABaseHeaderIsShownDamagedAndNotWrittenOver) {
    struct Case {
        const char* name;
        std::size_t cut_to;  // 0: the header file is foreign bytes
    } cases[] = {{"foreign signature", 0},
                 {"cut to 3 bytes", 3},
                 {"cut to 600 bytes", 600},
                 {"cut to 1,023 bytes", 1023}};
    vhooks::driver_status = [](const char* t) { jam_status.emplace_back(t); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            auto a = area();
            a->open();
            post(*a, "A", "B", "one", "first\r");
            a->close();
        }
        auto jhr = slurp(file(".jhr"));
        if (c.cut_to)
            jhr.resize(c.cut_to);
        else
            jhr.assign(2000, 'x');
        spit(file(".jhr"), jhr);
        const auto jdx = slurp(file(".jdx"));
        jam_status.clear();
        auto a = area();
        a->scan_area();
        a->open();
        EXPECT_EQ(post(*a, "Me", "You", "refused", "new\r"), 0u);
        EXPECT_FALSE(a->save_failure.empty());
        a->close();
        EXPECT_EQ(slurp(file(".jhr")), jhr);
        EXPECT_EQ(slurp(file(".jdx")), jdx);
        ASSERT_FALSE(jam_status.empty());
        EXPECT_NE(jam_status.front().find("damaged"), std::string::npos) << jam_status.front();
        EXPECT_NE(jam_status.back().find("not stored"), std::string::npos) << jam_status.back();
    }
    vhooks::driver_status = nullptr;
}

TEST_F(JamTest, DumpShowsHeaderIndexLastReadAndSubfields) {
    auto a = area();
    a->open();
    post(*a, "Sysop Name", "B", "subject", "text\r");
    MessageRecord m;
    m.msgno = 1;
    LineRecord* head = nullptr;
    ASSERT_NE(a->make_dump_msg(&head, m), nullptr);
    std::vector<std::string> lines;
    for (LineRecord* l = head; l; l = l->next) lines.emplace_back(l->text);
    auto has = [&](const std::string& s) {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    };
    EXPECT_EQ(lines[0], "Hexdump of JAM message header, subfields and text");
    EXPECT_TRUE(has("Signature     : JAM"));
    EXPECT_TRUE(has("MessageNumber : 1"));
    EXPECT_TRUE(has("HeaderOffset  : 00000400h (1024)"));
    EXPECT_TRUE(has("BaseMsgNum    : 1"));
    EXPECT_TRUE(has("Attribute     : 01000001h (00000001000000000000000000000001b)"));
    EXPECT_TRUE(has("00002 [ 10]: \"Sysop Name\""));
    EXPECT_TRUE(has("00006 [  7]: \"subject\""));
    EXPECT_TRUE(has("Hexdump of message header:"));
    EXPECT_EQ(lines.back().substr(0, 7), "0040   ");
    EXPECT_STREQ(m.text, "text\r");
    FreeLineList(head);
    a->close();
}

using testsupport::LockHolder;

LockHolder* g_holder = nullptr;
std::vector<std::pair<unsigned long, int>> g_prompts;

TEST_F(JamTest, LockWaitsForAnotherProgramsFcntlLock) {
    auto a = area();
    a->open();
    LockHolder holder(file(".jhr"));
    EXPECT_TRUE(holder.got());
    g_holder = &holder;
    g_prompts.clear();
    vhooks::wait_lock_retry = [](unsigned long count, int flag, const char*) {
        g_prompts.emplace_back(count, flag);
        if (count == 2) g_holder->release();
        return 1;
    };
    post(*a, "A", "B", "while locked", "x\r");
    EXPECT_EQ(g_prompts, (std::vector<std::pair<unsigned long, int>>{{1, 1}, {2, 1}, {0, 0}}));
    EXPECT_EQ(nums.count(), 1u);

    // With locking off nothing is taken, and the header is read all the same.
    LockHolder again(file(".jhr"));
    EXPECT_TRUE(again.got());
    msgbase_cfg.locking = false;
    g_prompts.clear();
    a->lock();
    EXPECT_TRUE(g_prompts.empty());
    EXPECT_EQ(a->area_data()->base.active_msgs, 1u);
    EXPECT_FALSE(a->area_data()->locked);
    a->unlock();
    a->close();
}

TEST_F(JamTest, GivingUpOnALockEndsTheProgram) {
    auto a = area();
    a->open();
    LockHolder holder(file(".jhr"));
    EXPECT_TRUE(holder.got());
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        return count < 2 ? 1 : 0;
    };
    EXPECT_EXIT(a->lock(), ::testing::ExitedWithCode(34), "");
    holder.release();
    a->close();
}

TEST_F(JamTest, OpenCountMisuseEndsTheProgram) {
    auto a = area();
    a->open();
    a->open();
    EXPECT_EXIT(a->open(), ::testing::ExitedWithCode(34), "");
    a->close();
    a->close();
    EXPECT_EXIT(a->close(), ::testing::ExitedWithCode(34), "");
}

}  // namespace

// A base the tosser owns and we may only read: read as usual, no lock-retry
// prompt, the user told once, and not one byte written by reading, last-read,
// received marks, times read or a refused new message.
TEST_F(JamTest, ReadOnlyBaseIsReadAndNeverWritten) {
    {
        auto a = area();
        a->open();
        post(*a, "A", "Sysop Name", "one", "first\r");
        post(*a, "A", "B", "two", "second\r");
        a->close();
    }
    std::vector<std::vector<std::uint8_t>> before;
    for (const char* ext : {".jhr", ".jdx", ".jlr", ".jdt"}) {
        before.push_back(slurp(file(ext)));
        fs::permissions(file(ext), fs::perms::owner_read | fs::perms::group_read);
    }
    vlog log;
    const std::string logname = (dir / "test.log").string();
    log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
    msgbase_cfg.log = &log;
    jam_prompts = 0;
    jam_status.clear();
    vhooks::wait_lock_retry = [](unsigned long count, int, const char*) {
        if (count) ++jam_prompts;
        return 0;
    };
    vhooks::driver_status = [](const char* t) { jam_status.emplace_back(t); };
    for (int round = 0; round < 2; ++round) {
        auto a = area();
        a->scan_area();
        a->open();
        ASSERT_EQ(nums.count(), 2u);
        MessageRecord m;
        m.msgno = 1;
        ASSERT_EQ(a->load_msg(m), 1);
        EXPECT_STREQ(m.text, "first\r");
        m.attr.word[0] |= ftn_attr::w0::RCV;
        a->save_hdr(SAVE_EXISTING, m);
        m.timesread = 5;
        a->update_timesread(m);
        a->lastread_index = 2;
        EXPECT_EQ(post(*a, "Me", "You", "refused", "new\r"), 0u);
        a->close();
    }
    msgbase_cfg.log = nullptr;
    log.close();
    vhooks::driver_status = nullptr;
    int i = 0;
    for (const char* ext : {".jhr", ".jdx", ".jlr", ".jdt"})
        EXPECT_EQ(slurp(file(ext)), before[static_cast<std::size_t>(i++)]) << ext;
    EXPECT_EQ(jam_prompts, 0);
    std::ifstream in(logname);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::size_t told = 0;
    for (std::size_t p = text.find("is read-only: nothing"); p != std::string::npos;
         p = text.find("is read-only: nothing", p + 1))
        ++told;
    // Each area object says it once: one per round here.
    EXPECT_EQ(told, 2u);
    EXPECT_NE(text.find("was not stored in TEST.ECHO"), std::string::npos);
    ASSERT_FALSE(jam_status.empty());
    EXPECT_NE(jam_status.front().find("last-read pointers and received marks"), std::string::npos);
}

// A base whose directory is missing, or is a file: reported in the log with its
// name, read as empty, and the program goes on.
TEST_F(JamTest, MissingOrBlockedDirectoryIsReportedAndReadsEmpty) {
    std::ofstream(dir / "afile") << "x";
    vlog log;
    const std::string logname = (dir / "test.log").string();
    log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
    msgbase_cfg.log = &log;
    for (const char* name : {"gone/base", "afile/base"}) {
        SCOPED_TRACE(name);
        auto a = area(area_type::echomail, name);
        a->scan_area();
        a->open();
        EXPECT_EQ(nums.count(), 0u);
        MessageRecord m;
        m.msgno = 1;
        EXPECT_EQ(a->load_msg(m), 0);
        EXPECT_EQ(post(*a, "A", "B", "s", "t\r"), 0u);
        a->close();
        EXPECT_EQ(a->open_count, 0);
    }
    msgbase_cfg.log = nullptr;
    log.close();
    std::ifstream in(logname);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find((dir / "gone/base.jhr").string()), std::string::npos);
    EXPECT_NE(text.find((dir / "afile/base.jhr").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

namespace {

// Another tosser leaves garbage in the base header's creation date, active
// count and password CRC: the base still reads, numbers and takes messages,
// and the fields we do not keep stay as that program left them.
TEST_F(JamTest, GarbageInTheBaseHeaderDoesNoHarm) {
    auto a = area();
    a->open();
    post(*a, "A", "B", "first", "one\r");
    post(*a, "A", "B", "second", "two\r");
    a->close();
    auto jhr = slurp(file(".jhr"));
    const struct {
        std::size_t off;
        std::uint32_t value;
    } garbage[] = {{4, 0xDEADBEEFu}, {12, 0xFFFFFFFFu}, {16, 0x12345678u}};
    for (const auto& g : garbage)
        for (int i = 0; i < 4; ++i)
            jhr[g.off + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(g.value >> (8 * i));
    std::ofstream(file(".jhr"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jhr.data()), static_cast<std::streamsize>(jhr.size()));

    a = area();
    a->open();
    ASSERT_EQ(nums.count(), 2u);
    MessageRecord m;
    m.msgno = 2;
    ASSERT_EQ(a->load_msg(m), 1);
    EXPECT_NE(std::strstr(m.text, "two"), nullptr);
    EXPECT_EQ(post(*a, "A", "B", "third", "three\r"), 3u);
    a->close();
    a = area();
    a->open();
    EXPECT_EQ(nums.count(), 3u);
    a->close();
    const auto after = slurp(file(".jhr"));
    EXPECT_EQ(u32_at(after, 4), 0xDEADBEEFu);
    EXPECT_EQ(u32_at(after, 16), 0x12345678u);
}

}  // namespace
