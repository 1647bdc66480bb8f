/*
 * Tests the line decoders for base64, quoted-printable and uuencoded text, the base64 encoder, and
 * uudecode_file, which turns a whole message into a file. A decoder takes one line and an output
 * room and returns the end of what it wrote. The uuencode engine carries its alphabet and end mark
 * from line to line, so the order of its calls matters. The file tests work in a scratch directory
 * and judge by the returned path, empty on failure, and by what is on disk.
 */
#include "lib/codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The length comes from the returned end, not from a NUL, so decoded zero bytes survive. The
// engine is passed by reference to keep its state between lines; room must not exceed the 512
// bytes of out.
template <class Engine>
std::string Decode(Engine& e, std::string_view line, std::size_t room = 512) {
    char out[512];
    const char* end = e.decode(out, room, line);
    return std::string(out, static_cast<std::size_t>(end - out));
}

TEST(Codec, Base64AndQuotedPrintableLines) {
    struct Case {
        const char* in;
        const char* out;
    };
    base64_engine b64;
    // A character outside the alphabet ends the line: in "TW E=" the blank leaves T (19) and W
    // (22), 12 bits whose first 8 are 0x4D, 'M'.
    for (const Case& c : {Case{"TWFu", "Man"}, Case{"TWE=", "Ma"}, Case{"TW E=", "M"},
                          Case{"TWFuTWFu\r\n", "ManMan"}, Case{"", ""}, Case{"!TWFu", ""}})
        EXPECT_EQ(Decode(b64, c.in), c.out) << c.in;
    quoted_printable_engine qp;
    // An escape needs two hex digits, in either case; "=4x" has one and passes through unchanged.
    // A "=" with nothing but blanks behind it is a soft line break and vanishes.
    for (const Case& c :
         {Case{"a=3Db", "a=b"}, Case{"a=3", "a=3"}, Case{"a=3db", "a=b"}, Case{"soft=", "soft"},
          Case{"soft= \t\r\n", "soft"}, Case{"a=\tb", "a=\tb"}, Case{"=3D=", "="},
          Case{"=4x=41", "=4xA"}, Case{"=", ""}})
        EXPECT_EQ(Decode(qp, c.in), c.out) << c.in;

    // The room holds the terminator: nothing is written past it.
    char small[4] = {'x', 'x', 'x', 'x'};
    const char* end = b64.decode(small, 3, "TWFuTWFu");
    EXPECT_EQ(end, small + 2);
    EXPECT_STREQ(small, "Ma");
    EXPECT_EQ(small[3], 'x');
    EXPECT_EQ(qp.decode(small, 0, "abc"), small);  // no room: nothing at all
    EXPECT_EQ(small[0], 'M');
}

TEST(Codec, Base64EncodeRoundTrips) {
    char out[512];
    // The comma runs the encoder first, then compares out; the last argument turns the "=" padding
    // on or off.
    EXPECT_STREQ((base64_engine::encode(out, sizeof out, "Ma", 2, true), out), "TWE=");
    EXPECT_STREQ((base64_engine::encode(out, sizeof out, "Ma", 2, false), out), "TWE");
    EXPECT_STREQ((base64_engine::encode(out, sizeof out, "M", 1, true), out), "TQ==");
    EXPECT_STREQ((base64_engine::encode(out, sizeof out, "Man", 3, true), out), "TWFu");
    EXPECT_EQ(base64_engine::encode(out, sizeof out, "", 0, true), out);

    unsigned char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(255 - i);
    // Modulo 3 these lengths leave 2, 0 and 1 bytes, so each form of the last group is met. The
    // longest makes 344 characters, within the 512 of out.
    for (std::size_t n : {254u, 255u, 256u}) {
        const char* end = base64_engine::encode(out, sizeof out, all, n, true);
        base64_engine b64;
        const std::string back = Decode(b64, std::string_view(out, end - out));
        EXPECT_EQ(back, std::string(reinterpret_cast<const char*>(all), n)) << n;
    }
    // A short output buffer is cut, never overrun.
    char small[6] = "#####";
    base64_engine::encode(small, 4, "Man", 3, true);
    EXPECT_STREQ(small, "TWF");
    EXPECT_EQ(small[4], '#');
}

TEST(Codec, UuEngineLines) {
    uucode_engine uu;
    EXPECT_EQ(Decode(uu, "begin 644 cat.txt"), "");
    // '#' is 35 - 32 = 3 bytes; 0, V, % and T give 16, 54, 5 and 52, whose 24 bits spell "Cat".
    EXPECT_EQ(Decode(uu, "#0V%T"), "Cat");
    // Trailing blanks cut by a mail program are padded back.
    EXPECT_EQ(Decode(uu, "#"), std::string(3, '\0'));
    EXPECT_EQ(Decode(uu, "#00"), std::string("A\0\0", 3));
    EXPECT_EQ(Decode(uu, "`"), "");
    EXPECT_EQ(Decode(uu, "END"), "");
    EXPECT_TRUE(uu.ended());

    // A custom alphabet given in a "table" section over two lines.
    const std::string xx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The same engine goes on after its end line: "table" starts a new alphabet of 64 characters,
    // 32 from each line here, the trailing blanks not counted.
    EXPECT_EQ(Decode(uu, "table"), "");
    EXPECT_EQ(Decode(uu, xx.substr(0, 32) + "  "), "");
    EXPECT_EQ(Decode(uu, xx.substr(32)), "");
    // E has index 16 in this alphabet, so the line holds 16 bytes: 6 groups of 4 characters, with
    // the 2 spare bytes dropped.
    EXPECT_EQ(Decode(uu, "EG4JgP4wg65Vs65RjQalY6E++"), "Hello, xx world!");
    // A count larger than the room gives only what fits.
    EXPECT_EQ(Decode(uu, "EG4JgP4wg65Vs65RjQalY6E++", 6), "Hello");
}

class UudecodeFile : public ::testing::Test {
  protected:
    // The process id keeps parallel runs apart, and a leftover tree goes first so that old output
    // cannot satisfy a test.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vrn_uudecode." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Each call overwrites the same msg.txt, so an earlier input is gone after the next call.
    std::string Input(const std::string& text) {
        const fs::path p = dir_ / "msg.txt";
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

TEST_F(UudecodeFile, DecodesIntoTheDirectoryOnly) {
    std::string bytes;
    for (int i = 0; i < 90; ++i) bytes += static_cast<char>(i);
    // M counts 45 bytes, so two lines make the 90. The lead-in text, the blank line and the data
    // after "end" must add nothing, and the directories and "c:" are cut from the name.
    const std::string text =
        "Here is the file.\r\n"
        "begin 644 ../../evil/c:data.bin\r\n"
        "M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r\n"
        "\r\n"
        "M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9\r\n"
        "`\r\n"
        "end\r\n"
        "#0V%T\r\n";
    const std::string out = uudecode_file(Input(text), (dir_ / "out").string());
    EXPECT_EQ(out, (dir_ / "out" / "data.bin").string());
    EXPECT_EQ(Slurp(dir_ / "out" / "data.bin"), bytes);
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

TEST_F(UudecodeFile, XxTableAndIncompleteFiles) {
    const std::string xx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string text = "table\n" + xx.substr(0, 32) + "\n" + xx.substr(32) +
                             "\nbegin 644 hello.txt\nEG4JgP4wg65Vs65RjQalY6E++\n+\nend\n";
    EXPECT_EQ(uudecode_file(Input(text), (dir_ / "out/").string()),
              (dir_ / "out" / "hello.txt").string());
    EXPECT_EQ(Slurp(dir_ / "out" / "hello.txt"), "Hello, xx world!");

    // No "end": no name, though the part written stays; no "begin", or no
    // file name on it, or no input at all: nothing.
    EXPECT_EQ(uudecode_file(Input("begin 644 part.bin\n#0V%T\n"), (dir_ / "out").string()), "");
    EXPECT_EQ(Slurp(dir_ / "out" / "part.bin"), "Cat");
    EXPECT_EQ(uudecode_file(Input("#0V%T\nend\n"), (dir_ / "out").string()), "");
    EXPECT_EQ(uudecode_file(Input("begin 644\n#0V%T\nend\n"), (dir_ / "out").string()), "");
    EXPECT_EQ(uudecode_file(Input("begin 644 ..\n#0V%T\nend\n"), (dir_ / "out").string()), "");
    EXPECT_EQ(uudecode_file((dir_ / "missing").string(), (dir_ / "out").string()), "");
}

TEST_F(UudecodeFile, HiddenNamesAndExistingFiles) {
    const std::string cat = "begin 644 %s\n#0V%T\nend\n";
    auto text = [&](const char* name) {
        char buf[128];
        std::snprintf(buf, sizeof buf, cat.c_str(), name);
        return Input(buf);
    };
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // A name with a leading dot is refused even though no such file exists yet.
    EXPECT_EQ(uudecode_file(text(".profile"), out.string()), "");
    EXPECT_FALSE(fs::exists(out / ".profile"));

    std::ofstream(out / "keep.txt") << "mine";
    // Without consent an existing file stays as it was.
    EXPECT_EQ(uudecode_file(text("keep.txt"), out.string()), "");
    EXPECT_EQ(Slurp(out / "keep.txt"), "mine");
    std::string asked;
    // The callback gets the full target path and decides: false leaves the file and yields an
    // empty name, true lets it be replaced.
    EXPECT_EQ(uudecode_file(text("keep.txt"), out.string(),
                            [&](const std::string& p) {
                                asked = p;
                                return false;
                            }),
              "");
    EXPECT_EQ(asked, (out / "keep.txt").string());
    EXPECT_EQ(
        uudecode_file(text("keep.txt"), out.string(), [](const std::string&) { return true; }),
        (out / "keep.txt").string());
    EXPECT_EQ(Slurp(out / "keep.txt"), "Cat");
}

}  // namespace
