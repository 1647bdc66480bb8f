#include "platform/pterm_in.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pcp437.h"

using platform::term_key;
using platform::term_key_decoder;

namespace {

std::vector<std::uint16_t> codes_of(term_key_decoder& d) {
    std::vector<std::uint16_t> out;
    term_key k;
    while (d.next(k)) out.push_back(k.code);
    return out;
}

std::vector<std::uint16_t> decode_all(const std::string& bytes) {
    term_key_decoder d;
    d.feed(bytes);
    d.expire();
    return codes_of(d);
}

std::string hex(const std::vector<std::uint16_t>& v) {
    std::string s;
    char buf[8];
    for (auto c : v) {
        std::snprintf(buf, sizeof buf, "%04X ", c);
        s += buf;
    }
    return s;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::uint16_t> keys;
};

// Ordinary characters come out with scan code 0; the keyboard layer adds the
// table's scan code later. Everything else comes out complete.
const Case kCases[] = {
    {"letters and digits", "aZ09", {0x0061, 0x005A, 0x0030, 0x0039}},
    {"enter is CR, LF is Ctrl-J", "\r\n", {0x1C0D, 0x000A}},
    {"tab and shift-tab", "\t\x1b[Z", {0x0F09, 0x0F00}},
    {"backspace as DEL and as ^H", "\x7f\x08", {0x0E08, 0x0E08}},
    {"control letters and flow-control keys",
     "\x01\x03\x11\x13\x1a",
     {0x01, 0x03, 0x11, 0x13, 0x1A}},
    {"ctrl-@", std::string(1, '\0'), {0x0300}},
    {"arrows normal and application mode",
     "\x1b[A\x1b[B\x1bOC\x1bOD",
     {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"home end forms",
     "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
     {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4700, 0x4F00}},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"shift keeps the plain cursor code", "\x1b[1;2A\x1b[3;2~", {0x4800, 0x5300}},
    {"ctrl cursor block",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[1;5A\x1b[1;5B",
     {0x7300, 0x7400, 0x7700, 0x7500, 0x8400, 0x7600, 0x8D00, 0x9100}},
    {"ctrl ins del", "\x1b[2;5~\x1b[3;5~", {0x9200, 0x9300}},
    {"alt cursor block",
     "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~",
     {0x9800, 0xA000, 0x9B00, 0x9D00, 0x9700, 0x9F00, 0x9900, 0xA100, 0xA200, 0xA300}},
    {"alt wins over ctrl", "\x1b[1;7A", {0x9800}},
    {"F1-F4 both forms",
     "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[14~",
     {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3B00, 0x3E00}},
    {"F5-F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600}},
    {"shift F-keys",
     "\x1b[1;2P\x1b[15;2~\x1b[21;2~\x1b[23;2~\x1b[24;2~",
     {0x5400, 0x5800, 0x5D00, 0x8700, 0x8800}},
    {"ctrl F-keys", "\x1b[1;5P\x1b[21;5~\x1b[24;5~\x1bO5Q", {0x5E00, 0x6700, 0x8A00, 0x5F00}},
    {"alt F-keys", "\x1b[1;3P\x1b[21;3~\x1b[23;3~\x1b[24;3~", {0x6800, 0x7100, 0x8B00, 0x8C00}},
    {"linux console F1-F5", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
    {"alt letters via esc prefix",
     "\x1b"
     "a\x1bX\x1bz",
     {0x1E00, 0x2D00, 0x2C00}},
    {"alt digits and punctuation",
     "\x1b"
     "1\x1b"
     "0\x1b-\x1b=\x1b!\x1b/",
     {0x7800, 0x8100, 0x8200, 0x8300, 0x7800, 0x3500}},
    {"alt enter backspace tab", "\x1b\r\x1b\x7f\x1b\t", {0x1C00, 0x0E00, 0xA500}},
    {"esc esc is two escapes", "\x1b\x1b", {0x011B, 0x011B}},
    {"modifyOtherKeys ctrl-enter ctrl-bs ctrl-i ctrl-tab",
     "\x1b[27;5;13~\x1b[27;5;127~\x1b[27;5;105~\x1b[27;5;9~",
     {0x1C0A, 0x0E7F, 0x0009, 0x9400}},
    {"CSI u ctrl-enter ctrl-bs ctrl-i ctrl-h",
     "\x1b[13;5u\x1b[127;5u\x1b[105;5u\x1b[104;5u",
     {0x1C0A, 0x0E7F, 0x0009, 0x0008}},
    {"CSI u esc, alt letter, shift letter, plain",
     "\x1b[27u\x1b[97;3u\x1b[97;2u\x1b[49u",
     {0x011B, 0x1E00, 0x0041, 0x0031}},
    {"CSI u ctrl symbols", "\x1b[32;5u\x1b[91;5u\x1b[45;5u", {0x0300, 0x001B, 0x001F}},
    {"CSI u with sub-parameters and lock bits", "\x1b[97:65;5u\x1b[97;65u", {0x0001, 0x0061}},
    {"keypad application mode",
     "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn",
     {0x1C0D, 0x0030, 0x0039, 0x002B, 0x002E}},
    {"utf-8 to code page 437", "\xc3\xa9\xe2\x95\x90\xc3\x9c", {0x0082, 0x00CD, 0x009A}},
    // Euro sign, a Chinese character, a Cyrillic letter, a face (a code-page
    // byte below 128): each one key that the keyboard layer refuses and tells,
    // the euro sign's stand-in after it.
    {"characters the code page lacks are refused",
     "x\xe2\x82\xac\xe4\xb8\xad\xd0\x96\xe2\x98\xbay",
     {0x0078, 0xFFFE, 0x0045, 0x0055, 0x0052, 0xFFFE, 0xFFFE, 0xFFFE, 0x0079}},
    // With Alt held the stand-in is no typed text.
    {"CSI u and Alt with a character the code page lacks",
     "\x1b[8364u\x1b\xe2\x82\xac",
     {0xFFFE, 0x0045, 0x0055, 0x0052, 0xFFFE}},
    {"invalid utf-8 is dropped",
     "a\x80\xc0\xaf\xed\xa0\x80\xf8"
     "b",
     {0x0061, 0x0062}},
    {"alt with a national character", "\x1b\xc3\xa9", {0x0082}},
};

TEST(TermKeyDecoder, KeysFromByteSequences) {
    for (const auto& c : kCases) {
        EXPECT_EQ(hex(decode_all(c.bytes)), hex(c.keys)) << c.name;
    }
}

TEST(TermKeyDecoder, ModifiersReachTheShiftState) {
    struct {
        std::string bytes;
        std::uint8_t shift;
    } cases[] = {
        {"\x1b[1;2A", platform::kShiftLeft},
        {"\x1b[1;5A", platform::kShiftCtrl},
        {"\x1b[1;3A", platform::kShiftAlt},
        {"\x1b[1;6A", platform::kShiftLeft | platform::kShiftCtrl},
        {"\x1b"
         "a",
         platform::kShiftAlt},
        {"\x01", platform::kShiftCtrl},
        {"\x1b[A", 0},
        {"a", 0},
    };
    for (const auto& c : cases) {
        term_key_decoder d;
        d.feed(c.bytes);
        term_key k;
        ASSERT_TRUE(d.next(k));
        EXPECT_EQ(k.shift, c.shift) << c.bytes.substr(1);
    }
}

TEST(TermKeyDecoder, UnknownAndBrokenSequencesGiveNoKey) {
    const std::string junk[] = {
        "\x1b[99~",             // unknown tilde key
        "\x1b[<0;10;5M",        // SGR mouse report
        "\x1b[?1u",             // protocol answer
        "\x1b[200~",            // paste bracket
        "\x1b[I",               // focus in
        "\x1b[1;5X",            // unknown final
        "\x1b[57399u",          // private-use key code
        "\x1b[27;5;99999999~",  // code point out of range
        "\x1bO~",
        "\x1b[[Z",
    };
    for (const auto& j : junk) {
        EXPECT_EQ(hex(decode_all(j + "q")), hex({0x0071})) << j.substr(1);
    }
    // A sequence broken by a control byte drops the fragment, keeps the byte.
    EXPECT_EQ(hex(decode_all("\x1b[1;\r")), hex({0x1C0D}));
    // An endless sequence is dropped without growing without bound.
    std::string endless = "\x1b[" + std::string(500, '1') + "Ab";
    EXPECT_EQ(hex(decode_all(endless)), hex({0x0062}));
}

TEST(TermKeyDecoder, PartialSequencesWaitAcrossReads) {
    term_key_decoder d;
    term_key k;
    // Cut inside a CSI sequence, a modifier and a UTF-8 character.
    d.feed("\x1b");
    EXPECT_FALSE(d.next(k));
    EXPECT_TRUE(d.partial());
    d.feed("[1;");
    EXPECT_FALSE(d.next(k));
    d.feed("5C\xc3");
    ASSERT_TRUE(d.next(k));
    EXPECT_EQ(k.code, 0x7400);
    EXPECT_FALSE(d.next(k));
    d.feed("\xa9");
    ASSERT_TRUE(d.next(k));
    EXPECT_EQ(k.code, 0x0082);
    EXPECT_FALSE(d.partial());
}

TEST(TermKeyDecoder, ExpiredPartialsResolve) {
    struct {
        std::string bytes;
        std::vector<std::uint16_t> keys;
    } cases[] = {
        {"\x1b", {0x011B}},       // lone Esc after the wait
        {"\x1b[", {0x1A00}},      // Alt-[
        {"\x1bO", {0x1800}},      // Alt-O
        {"\x1b[1;5", {}},         // cut sequence: dropped
        {"a\xe2\x95", {0x0061}},  // cut UTF-8: dropped
    };
    for (const auto& c : cases) {
        term_key_decoder d;
        d.feed(c.bytes);
        d.expire();
        EXPECT_FALSE(d.partial());
        EXPECT_EQ(hex(codes_of(d)), hex(c.keys)) << c.bytes.substr(1);
    }
    // Input after an expiry starts fresh.
    term_key_decoder d;
    d.feed("\x1b");
    d.expire();
    d.feed("[A");
    EXPECT_EQ(hex(codes_of(d)), hex({0x011B, 0x005B, 0x0041}));
}

TEST(TermKeyDecoder, OtherCodePageMap) {
    term_key_decoder d;
    d.set_codepage_map([](char32_t ch) { return ch == U'\u00e9' ? 0xE9 : -1; });
    d.feed("\xc3\xa9\xc3\x9c");
    EXPECT_EQ(hex(codes_of(d)), hex({0x00E9, 0xFFFE, 0x0055}));  // "U" stands in for U-umlaut
}

// A terminal in a single-byte locale sends its set's bytes: each becomes the
// code page's byte for its character, with Alt as well; the refused key
// carries the character it stands for.
TEST(TermKeyDecoder, SingleByteTerminalSets) {
    const struct {
        const char* set;
        const char* bytes;
        std::vector<std::uint16_t> keys;
    } cases[] = {
        {"ISO-8859-1",
         "\xfc\xe9\x1b\xf6"
         "a",
         {0x0081, 0x0082, 0x0094, 0x0061}},
        {"ISO-8859-15", "\xa4", {0xFFFE, 0x0045, 0x0055, 0x0052}},
        {"KOI8-R", "\xf0\xd2\xc9", {0xFFFE, 0xFFFE, 0xFFFE}},
        {"WINDOWS-1252", "\xdf", {0x00E1}},  // sharp s, by another spelling
    };
    for (const auto& c : cases) {
        term_key_decoder d;
        d.set_input_set(platform::single_byte_set(c.set));
        d.feed(c.bytes);
        EXPECT_EQ(hex(codes_of(d)), hex(c.keys)) << c.set;
    }
    term_key_decoder d;
    d.set_input_set(platform::single_byte_set("KOI8-R"));
    d.set_codepage_map([](char32_t ch) { return ch == U'\u041F' ? 0x8F : -1; });
    d.feed("\xf0\xd2");
    term_key k;
    ASSERT_TRUE(d.next(k));
    EXPECT_EQ(k.code, 0x008F);  // capital Pe of code page 866
    ASSERT_TRUE(d.next(k));
    EXPECT_EQ(k.code, 0xFFFE);
    EXPECT_EQ(k.refused, U'\u0440');
}

TEST(TermInput, HeadlessInjectionAndExhaustion) {
    platform::term_in_reset();
    ASSERT_FALSE(platform::term_in_is_open());
    term_key k;
    EXPECT_FALSE(platform::term_in_peek_key(k));
    EXPECT_FALSE(platform::term_in_read_key(k, 0));
    // A lone injected Esc needs no terminal pause.
    platform::term_in_inject("\x1b");
    ASSERT_TRUE(platform::term_in_peek_key(k));
    EXPECT_EQ(k.code, 0x011B);
    ASSERT_TRUE(platform::term_in_read_key(k, 0));
    EXPECT_EQ(k.code, 0x011B);
    // A blocking read with nothing left reads Esc so that a loop always ends.
    ASSERT_TRUE(platform::term_in_read_key(k, -1));
    EXPECT_EQ(k.code, 0x011B);
}

}  // namespace

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A pseudo-terminal: the test types on the master side, the reader owns the slave.
struct InPty {
    int master = -1, slave = -1;
    InPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name) slave = open(name, O_RDWR | O_NOCTTY);
    }
    ~InPty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void type(const std::string& s) const {
        ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
    }
    std::string output() const {
        std::string out;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 100) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out;
    }
};

std::uint16_t read_key(int wait_ms = 2000) {
    term_key k;
    return platform::term_in_read_key(k, wait_ms) ? k.code : 0;
}

TEST(TermInput, RawModeProtocolsAndRestore) {
    InPty pty;
    ASSERT_GE(pty.slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    platform::term_in_reset();
    ASSERT_TRUE(platform::term_in_open(pty.slave));

    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR), 0u);
    std::string on = pty.output();
    EXPECT_NE(on.find("\x1b[>4;2m"), std::string::npos);
    EXPECT_NE(on.find("\x1b[>1u"), std::string::npos);

    // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z arrive as keys and CR as Enter.
    pty.type("\x03\x13\x11\x1a\r");
    for (std::uint16_t want : {0x0003, 0x0013, 0x0011, 0x001A, 0x1C0D}) EXPECT_EQ(read_key(), want);

    // A sequence cut between two writes is joined; a lone Esc comes after the pause
    // (long enough here that a loaded machine does not split the sequence).
    platform::term_in_set_escape_delay(400);
    pty.type("\x1b[1;");
    term_key k;
    EXPECT_FALSE(platform::term_in_peek_key(k));
    pty.type("5A");
    EXPECT_EQ(read_key(), 0x8D00);
    pty.type("\x1b");
    EXPECT_EQ(read_key(), 0x011B);
    EXPECT_EQ(read_key(0), 0);
    platform::term_in_set_escape_delay(50);

    platform::term_in_close();
    EXPECT_FALSE(platform::term_in_is_open());
    std::string off = pty.output();
    EXPECT_NE(off.find("\x1b[<u"), std::string::npos);
    EXPECT_NE(off.find("\x1b[>4m"), std::string::npos);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(TermInput, NotATerminalStaysHeadless) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(platform::term_in_open(fds[0]));
    EXPECT_FALSE(platform::term_in_is_open());
    close(fds[0]);
    close(fds[1]);
}

TEST(TermInput, HangUpEndsWaitsWithEsc) {
    InPty pty;
    ASSERT_GE(pty.slave, 0);
    platform::term_in_reset();
    ASSERT_TRUE(platform::term_in_open(pty.slave));
    pty.output();
    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(read_key(-1), 0x011B);
    platform::term_in_close();
}

}  // namespace
