#include "lib/hooks.h"

#include <cstdlib>

namespace vhooks {

namespace {
void default_error_exit(int error_type) {
    std::_Exit(error_type == 9 ? 33 : 34);
}
}  // namespace

ErrorExitFn error_exit = default_error_exit;

void call_error_exit(int error_type) {
    if (error_exit) error_exit(error_type);
    // An installed exit that returns is a fault of its own; end anyway.
    std::_Exit(error_type == 9 ? 33 : 34);
}

}  // namespace vhooks
