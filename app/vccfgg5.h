// Reader, message-list and header-display settings of the configuration.
#pragma once

struct CfgReader {
    template <class Io>
    void io(Io&) {}
};
