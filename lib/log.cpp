/*
 * Turns printf-style messages into stamped lines that go to the log file and, from the first error
 * on, into a small in-memory capture. The work is in log_vprintf: it takes the time, writes a
 * header when lines_ goes from 0 to 1, splits the message into mark and text, lays both out by
 * style and hands the result to write_raw. set_header asks for a new header by setting lines_ back
 * to 0. Counting and capturing do not depend on an open file.
 */
#include "lib/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/date.h"
#include "lib/visible_text.h"

vlog* report_log = nullptr;

namespace {

struct style_forms {
    const char* header_date;
    const char* line_time;
};
// Indexed by style, 0 to 4. Style 0 stamps its lines with the time alone, so its date stands only
// in the header.
const style_forms kForms[5] = {
    {"%a %d %b %y", "%H:%M:%S"},          {"%d %b %H:%M:%S", "%d %b %H:%M:%S"},
    {"%d-%b %H:%M:%S", "%d-%b %H:%M:%S"}, {"%d-%b-%y %H:%M", "%d-%b-%y %H:%M"},
    {"%m/%d/%y %H:%M", "%m/%d/%y %H:%M"},
};

}  // namespace

vlog::vlog() = default;

vlog::~vlog() {
    close();
}

int vlog::open(const char* path, const char* program_name, const char* id, int style,
               int buffer_size, int share_mode) {
    close();
    // A null path is tried as an empty name. If the open fails, the function returns before
    // set_header, so the old name, id, style and line count stay in force.
    if (!file_.fopen(path ? path : "", "at", share_mode)) {
        open_status_ = file_.status() ? file_.status() : EACCES;
        return open_status_;
    }
    open_status_ = 0;
    buffer_size_ = buffer_size > 0 ? buffer_size : 0;
    // The buffering has to be chosen here, before the first write: setvbuf may only be used on a
    // stream that nothing has been done with yet.
    if (buffer_size_ > 0)
        file_.setvbuf(nullptr, _IOFBF, static_cast<std::size_t>(buffer_size_));
    else
        file_.setvbuf(nullptr, _IONBF, 0);
    set_header(program_name, id, style);
    return open_status_;
}

void vlog::set_header(const char* program_name, const char* id, int style) {
    lines_ = 0;
    if (style != -1) style_ = style;
    if (program_name) program_name_ = program_name;
    if (id) {
        id_ = id;
        // The id taken from the name also counts as set, so a later call with another name and a
        // null id keeps it: "a" and then "b" leaves the id at "a".
        has_id_ = true;
    } else if (!has_id_ && program_name) {
        id_ = program_name;
        has_id_ = true;
    }
}

void vlog::close() {
    if (file_.stream()) file_.fclose();
}

void vlog::start_capture() {
    if (capture_index_ == -1) capture_index_ = 0;
}

const char* vlog::captured_line(int i) const {
    // capture_index_ can run past kCaptureLines, so i is checked against both the lines captured
    // and the slots that exist.
    if (capture_index_ < 0 || i < 0 || i >= kCaptureLines || i >= capture_index_) return "";
    return captured_[i];
}

void vlog::write_raw(const char* text, std::size_t len) {
    if (file_.stream()) {
        file_.fwrite(text, 1, len);
        // Without a buffer size each piece is flushed as soon as it is written.
        if (buffer_size_ == 0) file_.fflush();
    }
}

void log_vprintf(vlog* log, const char* format, std::va_list args) {
    if (!log || !format) return;

    const std::int64_t now = log->clock_ ? log->clock_() : time_now();
    const std::tm t = time_to_tm(static_cast<std::uint32_t>(now));

    const int style = (log->style_ >= 0 && log->style_ <= 4) ? log->style_ : 0;
    const style_forms& forms = kForms[style];
    const char* name = log->program_name_.c_str();
    const char* id = log->id_.c_str();
    char stamp[20];

    // The count goes up even while the file is closed, so the header falls to the first line after
    // set_header whether or not it can be written.
    if (++log->lines_ == 1) {
        char header[400];
        format_time(stamp, sizeof stamp, forms.header_date, t);
        int n = 0;
        switch (style) {
            case 0:
                n = std::snprintf(header, sizeof header, "\n----------  %s, %s\n", stamp, name);
                break;
            case 1:
                // %4.4s makes the id exactly four columns wide: "ab" is padded on the left and
                // "mailer" is cut to "mail".
                n = std::snprintf(header, sizeof header, "\n+ %s %4.4s Begin, %s\n", stamp, id,
                                  name);
                break;
            case 2:
                n = std::snprintf(header, sizeof header, "\n> %s %4.4s %s\n", stamp, id, name);
                break;
            case 3:
                n = std::snprintf(
                    header, sizeof header,
                    "\n%s  **************************************************\n%s  %s\n", stamp,
                    stamp, name);
                break;
            default:
                n = std::snprintf(header, sizeof header, "\n%s  %s\n", stamp, name);
                break;
        }
        // snprintf returns the length the full text would have had, so a long program name can
        // give more than the buffer holds; the write is limited to the 399 characters really
        // there.
        if (n > 0)
            log->write_raw(header,
                           std::min<std::size_t>(static_cast<std::size_t>(n), sizeof header - 1));
    }

    char raw[256];
    std::vsnprintf(raw, sizeof raw, format, args);
    // Lines quote foreign texts, and the log is echoed to the terminal at exit.
    const std::string message = visible_text(raw);
    const std::size_t mlen = message.size();
    const char mark = mlen > 0 ? message[0] : ' ';
    // The text starts after the mark and the blank. A message of one character has a mark but no
    // text.
    const char* text = mlen >= 2 ? message.c_str() + 2 : "";

    // This comes before the capture step below, so that the error line itself takes the first
    // slot.
    if (mark == '!') log->start_capture();

    char line[400];
    format_time(stamp, style == 0 ? 10 : sizeof stamp, forms.line_time, t);
    int n = 0;
    switch (style) {
        case 0:
            n = std::snprintf(line, sizeof line, "%c %s  %s", mark, stamp, text);
            break;
        case 1:
        case 2:
            n = std::snprintf(line, sizeof line, "%c %s %4.4s %s", mark, stamp, id, text);
            break;
        default:
            n = std::snprintf(line, sizeof line, "%s  %s", stamp, text);
            break;
    }
    // At most 398 characters are kept of the 400 bytes, which leaves room for the newline and a
    // terminator even when snprintf had to cut the line.
    std::size_t len =
        n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 2) : 0;
    line[len] = '\n';
    log->write_raw(line, len + 1);
    line[len] = '\0';

    if (log->capture_index_ >= 0) {
        if (log->capture_index_ < vlog::kCaptureLines) {
            char* slot = log->captured_[log->capture_index_];
            // Slots hold kCaptureWidth characters and a terminator, so longer lines are cut here;
            // len leaves out the newline.
            const std::size_t cut = std::min<std::size_t>(len, vlog::kCaptureWidth);
            std::memcpy(slot, line, cut);
            slot[cut] = '\0';
        }
        ++log->capture_index_;
    }
}

void log_printf(vlog* log, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    log_vprintf(log, format, args);
    va_end(args);
}
