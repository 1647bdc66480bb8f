/*
 * Stores a sound spec's text unparsed, as kind 1 with no tune. Event and play calls return
 * constants or, for PlayTune, the number given, and make no sound.
 */
#include "app/vesound.h"

TunePlayerFn tune_player = nullptr;

void ParseSoundSpec(SoundSpec& spec, std::string_view text) {
    spec.kind = 1;
    spec.tune = Tune::None;
    spec.text = std::string(text);
}
int HandleEvent(SoundEventId) { return -1; }
int HandleEventName(const char*) { return -1; }
int PlaySound(const SoundSpec&) { return 0; }
int PlayTune(int number) { return number; }
void ErrorBeep() {}
void InitSoundcard() {}
void SoundcardExit() {}
std::vector<ToneStep> TuneSteps(int) { return {}; }
void InstallSoundHooks() {}
