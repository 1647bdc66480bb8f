// Routines of the application that the library and the message-base drivers
// reach without linking to it. The application installs them at start-up; the
// defaults let the lower layers run (and be tested) on their own.
#pragma once

namespace vhooks {

// The program-wide fatal exit. Never returns. The default ends the process
// with 33 for a configuration error (type 9) and 34 for any other type.
using ErrorExitFn = void (*)(int error_type);
extern ErrorExitFn error_exit;

[[noreturn]] void call_error_exit(int error_type);

}  // namespace vhooks

namespace vhooks {

// The error type of the first error exit (0 while none happened). The memory
// report at exit lists every block only when the program is not ending through
// the error exit. The application installs it with its error exit.
using ErrorTypeFn = int (*)();
inline ErrorTypeFn recorded_error_type = nullptr;
inline int current_error_type() {
    return recorded_error_type ? recorded_error_type() : 0;
}

}  // namespace vhooks

#include <chrono>
#include <thread>

struct LineRecord;

namespace vhooks {

// The lock-retry prompt of the drivers: called after each refused open (lock
// flag 0) or lock (non-zero) with the attempt number from 1 up; 1 means try
// again (after a wait), 0 that the user gave up. Count 0 closes the prompt and
// returns 1. The default, for runs without a screen, waits half a second per
// try and gives up after the tenth.
using WaitLockRetryFn = int (*)(unsigned long count, int lock_flag, const char* name);
inline int default_wait_lock_retry(unsigned long count, int lock_flag, const char* name) {
    if (count == 0) return 1;
    if (count > 10) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 1;
}
inline WaitLockRetryFn wait_lock_retry = default_wait_lock_retry;

// The status line text of a driver at work (renumbering); the default shows nothing.
using DriverStatusFn = void (*)(const char* text);
inline DriverStatusFn driver_status = nullptr;
inline void call_driver_status(const char* text) {
    if (driver_status) driver_status(text);
}

// The line model's append for message dumps: a new line with a copy of the
// text behind `after` (a new list when null). Null: the drivers use the plain
// line records of the message record.
using AddLineFn = LineRecord* (*)(LineRecord* after, const char* text);
inline AddLineFn add_line = nullptr;

}  // namespace vhooks

// Area definitions for the area-list importers, which sit below the
// application: adding a filled record to the area list, and choosing the
// origin line index for an origin text. The area definitions install both
// before an import runs; unset, nothing is added and the index stays 0.
#include <cstdint>
#include <string_view>
struct AreaDef;
namespace vhooks {
using AddAreaDefFn = bool (*)(AreaDef& def);
inline AddAreaDefFn add_area_def = nullptr;
using AreaOriginIndexFn = std::uint32_t (*)(AreaDef& def, std::string_view text);
inline AreaOriginIndexFn area_origin_index = nullptr;
}  // namespace vhooks

// Help screens the Hudson-family drivers show: the size warning of a large
// text file (start-up goes on), and the help shown before a fatal base error.
// Unset, nothing is shown.
namespace vhooks {
using ShowHelpFn = void (*)();
inline ShowHelpFn show_size_warning_help = nullptr;
inline ShowHelpFn show_msgbase_error_help = nullptr;
}  // namespace vhooks

// Offered when a changed message is no longer in its base (another program
// deleted or purged it meanwhile): non-zero saves the text as a new message.
// Unset, the text is saved as a new message so that it is never lost.
namespace vhooks {
using OfferSaveAsNewFn = int (*)(const char* echo_id, std::uint32_t msgno);
inline OfferSaveAsNewFn offer_save_as_new = nullptr;
}  // namespace vhooks

// Configuration services the area-list importers use: registering a foreign
// file read while compiling (so that its change forces a recompile; the option
// text may say "-NOCHK"), rewriting a path through the configured path
// prefixes (direction 0 towards the local view), and reporting a configuration
// error (shown and counted). Unset: nothing is registered, paths stay as they
// are, and the error text goes to standard output uncounted.
#include <string>
namespace vhooks {
using ForeignCfgFileFn = void (*)(std::string_view path, std::string_view options);
inline ForeignCfgFileFn foreign_cfg_file = nullptr;
using RewritePathPrefixFn = void (*)(std::string& path, int direction);
inline RewritePathPrefixFn rewrite_path_prefix = nullptr;
using CfgErrorFn = void (*)(std::string_view text);
inline CfgErrorFn cfg_error = nullptr;
// Adding an address or an origin line found in another program's files to the
// configured ones (an address already there is not added again). Unset: nothing.
using CfgTextFn = void (*)(std::string_view text);
inline CfgTextFn cfg_address = nullptr;
inline CfgTextFn cfg_origin = nullptr;
// True when special areas get generated echo ids instead of their fixed ones.
using GeneratedFixedIdsFn = bool (*)();
inline GeneratedFixedIdsFn generated_fixed_ids = nullptr;
}  // namespace vhooks
