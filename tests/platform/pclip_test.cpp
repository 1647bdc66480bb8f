/*
 * Checks the clipboard, the bell and the sound player by their outside effects. The terminal tests
 * put a recording object in place of the real output and compare the exact bytes sent; the sound
 * tests create small programs in a temporary directory, look them up or run them as child
 * processes. Terminal output and player are process-wide settings, so the tests set them back to
 * null or empty for those that follow.
 */
#include "platform/pclip.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/psound.h"

namespace {

// Both ways of failing can be switched separately: no terminal at all, or a terminal whose write
// fails and records nothing.
struct FakeTerminal : platform::terminal_out {
    bool terminal = true;
    bool fail = false;
    std::string written;
    bool is_terminal() override { return terminal; }
    bool write(std::string_view b) override {
        if (fail) return false;
        written += b;
        return true;
    }
};

class Terminal : public ::testing::Test {
  protected:
    void SetUp() override { platform::set_terminal_out(&term); }
    // Detached before the fixture and its term member are destroyed, so no pointer to it remains.
    void TearDown() override { platform::set_terminal_out(nullptr); }
    FakeTerminal term;
};

// The text goes out in base64 between the OSC 52 prefix and a BEL. The lengths cover each padding:
// 3 bytes need none, 2 and 5 need one sign, and the 13 bytes with the line break need two.
TEST_F(Terminal, ClipboardGoesOutAsOsc52) {
    struct Case {
        const char* text;
        const char* sequence;
    } cases[] = {
        {"Hello", "\x1b]52;c;SGVsbG8=\x07"},
        {"ab", "\x1b]52;c;YWI=\x07"},
        {"abc", "\x1b]52;c;YWJj\x07"},
        {"line 1\nline 2", "\x1b]52;c;bGluZSAxCmxpbmUgMg==\x07"},
    };
    for (const auto& c : cases) {
        term.written.clear();
        EXPECT_EQ(platform::clip_write_text(c.text), 1);
        EXPECT_EQ(term.written, c.sequence);
    }
    // An empty text clears the clipboard and reports 0.
    term.written.clear();
    // The 0 does not mean that nothing was sent: the sequence with an empty payload still goes
    // out.
    EXPECT_EQ(platform::clip_write_text(""), 0);
    EXPECT_EQ(term.written, "\x1b]52;c;\x07");
}

TEST_F(Terminal, ClipboardFailsWithoutATerminal) {
    term.terminal = false;
    EXPECT_EQ(platform::clip_write_text("text"), 0);
    EXPECT_EQ(term.written, "");
    // The terminal is back, so this second failure can come only from the write.
    term.terminal = true;
    term.fail = true;
    EXPECT_EQ(platform::clip_write_text("text"), 0);
}

TEST_F(Terminal, BellIsTheTerminalBell) {
    platform::terminal_bell();
    EXPECT_EQ(term.written, "\a");
    term.terminal = false;
    platform::terminal_bell();
    // Still a single bell: written was not cleared, so the second call added nothing.
    EXPECT_EQ(term.written, "\a");
}

// The player is the first of pw-play, paplay and aplay on the PATH, in that
// order of preference; a file that is not executable, or a directory, is no player.
TEST(Sound, DefaultPlayerIsFoundOnThePath) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vrn_player_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(root);
    // The mode is set explicitly after the file is closed, so it does not depend on the umask.
    auto tool = [&](const char* dir, const char* name, bool exec) {
        fs::create_directories(root / dir);
        std::ofstream(root / dir / name) << "#!/bin/sh\n";
        fs::permissions(root / dir / name, exec ? fs::perms::owner_all
                                                : fs::perms::owner_read | fs::perms::owner_write);
    };
    tool("a", "aplay", true);
    tool("b", "paplay", true);
    tool("c", "pw-play", false);                     // not executable
    fs::create_directories(root / "d" / "pw-play");  // a directory
    const std::string a = (root / "a").string(), b = (root / "b").string(),
                      c = (root / "c").string(), d = (root / "d").string();
    struct Case {
        std::string path;
        std::string player;
    };
    // In the first case b/paplay wins although a comes earlier on the path: the name decides
    // before the directory order does.
    const Case cases[] = {
        {a + ":" + b, b + "/paplay"},
        {c + ":" + d + ":" + a, a + "/aplay"},
        {c + ":" + d, ""},
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(platform::find_sound_player(k.path), k.player) << k.path;
    tool("e", "pw-play", true);
    EXPECT_EQ(platform::find_sound_player(a + ":" + b + ":" + (root / "e").string()),
              (root / "e" / "pw-play").string());
    fs::remove_all(root);
}

TEST(Sound, NoPlayerWhenSetEmpty) {
    platform::set_sound_player("");
    EXPECT_EQ(platform::sound_player(), "");
    // A failed start gives -1, which sound_running must accept and report as not running.
    EXPECT_EQ(platform::sound_start("anything.wav"), -1);
    EXPECT_FALSE(platform::sound_running(-1));
}

// The file name reaches the player as one argument; no shell sees it.
TEST(Sound, PlayerGetsTheFileAsOneArgument) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vrn_sound_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "player.sh";
    const auto out = dir / "played";
    {
        // The inner scope closes the script before it is started; a file still open for writing
        // may not be executable.
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" << out.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The player setting is split at blanks, and the double blank must not produce an empty
    // argument. The script therefore sees "fixed" as its first argument and the file name as its
    // second.
    platform::set_sound_player(script.string() + "  fixed");
    // If a shell read this name, the part after the semicolon would create the file checked for
    // below.
    const std::string hostile = "x; touch " + (dir / "pwned").string();
    const pid_t pid = platform::sound_start(hostile);
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waiting for the child ensures its output is complete before it is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "fixed|" + hostile);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

    // A player that keeps running until stopped.
    platform::set_sound_player("sleep");
    // The file name becomes the argument of sleep, so the process lasts 30 seconds, ample for the
    // checks.
    const pid_t p2 = platform::sound_start("30");
    ASSERT_GT(p2, 0);
    EXPECT_TRUE(platform::sound_running(p2));
    platform::sound_pause(p2);
    // A paused player still counts as running; only the stop ends it.
    EXPECT_TRUE(platform::sound_running(p2));
    platform::sound_stop(p2);
    EXPECT_FALSE(platform::sound_running(p2));

    platform::set_sound_player("");
    std::filesystem::remove_all(dir);
}

}  // namespace
