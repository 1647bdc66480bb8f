// The program log: one file written line by line in one of five styles, with
// a header block at the start of each run, and a capture of the first lines
// that follow an error line so that they can be shown on the screen at exit.
//
// Every line given to log_printf begins with a mark and a blank: "!" error,
// ":" detail of the error above, "+" information or advice, "*" notable event,
// "-" trace. Styles 0 to 2 print the mark, styles 3 and 4 drop it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/file.h"

class vlog {
  public:
    static constexpr int kCaptureLines = 10;
    static constexpr int kCaptureWidth = 78;

    // Local wall-clock seconds since 1970 (no zone rule applied to them).
    using clock_fn = std::int64_t (*)();

    vlog();
    ~vlog();
    vlog(const vlog&) = delete;
    vlog& operator=(const vlog&) = delete;

    // Opens the file for appending with a share mode (vfile share modes);
    // buffer_size 0 makes every line reach the file at once. Returns 0, or
    // the error number of the failed open (also kept as open_status()); a
    // failed open leaves the log closed, and lines are then only counted and
    // captured.
    int open(const char* path, const char* program_name, const char* id, int style, int buffer_size,
             int share_mode);
    // The next line writes a new header block. Style -1 keeps the style; a
    // null name or id keeps the current one (the id falls back to the name).
    void set_header(const char* program_name, const char* id, int style);
    void close();
    // Turns the capture on unless it is on already.
    void start_capture();

    bool is_open() const { return file_.stream() != nullptr; }
    int style() const { return style_; }
    int lines_written() const { return lines_; }
    int open_status() const { return open_status_; }
    // -1 while the capture is off; otherwise the count of lines since the
    // first error line, which goes on past kCaptureLines.
    int capture_index() const { return capture_index_; }
    // Captured line i (0-based, below kCaptureLines), "" when there is none.
    const char* captured_line(int i) const;

    // The clock the time stamps come from; null restores the wall clock.
    void set_clock(clock_fn fn) { clock_ = fn; }

    friend void log_vprintf(vlog* log, const char* format, std::va_list args);

  private:
    void write_raw(const char* text, std::size_t len);

    vfile file_;
    int buffer_size_ = 0;
    int style_ = 0;
    std::string program_name_;
    std::string id_;
    bool has_id_ = false;
    int lines_ = 0;
    int open_status_ = 0;
    char captured_[kCaptureLines][kCaptureWidth + 1] = {};
    int capture_index_ = -1;
    clock_fn clock_ = nullptr;
};

// Writes one line ("<mark> <text>") to the log; a null log takes nothing.
// Texts longer than 255 characters are cut there.
void log_printf(vlog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_vprintf(vlog* log, const char* format, std::va_list args);

// The log that the library's own reports (memory damage, function track)
// go to; null until start-up points it at the program log, and while it is
// null those reports are skipped.
extern vlog* report_log;
