// Editor and composition settings of the configuration.
#pragma once

struct CfgEditorKw {
    template <class Io>
    void io(Io&) {}
};
