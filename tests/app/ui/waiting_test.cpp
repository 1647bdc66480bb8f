/*
 * Exercises the prompt shown while another process holds a file, the idle routine run during key
 * waits, and the screen blanker. Real locks come from a forked child, while the retry hook is
 * replaced by a recorder that calls the real prompt, notes what the screen shows and can free the
 * child at a chosen try. The rest runs on a headless 25 by 80 screen with a manual clock and with
 * keys queued before the code that reads them. The fixture resets the globals the tests share,
 * then puts the configuration pointer and the hook back.
 */
#include "app/ui/waiting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config/globals.h"
#include "app/start/startup.h"
#include "app/ui/screen.h"
#include "lib/hooks.h"
#include "msgbase/area.h"
#include "platform/pscreen.h"
#include "platform/psignal.h"
#include "platform/pterm_in.h"
#include "platform/ptime.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

namespace fs = std::filesystem;

// Keeps only the low byte of each cell, the character, so that the text can be searched whatever
// its colours are.
std::string waiting_row_text(int row) {
    std::string s;
    for (int c = 0; c < platform::screen_cols(); ++c)
        s += static_cast<char>(vid_read_cell(row, c) & 0xFF);
    return s;
}

// Whole cells, row after row, so cell (r, c) sits at index r * columns + c. Callers use this to
// compare the screen before and after, and to cut off its last row.
std::vector<vcell> waiting_screen_cells() {
    std::vector<vcell> v;
    for (int r = 0; r < platform::screen_rows(); ++r)
        for (int c = 0; c < platform::screen_cols(); ++c) v.push_back(vid_read_cell(r, c));
    return v;
}

// Another process holding a file the way other mail programs do: a classic
// fcntl lock on byte 0, or a deny-write open (flock). It lets go when told.
class Holder {
  public:
    // Returns only after the child has reported over the ready pipe, so held() is settled before
    // the test touches the file. The child then blocks on the go pipe and keeps its lock. It has
    // to be a separate process, because fcntl locks of one process never conflict with each other.
    Holder(const std::string& path, bool byte_lock) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            int fd = ::open(path.c_str(), O_RDWR);
            bool held = false;
            if (fd >= 0) {
                if (byte_lock) {
                    // F_SETLK fails at once instead of waiting, so the parent gets its answer even
                    // when the lock is refused.
                    struct flock fl {};
                    fl.l_type = F_WRLCK;
                    fl.l_whence = SEEK_SET;
                    fl.l_start = 0;
                    fl.l_len = 1;
                    held = ::fcntl(fd, F_SETLK, &fl) == 0;
                } else {
                    held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                }
            }
            // A failed open or lock is reported too, as 'n'; without that byte the parent would
            // wait on its read. The child leaves through _exit, so the test program's exit
            // handlers and buffered output, copied by the fork, do not run a second time.
            char c = held ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        // If the child dies early or the fork fails, the read meets end of file and returns 0, so
        // held_ becomes false. That works only because the parent has closed its own write end
        // first.
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~Holder() { release(); }
    bool held() const { return held_; }
    // Can be called more than once: pid_ becomes -1 the first time, so the destructor does nothing
    // after the recorder has already let the child go. Waiting for the child matters, as its lock
    // is certain to be gone only when it has exited, and the next try may follow directly.
    void release() {
        if (pid_ <= 0) return;
        // Any byte will do; the child only waits for its read to return.
        char c = 'x';
        (void)!::write(go_, &c, 1);
        ::close(go_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

// One call of the prompt, with the screen as it stood just after. info_row is the row below
// DialogRow(), where the prompt writes its text, and status_row is the bottom line.
struct PromptSeen {
    unsigned long count;
    int result;
    int info_window;
    std::string info_row;
    std::string status_row;
};

// Records what the prompt showed on each call; lets the holder go at a try.
std::vector<PromptSeen> seen;
// Not owned. It points to a Holder local to a test, so SetUp clears it before another test could
// follow a dead pointer.
Holder* release_holder = nullptr;
// Compared with the count passed to the hook: 3 frees the file during the third refusal, so that
// the fourth try succeeds.
unsigned long release_at = 0;

// Calls the real prompt first, so the rows recorded are the ones it has just drawn, and frees the
// holder last, so the refusal is on record before a try can succeed. The result is passed on
// unchanged, because the retry loop gives up when it is 0.
int recording_retry(unsigned long count, int lock_flag, const char* name) {
    int r = WaitLockRetry(count, lock_flag, name);
    seen.push_back({count, r, ScreenState.info_window, waiting_row_text(DialogRow() + 1),
                    waiting_row_text(platform::screen_rows() - 1)});
    if (release_holder && count == release_at) release_holder->release();
    return r;
}

class WaitTest : public ::testing::Test {
  protected:
    // Old windows are closed before the screen is replaced, and the status window is opened last,
    // on the new screen and with the settings already reset.
    void SetUp() override {
        win_close_all();
        platform::screen_use_headless(25, 80);
        platform::term_in_reset();
        kbd_clear_stuffed();
        // Time stands still at a fixed moment, so limits can be met to the millisecond without
        // real waiting.
        platform::use_manual_clock({1'700'000'000, 0});
        ResetScreenUtils();
        ScreenSettings = ScreenUtilSettings{};
        StartOpts = StartupOptions{};
        record_ = ConfigRecord{};
        // The old pointer is saved before cfg is aimed at record_. TearDown has to put it back,
        // since record_ dies with the fixture.
        saved_cfg_ = cfg;
        cfg = &record_;
        idle_hooks = IdleHooks{};
        ask_really_exit = nullptr;
        saved_hook_ = vhooks::wait_lock_retry;
        vhooks::wait_lock_retry = recording_retry;
        seen.clear();
        release_holder = nullptr;
        // The process id keeps test programs running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("vewait_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        file_ = (dir_ / "echomail.sqd").string();
        int fd = ::open(file_.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        (void)!::write(fd, "data", 4);
        ::close(fd);
        OpenStatusWindow();
    }
    void TearDown() override {
        vhooks::wait_lock_retry = saved_hook_;
        cfg = saved_cfg_;
        // Needed when a failed assertion leaves the blanker test early, with the flag still set to
        // 1.
        kbd_hotkeys_off = 0;
        kbd_clear_stuffed();
        platform::term_in_reset();
        platform::use_real_clock();
        win_close_all();
        ResetScreenUtils();
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    ConfigRecord record_;
    ConfigRecord* saved_cfg_ = nullptr;
    vhooks::WaitLockRetryFn saved_hook_ = nullptr;
    fs::path dir_;
    std::string file_;
};

// Runs the same wait twice, against a byte lock and against a refused open. The recorder should
// see the counts 1, 2, 3 and then 0, the call that takes the prompt away.
TEST_F(WaitTest, RetriesBehindThePromptUntilTheOtherProcessLetsGo) {
    struct Case {
        bool byte_lock;
        const char* status;  // status text of the first retry
    } cases[] = {
        {true, "Lock retry (1). Press ESC to exit Vireon."},
        {false, "Open retry (1). Press ESC to exit Vireon."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte_lock ? "byte-range lock" : "deny-write open");
        seen.clear();
        SetStatusLine("Reading TEST.ECHO");
        // A reader view over the screen above the status line is the active window.
        const int view = win_open(0, 0, 23, 79, 5, 0x17, 0x17);
        ASSERT_GT(view, 0);
        win_print(3, 0, 0x17, "message text");
        // Taken with the view drawn and before any prompt, as the picture the wait has to give
        // back.
        const auto before = waiting_screen_cells();
        Holder holder(file_, c.byte_lock);
        ASSERT_TRUE(holder.held());
        release_holder = &holder;
        release_at = 3;
        // Keys other than Esc are kept for after the wait, in the order typed;
        // the wait goes on.
        kbd_stuff_key('x');
        kbd_stuff_key(0x3B00);
        // These two arrive through the terminal, while the two above are stuffed straight into the
        // keyboard, so both ways in are covered.
        platform::term_in_inject("yz");

        int fd = -1, rc = -1;
        if (c.byte_lock) {
            // This open must succeed, so it denies nothing, and the refusals come from the lock.
            // In the other branch the deny-write open itself clashes with the child's flock and is
            // what gets retried.
            fd = pfile::open_shared(file_, pfile::kReadWrite, pfile::kDenyNone);
            ASSERT_GE(fd, 0);
            rc = msgbase_lock_retry(fd, 0, 1, file_);
        } else {
            msgbase_open_result r = msgbase_open_retry(file_, pfile::kReadWrite, pfile::kDenyWrite);
            fd = r.fd;
            // Brings the open to the same scale as the lock: 0 for a file in hand, -1 for giving
            // up, otherwise the error.
            rc = r.gave_up ? -1 : (fd >= 0 ? 0 : r.error);
        }
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(seen.size(), 4u);  // three refusals, then the closing call
        for (unsigned long i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[i].count, i + 1);
            EXPECT_GT(seen[i].info_window, 0);
            EXPECT_NE(seen[i].info_row.find(" Wait: " + file_ + " is locked "), std::string::npos)
                << seen[i].info_row;
        }
        EXPECT_NE(seen[0].status_row.find(c.status), std::string::npos) << seen[0].status_row;
        EXPECT_NE(seen[2].status_row.find("retry (3)"), std::string::npos);
        EXPECT_EQ(seen[3].count, 0u);
        EXPECT_EQ(seen[3].info_window, -1);
        // The window is gone and the status line shows what it showed before
        // (its clock has gone on meanwhile).
        auto after = waiting_screen_cells();
        // Row 24, the status line, starts at cell 24 * 80 = 1920. Only the cells before it must
        // match exactly.
        const std::size_t last_row = static_cast<std::size_t>(24 * 80);
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + last_row, before.begin()));
        EXPECT_NE(waiting_row_text(24).find("Reading TEST.ECHO"), std::string::npos)
            << waiting_row_text(24);
        EXPECT_EQ(waiting_row_text(24).find("retry"), std::string::npos) << waiting_row_text(24);
        // The view must be active again, or the win_close below would close some other window.
        EXPECT_EQ(win_active_handle(), view);
        win_close();
        std::vector<vkey> after_wait;
        while (kbd_key_available() != 0) after_wait.push_back(kbd_get_key(0));
        // The stuffed keys come first and unchanged. The typed letters carry a code above the
        // character: the low bytes 0x79 and 0x7A are y and z.
        EXPECT_EQ(after_wait, (std::vector<vkey>{'x', 0x3B00, 0x1579, 0x2C7A}));
        pfile::close_fd(fd);
    }
}

// The four keys serve two prompts, Esc and n at the first, Esc and y at the second. The child
// keeps its lock throughout, so only the confirmed Esc can end the loop, and no closing call with
// count 0 is recorded.
TEST_F(WaitTest, GivesUpOnlyWhenEscIsConfirmed) {
    Holder holder(file_, true);
    ASSERT_TRUE(holder.held());
    int fd = pfile::open_shared(file_, pfile::kReadWrite, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    // Esc answered "no" goes on waiting; Esc answered "yes" gives up.
    for (vkey k : {vkey(0x011B), vkey('n'), vkey(0x011B), vkey('y')}) kbd_stuff_key(k);
    const int rc = msgbase_lock_retry(fd, 0, 1, file_);
    // The prompt's 0 for giving up comes out of the lock routine as a non-zero result.
    EXPECT_NE(rc, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].count, 1u);
    EXPECT_EQ(seen[0].result, 1);  // still waiting after the "no"
    EXPECT_EQ(seen[1].count, 2u);
    EXPECT_EQ(seen[1].result, 0);
    EXPECT_EQ(seen[1].info_window, -1);  // closed on giving up
    EXPECT_EQ(win_find(ScreenState.info_window), nullptr);
    pfile::close_fd(fd);
}

// No key wait comes while the file stays locked: a signal asking the program
// to end gives up the wait, so that the program can end.
TEST_F(WaitTest, ASignalAskingToEndGivesUpTheWait) {
    // The statement runs in a child process, as the signal and _Exit must not reach the test
    // program itself. The first call opens the prompt. After the signal the second must return 0
    // and leave no window, and the child exits with 0 only if both hold.
    EXPECT_EXIT(
        {
            platform::signals_install();
            WaitLockRetry(1, 1, "a.jhr");
            ::raise(SIGTERM);
            const bool gave_up = WaitLockRetry(2, 1, "a.jhr") == 0;
            std::_Exit(gave_up && ScreenState.info_window == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WaitTest, PromptNeverGivesUpByItself) {
    // No key is queued, so each of the fifty tries must answer 1, go on waiting.
    for (unsigned long n = 1; n <= 50; ++n) ASSERT_EQ(WaitLockRetry(n, 1, "a.jhr"), 1);
    EXPECT_GT(ScreenState.info_window, 0);
    // Count 0 closes the prompt; no name is needed for it, so null is passed.
    EXPECT_EQ(WaitLockRetry(0, 0, nullptr), 1);
    EXPECT_EQ(ScreenState.info_window, -1);
}

TEST_F(WaitTest, LongNamesAreShortenedFromTheirStart) {
    const std::string name = "/" + std::string(70, 'd') + "/echo.jhr";  // 80 characters
    WaitLockRetry(1, 0, name.c_str());
    const std::string want = " Wait: [..]" + name.substr(0, 50) + " is locked ";
    EXPECT_NE(waiting_row_text(DialogRow() + 1).find(want), std::string::npos)
        << waiting_row_text(DialogRow() + 1);
    WaitLockRetry(0, 0, nullptr);
}

// The limit is in seconds and the keyboard's times are in milliseconds. With 5 s and a last key at
// 10,000, an idle start of 14,999 is one short and 15,000 is enough. The key stuffed is the
// argument, so each caller decides how its own wait ends.
TEST_F(WaitTest, IdleTimeOutStuffsTheCallersKey) {
    StartOpts.timeout = 5;
    the_keyboard.last_key_time = 10'000;
    the_keyboard.idle_start = 14'999;
    KeyWaitIdle(0xFF78);
    EXPECT_FALSE(kbd_has_stuffed());
    the_keyboard.idle_start = 15'000;
    KeyWaitIdle(0xFF78);
    ASSERT_TRUE(kbd_has_stuffed());
    EXPECT_EQ(kbd_key_available(), 0xFF78);
    kbd_clear_stuffed();
    // The configured time-out counts when "-T" was not given.
    StartOpts.timeout = -1;
    cfg->screen.timeout = 3;
    // Exactly 3 s after the last key at 10,000 and below the earlier limit of 5 s, so only the
    // configured value can bring the key.
    the_keyboard.idle_start = 13'000;
    KeyWaitIdle(0xFEB0);
    EXPECT_EQ(kbd_key_available(), 0xFEB0);
}

// The hooks are set from lambdas that capture nothing, so what they read and count has to live
// outside the test.
int semaphore_checks = 0;
bool area_running = false;

TEST_F(WaitTest, SemaphoresAreCheckedAtMultiplesOfTheIntervalOnTheAreaScreen) {
    ScreenSettings.blanker_time = 0;
    cfg->paths.semaphore_interval = 10;
    idle_hooks.area_screen_running = [] { return area_running; };
    idle_hooks.check_semaphores = [] { ++semaphore_checks; };
    // With an interval of 10 s, 5 and 15 are no multiples, the second pass at 10 is the same
    // second again, and 30 comes while the area screen is not running. Second 0 triggers nothing
    // either, so three checks are left, at 10, 20 and 40.
    struct Step {
        bool running;
        int seconds;
        int checks;  // total so far
    } steps[] = {
        {true, 0, 0},  {true, 5, 0},  {true, 10, 1},  {true, 10, 1},  // once per second
        {true, 15, 1}, {true, 20, 2}, {false, 30, 2}, {true, 40, 3},
    };
    semaphore_checks = 0;
    the_keyboard.last_key_time = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seconds);
        area_running = s.running;
        // The extra 300 ms show that whole seconds count: 10,300 ms is still second 10.
        the_keyboard.idle_start = s.seconds * 1000 + 300;
        KeyWaitIdle(0xFEB0);
        EXPECT_EQ(semaphore_checks, s.checks);
    }
    EXPECT_FALSE(kbd_has_stuffed());
}

// RunScreenBlanker both blanks and restores, steered by kbd_hotkeys_off: with 1 it hides the
// screen or keeps it hidden, with 0 it gives it back. Kind 1 shows a moving box with the version
// text, kind 0 an empty screen.
TEST_F(WaitTest, BlankerHidesTheScreenAndGivesItBack) {
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        ScreenSettings.blanker_kind = kind;
        // The configured colour and the present border are both 3, so the change to 0 and the
        // return to 3 can each be seen.
        cfg->colours.colour_sets[kColourSetBackground][2] = 3;
        platform::screen_set_border(3);
        win_open(2, 2, 10, 40, 0, 0x1F, 0x1F);
        win_print(0, 0, 0x1F, "a window to hide");
        vid_show_cursor();
        const auto before = waiting_screen_cells();

        kbd_hotkeys_off = 1;
        RunScreenBlanker();
        EXPECT_TRUE(vid_cursor_hidden());
        EXPECT_EQ(platform::screen_border(), 0);
        std::string all;
        for (int r = 0; r < 25; ++r) all += waiting_row_text(r);
        EXPECT_EQ(all.find("a window to hide"), std::string::npos);
        if (kind == 1) {
            ASSERT_GT(ScreenState.blanker_box, 0);
            EXPECT_NE(all.find(" " + LongVersionText + " "), std::string::npos);
            // The box moves after more than five seconds.
            const long long moved = ScreenState.blanker_last_move;
            // The clock moves only by hand, so 5,100 ms passes the limit for certain.
            platform::advance_manual_clock_ms(5100);
            RunScreenBlanker();
            EXPECT_GT(ScreenState.blanker_last_move, moved);
        } else {
            EXPECT_EQ(ScreenState.blanker_box, -1);
            EXPECT_EQ(all.find_first_not_of(' '), std::string::npos);
        }
        kbd_hotkeys_off = 0;
        RunScreenBlanker();
        EXPECT_EQ(ScreenState.blanker_window, -1);
        EXPECT_EQ(waiting_screen_cells(), before);
        EXPECT_EQ(platform::screen_border(), 3);
        EXPECT_FALSE(vid_cursor_hidden());
        win_close();
    }
}

int redraws = 0;

TEST_F(WaitTest, IdleRoutineBlanksUntilAKeyAndRedrawsTheAreaScreen) {
    ScreenSettings.blanker_time = 180;
    idle_hooks.area_screen_running = [] { return true; };
    idle_hooks.area_screen_redraw = [] { ++redraws; };
    redraws = 0;
    const auto before = waiting_screen_cells();
    the_keyboard.last_key_time = 0;
    // One second short of the 180 s limit: nothing may be blanked or redrawn.
    the_keyboard.idle_start = 179'000;
    KeyWaitIdle(0xFEB0);
    EXPECT_EQ(ScreenState.blanker_window, -1);
    EXPECT_EQ(redraws, 0);

    // The waking key is consumed, not handed to the caller.
    platform::term_in_inject("q");
    // At the limit the blanker runs inside KeyWaitIdle, which comes back once a key arrives. That
    // is why the q is injected before the call.
    the_keyboard.idle_start = 180'000;
    KeyWaitIdle(0xFEB0);
    EXPECT_EQ(kbd_key_available(), 0);
    EXPECT_EQ(kbd_hotkeys_off, 0);
    EXPECT_EQ(ScreenState.blanker_window, -1);
    // Whatever the blanker's own wait used, the status line must be drawn during idle time again
    // afterwards.
    EXPECT_EQ(the_keyboard.idle_callback, &DrawStatusLine);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(waiting_screen_cells(), before);
}

// Two limits meet here, the blanker's 2 s and the time-out's 4 s. The first call blanks, and
// returns with the screen restored but nothing stuffed; the second call finds the time-out reached
// and stuffs the key.
TEST_F(WaitTest, TimeOutEndsTheBlankersWaitAndThenStuffsTheKey) {
    ScreenSettings.blanker_time = 2;
    StartOpts.timeout = 4;
    the_keyboard.poll_mode = 1;
    the_keyboard.idle_period = 500;
    // Readings of the keyboard's clock instead of fixed numbers, because the wait inside the
    // blanker lasts until 4 s have passed on it.
    the_keyboard.last_key_time = kbd_clock_ms();
    platform::advance_manual_clock_ms(2000);
    the_keyboard.idle_start = kbd_clock_ms();
    KeyWaitIdle(0xFF78);  // blanks, and wakes by the idle tick once 4 s have passed
    EXPECT_EQ(ScreenState.blanker_window, -1);
    EXPECT_FALSE(kbd_has_stuffed());
    KeyWaitIdle(0xFF78);
    EXPECT_EQ(kbd_key_available(), 0xFF78);
    // Put back by hand, as the fixture does not set poll_mode itself.
    the_keyboard.poll_mode = 0;
}

}  // namespace
