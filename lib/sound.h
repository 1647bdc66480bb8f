// Sound: the sound device that plays sound files through the configured
// external player (absent without one), and the beeper (the terminal bell).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

class mci_sound {
  public:
    ~mci_sound() { unload(); }
    // -1 when no player is configured (the device is absent); else 0.
    int load();
    void unload();
    // -1 when the file cannot be read; else the file is open, 0.
    int open(std::string_view file);
    // 0 after closing an open file; 0xFFFF when none was open.
    int close();
    // Each returns 1 without an open file, else 0.
    int play();
    int stop();
    int pause();
    int resume();
    bool is_playing();
    bool loaded() const { return loaded_; }

  private:
    bool loaded_ = false;
    bool open_ = false;
    std::string file_;
    pid_t player_ = -1;
};

class soundcard {
  public:
    soundcard();
    ~soundcard();
    soundcard(const soundcard&) = delete;
    soundcard& operator=(const soundcard&) = delete;
    bool ok() const { return ok_; }
    int open(std::string_view file);
    int close();
    int play();
    int stop();
    bool is_playing();

  private:
    bool ok_ = false;
};

// The device of the one soundcard in the program (null while there is none).
extern mci_sound* sound_device;

// The error beep.
void beep();
