/*
 * Checks how sound events turn into tunes or sound files, and when they stay silent. An event id
 * is looked up in the configured table; a tune then goes to tune_player, replaced here by a
 * recorder, while a file goes to sound_device, which runs an external player. Sound files need a
 * configured file event and a player before InitSoundcard is called, or there is no device. The
 * last test raises events through the hooks of other modules, to see that their names reach the
 * same table.
 */
#include "app/ui/sound_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_screen.h"
#include "app/config/globals.h"
#include "app/start/startup.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "lib/crc.h"
#include "lib/sound.h"
#include "platform/psound.h"
#include "platform/pterm_in.h"
#include "support/keys.h"
#include "tests/support/program_wiring.h"
#include "winkit/keyboard.h"

namespace {

std::vector<int> played;  // tune numbers, in order
// Notes the number and drops the steps, so no tone sounds and a test can compare the order of
// tunes.
void record_tune(int number, const std::vector<ToneStep>&) {
    played.push_back(number);
}

// Swaps the configuration, start options and tune player for its own and restores them later. Each
// test gets a sound directory named after the run's seed and the test.
class SoundEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::term_in_reset();
        kbd_clear_stuffed();
        saved_cfg_ = cfg;
        cfg = &rec_;
        saved_opts_ = StartOpts;
        // Muting silences tunes and files alike, so it must be off for the recorder to see
        // anything.
        StartOpts.mute = false;
        StartOpts.quiet = true;
        saved_player_ = tune_player;
        tune_player = record_tune;
        played.clear();
        dir_ = std::filesystem::temp_directory_path() /
               ("vesound_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // The slash is added because path.string() does not end in one here.
        rec_.paths.sound_dir = dir_.string() + "/";
    }
    void TearDown() override {
        // Shuts the device down first, while the sound directory still exists and before the
        // player command is cleared.
        SoundcardExit();
        platform::set_sound_player("");
        kbd_clear_stuffed();
        tune_player = saved_player_;
        StartOpts = saved_opts_;
        cfg = saved_cfg_;
        std::filesystem::remove_all(dir_);
    }
    // A sound file and a player that plays until it is stopped.
    void with_sound_file(const char* name) {
        // An empty file is enough, since the player just has to keep running on it. Configure a
        // file event before calling this: without one InitSoundcard makes no device and the check
        // below fails.
        std::ofstream(dir_ / name) << "";
        platform::set_sound_player("tail -f");
        InitSoundcard();
        ASSERT_NE(sound_device, nullptr);
    }
    // Asks by calling close(), which answers 0xFFFF when no file is open. False also when there is
    // no device.
    static bool nothing_open() { return sound_device && sound_device->close() == 0xFFFF; }

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    StartupOptions saved_opts_;
    TunePlayerFn saved_player_ = nullptr;
    std::filesystem::path dir_;
};

TEST(SoundSpecs, NamesTunesAndFiles) {
    // Kind 2 is a name ending in .wav in either case; anything else is kind 1, a tune name. An
    // unknown name such as Fanfare stays kind 1 with no tune, and directories before the name are
    // ignored. The text is kept exactly as written.
    const struct {
        const char* text;
        int kind;
        std::uint32_t tune;
    } cases[] = {
        {"TheEnd", 1, Tune::TheEnd},     {"gotit", 1, Tune::GotIt},
        {"TOOBAD", 1, Tune::TooBad},     {"ToYou", 1, Tune::ToYou},
        {"SOS", 1, Tune::SOS},           {"SayBiBi", 1, Tune::SayBiBi},
        {"Fanfare", 1, Tune::None},      {"ding.wav", 2, Tune::None},
        {"snd/Ding.WAV", 2, Tune::None}, {"C:\\SND\\TADA.WAV", 2, Tune::None},
        {"snd.d/GotIt", 1, Tune::GotIt},  // a dot in a directory is no extension
    };
    for (const auto& c : cases) {
        SoundSpec s;
        ParseSoundSpec(s, c.text);
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.tune, c.tune) << c.text;
        EXPECT_EQ(s.text, c.text);
    }
}

TEST(SoundSpecs, TunesHaveTheirNotes) {
    // Adds up the durations, so these checks notice a changed length but not a changed pitch or
    // order.
    auto total = [](int n) {
        int ms = 0;
        for (const ToneStep& s : TuneSteps(n)) ms += s.ms;
        return ms;
    };
    EXPECT_EQ(TuneSteps(Tune::SayBiBi).size(), 1u);
    EXPECT_EQ(TuneSteps(Tune::SayBiBi)[0].hz, 440);
    EXPECT_EQ(total(Tune::TheEnd), 111 + 167);
    // TooBad is one 111 ms step longer than TheEnd: 111 + 278 = 389 ms.
    EXPECT_EQ(total(Tune::TooBad), 111 + total(Tune::TheEnd));
    EXPECT_EQ(total(Tune::GotIt), 56 * 3 + 111);
    EXPECT_EQ(total(Tune::ToYou), 8);
    // Three short steps and three long ones with their gaps, then the short group again, with 222
    // ms between groups: 2059 ms in all.
    EXPECT_EQ(total(Tune::SOS),
              3 * 56 + 2 * 111 + 222 + 3 * 167 + 2 * 167 + 222 + 3 * 56 + 2 * 111);
    // Numbers without a tune give an empty list, so a caller can loop over the result without
    // checking first.
    EXPECT_TRUE(TuneSteps(6).empty());
    EXPECT_TRUE(TuneSteps(static_cast<int>(Tune::None)).empty());
}

TEST_F(SoundEvents, EventsPlayTheirConfiguredTunes) {
    // These lines go into the fixture's record through cfg, on top of the built-in events that the
    // table below also expects.
    CfgSoundEvent("Startup PLAY SOS");
    CfgSoundEvent("JobDone PLAY TooBad");  // replaces the built-in GotIt
    CfgSoundEvent("EndOfMsgs OFF");
    CfgSoundEvent("Fanfare PLAY Fanfare");
    // A return of 0 means the event was handled, even if no tune sounded; -1 means it has no entry
    // or its entry is not PLAY.
    const struct {
        SoundEventId id;
        int ret;
        std::vector<int> tunes;
    } cases[] = {
        {SoundEv::Attention, 0, {Tune::ToYou}},
        {SoundEv::JobFailed, 0, {Tune::TooBad}},
        {SoundEv::MsgToYou, 0, {Tune::ToYou}},
        {SoundEv::SearchSuccess, 0, {Tune::GotIt}},
        {SoundEv::SearchFailed, 0, {Tune::TooBad}},
        {SoundEv::SayBiBi, 0, {Tune::SayBiBi}},
        {SoundEv::JobDone, 0, {Tune::TooBad}},
        {SoundEv::ProgramStarted, 0, {Tune::SOS}},
        {SoundEv::EndOfMsgs, -1, {}},      // not PLAY
        {keyword_hash("Fanfare"), 0, {}},  // an unknown tune plays nothing, and is no error
        {SoundEv::Question, -1, {}},       // not configured
        {SoundEv::WaitSound, 0, {}},       // control ids never look at the table
        {SoundEv::StopSound, 0, {}},
        {SoundEv::CloseSound, 0, {}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a tune left from the one before cannot pass for this one.
        played.clear();
        EXPECT_EQ(HandleEvent(c.id), c.ret) << c.id;
        EXPECT_EQ(played, c.tunes) << c.id;
    }
    played.clear();
    // Raising by name ignores case: "jobfailed" finds JobFailed.
    EXPECT_EQ(HandleEventName("jobfailed"), 0);
    EXPECT_EQ(played, std::vector<int>{Tune::TooBad});
}

TEST_F(SoundEvents, ErrorBeepBeepSwitchMuteAndNoConfiguration) {
    ErrorBeep();
    EXPECT_EQ(played, std::vector<int>{Tune::SayBiBi});

    played.clear();
    rec_.switches[Sw::SoundBeeps] = 0;
    ErrorBeep();
    HandleEvent(SoundEv::JobDone);
    // The return value is the tune number even when the beeps are off, so it does not tell whether
    // anything sounded.
    EXPECT_EQ(PlayTune(Tune::GotIt), static_cast<int>(Tune::GotIt));
    EXPECT_TRUE(played.empty());

    rec_.switches[Sw::SoundBeeps] = 1;
    // The beeps are back on at this point, so the silence that follows comes from muting alone.
    StartOpts.mute = true;
    ErrorBeep();
    HandleEvent(SoundEv::JobDone);
    EXPECT_TRUE(played.empty());

    // A fatal error before the configuration exists sounds SOS.
    StartOpts.mute = false;
    cfg = nullptr;
    // The result is -1 as for an event that is not configured, yet SOS is played, so the return
    // value alone does not show silence.
    EXPECT_EQ(HandleEvent(SoundEv::ErrorExit), -1);
    EXPECT_EQ(played, std::vector<int>{Tune::SOS});
}

TEST_F(SoundEvents, SoundFilesPlayStopAndClose) {
    // Replaces the built-in tune of JobDone. It has to come before with_sound_file, which needs a
    // file event to get a device.
    CfgSoundEvent("JobDone PLAY ding.wav");
    with_sound_file("ding.wav");

    EXPECT_EQ(HandleEvent(SoundEv::JobDone), 0);
    EXPECT_TRUE(sound_device->is_playing());
    // A file goes to the device and never reaches the tune player.
    EXPECT_TRUE(played.empty());
    HandleEvent(SoundEv::CloseSound);  // still playing: stays open
    EXPECT_TRUE(sound_device->is_playing());

    HandleEvent(SoundEv::StopSound);
    EXPECT_FALSE(sound_device->is_playing());
    HandleEvent(SoundEv::CloseSound);  // the finished file is closed
    EXPECT_TRUE(nothing_open());

    // Waiting for the end: Esc stops the sound.
    HandleEvent(SoundEv::JobDone);
    ASSERT_TRUE(sound_device->is_playing());
    // The player does not end by itself, so the key must be waiting before WaitSound is called.
    // The wait also takes the key out of the queue, as the last check shows.
    kbd_stuff_key(kEsc);
    EXPECT_EQ(HandleEvent(SoundEv::WaitSound), 0);
    EXPECT_FALSE(sound_device->is_playing());
    EXPECT_FALSE(kbd_has_stuffed());

    // Beeps off: files still play. Muted: nothing does.
    HandleEvent(SoundEv::StopSound);
    rec_.switches[Sw::SoundBeeps] = 0;
    HandleEvent(SoundEv::JobDone);
    EXPECT_TRUE(sound_device->is_playing());
    // Stop, then close: CloseSound leaves a playing file alone, so the order matters. The muted
    // check then starts with nothing playing.
    HandleEvent(SoundEv::StopSound);
    HandleEvent(SoundEv::CloseSound);
    StartOpts.mute = true;
    HandleEvent(SoundEv::JobDone);
    EXPECT_FALSE(sound_device->is_playing());
}

TEST_F(SoundEvents, DeviceIsSetUpOnlyForFileSoundsAndAPlayer) {
    // Only tunes configured: no device.
    platform::set_sound_player("tail -f");
    InitSoundcard();
    EXPECT_EQ(sound_device, nullptr);

    // A file sound but no player: the device is absent and file sounds are silent.
    CfgSoundEvent("JobDone PLAY ding.wav");
    platform::set_sound_player("");
    InitSoundcard();
    EXPECT_EQ(sound_device, nullptr);
    // The event still counts as handled, and no tune is played in place of the file.
    EXPECT_EQ(HandleEvent(SoundEv::JobDone), 0);
    EXPECT_TRUE(played.empty());

    // A missing file opens nothing.
    with_sound_file("other.wav");
    HandleEvent(SoundEv::JobDone);
    EXPECT_FALSE(sound_device->is_playing());
}

TEST_F(SoundEvents, HooksRaiseEventsByName) {
    // Needs a name: a temporary would be destroyed at the end of the statement, before the hooks
    // are used.
    const ProgramWiring wired;
    // Set again after the wiring, so the recorder is in place whatever player the wiring chose.
    tune_player = record_tune;
    ASSERT_NE(status_sound_poll, nullptr);
    area_screen_hooks.sound_event("JobDone");
    area_hooks.sound_event("JobFailed");
    exit_hooks.play_tune(Tune::SOS);
    // Arealist has no entry yet, so it gives -1 and adds no tune. Once an entry is added below,
    // the same name plays ToYou.
    EXPECT_EQ(exit_hooks.handle_event("Arealist"), -1);
    EXPECT_EQ(played, (std::vector<int>{Tune::GotIt, Tune::TooBad, Tune::SOS}));

    // The unnamed events by the names the other modules raise them with.
    played.clear();
    CfgSoundEvent("DosShell PLAY GotIt");  // hashes to the shell event
    // These entries go straight into the table by id, without passing through CfgSoundEvent.
    // Raising "FatalExit", "Arealist" and "Startup" must then find them.
    rec_.screen.sound_events.push_back({SoundEv::ErrorExit, 1, "SOS"});
    rec_.screen.sound_events.push_back({SoundEv::AreaListShown, 1, "ToYou"});
    rec_.screen.sound_events.push_back({SoundEv::ProgramStarted, 1, "TheEnd"});
    EXPECT_EQ(exit_hooks.handle_event("ShellStart"), 0);
    EXPECT_EQ(exit_hooks.handle_event("FatalExit"), 0);
    area_screen_hooks.sound_event("Arealist");
    EXPECT_EQ(exit_hooks.handle_event("Startup"), 0);
    EXPECT_EQ(played, (std::vector<int>{Tune::GotIt, Tune::SOS, Tune::ToYou, Tune::TheEnd}));
}

}  // namespace
