/*
 * Checks the file class and the path and file helpers around it, mostly against real files in a
 * temporary directory that each fixture test gets afresh. The file class records the outcome of
 * its last call as a status, and the tests read that status after a call to learn why it failed.
 * Names are matched without regard to case, and both kinds of slash are accepted. The buffer tests
 * place guard bytes behind a small array to show writes past the end, and the whole-file tests run
 * under a time limit because opening or reading a pipe can block.
 */
#include "lib/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/bounded_run.h"

namespace fs = std::filesystem;

namespace {

class VFile : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so the array must be writable.
        char tmpl[] = "/tmp/vrn_vfile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& n) const { return dir + "/" + n; }
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void put(const std::string& p, const std::string& s) {
        // The temporary stream closes at the end of the statement, so the content is in the file
        // when the function returns.
        std::ofstream(p, std::ios::binary) << s;
    }
    std::string dir;
};

TEST_F(VFile, TypedRecordsAreLittleEndianAndShortReadsFail) {
    const std::string p = path("rec.dat");
    {
        // The inner block ends the object's life, which closes the file before its bytes are read
        // back.
        vfile f;
        ASSERT_NE(f.fopen(p, "wb", VSH_DENYWR), nullptr);
        f.write8(0x01).write16(0x0302).write32(0x07060504).write_text("Hi");
        EXPECT_TRUE(f.okay());
    }
    // The explicit length keeps the final zero byte in the comparison: 1 + 2 + 4 bytes of numbers,
    // two letters and the terminator make 10.
    EXPECT_EQ(get(p), std::string("\x01\x02\x03\x04\x05\x06\x07Hi\0", 10));

    vfile f(p, "rb", VSH_DENYNO);
    ASSERT_TRUE(f.okay());
    std::uint8_t a;
    std::uint16_t b;
    std::int32_t c;
    char text[8];
    f.read8(a).read16(b).read32(c).read_text(text, sizeof text, 2);
    EXPECT_TRUE(f.okay());
    EXPECT_EQ(a, 0x01);
    EXPECT_EQ(b, 0x0302);
    EXPECT_EQ(c, 0x07060504);
    EXPECT_STREQ(text, "Hi");

    // The start value shows that a failed read sets its target to 0 instead of leaving it alone.
    std::uint32_t past = 0xDEADBEEF;
    f.read32(past);
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(f.status(), vfile::kEndOfFile);

    // A length larger than the caller's room is refused before anything is read.
    f.fseek(7, SEEK_SET);
    // Two characters and a terminator need 3 bytes, but the call is told of 2. The first byte is
    // cleared so the text reads as empty, and the bytes beyond the stated room stay untouched.
    char small[4] = {'x', 'x', 'x', 'x'};
    f.read_text(small, 2, 2);
    EXPECT_EQ(f.status(), ERANGE);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[2], 'x');
    // A damaged length field fails at the end of the file.
    std::string s;
    f.read_text(s, 0x7FFFFFF0);
    EXPECT_EQ(f.status(), vfile::kEndOfFile);
    EXPECT_TRUE(s.empty());
}

TEST_F(VFile, StatusHoldsTheErrnoOfTheLastCall) {
    vfile f;
    EXPECT_EQ(f.status(), vfile::kNoCall);
    EXPECT_FALSE(f.okay());
    EXPECT_FALSE(f.isopen());

    EXPECT_EQ(f.open(path("missing.dat"), VO_RDONLY, VSH_DENYNO), -1);
    EXPECT_EQ(f.status(), ENOENT);

    put(path("base.sqd"), "SQD");
    // The file on disk is base.sqd, so this open succeeds only by ignoring case.
    ASSERT_GE(f.open(path("BASE.SQD"), VO_RDWR, VSH_DENYNO), 0);
    EXPECT_TRUE(f.okay());
    EXPECT_EQ(f.filelength(), 3);

    // Another open of ours is another holder: its lock is refused at once.
    vfile g(path("base.sqd"), VO_RDWR, VSH_DENYNO);
    ASSERT_TRUE(g.okay());
    // Locks cover byte ranges: while f holds byte 0, g is refused there but gets byte 1. After the
    // unlock g can take byte 0 as well.
    ASSERT_EQ(f.lock(0, 1), 0);
    EXPECT_NE(g.lock(0, 1), 0);
    EXPECT_EQ(g.status(), EACCES);
    EXPECT_EQ(g.lock(1, 1), 0);
    EXPECT_TRUE(g.okay());
    EXPECT_EQ(f.unlock(0, 1), 0);
    EXPECT_EQ(g.lock(0, 1), 0);

    vfile h;
    // Deny-write is granted although f and g have the file open for writing. The same request from
    // k then fails because h is still open.
    EXPECT_GE(h.open(path("base.sqd"), VO_RDWR, VSH_DENYWR), 0);
    vfile k;
    EXPECT_EQ(k.open(path("base.sqd"), VO_RDWR, VSH_DENYWR), -1);
    EXPECT_EQ(k.status(), EACCES);

    EXPECT_EQ(f.close(), 0);
    EXPECT_FALSE(f.isopen());
    // Closing twice is reported as an error and does no harm to the object.
    EXPECT_EQ(f.close(), -1);
    EXPECT_EQ(f.status(), EBADF);
}

TEST_F(VFile, TextModeReadsAnyLineEndAndDropsTrailingCtrlZ) {
    const std::string p = path("areas.bbs");
    // The lines end in CR LF, a lone CR and a lone LF. The Ctrl-Z inside the fourth line is data
    // and stays; the one at the very end is dropped and must not appear as a fifth line.
    put(p, "one\r\ntwo\rthree\nfo\x1Aur\n\x1A");
    vfile t(p, "rt", VSH_DENYNO);
    char line[64];
    std::vector<std::string> got;
    while (t.fgets(line, sizeof line)) got.emplace_back(line);
    EXPECT_EQ(t.status(), vfile::kEndOfFile);
    EXPECT_EQ(got, (std::vector<std::string>{"one\n", "two\n", "three\n", "fo\x1Aur\n"}));

    vfile b(p, "rb", VSH_DENYNO);
    ASSERT_NE(b.fgets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "one\r\n");
    // A line longer than the buffer comes in bounded pieces.
    vfile c(p, "rt", VSH_DENYNO);
    // Room for 3 means two characters and the terminator.
    char tiny[3];
    ASSERT_NE(c.fgets(tiny, sizeof tiny), nullptr);
    EXPECT_STREQ(tiny, "on");
}

TEST_F(VFile, FileTimesInBothPackedForms) {
    const char* old_tz = ::getenv("TZ");
    // The value is copied because the later setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old_tz ? old_tz : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const std::string p = path("a.cfg");
    put(p, "x");
    struct timespec ts[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    // The day takes the low 5 bits, the month the next 4 and the years since 1980 the rest: 9 +
    // 288 + 10752 = 11049. The time below is packed in the same way, with 40 seconds stored as 20
    // two-second units.
    const std::uint32_t date = 9 | 9 << 5 | (2001 - 1980) << 9;
    const std::uint32_t time = 40 / 2 | 46 << 5 | 1 << 11;

    vfile f(p, VO_RDONLY, VSH_DENYNO);
    std::uint32_t stamp = 1;
    ASSERT_EQ(f.getftime(stamp), 0);
    EXPECT_EQ(stamp, date | time << 16);
    // Here the date is in the upper half, the reverse of getftime, so these values sort by time as
    // plain numbers. A missing file gives 0.
    EXPECT_EQ(file_ftime(p), date << 16 | time);
    EXPECT_EQ(file_ftime(path("none")), 0u);

    const std::string q = path("b.cfg");
    put(q, "y");
    struct timespec later[2] = {{1000000000 + 3600, 0}, {1000000000 + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, q.c_str(), later, 0), 0);
    EXPECT_GT(compare_file_times(q, p), 0);
    EXPECT_LT(compare_file_times(p, q), 0);

    // A variable that was not set must be removed again; setting it to an empty string would be a
    // different state.
    if (old_tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(PathHelpers, PrefixAndJoin) {
    const struct {
        // A path that ends in a separator is put in front of a bare name, but a name with a
        // directory or drive of its own replaces it. A path that already names a file wins over
        // the name, and a name starting with a dot is appended as an extension.
        const char *path, *name, *out;
    } prefix[] = {
        {"c:\\mail\\", "x.dat", "c:\\mail\\x.dat"},
        {"/fido/mail/", "x.dat", "/fido/mail/x.dat"},
        {"c:\\mail\\y.dat", "x.dat", "c:\\mail\\y.dat"},
        {"", "x.dat", "x.dat"},
        {"c:\\mail\\", "c:\\x.dat", "c:\\x.dat"},
        {"/fido/", "sub/x.dat", "sub/x.dat"},
        {"c:\\mail", ".ext", "c:\\mail.ext"},
    };
    for (const auto& c : prefix) EXPECT_EQ(prefix_path(c.path, c.name), c.out) << c.path;

    const struct {
        // Blanks around the directory are trimmed and backslashes become slashes. A blank name
        // gives an empty result, and a name with its own directory is used without dir.
        const char *dir, *name, *out;
    } join[] = {
        {"  c:/mail  ", "a.txt", "c:/mail/a.txt"},
        {"c:\\mail\\", "a.txt", "c:/mail/a.txt"},
        {"/fido", "   ", ""},
        {"", "a.txt", "a.txt"},
        {"/fido", "in\\a.pkt", "in/a.pkt"},
    };
    for (const auto& c : join) EXPECT_EQ(join_path_name(c.dir, c.name), c.out) << c.dir;

    std::string s = "c:/mail";
    // The separator added is a forward slash. One already at the end is converted, not doubled,
    // and an empty string becomes "/".
    add_backslash(s);
    EXPECT_EQ(s, "c:/mail/");
    s = "a\\b\\";
    add_backslash(s);
    EXPECT_EQ(s, "a/b/");
    s.clear();
    add_backslash(s);
    EXPECT_EQ(s, "/");
    s = "a\\b\\";
    strip_backslash(s);
    EXPECT_EQ(s, "a/b");
}

TEST(PathHelpers, CharFormsNeverWritePastTheirRoom) {
    // Each buffer sits before a guard that must survive.
    struct Guarded {
        char buf[8];
        char guard[8];
    } g;
    auto reset = [&] {
        std::memset(g.buf, 'x', sizeof g.buf);
        std::memset(g.guard, 'G', sizeof g.guard);
    };
    auto intact = [&] { return std::string(g.guard, 8) == "GGGGGGGG"; };

    reset();
    prefix_path_copy(g.buf, sizeof g.buf, "/very/long/directory/", "name.dat");
    EXPECT_STREQ(g.buf, "/very/l");
    EXPECT_TRUE(intact());

    reset();
    copy_dir_path(g.buf, sizeof g.buf, "c:\\abcdefghij");
    // The copy stops after 6 characters so that the closing separator and the terminator still fit
    // into 8 bytes.
    EXPECT_STREQ(g.buf, "c:/abc/");
    EXPECT_TRUE(intact());

    reset();
    // Seven characters and the terminator fill the buffer, so there is no room for a separator:
    // the call must return false and leave the text whole.
    std::strcpy(g.buf, "abcdefg");
    EXPECT_FALSE(add_backslash(g.buf, sizeof g.buf));
    EXPECT_STREQ(g.buf, "abcdefg");
    EXPECT_TRUE(intact());

    char text[16] = "a%VRN_T_LONGVAL";
    EXPECT_EQ(expand_env_vars(text, sizeof text), 0);  // unpaired: left alone
    EXPECT_STREQ(text, "a%VRN_T_LONGVAL");
    reset();
    std::strcpy(g.buf, "%VRN_A%");
    ::setenv("VRN_A", "0123456789abcdef", 1);
    // The 16-character value is cut to 7 characters plus terminator, and the call still reports an
    // expansion.
    EXPECT_EQ(expand_env_vars(g.buf, sizeof g.buf), 1);
    EXPECT_STREQ(g.buf, "0123456");
    EXPECT_TRUE(intact());
    ::unsetenv("VRN_A");

    // The longest configured path still gets its separator in a string.
    EXPECT_EQ(copy_dir_path(std::string(300, 'd')).size(), kMaxPath);
}

TEST_F(VFile, FileAndDirectoryTests) {
    put(path("Echo.MSG"), "abc");
    fs::create_directory(path("Sub"));
    EXPECT_TRUE(file_exists(path("echo.msg")));
    EXPECT_FALSE(file_exists(path("sub")));
    EXPECT_FALSE(file_exists(""));
    EXPECT_TRUE(is_directory(path("SUB\\")));
    // The root of a DOS drive counts as a directory without such a path existing on disk.
    EXPECT_TRUE(is_directory("c:\\"));
    EXPECT_TRUE(is_directory("/"));
    EXPECT_FALSE(is_directory(path("echo.msg")));
    EXPECT_EQ(file_size(path("ECHO.msg")), 3);
    EXPECT_EQ(file_size(path("none")), -1);

    const struct {
        const char* in;
        const char* out;
    } names[] = {{"c:\\fido\\x.msg", "x.msg"}, {"/a/b", "b"}, {"plain", "plain"}, {"dir/", ""}};
    for (const auto& c : names) EXPECT_STREQ(base_name(c.in), c.out);
    EXPECT_STREQ(base_name(nullptr), "<invalid>");
    // An all-ones pointer is treated like a null one and must be recognised before it is read
    // through.
    EXPECT_STREQ(base_name(reinterpret_cast<const char*>(~std::uintptr_t{0})), "<invalid>");

    EXPECT_TRUE(is_invalid_marker(""));
    EXPECT_TRUE(is_invalid_marker("::invalid::"));
    EXPECT_FALSE(is_invalid_marker("::INVALID:: "));

    EXPECT_TRUE(dir_supports_locking(dir));
    EXPECT_FALSE(dir_supports_locking(path("nowhere")));
    // The two entries are Echo.MSG and Sub, so the locking test has left no trial file behind. The
    // count must come before touch_file adds another.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    EXPECT_EQ(touch_file(path("flag.now")), 0);
    EXPECT_EQ(file_size(path("flag.now")), 0);
    // Touching an existing file must keep its content and find it under its other spelling.
    EXPECT_EQ(touch_file(path("echo.msg")), 0);
    EXPECT_EQ(get(path("Echo.MSG")), "abc");

    EXPECT_EQ(wipe_file(path("echo.msg")), 0);
    EXPECT_FALSE(fs::exists(path("Echo.MSG")));
    EXPECT_EQ(wipe_file(path("echo.msg")), -1);

    // The existing parent is found as Sub despite the spelling, while the new part keeps the case
    // it was given.
    EXPECT_EQ(make_dir(path("sub\\New\\")), 0);
    EXPECT_TRUE(fs::is_directory(path("Sub/New")));
}

TEST_F(VFile, PositionedReadsAndWritesLoopAndReportWhyTheyFail) {
    put(path("rec.dat"), "0123456789");
    vfile f(path("rec.dat"), VO_RDWR | VO_BINARY, VSH_DENYNO);
    ASSERT_TRUE(f.isopen());
    char buf[8] = {};
    EXPECT_EQ(vfile_read_at(f, 6, buf, sizeof buf), 4u);  // short at the end of the file
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(vfile_read_at(f, 20, buf, sizeof buf), 0u);
    // Starting from -1 shows that success really stores 0.
    int err = -1;
    EXPECT_TRUE(vfile_write_at(f, 12, "ab", 2, &err));  // past the end: the gap is filled
    EXPECT_EQ(err, 0);
    EXPECT_EQ(get(path("rec.dat")), std::string("0123456789\0\0ab", 14));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Pipes cannot be positioned, which makes the seek fail before any data moves; the read would
    // otherwise wait, because the write end is still open.
    vfile pipe_in(fds[0]), pipe_out(fds[1]);
    EXPECT_EQ(vfile_read_at(pipe_in, 0, buf, sizeof buf), 0u);  // the seek fails
    EXPECT_FALSE(vfile_write_at(pipe_out, 0, "x", 1, &err));
    EXPECT_EQ(err, ESPIPE);

    vfile closed;
    EXPECT_EQ(vfile_read_at(closed, 0, buf, sizeof buf), 0u);
    EXPECT_FALSE(vfile_write_at(closed, 0, "x", 1, &err));
    EXPECT_EQ(err, EBADF);
    vfile ro(path("rec.dat"), VO_RDONLY | VO_BINARY, VSH_DENYNO);
    // The file is open, but not for writing, and that gives the same EBADF as a closed one.
    EXPECT_FALSE(vfile_write_at(ro, 0, "x", 1, &err));
    EXPECT_EQ(err, EBADF);
    EXPECT_FALSE(vfile_write_at(ro, 0, "x", 1));  // no error wanted
}

// Whole-file reads take regular files (through a link too) and nothing else:
// a directory, whose length ext4 gives as the largest offset, a pipe with no
// writer or one whose writer never writes.
TEST_F(VFile, WholeFileReadsTakeRegularFilesOnly) {
    put(path("text"), "one\ntwo\n");
    fs::create_symlink(path("text"), path("link"));
    fs::create_directory(path("dir"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("held").c_str(), 0600), 0);
    // The writer of "held" keeps it open and writes nothing.
    const int reader = ::open(path("held").c_str(), O_RDONLY | O_NONBLOCK);
    // Opening a pipe for writing waits until it has a reader, so the non-blocking reader must be
    // opened first.
    const int writer = ::open(path("held").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const struct {
        const char* name;
        bool read;
    } cases[] = {{"text", true}, {"link", true}, {"dir", false}, {"fifo", false}, {"held", false}};
    for (const auto& c : cases) {
        const auto steps = [&] {
            // Both targets start with old content, so a refused read has to empty them to pass.
            std::string text = "old";
            std::vector<std::uint8_t> bytes{1};
            EXPECT_EQ(read_whole_file(path(c.name), VSH_DENYNO, text), c.read);
            EXPECT_EQ(text, c.read ? "one\ntwo\n" : "");
            EXPECT_EQ(read_whole_file(path(c.name), VSH_DENYNO, bytes), c.read);
            EXPECT_EQ(bytes.size(), c.read ? 8u : 0u);
            // The limit of 6 bytes would end in "one\ntw"; the unfinished second line is dropped
            // and "one\n" is left.
            EXPECT_EQ(read_regular_lines(path(c.name), VSH_DENYNO, 6, text), c.read);
            EXPECT_EQ(text, c.read ? "one\n" : "");
        };
        // A plain open of a pipe without a writer, or a read from a silent one, would wait
        // forever. The limit turns that into a test failure.
        EXPECT_TRUE(EndsWithin(10, steps)) << c.name;
    }
    ::close(writer);
    ::close(reader);
}

}  // namespace
