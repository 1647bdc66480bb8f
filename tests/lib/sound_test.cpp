#include "lib/sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lib/clipboard.h"
#include "platform/pclip.h"
#include "platform/psound.h"

namespace {

// Records output in written; setting terminal to false lets a test act as if no terminal were
// attached, although write itself would still succeed.
struct FakeTerminal : platform::terminal_out {
    bool terminal = true;
    std::string written;
    bool is_terminal() override { return terminal; }
    bool write(std::string_view b) override {
        written += b;
        return true;
    }
};

class Devices : public ::testing::Test {
  protected:
    void SetUp() override { platform::set_terminal_out(&term); }
    void TearDown() override {
        // The platform holds a pointer to term, which is destroyed with the fixture, so it has to
        // be unregistered first.
        platform::set_terminal_out(nullptr);
        platform::set_sound_player("");
    }
    FakeTerminal term;
};

TEST_F(Devices, ClipboardTurnsCodePageBytesIntoUtf8) {
    vclipboard clip;
    // 0x84 is a-umlaut and 0xC4 a horizontal frame line in code page 437.
    EXPECT_EQ(clip.write_text("\x84\xC4\n"), 1);
    EXPECT_EQ(term.written, platform::osc52_sequence("\xC3\xA4\xE2\x94\x80\n"));
    term.written.clear();
    EXPECT_EQ(clip.write_text(""), 0);
    EXPECT_EQ(term.written, platform::osc52_sequence(""));  // emptied
    // Without a terminal the same one-character write yields 0 instead of 1.
    term.terminal = false;
    EXPECT_EQ(clip.write_text("x"), 0);
    EXPECT_EQ(clip.open_read(), 0);
    char buf[8];
    EXPECT_EQ(clip.read_line(buf, sizeof buf), nullptr);
}

TEST_F(Devices, BeepRingsTheBell) {
    beep();
    EXPECT_EQ(term.written, "\a");
}

TEST_F(Devices, SoundDeviceIsAbsentWithoutAPlayer) {
    soundcard card;
    EXPECT_FALSE(card.ok());
    ASSERT_NE(sound_device, nullptr);
    EXPECT_EQ(card.open("/etc/hostname"), -1);
    EXPECT_EQ(card.play(), 1);
    EXPECT_EQ(card.stop(), 1);
    EXPECT_EQ(card.close(), 0xFFFF);
    EXPECT_FALSE(card.is_playing());
}

TEST_F(Devices, SoundDeviceWithAPlayer) {
    platform::set_sound_player("sleep");
    {
        // The inner scope ends the card's life before the last check, which expects the global
        // sound_device to be null again.
        soundcard card;
        EXPECT_TRUE(card.ok());
        EXPECT_EQ(card.open("/nonexistent/file.wav"), -1);
        // "sleep" takes the file name as its duration: a file named 30.
        const std::string file = ::testing::TempDir() + "30";
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        // The player gets the path, which sleep refuses; use a relative name.
        ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
        EXPECT_EQ(card.open("30"), 0);
        EXPECT_EQ(card.play(), 0);
        // The child is "sleep 30", so it is still running here unless the test stalls for half a
        // minute.
        EXPECT_TRUE(card.is_playing());
        EXPECT_EQ(card.stop(), 0);
        EXPECT_FALSE(card.is_playing());
        EXPECT_EQ(card.close(), 0);
        EXPECT_EQ(card.close(), 0xFFFF);
        remove(file.c_str());
    }
    EXPECT_EQ(sound_device, nullptr);
}

}  // namespace
