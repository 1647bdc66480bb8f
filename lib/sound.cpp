/*
 * Plays one sound file at a time through an external player process that player_ keeps track of. A
 * soundcard owns the single global sound_device and forwards to it, giving each call's failure
 * value while there is none. The device goes through load, open, then play, pause, resume and
 * stop, and last close; open refuses a file until load has found a player.
 */
#include "lib/sound.h"

#include "platform/psound.h"

mci_sound* sound_device = nullptr;

int mci_sound::load() {
    if (platform::sound_player().empty()) return -1;
    loaded_ = true;
    return 0;
}

void mci_sound::unload() {
    if (!loaded_) return;
    if (open_) close();
    loaded_ = false;
}

int mci_sound::open(std::string_view file) {
    // The file held so far is closed first, so it is gone even when the new one turns out
    // unreadable.
    if (open_) close();
    if (!loaded_ || !platform::sound_file_readable(file)) return -1;
    file_ = std::string(file);
    open_ = true;
    return 0;
}

int mci_sound::close() {
    if (!open_) return 0xFFFF;
    platform::sound_stop(player_);
    player_ = -1;
    open_ = false;
    file_.clear();
    return 0;
}

int mci_sound::play() {
    if (!open_) return 1;
    platform::sound_stop(player_);  // plays again from the start
    player_ = platform::sound_start(file_);
    return 0;
}

int mci_sound::stop() {
    if (!open_) return 1;
    platform::sound_stop(player_);
    player_ = -1;
    return 0;
}

int mci_sound::pause() {
    if (!open_) return 1;
    platform::sound_pause(player_);
    return 0;
}

int mci_sound::resume() {
    if (!open_) return 1;
    platform::sound_resume(player_);
    return 0;
}

bool mci_sound::is_playing() {
    return open_ && platform::sound_running(player_);
}

soundcard::soundcard() {
    delete sound_device;
    sound_device = new mci_sound;
    // When load fails the device stays allocated but not loaded, so open on it gives -1.
    ok_ = sound_device->load() == 0;
}

soundcard::~soundcard() {
    if (sound_device) sound_device->unload();
    delete sound_device;
    sound_device = nullptr;
}

int soundcard::open(std::string_view file) {
    return sound_device ? sound_device->open(file) : -1;
}
int soundcard::close() {
    return sound_device ? sound_device->close() : 0xFFFF;
}
int soundcard::play() {
    return sound_device ? sound_device->play() : 1;
}
int soundcard::stop() {
    return sound_device ? sound_device->stop() : 1;
}
bool soundcard::is_playing() {
    return sound_device && sound_device->is_playing();
}

void beep() {
    platform::terminal_bell();
}
