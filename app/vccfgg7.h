// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK settings
// of the configuration.
#pragma once

#include <cstdint>

struct CfgScreen {
    // Seconds without a key before the program leaves as if the exit key was
    // pressed; 0 never. "-T" replaces it for one run.
    std::int32_t timeout = 0;

    template <class Io>
    void io(Io& io) {
        io(timeout);
    }
};
