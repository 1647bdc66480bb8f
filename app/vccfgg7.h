// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK settings
// of the configuration.
#pragma once

struct CfgScreen {
    template <class Io>
    void io(Io&) {}
};
