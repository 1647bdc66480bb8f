// Surroundings of a reader test: a headless 80x25 screen, a configuration of
// the test's own, an empty area list, the program's own wiring, *.MSG areas in
// a temporary directory, and reader services that count beeps and events.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/reader/reader.h"
#include "app/start/startup.h"
#include "app/ui/screen.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "tests/support/program_wiring.h"
#include "winkit/keyboard.h"
#include "winkit/window.h"

class ReaderEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        the_keyboard.quit_request = 0;
        ResetScreenUtils();
        saved_cfg_ = cfg;
        cfg = &rec_;
        rec_.areas.area_order = "";
        rec_.switches[Sw::AreaListStartMarked] = 0;
        saved_opts_ = StartOpts;
        // A test of another screen may have left it pointing into its own list.
        CurrentArea = nullptr;
        Areas.Clear();
        wired_.emplace();
        area_screen_hooks = AreaScreenHooks{};
        area_screen_hooks.ask_quit = [] { return 0; };
        char tmpl[] = "/tmp/vrn_reader_XXXXXX";
        root_ = mkdtemp(tmpl);
        FidoInit("lastread", false, false, 0, "");
        reader = ReaderState{};
        reader_services.error_beep = [] { ++beeps; };
        reader_services.handle_event = [](std::uint16_t id) { events.push_back(id); };
        beeps = 0;
        events.clear();
    }
    void TearDown() override {
        for (std::size_t i = 0; i < Areas.count(); ++i) {
            Area* a = Areas.at(i);
            if (a->is_open()) a->Close();
            // Settings made for an area chosen but never opened.
            if (a->settings) area_hooks.free_settings(a->settings);
            a->settings = nullptr;
        }
        Areas.Clear();
        CurrentArea = nullptr;
        FidoExit();
        std::filesystem::remove_all(root_);
        kbd_clear_stuffed();
        platform::term_in_reset();
        the_keyboard.quit_request = 0;
        wired_.reset();
        reader = ReaderState{};
        StartOpts = saved_opts_;
        cfg = saved_cfg_;
        win_close_all();
    }

    static inline int beeps = 0;
    static inline std::vector<std::uint16_t> events;

    ConfigRecord rec_;
    ConfigRecord* saved_cfg_ = nullptr;
    StartupOptions saved_opts_;
    std::optional<ProgramWiring> wired_;
    std::filesystem::path root_;
    std::uint32_t next_id_ = 100;
};
