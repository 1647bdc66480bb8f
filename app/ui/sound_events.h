// Sound events: code anywhere raises an event by its id (the keyword hash of
// its name); the configuration maps ids to one of six built-in tunes on the
// beeper or to a sound file played on the sound device. Also the error beep,
// the start-up of the sound device and its clean-up at exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The keyword hash of an event's name.
using SoundEventId = std::uint16_t;

namespace SoundEv {
inline constexpr SoundEventId Attention = 3873, EditComment = 26156, EndOfMsgs = 38332,
                              JobDone = 43039, JobFailed = 52378, MsgIsLocal = 11222,
                              MsgToYou = 64375, SayBiBi = 54173, SearchFailed = 60244,
                              SearchSuccess = 11954;
// Raised without a name of their own; silent unless configured.
inline constexpr SoundEventId MsgDeleted = 6911, ShellStarted = 8465, AreaListShown = 17501,
                              ProgramStarted = 18763, ReaderEnded = 24720, Question = 45676,
                              MsgFromYou = 47819, TwitMsg = 50278, InternalEditor = 55877,
                              ErrorExit = 59841;
// Control ids: wait for the sound file to end (Esc stops it), stop it now,
// close it once it has finished.
inline constexpr SoundEventId WaitSound = 0xFFFF, StopSound = 0xFFFE, CloseSound = 0xFFFD;
}  // namespace SoundEv

// Built-in tune numbers.
namespace Tune {
inline constexpr std::uint32_t TheEnd = 0, GotIt = 1, TooBad = 2, ToYou = 3, SOS = 4, SayBiBi = 5,
                               None = 0xFFFF;
}

struct SoundSpec {
    static constexpr std::size_t kTextWidth = 259;
    std::uint8_t kind = 0;  // 1 tune, 2 sound file
    std::uint32_t tune = Tune::None;
    std::string text;  // the file name, or the tune name as written
};

// A text with an extension names a sound file; otherwise a tune by name
// (without regard to case), Tune::None for an unknown name. The text is kept.
void ParseSoundSpec(SoundSpec& spec, std::string_view text);

// 0 when a control id was handled or a sound started; -1 when the id is not
// configured or does not play, or without a configuration (then SOS sounds).
int HandleEvent(SoundEventId id);
// HandleEvent by the event's name.
int HandleEventName(const char* name);

// A tune on the beeper, or the file on the sound device (in the configured
// sound directory unless the name has one). Returns 0.
int PlaySound(const SoundSpec& spec);

// Plays a built-in tune unless the beep switch is off or sounds are muted.
// Returns the number.
int PlayTune(int number);

// The beep for a key or command that cannot act: the SayBiBi event.
void ErrorBeep();

// Start-up: sets up the sound device when some event plays a file.
void InitSoundcard();
// Waits for a playing file (Esc stops it) and releases the device.
void SoundcardExit();

// The notes of a tune: frequency in Hz (0 a pause) and duration in ms.
struct ToneStep {
    int hz;
    int ms;
};
std::vector<ToneStep> TuneSteps(int number);

// Where a tune goes (tests listen here); null plays nothing.
using TunePlayerFn = void (*)(int number, const std::vector<ToneStep>& steps);
extern TunePlayerFn tune_player;
// The program's player: the terminal bell once per tune, since a terminal can
// neither change the bell's pitch nor time it.
void RingBellForTune(int number, const std::vector<ToneStep>& steps);
