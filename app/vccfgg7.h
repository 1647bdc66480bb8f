// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK settings
// of the configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CfgScreen {
    static constexpr std::size_t kStyleSetWidth = 40;

    // Seconds without a key before the program leaves as if the exit key was
    // pressed; 0 never. "-T" replaces it for one run.
    std::int32_t timeout = 0;
    // Characters that must stand before an opening style marker and after a
    // closing one, and characters that may not stand inside styled text.
    std::string style_punct = std::string(" !?$%&()+,.:;<=>@[\\]^{|}~\"`\n\r\t");
    std::string style_stop;

    template <class Io>
    void io(Io& io) {
        io(timeout);
        io(style_punct);
        io(style_stop);
    }
};
