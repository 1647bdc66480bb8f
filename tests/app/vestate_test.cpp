#include "app/vestate.h"

#include <gtest/gtest.h>

#include "app/vedoss.h"

namespace {

// The error exit learns whether a message is being written only through its hook.
TEST(RunState, ErrorExitSeesTheEditorActiveFlag) {
    const ExitHooks saved = exit_hooks;
    InstallRunStateHooks();
    ASSERT_NE(exit_hooks.editor_active, nullptr);
    for (bool on : {true, false}) {
        EditorActive = on;
        EXPECT_EQ(exit_hooks.editor_active(), on);
    }
    exit_hooks = saved;
}

}  // namespace
