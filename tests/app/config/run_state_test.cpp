#include "app/config/run_state.h"

#include <gtest/gtest.h>

#include "app/ui/exits.h"
#include "tests/support/program_wiring.h"

namespace {

// The error exit learns whether a message is being written only through its hook.
TEST(RunState, ErrorExitSeesTheEditorActiveFlag) {
    const ProgramWiring wired;
    ASSERT_NE(exit_hooks.editor_active, nullptr);
    for (bool on : {true, false}) {
        EditorActive = on;
        EXPECT_EQ(exit_hooks.editor_active(), on);
    }
}

}  // namespace
