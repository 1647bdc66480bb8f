// Sound events, tunes and sound files.
#include "app/ui/sound_events.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/crc.h"
#include "lib/exit_list.h"
#include "lib/file.h"
#include "lib/sound.h"
#include "lib/str_util.h"
#include "platform/ppath.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"

namespace {

constexpr vkey kEsc = 0x011B;

// The one sound card of the run; null while there is none.
std::unique_ptr<soundcard> the_soundcard;

bool muted() {
    return StartOpts.mute;
}

bool beeps_on() {
    return !cfg || cfg->switches[Sw::SoundBeeps] != 0;
}

// Waits while the device plays; a waiting key is read, and Esc stops it.
void wait_while_playing() {
    while (sound_device && sound_device->is_playing()) {
        if (kbd_key_available() != 0) {
            if (kbd_get_key(0) == kEsc) {
                sound_device->stop();
                return;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TunePlayerFn tune_player = nullptr;

void RingBellForTune(int, const std::vector<ToneStep>&) {
    beep();
}

void ParseSoundSpec(SoundSpec& spec, std::string_view text) {
    if (text.size() > SoundSpec::kTextWidth) text = text.substr(0, SoundSpec::kTextWidth);
    spec.text = std::string(text);
    const std::size_t sep = text.find_last_of("/\\:");
    const std::string_view base = sep == std::string_view::npos ? text : text.substr(sep + 1);
    if (base.find('.') != std::string_view::npos) {
        spec.kind = 2;
        spec.tune = Tune::None;
        return;
    }
    static constexpr struct {
        const char* name;
        std::uint32_t tune;
    } kTunes[] = {{"TheEnd", Tune::TheEnd}, {"GotIt", Tune::GotIt},     {"TooBad", Tune::TooBad},
                  {"ToYou", Tune::ToYou},   {"SayBiBi", Tune::SayBiBi}, {"SOS", Tune::SOS}};
    spec.kind = 1;
    spec.tune = Tune::None;
    for (const auto& t : kTunes)
        if (equal_nocase(base, t.name)) spec.tune = t.tune;
}

std::vector<ToneStep> TuneSteps(int number) {
    switch (number) {
        case Tune::TheEnd:
            return {{220, 111}, {110, 167}};
        case Tune::GotIt:
            return {{110, 56}, {220, 56}, {110, 56}, {220, 111}};
        case Tune::TooBad:
            return {{440, 111}, {220, 111}, {110, 167}};
        case Tune::ToYou:
            return {{100, 1}, {300, 1}, {500, 1}, {700, 1}, {900, 1}, {700, 1}, {500, 1}, {300, 1}};
        case Tune::SOS: {
            std::vector<ToneStep> s;
            auto three = [&s](int ms, int pause) {
                for (int i = 0; i < 3; ++i) {
                    s.push_back({1000, ms});
                    if (i < 2) s.push_back({0, pause});
                }
            };
            three(56, 111);
            s.push_back({0, 222});
            three(167, 167);
            s.push_back({0, 222});
            three(56, 111);
            return s;
        }
        case Tune::SayBiBi:
            return {{440, 111}};
        default:
            return {};
    }
}

int PlayTune(int number) {
    if (!beeps_on() || muted()) return number;
    const std::vector<ToneStep> steps = TuneSteps(number);
    if (!steps.empty() && tune_player) tune_player(number, steps);
    return number;
}

int PlaySound(const SoundSpec& spec) {
    if (spec.kind == 1) {
        PlayTune(static_cast<int>(spec.tune));
    } else if (spec.kind == 2 && !muted() && sound_device) {
        const std::string dir = cfg ? cfg->paths.sound_dir : std::string();
        const std::string name = ppath::resolve(prefix_path(dir, spec.text));
        if (sound_device->open(name) == 0) sound_device->play();
    }
    return 0;
}

int HandleEvent(SoundEventId id) {
    switch (id) {
        case SoundEv::WaitSound:
            wait_while_playing();
            return 0;
        case SoundEv::StopSound:
            if (sound_device) sound_device->stop();
            return 0;
        case SoundEv::CloseSound:
            if (sound_device && !sound_device->is_playing()) sound_device->close();
            return 0;
        default:
            break;
    }
    if (!cfg) {
        PlayTune(Tune::SOS);
        return -1;
    }
    const SoundEvent* e = cfg->screen.find_sound_event(id);
    if (!e || e->play != 1) return -1;
    SoundSpec spec;
    ParseSoundSpec(spec, e->spec);
    PlaySound(spec);
    return 0;
}

int HandleEventName(const char* name) {
    const std::string_view n = name ? name : "";
    // Events the frame raises by names of its own, which hash elsewhere.
    static constexpr struct {
        const char* name;
        SoundEventId id;
    } kAliases[] = {{"FatalExit", SoundEv::ErrorExit}, {"ShellStart", SoundEv::ShellStarted}};
    for (const auto& a : kAliases)
        if (equal_nocase(n, a.name)) return HandleEvent(a.id);
    return HandleEvent(keyword_hash(n));
}

void ErrorBeep() {
    if (beeps_on()) HandleEvent(SoundEv::SayBiBi);
}

void SoundcardExit() {
    if (the_soundcard && the_soundcard->ok()) wait_while_playing();
    the_soundcard.reset();
}

void InitSoundcard() {
    if (!cfg) return;
    bool files = false;
    for (const SoundEvent& e : cfg->screen.sound_events) {
        if (e.play != 1) continue;
        SoundSpec spec;
        ParseSoundSpec(spec, e.spec);
        if (spec.kind == 2) files = true;
    }
    if (!files) return;
    the_soundcard.reset();  // a device made before goes first: both share sound_device
    the_soundcard = std::make_unique<soundcard>();
    if (the_soundcard->ok()) {
        if (!StartOpts.quiet) std::printf("\n* Soundcard support was successfully initialized.");
        vatexit::register_exit_routine(SoundcardExit);
    } else {
        if (!StartOpts.quiet) std::printf("\n* Soundcard support could NOT be initialized!");
        SoundcardExit();
    }
    std::fflush(stdout);
}
