// For fuzz targets of the application's readers: a fresh configuration record
// with its home in a temporary directory, quiet start-up options, the error
// exits (the library's and the application's) turned into an exception, and
// the console kept off the output. Every
// global it touches is put back when it goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/start/startup.h"
#include "app/ui/exits.h"
#include "arealists/importer.h"
#include "fuzz_files.h"
#include "lib/hooks.h"
#include "winkit/keyboard.h"

namespace vrn_fuzz {

// Sends standard output to /dev/null for its lifetime.
class quiet_stdout {
  public:
    quiet_stdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;

  private:
    int saved_ = -1;
};

class app_guard {
  public:
    explicit app_guard(const temp_dir& dir)
        : saved_cfg_(cfg),
          saved_importer_(importer),
          saved_opts_(StartOpts),
          saved_exit_(vhooks::error_exit),
          saved_event_(exit_hooks.handle_event),
          saved_add_(vhooks::add_area_def),
          saved_origin_(vhooks::area_origin_index),
          saved_foreign_(vhooks::foreign_cfg_file),
          saved_rewrite_(vhooks::rewrite_path_prefix),
          saved_cfg_error_(vhooks::cfg_error) {
        vhooks::error_exit = [](int type) { throw error_exit_thrown{type}; };
        // The application's error exit announces itself through this hook
        // before it ends the program.
        exit_hooks.handle_event = [](const char* event) -> int {
            if (std::strcmp(event, "FatalExit") == 0) throw error_exit_thrown{ErrorType};
            return 0;
        };
        StartOpts.quiet = true;
        StartOpts.mute = true;
        record_.paths.home_path = dir.path().string() + "/";
        cfg = &record_;
        importer = &importer_;
        ResetCfgReader();
        CfgParse.home = record_.paths.home_path;
        CfgParse.mute = true;
        CfgErrorCount = 0;
    }
    ~app_guard() {
        Areas.Clear();
        ResetAreaDefCounters();
        CfgSources.clear();
        ResetCfgReader();
        CfgErrorCount = 0;
        KeywordValue.clear();
        kbd_clear_stuffed();
        kbd_free_onkey_list();
        importer_.echoes.free_all();
        StartOpts = saved_opts_;
        importer = saved_importer_;
        cfg = saved_cfg_;
        vhooks::error_exit = saved_exit_;
        exit_hooks.handle_event = saved_event_;
        // An AREAFILE line installs the importer's hooks.
        vhooks::add_area_def = saved_add_;
        vhooks::area_origin_index = saved_origin_;
        vhooks::foreign_cfg_file = saved_foreign_;
        vhooks::rewrite_path_prefix = saved_rewrite_;
        vhooks::cfg_error = saved_cfg_error_;
        ErrorExitCount = 0;
        ErrorType = 0;
    }
    app_guard(const app_guard&) = delete;
    app_guard& operator=(const app_guard&) = delete;

    ConfigRecord& record() { return record_; }

  private:
    ConfigRecord* saved_cfg_;
    area_importer* saved_importer_;
    StartupOptions saved_opts_;
    vhooks::ErrorExitFn saved_exit_;
    int (*saved_event_)(const char*);
    vhooks::AddAreaDefFn saved_add_;
    vhooks::AreaOriginIndexFn saved_origin_;
    vhooks::ForeignCfgFileFn saved_foreign_;
    vhooks::RewritePathPrefixFn saved_rewrite_;
    vhooks::CfgErrorFn saved_cfg_error_;
    ConfigRecord record_;
    area_importer importer_;
    quiet_stdout quiet_;
};

}  // namespace vrn_fuzz
