// Key bindings and key macros of the configuration.
#pragma once

struct CfgKeys {
    template <class Io>
    void io(Io&) {}
};
